/*
 * Stores macro bodies and plays them back, opens include files and sets the flag that passes over
 * conditional blocks. defineMacro reads a body through the reader into arena memory; InvokeMacro
 * finds it by the operation's name, copies the operands of the call and points the expansion at
 * the first line. nextMacroLine then puts line after line into the reader's buffers, and
 * SubstituteParameters fills in the operands and the label once a line is in tokens. The state is
 * shared in the global asmMacros, and failures are left in asmState.stopCode, which callers have
 * to test.
 */
#include "asm/macros.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "asm/arena.h"
#include "asm/asmutil.h"
#include "asm/assembler.h"
#include "asm/listing.h"
#include "asm/objectfile.h"
#include "asm/reader.h"
#include "asm/symbols.h"
#include "asm/templates.h"
#include "asm/tokenizer.h"

AsmMacros asmMacros;

// Drops the pointers to all definitions; their memory belongs to the arena and is not released
// here.
void macrosInit() { asmMacros = AsmMacros(); }

// Macro definitions and conditional variables stay. The call count starts again at 0 so that the
// same call gets the same label suffix in each pass.
void macrosStartPass() {
    asmMacros.macroInvocationCount = 0;
    asmMacros.macroChain = 0;
    asmMacros.inMacroExpansion = false;
    asmMacros.lastMacroLine = false;
    asmMacros.skipConditional = false;
    asmMacros.skipMacroBody = false;
}

// Writes no closing zero, and out needs room for 8. Call 26 gives "001A", call 0x12345 gives
// "12345". The limit of 8 also keeps the shift below 32 bits.
int callSuffix(char* out, uint32_t n) {
    int digits = 4;
    while (digits < 8 && (n >> (4 * digits)) != 0) ++digits;
    for (int i = digits - 1; i >= 0; --i, n >>= 4) out[i] = hexDigits[n & 15];
    return digits;
}

bool nextMacroLine() {
    if (!asmMacros.inMacroExpansion || !asmMacros.nextMacroLine || asmMacros.nextMacroLine->terminator) {
        asmMacros.inMacroExpansion = false;
        return false;
    }
    MacroLine* m = asmMacros.nextMacroLine;
    std::memcpy(asmReader.rawLine, m->text, m->length);
    asmReader.rawLength = m->length;
    std::memcpy(asmReader.normalizedLine, m->text, m->length);
    asmReader.normalizedLength = m->length;
    asmMacros.nextMacroLine = m->next;
    // Looks one line ahead: the expansion already counts as over while its last line is being
    // handled, and lastMacroLine marks that line. If the line is itself a call, InvokeMacro turns
    // the expansion on again.
    if (!asmMacros.nextMacroLine || asmMacros.nextMacroLine->terminator) {
        asmMacros.inMacroExpansion = false;
        asmMacros.lastMacroLine = true;
    }
    return true;
}

// An operand that is not there gives a name of 16 blanks, not an error.
void operandName(char name[16], int n) {
    if (n >= 1 && n <= asmTokens.operandCount) setKey(name, asmTokens.operands[n - 1].text, asmTokens.operands[n - 1].length);
    else fillBlanks(name, 16);
}

// The text of a string operand without its quote marks.
void operandInner(int n, char* out, int capacity, int& length) {
    length = 0;
    if (n < 1 || n > asmTokens.operandCount) return;
    const OperandSlot& slot = asmTokens.operands[n - 1];
    // The first and last characters are dropped without a look at what they are. The text is cut
    // at capacity and gets no closing zero.
    for (int i = 1; i + 1 < slot.length && length < capacity; ++i) out[length++] = slot.text[i];
}

