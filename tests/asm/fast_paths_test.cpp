// The normalizing scan, the tokenizer's stop masks and the table search give
// the answers of the plain character-by-character rules and of a plain search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/templates.h"
#include "asm_fixture.h"
#include "platform/pc/heap.h"

namespace {

// What both normalizers give for one raw line. The text counts only when the quote is closed, as
// expectSame does not compare it otherwise.
struct Normalized {
    std::string text;
    bool unclosedQuote = false;
};

// The rules one character at a time: comment lines, capitals, blank runs
// (tabs too) as one blank, quoted text kept, ';' ends the line, a closing blank.
Normalized referenceNormalize(const std::string& raw) {
    Normalized r;
    // A '*' makes a comment line only in the first column; anywhere else it is copied like other
    // characters.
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
            // Whichever mark the source uses, the opening one is written as '"' and the closing
            // one as an apostrophe: 'ab' and "ab' both become "ab'. The tokenizer relies on this
            // difference to find the end of a string.
            out += '"';
            ++i;
            // Either mark ends the text, whichever opened it. The scan goes on when the output is
            // full and just drops characters, so a closing mark beyond the limit is still found
            // and the line is not reported as unclosed.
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
            // Only the letters a to z change; bytes outside that range are kept as they are.
            out += c >= 'a' && c <= 'z' ? char(c - 32) : c;
            ++i;
        }
    }
    // The closing blank ends the last word for the tokenizer: "a" becomes "A ". A text that
    // already ends in a blank gets no second one, and a full line gets none at all, so a
    // normalized line may end without it.
    if (!out.empty() && out.back() != ' ' && out.size() < size_t(normalizedChars)) out += ' ';
    return r;
}

Normalized normalize(const std::string& raw) {
    asmInit();
    // Lines may be at most rawLineChars long, which is the greatest length the tests make. A line
    // refused with stopLineError is taken as one with an unclosed quote.
    std::memcpy(asmReader.rawLine, raw.data(), raw.size());
    asmReader.rawLength = int(raw.size());
    NormalizeRawLine();
    Normalized r;
    r.text.assign(asmReader.normalizedLine, size_t(asmReader.normalizedLength));
    r.unclosedQuote = asmState.stopCode == stopLineError;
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
    asmInit();   // the arena of an earlier run goes before the pool
    heapInit(0);
    // Blanks, a tab and a ';' stand at or next to the eighth character, and words end around 8 and
    // 16 characters. The characters `, {, @ and [ are the neighbours of the letter ranges and must
    // not change, and neither must \xE1, which is 'a' with the top bit set.
    const char* cases[] = {
        "", " ", "a", "z", "`{@[", " ldaa #$1f", "LABEL ldx 0,x", "1234567 9", "1234567  9", "12345678 ",
        "1234567\t9", "1234567;9", "abcdefgh", "abcdefghi", "abcdefghijklmno p", "abcdefghijklmnop", "       a",
        "        a", "x       ", " fcb 'ab'", " fcb \"ab'", " fcb 'ab", "lda\xE1 \xFF\x80", "\x01\x7F a",
        "* comment line", " nop ; comment", "  two  blanks  ", "a\t\tb",
    };
    for (const char* c : cases) expectSame(c);
    // Three endings for each length, to meet the output limit with and without a closing blank. At
    // 140, while there is room, 140 letters give 141 characters, 139 letters and a blank give 140,
    // and 138 letters and two blanks give 139.
    for (int length = 140; length <= rawLineChars; ++length) {
        expectSame(std::string(size_t(length), 'q'));
        expectSame(std::string(size_t(length - 1), 'q') + " ");
        expectSame(std::string(size_t(length - 2), 'q') + "  ");
    }
}

