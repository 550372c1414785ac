// The quick paths of the line scan and the table search give the answers of
// the plain character-by-character rules and of a plain search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/templates.h"
#include "asm_fixture.h"
#include "platform/heap.h"

namespace {

struct Normalized {
    std::string text;
    bool unclosedQuote = false;
};

// The rules one character at a time: comment lines, capitals, blank runs
// (tabs too) as one blank, quoted text kept, ';' ends the line, a closing blank.
Normalized referenceNormalize(const std::string& raw) {
    Normalized r;
    if (!raw.empty() && raw[0] == '*') return r;
    std::string& out = r.text;
    size_t i = 0;
    while (out.size() < size_t(normalizedChars) && i < raw.size()) {
        char c = raw[i];
        if (c == ' ' || c == '\t') {
            out += ' ';
            while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
        } else if (c == ';') {
            break;
        } else if (c == '\'' || c == '"') {
            out += '"';
            ++i;
            while (i < raw.size() && raw[i] != '\'' && raw[i] != '"') {
                if (out.size() < size_t(normalizedChars)) out += raw[i];
                ++i;
            }
            if (i == raw.size()) {
                r.unclosedQuote = true;
                break;
            }
            if (out.size() < size_t(normalizedChars)) out += '\'';
            ++i;
        } else {
            out += c >= 'a' && c <= 'z' ? char(c - 32) : c;
            ++i;
        }
    }
    if (!out.empty() && out.back() != ' ' && out.size() < size_t(normalizedChars)) out += ' ';
    return r;
}

Normalized normalize(const std::string& raw) {
    asmInit();
    std::memcpy(asmState.rawLine, raw.data(), raw.size());
    asmState.rawLength = int(raw.size());
    NormalizeRawLine();
    Normalized r;
    r.text.assign(asmState.normalizedLine, size_t(asmState.normalizedLength));
    r.unclosedQuote = asmState.stopCode == 19;
    return r;
}

void expectSame(const std::string& raw) {
    Normalized want = referenceNormalize(raw);
    Normalized got = normalize(raw);
    EXPECT_EQ(got.unclosedQuote, want.unclosedQuote) << '[' << raw << ']';
    if (!want.unclosedQuote) {
        EXPECT_EQ(got.text, want.text) << '[' << raw << ']';
    }
}

}  // namespace

TEST(LineScanTest, WordBoundariesAndCharacterEdges) {
    heapInit(0);
    const char* cases[] = {
        "", " ", "a", "z", "`{@[", " ldaa #$1f", "LABEL ldx 0,x", "1234567 9", "1234567  9", "12345678 ",
        "1234567\t9", "1234567;9", "abcdefgh", "abcdefghi", "abcdefghijklmno p", "abcdefghijklmnop", "       a",
        "        a", "x       ", " fcb 'ab'", " fcb \"ab'", " fcb 'ab", "lda\xE1 \xFF\x80", "\x01\x7F a",
        "* comment line", " nop ; comment", "  two  blanks  ", "a\t\tb",
    };
    for (const char* c : cases) expectSame(c);
    for (int length = 140; length <= rawLineChars; ++length) {
        expectSame(std::string(size_t(length), 'q'));
        expectSame(std::string(size_t(length - 1), 'q') + " ");
        expectSame(std::string(size_t(length - 2), 'q') + "  ");
    }
}

TEST(LineScanTest, RandomLinesFollowTheCharacterRules) {
    heapInit(0);
    std::mt19937 random(11);
    const std::string alphabet = "  \t;'\"aZz09$#,xX{}*\x80\xFF`{";
    for (int round = 0; round < 20000; ++round) {
        int length = int(random() % (rawLineChars + 1));
        bool plainOnly = round % 2 == 0;   // half of them without tabs, ';' or quotes
        std::string line;
        for (int i = 0; i < length; ++i) {
            char c = alphabet[random() % alphabet.size()];
            if (plainOnly && (c == '\t' || c == ';' || c == '\'' || c == '"')) c = 'm';
            line += c;
        }
        expectSame(line);
    }
}

TEST(TemplateSearchTest, RepeatedAndNearKeysGiveTheSearchAnswer) {
    std::vector<std::string> keys;
    for (int i = 0; i < templateCount; ++i) keys.emplace_back(TemplateTable[i].key, 16);
    auto plainSearch = [&](const std::string& k) {
        auto it = std::lower_bound(keys.begin(), keys.end(), k);
        return it != keys.end() && *it == k ? int(it - keys.begin()) : -1;
    };
    std::vector<std::string> probes = keys;
    for (int i = 0; i < templateCount; ++i)
        for (int p : {0, 3, 5, 9, 15}) {
            std::string k = keys[size_t(i)];
            k[size_t(p)] = char(k[size_t(p)] + 1);
            probes.push_back(k);
        }
    std::mt19937 random(5);
    for (int round = 0; round < 3; ++round) {   // again in other orders: remembered answers
        for (const std::string& k : probes) EXPECT_EQ(FindTemplate(k.c_str()), plainSearch(k)) << k;
        std::shuffle(probes.begin(), probes.end(), random);
    }
}

// Listing lines with and without tabs: a tab goes to the next multiple of the
// tab size counted over the whole listing line; other lines are copied as they are.
TEST_F(AsmTest, ListingExpandsTabsOnlyWhereThereAreTabs) {
    ideSettings.tabSize = 8;
    AsmResult r = assemble({" NOP", "\tINX\t; tab", "HERE  DEX  ; plain"});
    ASSERT_EQ(r.status, 0) << r.message;
    std::vector<std::string> lines = listingLines(r.listing);
    auto find = [&](const std::string& end) {
        for (const std::string& l : lines)
            if (l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0) return l;
        return std::string("<not listed>");
    };
    // the text starts after 22 characters: the tab goes to 24, the next from 27 to 32
    EXPECT_EQ(find("; tab"), " 0001 08           2    INX     ; tab");
    EXPECT_EQ(find("; plain"), " 0002 09           3  HERE  DEX  ; plain");
}
