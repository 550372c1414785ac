#include "platform/ui/strutil.h"

#include <ctime>

std::string upperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

std::string trimBlanks(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return std::string(s.substr(a, b - a));
}

std::string padRight(std::string_view s, size_t width) {
    std::string r(s);
    if (r.size() < width) r.append(width - r.size(), ' ');
    return r;
}

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

size_t extensionDot(std::string_view name) {
    for (size_t i = name.size(); i > 0; --i) {
        char c = name[i - 1];
        if (c == '.') return i - 1;
        if (isPathSeparator(c) || c == ':') return std::string_view::npos;
    }
    return std::string_view::npos;
}

std::string forceExtension(std::string_view name, std::string_view ext) {
    size_t dot = extensionDot(name);
    std::string r(dot == std::string_view::npos ? name : name.substr(0, dot));
    r += '.';
    r += ext;
    return r;
}

std::string directoryPart(std::string_view name) {
    for (size_t i = name.size(); i > 0; --i) {
        char c = name[i - 1];
        if (isPathSeparator(c) || c == ':') return std::string(name.substr(0, i));
    }
    return std::string();
}

std::string fileNamePart(std::string_view name) {
    return std::string(name.substr(directoryPart(name).size()));
}

bool hasWildcards(std::string_view name) {
    return name.find_first_of("?*") != std::string_view::npos;
}

std::string fitNameToField(std::string_view shown, size_t width) {
    if (shown.size() <= width) return std::string(shown);
    if (width == 0) return std::string();
    std::string out(1, char(ellipsisCell));
    out += shown.substr(shown.size() - (width - 1));
    return out;
}

std::string hostDirToDos(std::string_view hostDir) {
    std::string r = "C:";
    for (char c : hostDir) r += c == '/' ? '\\' : c;
    if (r.size() == 2) r += '\\';
    return r;
}

static std::string digits(int value, size_t width) {
    if (value < 0) value = 0;
    std::string s = std::to_string(value);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    if (s.size() > width) s = s.substr(s.size() - width);
    return s;
}

// Replaces each run of the letter by the value, zero-filled to the run's length.
static std::string fillPicture(std::string_view picture, const char* letters, const int* values) {
    std::string out;
    size_t i = 0;
    while (i < picture.size()) {
        char c = picture[i];
        char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        int which = -1;
        for (int k = 0; letters[k]; ++k)
            if (letters[k] == lower) which = k;
        if (which < 0) {
            out += c;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < picture.size() && (picture[j] == c)) ++j;
        out += digits(values[which], j - i);
        i = j;
    }
    return out;
}

std::string datePicture(std::string_view picture, int year, int month, int day) {
    const int values[] = {month, day, year};
    return fillPicture(picture, "mdy", values);
}

std::string timePicture(std::string_view picture, int hour, int minute, int second) {
    const int values[] = {hour, minute, second, minute};
    return fillPicture(picture, "hmsn", values);
}

void currentDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    year = t.tm_year + 1900;
    month = t.tm_mon + 1;
    day = t.tm_mday;
    hour = t.tm_hour;
    minute = t.tm_min;
    second = t.tm_sec;
}