TEST(LineScanTest, RandomLinesFollowTheCharacterRules) {
    asmInit();   // the arena of an earlier run goes before the pool
    heapInit(0);
    std::mt19937 random(11);
    const std::string alphabet = "  \t;'\"aZz09$#,xX{}*\x80\xFF`{";
    for (int round = 0; round < 20000; ++round) {
        int length = int(random() % (rawLineChars + 1));
        bool plainOnly = round % 2 == 0;   // half of them without tabs, ';' or quotes
        std::string line;
        for (int i = 0; i < length; ++i) {
            char c = alphabet[random() % alphabet.size()];
            // Replacing these four characters instead of leaving them out keeps the line at its
            // drawn length.
            if (plainOnly && (c == '\t' || c == ';' || c == '\'' || c == '"')) c = 'm';
            line += c;
        }
        expectSame(line);
    }
}

TEST(TemplateSearchTest, RepeatedAndNearKeysMatchSearch) {
    std::vector<std::string> keys;
    // The keys are taken as exactly 16 characters, blanks included, so no terminator is needed in
    // the table.
    for (int i = 0; i < templateCount; ++i) keys.emplace_back(TemplateTable[i].key, 16);
    // The binary search needs TemplateTable in ascending order of its keys. It gives the index of
    // the first equal key, or -1 when there is none, and FindTemplate must return the same.
    auto plainSearch = [&](const std::string& k) {
        auto it = std::lower_bound(keys.begin(), keys.end(), k);
        return it != keys.end() && *it == k ? int(it - keys.begin()) : -1;
    };
    std::vector<std::string> probes = keys;
    // Each key gives five more that differ from it in one character, early, in the middle or at
    // the end, so a search that compares only part of the key is caught. A changed key may happen
    // to be another entry; plainSearch decides that too.
    for (int i = 0; i < templateCount; ++i)
        for (int p : {0, 3, 5, 9, 15}) {
            std::string k = keys[size_t(i)];
            k[size_t(p)] = char(k[size_t(p)] + 1);
            probes.push_back(k);
        }
    std::mt19937 random(5);
    // The first round asks in table order, the later ones in shuffled order, so an answer kept
    // from an earlier question must not be given for a different key.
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
    // The source text stands at the end of its listing line, so the line is found by its ending.
    // If none matches, the returned words show up in the failed comparison.
    auto find = [&](const std::string& end) {
        for (const std::string& l : lines)
            if (l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0) return l;
        return std::string("<not listed>");
    };
    // the text starts after 22 characters: the tab goes to 24, the next from 27 to 32
    EXPECT_EQ(find("; tab"), " 0001 08           2    INX     ; tab");
    EXPECT_EQ(find("; plain"), " 0002 09           3  HERE  DEX  ; plain");
}

