// Length-prefixed strings of bounded size, as the system keeps its names and
// messages. Every operation truncates at the capacity: nothing ever writes past
// the end, whatever the input.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <int Capacity>
struct PStr {
    static_assert(Capacity > 0 && Capacity <= 255, "a length byte holds at most 255");
    uint8_t len = 0;
    char data[Capacity + 1] = {};  // one spare byte keeps c_str() terminated

    PStr() = default;
    PStr(std::string_view s) { assign(s); }

    static constexpr int capacity() { return Capacity; }
    int size() const { return len; }
    bool empty() const { return len == 0; }
    void clear() { len = 0; data[0] = 0; }

    // Returns false when the text had to be cut.
    bool assign(std::string_view s) {
        size_t n = s.size() > size_t(Capacity) ? size_t(Capacity) : s.size();
        if (n) std::memcpy(data, s.data(), n);
        len = uint8_t(n);
        data[n] = 0;
        return n == s.size();
    }
    bool append(std::string_view s) {
        size_t room = size_t(Capacity) - len;
        size_t n = s.size() > room ? room : s.size();
        if (n) std::memcpy(data + len, s.data(), n);
        len = uint8_t(len + n);
        data[len] = 0;
        return n == s.size();
    }
    bool push(char c) { return append(std::string_view(&c, 1)); }

    // 1-based character access as the algorithms are written; out of range reads 0.
    char at(int i) const { return (i >= 1 && i <= len) ? data[i - 1] : 0; }
    std::string_view view() const { return std::string_view(data, len); }
    std::string str() const { return std::string(data, len); }
    const char* c_str() const { return data; }

    template <int M>
    bool operator==(const PStr<M>& o) const { return view() == o.view(); }
    bool operator==(std::string_view s) const { return view() == s; }
};

using String255 = PStr<255>;
using String80 = PStr<80>;
// A file name: a host path of up to 255 characters.
using FileName = PStr<255>;
