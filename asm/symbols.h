// The symbol table: the labels of a run and their values, in a hash table of
// nodes from the arena; written sorted by name to the listing and the map.
#pragma once
#include <cstdint>

struct SymbolNode {
    char name[16];
    int32_t value;
};

struct AsmSymbols {
    SymbolNode** symbolHash;
    uint32_t symbolHashSize;
    uint32_t symbolCount;    // nodes in the table (labelCount is 16 bits and wraps)
    uint16_t labelCount;
    SymbolNode* currentNode; // the label found or defined last
    bool labelFound;         // the last lookup's result
};
extern AsmSymbols asmSymbols;

void symbolsInit();
// The key's node into currentNode and its value into the evaluator's value.
void LookUpLabel(const char key[16]);
// The line's label with the location counter; a duplicate clears hasLabel.
void DefineLabel();
// Every symbol, sorted, to the listing and the map.
void WriteSymbols();
// The hash of a 16-character name (the symbol table's and the macro table's).
uint32_t hashName(const char name[16]);