namespace {

// Label and key start as 16 blanks, as the tokenizer's fields are padded, so that whole fields can
// be compared.
struct Tokens {
    bool hasLabel = false, hasOperation = false;
    std::string label = std::string(16, ' '), key = std::string(16, ' ');
    std::vector<std::string> operands;
    int stopCode = 0;
};

// The tokenizer's rules one character at a time, over a normalized line.
Tokens referenceTokens(const std::string& line, bool skipping) {
    Tokens t;
    const int n = int(line.size());
    if (n == 0) return t;
    char first = line[0];
    // While a conditional part is skipped, only lines starting with one of these four marks are
    // still split: "#MACROEND " gives an operation, " NOP " gives nothing.
    if (skipping && !(first == '#' || first == '$' || first == '.' || first == '/')) return t;
    // A line without a label loses its first character, whatever it is: "#MACROEND " has the
    // operation MACROEND, and "1BAD NOP " has BAD.
    int pos = 1;
    if (first == '?' || first == '_' || (first >= 'A' && first <= 'Z')) {
        t.hasLabel = true;
        int i = 0;
        // A label longer than 16 characters is cut, but the scan runs on to its end so that the
        // operation is looked for behind it. The blank or colon that ends it is stepped over, so
        // "LABEL:NOP " and "LABEL NOP " split alike.
        for (; i < n && line[i] != ' ' && line[i] != ':'; ++i)
            if (i < 16) t.label[size_t(i)] = line[size_t(i)];
        pos = i + 1;
    }
    if (pos < n && line[size_t(pos)] == ' ') ++pos;
    int opLength = 0;
    for (; pos < n && line[size_t(pos)] != ' '; ++pos, ++opLength)
        if (opLength < 16) t.key[size_t(opLength)] = line[size_t(pos)];
    if (opLength == 0) return t;
    t.hasOperation = true;
    // Fifteen characters are the most an operation may have. A longer one fills the key with its
    // first 16 characters and is refused before any operand is read.
    if (opLength >= 16) {
        t.stopCode = stopOpcodeTooLong;
        return t;
    }
    ++pos;
    // One place stays blank after the operation. " LDAA $10,X " gives the key "LDAA ^,X": '^' at
    // place 5 stands for the stored $10, the comma follows at 6 and X at 7.
    int keyPos = opLength + 1;
    // Marks beyond the 16th place are dropped, but the operands they stand for are still stored.
    auto putKey = [&](char c) {
        if (keyPos < 16) t.key[size_t(keyPos)] = c;
        ++keyPos;
    };
    auto store = [&](const std::string& s) { t.operands.push_back(s.substr(0, size_t(operandSlotChars))); };
    int start = -1;
    // Ends the word that runs from start up to pos, so it must be called before pos moves past the
    // character that ended it. A word is cut at 16 characters, and a lone X or Y goes into the key
    // itself without using a slot.
    auto finish = [&]() {
        if (start < 0) return;
        int length = std::min(pos - start, 16);
        std::string text = line.substr(size_t(start), size_t(length));
        if (text == "X" || text == "Y") {
            putKey(text[0]);
        } else {
            putKey('^');
            store(text);
        }
        start = -1;
    };
    const std::string separators = " ,#@<>/";
    bool unclosed = false;
    auto full = [&]() { return int(t.operands.size()) >= operandSlotCount; };
    while (pos < n && !full()) {
        char c = line[size_t(pos)];
        if (separators.find(c) != std::string::npos) {
            finish();
            // Ending the word may have taken the last slot. The scan then stops before the
            // separator gets into the key; the brace and string branches check the same.
            if (full()) break;
            putKey(c);
            ++pos;
        } else if (c == '{') {
            finish();
            if (full()) break;
            std::string braced;
            bool closed = false;
            while (pos < n) {
                char d = line[size_t(pos++)];
                // Blanks inside braces are dropped, so { A + B } is stored as {A+B}, with its
                // braces. Without a closing brace neither a mark nor an operand is added and the
                // line is refused.
                if (d != ' ') braced += d;
                if (d == '}') {
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                unclosed = true;
                break;
            }
            putKey('^');
            store(braced);
        } else if (c == '"') {
            finish();
            if (full()) break;
            int from = pos++;
            while (pos < n && line[size_t(pos)] != '\'') ++pos;
            // The stored text includes both marks. A string with no closing mark is no error here:
            // it takes the rest of the line, with the closing blank.
            if (pos < n) ++pos;
            putKey('^');
            store(line.substr(size_t(from), size_t(pos - from)));
        } else {
            if (start < 0) start = pos;
            ++pos;
        }
    }
    // A word may reach the end of a line that has no closing blank, and no separator has ended it
    // then.
    if (!unclosed && !full()) finish();
    if (unclosed) t.stopCode = stopBraceNotFound;
    return t;
}

Tokens tokenize(const std::string& line, bool skipping) {
    asmInit();
    if (!asmArenaReady()) ADD_FAILURE() << "arena";
    // The filling must come before the copy. If the tokenizer reads beyond normalizedLength, it
    // meets letters instead of blanks and the result differs from the reference.
    std::memset(asmReader.normalizedLine, 'Q', sizeof asmReader.normalizedLine);   // stale text after the line
    std::memcpy(asmReader.normalizedLine, line.data(), line.size());
    asmReader.normalizedLength = int(line.size());
    // Set after asmInit, so that the call for this line decides whether it is skipped.
    asmMacros.skipConditional = skipping;
    TokenizeLine();
    Tokens t;
    t.hasLabel = asmTokens.hasLabel;
    t.hasOperation = asmTokens.hasOperation;
    t.label.assign(asmTokens.labelField, 16);
    t.key.assign(asmTokens.operationKey, 16);
    for (int i = 0; i < asmTokens.operandCount; ++i)
        t.operands.emplace_back(asmTokens.operands[i].text, asmTokens.operands[i].length);
    t.stopCode = asmState.stopCode;
    return t;
}

// The label and the key are compared only when the reference finds them, and the operands only for
// a line that is not refused, so what is left in those fields otherwise does not matter.
void expectSameTokens(const std::string& line, bool skipping) {
    Tokens want = referenceTokens(line, skipping);
    Tokens got = tokenize(line, skipping);
    std::string what = "[" + line + "]" + (skipping ? " skipping" : "");
    EXPECT_EQ(got.stopCode, want.stopCode) << what;
    EXPECT_EQ(got.hasLabel, want.hasLabel) << what;
    EXPECT_EQ(got.hasOperation, want.hasOperation) << what;
    if (want.hasLabel) {
        EXPECT_EQ(got.label, want.label) << what;
    }
    if (want.hasOperation) {
        EXPECT_EQ(got.key, want.key) << what;
    }
    if (want.stopCode == 0) {
        EXPECT_EQ(got.operands, want.operands) << what;
    }
}

}  // namespace

TEST(TokenScanTest, FieldsKeysAndOperandsFollowTheRules) {
    asmInit();   // the arena of an earlier run goes before the pool
    heapInit(0);
    const char* cases[] = {
        "", " ", " NOP ", "LOOP NOP ", "LOOP: NOP ", "L ", "? NOP ", "_X LDAA #$10 ", "1BAD NOP ",
        " LDAA $10,X ", " LDAA $10,Y ", " LDAA XY,X ", " BRSET $10,X,$01,THERE ", " LDD #{A+B}*2 ",
        " LDD #{ A + B } ", " LDD #{A+B ", " FCB \"AB'; ", " FCB \"AB ", " FCB \"A'\"B',1 ", " LDX <$10 ",
        " LDX >LABEL ", " LDX @17 ", " LDX /2 ", "ABCDEFGHIJKLMNOPQRS NOP ", " ABCDEFGHIJKLMNO ",
        " ABCDEFGHIJKLMNOP ", " ABCDEFGHIJKLMNOPQ ", " LDAA 12345678901234567890 ", "#MACROEND ", ".FCB 7 ",
        "$X ", "/Y ", " X,Y,X,Y ", "LABEL:NOP ",
    };
    for (const char* c : cases)
        for (bool skipping : {false, true}) expectSameTokens(c, skipping);
    std::string many = " FCB ";
    for (int i = 0; i < 45; ++i) many += "1,";
    expectSameTokens(many + " ", false);
    // The brace is never closed, so the search for it runs to the end of the line. The cut keeps
    // the line within normalizedChars.
    std::string wide = " FCB {" + std::string(148, '1');
    expectSameTokens(wide.substr(0, size_t(normalizedChars)), false);
    expectSameTokens(" FCB \"" + std::string(143, 'a') + "' ", false);
    // A label that fills the whole line, with no blank to end it and no operation after it.
    expectSameTokens(std::string(normalizedChars, 'A'), false);
    // A comma does not end an operation, so this is one word of normalizedChars - 1 characters and
    // not a list of empty operands.
    expectSameTokens(" X" + std::string(normalizedChars - 2, ','), false);
    asmInit();
}

TEST(TokenScanTest, RandomLinesFollowTheRules) {
    asmInit();   // the arena of an earlier run goes before the pool
    heapInit(0);
    std::mt19937 random(7);
    // These lines need not be ones the normalizer could write: they may have double blanks, stray
    // quote marks or no closing blank, and the tokenizer must still follow the reference.
    const std::string alphabet = "  ,#@<>/{}\"'XYAZ09$:_?%.*+-";
    for (int round = 0; round < 20000; ++round) {
        int length = int(random() % (normalizedChars + 1));
        std::string line;
        for (int i = 0; i < length; ++i) line += alphabet[random() % alphabet.size()];
        expectSameTokens(line, round % 5 == 0);
    }
    asmInit();
}