// The macro table is looked up by name for every line that is no
// instruction: a hash table of the first definition of each name (a later
// definition of the same name is stored but never found).
static MacroDefinition** macroSlot(MacroDefinition** table, uint32_t size, const char name[16]) {
    // The mask needs a size that is a power of two, and the search ends only at the name or a free
    // slot, so the table must never be full; enterMacro keeps it at most half full.
    uint32_t mask = size - 1;
    uint32_t j = hashName(name) & mask;
    while (table[j] && std::memcmp(table[j]->name, name, 16) != 0) j = (j + 1) & mask;
    return &table[j];
}

static MacroDefinition* findMacro(const char name[16]) {
    if (!asmMacros.macroHash) return nullptr;
    return *macroSlot(asmMacros.macroHash, asmMacros.macroHashSize, name);
}

static bool enterMacro(MacroDefinition* def) {
    // 64 slots hold 32 names; the 33rd moves the table to 128.
    if (uint64_t(asmMacros.macroCount + 1) * 2 > asmMacros.macroHashSize) {
        uint32_t size = asmMacros.macroHashSize ? asmMacros.macroHashSize * 2 : 64;
        // The new slots are not cleared here, and macroSlot takes null for free, so this relies on
        // the arena giving zeroed memory. The same holds for next and terminator in the lines
        // defineMacro makes.
        auto** table = static_cast<MacroDefinition**>(arenaAlloc(sizeof(MacroDefinition*) * size));
        if (!table) return false;
        // Entries must be placed anew, not copied, because a name's slot depends on the table
        // size.
        for (uint32_t i = 0; i < asmMacros.macroHashSize; ++i)
            if (MacroDefinition* d = asmMacros.macroHash[i]) *macroSlot(table, size, d->name) = d;
        asmMacros.macroHash = table;
        asmMacros.macroHashSize = size;
    }
    MacroDefinition** slot = macroSlot(asmMacros.macroHash, asmMacros.macroHashSize, def->name);
    if (!*slot) {
        *slot = def;
        asmMacros.macroCount++;
    }
    return true;
}

void defineMacro() {
    auto* def = static_cast<MacroDefinition*>(arenaAlloc(sizeof(MacroDefinition)));
    if (!def) {
        asmState.stopCode = stopOutOfMemory;
        return;
    }
    operandName(def->name, 1);
    // For a name already in the table this succeeds without entering def; the body is still read
    // below, or its lines would be taken as source.
    if (!enterMacro(def)) {
        asmState.stopCode = stopOutOfMemory;
        return;
    }
    MacroLine* last = nullptr;
    auto link = [&](MacroLine* m) {
        if (last) last->next = m;
        else def->firstLine = m;
        last = m;
    };
    for (;;) {
        ReadSourceLine();
        if (asmState.stopCode != 0) return;
        if (asmReader.endOfSource) {   // a source that ends inside the definition ends it
            std::string text = "source ends inside macro ";
            // The name goes up to its first blank, or is all 16 characters when it has none.
            text.append(def->name, size_t(std::find(def->name, def->name + 16, ' ') - def->name));
            asmWarningSink(text.c_str());
            break;
        }
        if (asmReader.normalizedLength < 2) continue;
        char c = asmReader.normalizedLine[0];
        // Any line that starts with one of these three characters ends the body; the word after it
        // is not checked.
        if (c == '#' || c == '$' || c == '/') break;
        auto* m = static_cast<MacroLine*>(arenaAlloc(sizeof(MacroLine)));
        if (!m) {
            asmState.stopCode = stopOutOfMemory;
            return;
        }
        // Longer lines are cut to 50 characters. A line with room left ends in a blank, which is
        // added when missing.
        int len = asmReader.normalizedLength > macroLineChars ? macroLineChars : asmReader.normalizedLength;
        std::memcpy(m->text, asmReader.normalizedLine, size_t(len));
        if (len < macroLineChars && m->text[len - 1] != ' ') m->text[len++] = ' ';
        m->length = uint8_t(len);
        link(m);
    }
    // Linked even when no line was kept, so a finished definition has a first line and an empty
    // body is a lone terminator.
    auto* t = static_cast<MacroLine*>(arenaAlloc(sizeof(MacroLine)));
    if (!t) {
        asmState.stopCode = stopOutOfMemory;
        return;
    }
    t->terminator = true;
    link(t);
}

