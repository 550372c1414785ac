/*
 * Lays out the listing page by page and writes the bytes of the debug map. A line enters through
 * ListSourceLine or ListCodeLine, which set the columns before the source text; listNumberedLine
 * adds the number and the reader's rawLine, and ListLine expands tabs, splits long lines and
 * starts new pages. All of this works on the global asmListing, so listingInit must run first, and
 * listingOpen must have built the page heading before listFirstHeading or pageBreak prints it. The
 * map shares only that struct: WriteMapByte continues the chain that mapOpen starts.
 */
#include "asm/listing.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "asm/asmutil.h"
#include "asm/assembler.h"
#include "asm/encoder.h"
#include "asm/reader.h"
#include "common/settings.h"

AsmListing asmListing;

void listingInit() {
    asmListing = AsmListing();
    asmListing.listingFile.handle = asmListing.mapFile.handle = dosNoHandle;
    asmListing.pageLength = 66;
    asmListing.pageWidth = 79;
    // The first page break starts page 2: listFirstHeading writes the number 1 itself.
    asmListing.nextPageNumber = 2;
    asmListing.listingLineNumber = 1;
}

uint16_t mapOpen(const String255& name) {
    uint16_t failed = outputOpen(asmListing.mapFile, name, stopListingWrite);
    if (failed != stopNone) return failed;
    asmListing.mapPrevious = mapChainStart;
    // The heading's 17 bytes, the closing 1A included, go out plain and leave mapPrevious alone,
    // so the chain begins with the first byte given to WriteMapByte.
    outputBytes(asmListing.mapFile, "QUOR debug file \x1A", 17);
    return stopNone;
}

uint16_t listingOpen(const String255& name, const String255& sourceName) {
    uint16_t failed = outputOpen(asmListing.listingFile, name, stopListingWrite);
    buildPageHeader(sourceName);
    return failed;
}

// Where the source text starts in a listed line, after the address, the
// bytes and the line number (five columns later with the cycle column): a
// line whose text starts with '.' is not listed.
constexpr int sourceColumn = 22, sourceColumnWithCycles = 27;

// Neither counts the line nor tests for the end of the page, so pageBreak can use it without
// calling itself through ListLine.
static void writeListingRaw(const char* s, int n) {
    outputBytes(asmListing.listingFile, s, n);
    outputLineEnd(asmListing.listingFile);
}

static void pageBreak() {
    const char ff = 12;
    writeListingRaw(&ff, 1);
    // The five lines written below after the form feed: a blank one, the heading, the header, the
    // subheader and another blank one.
    asmListing.linesOnPage = 5;
    writeListingRaw("", 0);
    LineBuilder h;
    h.add(asmListing.pageHeader.data, asmListing.pageHeader.size());
    h.number(asmListing.nextPageNumber, 5);
    writeListingRaw(h.text, h.length);
    writeListingRaw(asmListing.headerText.data, asmListing.headerText.size());
    writeListingRaw(asmListing.subheaderText.data, asmListing.subheaderText.size());
    writeListingRaw("", 0);
    asmListing.nextPageNumber++;
    asmListing.forcedNewPage = false;
}

void ListLine(const char* s, int n) {
    if (!asmListing.listingFile.open) return;
    // Column 22 is 6 for the address, 8 for four bytes, 2 blanks, 4 for the number and 2 blanks.
    // The number is taken back because listNumberedLine adds one after this call, so a hidden line
    // uses up none.
    if ((n > sourceColumn && s[sourceColumn] == '.') || (n > sourceColumnWithCycles && s[sourceColumnWithCycles] == '.')) {
        asmListing.listingLineNumber--;
        return;
    }
    // tabs to blanks (a line without tabs is used as it is)
    static char expandedTabs[2048];
    const char* expanded = s;
    int len = n;
    // A line longer than the buffer takes this way even without tabs and is cut to 2048
    // characters.
    if (n > int(sizeof expandedTabs) || std::memchr(s, '\t', size_t(n))) {
        int tab = ideSettings.tabSize > 0 ? ideSettings.tabSize : 1;
        len = 0;
        for (int i = 0; i < n && len < int(sizeof expandedTabs); ++i) {
            if (s[i] == '\t') {
                // A tab gives at least one blank, then fills up to the next multiple of the tab
                // size, counted from the start of the listed line: at column 22 with size 8 it
                // writes two.
                do expandedTabs[len++] = ' ';
                while (len % tab != 0 && len < int(sizeof expandedTabs));
            } else {
                expandedTabs[len++] = s[i];
            }
        }
        expanded = expandedTabs;
    }
    // the line is lead blanks followed by expanded[start..len)
    int lead = 0, start = 0;
    int width = asmListing.pageWidth;
    for (;;) {
        // Tested for every piece of a split line, so a long line may continue on the next page.
        // With 66 lines to a page the break comes once 63 are used.
        if (int(asmListing.linesOnPage) == int(asmListing.pageLength) - 3 || asmListing.forcedNewPage) pageBreak();
        int total = lead + (len - start);
        // narrow widths would make every continuation longer than its line: no split
        if (width < 38 || total <= width) {
            for (int i = 0; i < lead; ++i) outputBytes(asmListing.listingFile, " ", 1);
            outputBytes(asmListing.listingFile, expanded + start, len - start);
            outputLineEnd(asmListing.listingFile);
            asmListing.linesOnPage++;
            break;
        }
        auto charAt = [&](int pos) { return pos <= lead ? ' ' : expanded[start + pos - lead - 1]; };
        int p = 0;
        // Split at the last blank among positions width - 8 to width, else at the full width. At
        // the least width, 38, the search stops at 30, past the 29 lead blanks of a continuation,
        // so every round takes some text and the loop ends.
        for (int q = width; q >= width - 8; --q)
            if (charAt(q) == ' ') {
                p = q;
                break;
            }
        if (p == 0) p = width;
        for (int q = 1; q <= p; ++q) {
            char c = charAt(q);
            outputBytes(asmListing.listingFile, &c, 1);
        }
        outputLineEnd(asmListing.listingFile);
        asmListing.linesOnPage++;
        // the rest starts after position p
        int consumedFromText = p > lead ? p - lead : 0;
        int restLead = p < lead ? lead - p : 0;
        start += consumedFromText;
        int restLen = restLead + (len - start);
        lead = 29 + restLead;
        // A rest that fits is moved to the right edge: at width 79, 100 characters split at 75
        // leave 25, which get 54 lead blanks.
        if (29 + restLen < width) lead = width - (len - start);
    }
    if (asmListing.listingFile.ioError) asmState.stopCode = stopListingWrite;
}
void ListLine(const char* s) { ListLine(s, int(std::strlen(s))); }

