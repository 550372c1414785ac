// The listing and the debug map: the listing pages each line with its
// address, cycles, bytes and line number, splits lines wider than the page
// and ends with the symbol table; the map holds the symbols, each byte
// chained to the one before by exclusive-or.
#pragma once
#include <cstdint>

#include "asm/outputfile.h"

constexpr uint8_t mapChainStart = 0x5A;   // first value of the map's exclusive-or chain

struct AsmListing {
    OutputFile listingFile, mapFile;
    bool listingSwitch;          // lines are listed: the driver, LIST and NOLIST
    String255 pageHeader;
    String255 headerText;        // HEADER
    String255 subheaderText;     // SUBHEADER
    uint16_t pageLength;         // PAGELENGTH
    uint16_t pageWidth;          // PAGEWIDTH
    uint16_t linesOnPage;
    uint16_t nextPageNumber;
    bool forcedNewPage;          // PAGE, EJECT
    uint16_t listingLineNumber;
    bool cycleAdderOn;           // CYCLE_ADDER_ON / CYCLE_ADDER_OFF
    uint32_t cycleTotal;
    uint8_t mapPrevious;
};
extern AsmListing asmListing;

void listingInit();
// The map with its heading, and the listing with its page heading built:
// stopNone or why the file failed.
uint16_t mapOpen(const String255& name);
uint16_t listingOpen(const String255& name, const String255& sourceName);
void ListLine(const char* s, int n);
void ListLine(const char* s);
void ListSourceLine(const char* prefix, int prefixLength);
void ListCodeLine();
void WriteMapByte(uint8_t b);
void buildPageHeader(const String255& sourceName);
void listFirstHeading();