// False means only that no macro has the name. A refused call also returns true, with stopCode
// set.
bool InvokeMacro() {
    char name[16];
    fillBlanks(name, 16);
    // The name is the key up to its first blank; the rest stays blank because findMacro compares
    // all 16 characters.
    for (int i = 0; i < 16 && asmTokens.operationKey[i] != ' '; ++i) name[i] = asmTokens.operationKey[i];
    MacroDefinition* def = findMacro(name);
    if (!def) return false;
    asmTokens.hasOperation = true;
    // more than 9 operands, or one too long for a parameter, cannot be passed
    if (asmTokens.operandCount > 9) {
        asmState.stopCode = stopMacroParameter;
        asmState.lastOperand = 0;   // the macro is named
        return true;
    }
    for (int i = 0; i < asmTokens.operandCount; ++i)
        if (asmTokens.operands[i].length > 16) {
            asmState.stopCode = stopMacroParameter;
            asmState.lastOperand = i + 1;
            return true;
        }
    // a call inside a body replaces the body: a chain of calls that never
    // comes back to the source is a macro that calls itself
    if (asmState.lineFromMacro && ++asmMacros.macroChain > maxMacroChain) {
        asmState.stopCode = stopMacroChain;
        return true;
    }
    // The call from the source counts as 1, so the 64th call of a chain still runs and the 65th
    // stops.
    if (!asmState.lineFromMacro) asmMacros.macroChain = 1;
    asmMacros.macroInvocationCount++;
    // Parameters the call leaves out stay blank, and SubstituteParameters then puts nothing in
    // their place.
    for (int i = 0; i < 9; ++i) fillBlanks(asmMacros.actualParameters[i], 16);
    // The length test above keeps each copy within its 16 characters.
    for (int i = 0; i < asmTokens.operandCount; ++i)
        std::memcpy(asmMacros.actualParameters[i], asmTokens.operands[i].text, asmTokens.operands[i].length);
    // An empty macro leaves the expansion as it stands: called from a body, it lets the caller's
    // next line follow.
    if (def->firstLine && !def->firstLine->terminator) {
        asmMacros.inMacroExpansion = true;
        asmMacros.nextMacroLine = def->firstLine;
    }
    return true;
}

bool macroWithoutParameters(const char name[16]) {
    const MacroDefinition* def = findMacro(name);
    if (!def) return false;
    // Only the text counts: %101 is taken as a use of %1, just as SubstituteParameters takes it.
    for (const MacroLine* m = def->firstLine; m && !m->terminator; m = m->next)
        for (int i = 0; i + 1 < m->length; ++i)
            if (m->text[i] == '%' && m->text[i + 1] >= '1' && m->text[i + 1] <= '9') return false;
    return true;
}