// The line's prefix followed by its number and the source line.
static void listNumberedLine(LineBuilder& b) {
    b.blanks(2);
    b.number(asmListing.listingLineNumber, 4);
    b.blanks(2);
    b.add(asmReader.rawLine, asmReader.rawLength);
    ListLine(b.text, b.length);
    asmListing.listingLineNumber++;
}

// The prefix has to fill 14 characters, or 19 with the cycle column, for the source text to start
// where ListLine looks for it.
void ListSourceLine(const char* prefix, int prefixLength) {
    if (!asmListing.listingSwitch) return;
    LineBuilder b;
    b.add(prefix, prefixLength);
    listNumberedLine(b);
}

void ListCodeLine() {
    // With the listing switched off a line takes no number and adds nothing to cycleTotal.
    if (!asmListing.listingSwitch) return;
    int kind = TemplateTable[asmState.templateIndex].kind;
    LineBuilder b;
    char h[4];
    b.add(' ');
    hex4(h, uint32_t(asmState.locationCounter));
    b.add(h, 4);
    b.add(' ');
    if (asmState.cycleCounterOn) {
        if (asmState.byteCount > 0 && hasCycleCount(kind)) {
            int c = CycleCount(asmState.objectBytes, asmState.byteCount, kind);
            // Five characters such as "[07] ", as wide as the blanks written when there is no
            // count. Only the last two digits show, but the total gets all of c.
            b.add('[');
            b.add(char('0' + (c / 10) % 10));
            b.add(char('0' + c % 10));
            b.add("] ");
            if (asmListing.cycleAdderOn) asmListing.cycleTotal += uint32_t(c);
        } else {
            b.blanks(5);
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (i < asmState.byteCount) {
            hex2(h, asmState.objectBytes[i]);
            b.add(h, 2);
        } else {
            b.blanks(2);
        }
    }
    listNumberedLine(b);
    // Bytes after the fourth go on lines of their own without a number, indented to stand under
    // the first four: ten bytes make rows of 4, 4 and 2.
    for (int i = 4; i < asmState.byteCount; i += 4) {
        LineBuilder c;
        c.blanks(asmState.cycleCounterOn ? 11 : 6);
        for (int j = i; j < i + 4 && j < asmState.byteCount; ++j) {
            hex2(h, asmState.objectBytes[j]);
            c.add(h, 2);
        }
        c.add(' ');
        ListLine(c.text, c.length);
    }
}

// The chain runs over the plain bytes, not the written ones: 41 then 42 (hex) are written as 41^5A
// = 1B and 42^41 = 03. Bytes must therefore be written in file order.
void WriteMapByte(uint8_t b) {
    char c = char(b ^ asmListing.mapPrevious);
    asmListing.mapPrevious = b;
    outputBytes(asmListing.mapFile, &c, 1);
}

// The heading of every page: the file's name, the date and time, "PAGE ".
void buildPageHeader(const String255& sourceName) {
    int start = 0;
    for (int i = 0; i < sourceName.size(); ++i)
        if (sourceName.data[i] == ':' || sourceName.data[i] == '\\' || sourceName.data[i] == '/') start = i + 1;
    asmListing.pageHeader.assign(std::string_view(sourceName.data + start, size_t(sourceName.size() - start)));
    while (asmListing.pageHeader.size() < 20) asmListing.pageHeader.push(' ');
    asmListing.pageHeader.append("   Assembled with QUOR   ");
    char date[48], tim[24];
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_year + 1900);
    std::snprintf(tim, sizeof tim, "%02d:%02d", tmv.tm_hour, tmv.tm_min);
    // A fixed date or time, when given, takes the place of the clock's, which makes the heading
    // repeatable.
    asmListing.pageHeader.append(asmFixedDate.empty() ? std::string_view(date) : asmFixedDate.view());
    asmListing.pageHeader.append("  ");
    asmListing.pageHeader.append(asmFixedTime.empty() ? std::string_view(tim) : asmFixedTime.view());
    asmListing.pageHeader.append("  PAGE ");
}

// Between the passes: the heading of the first page.
void listFirstHeading() {
    // These lines go through ListLine and so are counted: if none is split, the first page starts
    // with 5 used, as after pageBreak.
    asmListing.linesOnPage = 0;
    ListLine("", 0);
    LineBuilder h;
    h.add(asmListing.pageHeader.data, asmListing.pageHeader.size());
    h.add('1');
    ListLine(h.text, h.length);
    ListLine(asmListing.headerText.data, asmListing.headerText.size());
    ListLine(asmListing.subheaderText.data, asmListing.subheaderText.size());
    ListLine("", 0);
}
