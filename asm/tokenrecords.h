// Token records: pass 1 keeps what the tokenizer made of each editor line and
// pass 2 takes it back instead of normalizing and tokenizing the line again.
// Tokens depend only on the line and on whether lines are being skipped, so a
// record serves only when pass 2 skips as pass 1 did. The records are a cache
// taken from the far end of the heap's free space, where they never change
// where the run's own blocks go: when the run needs that space they are given
// back (and no more are made in the run), and pass 2 reads those lines as
// pass 1 did.
//
// They earn their place: on bench_asm_speed's generated source of 200,000
// lines a run takes 0.0151-0.0157 s with them and 0.0181-0.0186 s without
// (asmKeepTokens false), 17-22% longer; 100,000 lines 0.0076-0.0079 s
// against 0.0088-0.0091 s.
#pragma once
#include <cstdint>

struct TokenRecordBlock;

struct AsmTokenRecords {
    TokenRecordBlock* tokenRecords;      // first block, null when none (or dropped)
    TokenRecordBlock* tokenRecordTail;   // block being written in pass 1
    TokenRecordBlock* replayBlock;       // block being read in pass 2
    uint32_t replayOffset;
    bool tokensReplayed;                 // the current line's tokens came from pass 1
    bool tokenRecordsOff;                // no more records in this run
    bool tokenRecordsDropped;            // given back to the run when memory ran short
};
extern AsmTokenRecords asmRecords;

void recordsInit();
void recordsStartPass();   // pass 2 reads from the first record
// Pass 1: keeps the tokenizer's output of the current editor line (right
// after TokenizeLine, before anything changes the operands); none of a line
// the reader reads again in pass 2 (readAgain).
void recordTokens();
// Pass 2: the record of the editor line just read, when there is one that
// serves; it sets the tokenizer's output and the template row.
bool takeTokenRecord();
// Gives the records back to the heap; false when there were none.
bool dropTokenRecords();