// With TAB as the first parameter, %1+2 becomes TAB+2. An operand is built in out and copied back
// when complete, so one that fails keeps its old text.
void SubstituteParameters() {
    for (int k = 0; k < asmTokens.operandCount; ++k) {
        OperandSlot& slot = asmTokens.operands[k];
        if (!std::memchr(slot.text, '%', slot.length)) continue;
        char out[operandSlotChars + 4];
        int n = 0;
        for (int i = 0; i < slot.length; ++i) {
            char c = slot.text[i];
            if (c != '%') {
                if (n >= operandSlotChars) {
                    asmState.stopCode = stopMacroParameter;
                    return;
                }
                out[n++] = c;
                continue;
            }
            // A '%' at the end, or before anything but 1 to 9, stops the run, so a binary number
            // like %0101 cannot stand in a macro body's operand.
            char d = i + 1 < slot.length ? slot.text[i + 1] : 0;
            if (d < '1' || d > '9') {
                asmState.stopCode = stopMacroParameter;
                asmState.lastOperand = k + 1;
                return;
            }
            const char* p = asmMacros.actualParameters[d - '1'];
            for (int j = 0; j < 16 && p[j] != ' '; ++j) {
                if (n >= operandSlotChars) {
                    asmState.stopCode = stopMacroParameter;
                    return;
                }
                out[n++] = p[j];
            }
            ++i;
        }
        std::memcpy(slot.text, out, size_t(n));
        slot.length = uint16_t(n);
    }
    if (asmTokens.hasLabel) {
        int len = 16;
        while (len > 0 && asmTokens.labelField[len - 1] == ' ') --len;
        char h[8];
        // LOOP in the first call becomes LOOP:0001. An eight-character name has room for up to 7
        // digits, 8 + 1 + 7 = 16.
        int digits = callSuffix(h, asmMacros.macroInvocationCount);
        if (len > 8 || len + 1 + digits > 16) {   // the name has room for the suffix
            asmState.stopCode = stopMacroLabelTooLong;
            return;
        }
        asmTokens.labelField[len] = ':';
        std::memcpy(asmTokens.labelField + len + 1, h, size_t(digits));
    }
}

void includeFile() {
    char name[80];
    int length;
    // One character less than the buffer, which leaves room for the closing zero.
    operandInner(1, name, 79, length);
    name[length] = 0;
    // Tested before the file is opened, so there is no handle to close here; the refusals after
    // the open close theirs.
    if (asmReader.includeDepth >= maxIncludeDepth) {
        asmState.stopCode = stopIncludeTooDeep;
        return;
    }
    DosHandle h = dosNoHandle;
    std::string found;
    if (length == 0 || openIncludeFile(name, h, found) != dosOk) {
        asmState.stopCode = stopIncludeNotFound;
        return;
    }
    // only an ordinary file is read: a device (CON would wait for typed lines),
    // a FIFO or /dev/zero is no include file
    uint16_t info = 0;
    if (dosIoctlGetInfo(h, info) != dosOk || (info & ioctlIsDevice)) {
        dosClose(h);
        asmState.stopCode = stopIncludeNotFound;
        return;
    }
    for (const OutputFile* f : {&asmObject.objectFile, &asmListing.listingFile, &asmListing.mapFile})
        if (f->open && dosSameFile(found, f->name.str())) {   // it would be replaced by the run
            dosClose(h);
            asmState.stopCode = stopOutputIsInput;
            asmState.refusedOutput = f->name;
            return;
        }
    pushInclude(h, found);
}

// One flag holds the state, so blocks do not nest: an inner IF sets it afresh and the first ENDIF
// ends the skipping. ELSEIF takes no condition and just turns the flag over.
void conditional(int kind) {
    if (kind == kindElseIf) {
        asmMacros.skipConditional = !asmMacros.skipConditional;
        return;
    }
    if (kind == kindEndIf) {
        asmMacros.skipConditional = false;
        return;
    }
    char name[16];
    operandName(name, 1);
    for (int i = 0; i < asmMacros.conditionalCount; ++i)
        if (std::memcmp(asmMacros.conditionals[i].name, name, 16) == 0) {
            // After SETNOT X, IF X skips its lines and IFNOT X keeps them.
            asmMacros.skipConditional = kind == kindIf ? !asmMacros.conditionals[i].value : asmMacros.conditionals[i].value;
            return;
        }
    asmState.stopCode = kind == kindIf ? stopIfVariableMissing : stopIfNotVariableMissing;
}

// Adds an entry without looking for the name. Since conditional takes the first match, the
// earliest value of a name stays in force, and a repeated name uses up one of the 25 places.
void setVariable(bool value) {
    if (asmMacros.conditionalCount >= maxConditionals) {
        asmState.stopCode = value ? stopSetTableFull : stopSetNotTableFull;
        return;
    }
    ConditionalVariable& v = asmMacros.conditionals[asmMacros.conditionalCount++];
    operandName(v.name, 1);
    v.value = value;
}

