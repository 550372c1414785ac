/*
 * Carries out the directive rows of the template table, once in each pass: SizeInstruction hands
 * them to SizeDirective, and EncodeInstruction hands them to EncodeDirective. Operands go through
 * EvaluateOperand, which leaves its answer in asmEval and its failure in asmState.errorFlag, so
 * the flag is read before the value is used. Pass 1 reports the room a line takes in sizeAdjust;
 * pass 2 fills objectBytes or moves the object record. A value the layout depends on stops the run
 * when pass 1 cannot find it, while DB and DW need just their size there.
 */
#include "asm/directives.h"

#include <string_view>

#include "asm/asmutil.h"
#include "asm/assembler.h"
#include "asm/encoder.h"
#include "asm/evaluator.h"
#include "asm/listing.h"
#include "asm/macros.h"
#include "asm/objectfile.h"
#include "asm/reader.h"
#include "asm/symbols.h"
#include "asm/tokenizer.h"

// The text travels with its length, so the buffer needs no closing zero.
static void setTextFromOperand(String255& target) {
    char b[256];
    int length;
    operandInner(1, b, 255, length);
    target.assign(std::string_view(b, size_t(length)));
}

// Operand 1 of a directive that pass 1 cannot do without: false, with the
// run stopped by the given code, when its value is unknown.
static bool knownValue(uint16_t stopCode) {
    // errorFlag must be clear on entry, as SizeInstruction leaves it: EvaluateOperand returns at
    // once when it is set.
    EvaluateOperand(1);
    if (!asmState.errorFlag) return true;
    asmState.stopCode = stopCode;
    asmState.errorText.assign("parameter value unknown.");
    // stopCode carries the failure from here on, so the line's own flag is taken back.
    asmState.errorFlag = false;
    return false;
}

// A byte past the limit is dropped and fails the line, which also ends the operand loop in
// encodeData.
static void addByte(uint8_t b) {
    if (asmState.byteCount >= maxObjectBytes) {   // more than one line can hold
        asmState.errorFlag = true;
        return;
    }
    asmState.objectBytes[asmState.byteCount++] = b;
}

void SizeDirective(int kind) {
    switch (kind) {
    case kindMacro: defineMacro(); break;
    case kindSet: setVariable(true); break;
    case kindSetNot: setVariable(false); break;
    case kindIf: case kindIfNot: case kindElseIf: case kindEndIf: conditional(kind); break;
    case kindInclude: includeFile(); break;
    case kindBase: {
        // The operand is read in the base still in force: at base 16, 10 means sixteen and changes
        // nothing, while 10T or !10 selects ten.
        EvaluateOperand(1);
        int b = asmEval.value & 0xFF;
        if (!asmState.errorFlag && (b == 2 || b == 8 || b == 10 || b == 16)) {
            asmEval.defaultBase = b;
        } else {   // another value, or none yet
            asmState.errorFlag = true;
            asmState.errorText.assign("parameter must be 2,8,10, or 16 (base 10).");
        }
        break;
    }
    case kindHeader: setTextFromOperand(asmListing.headerText); break;
    case kindDs:
        if (knownValue(stopReserveUnknown)) asmState.sizeAdjust = asmEval.value;
        break;
    case kindEqu: {
        // Names in the operand are looked up in the same symbol table, so the node of this line's
        // label is put back before the value is stored in it.
        SymbolNode* saved = asmSymbols.currentNode;
        bool known = knownValue(stopEquUnknown);
        asmSymbols.currentNode = saved;
        if (known && asmTokens.hasLabel && asmSymbols.currentNode) asmSymbols.currentNode->value = asmEval.value;
        asmState.sizeAdjust = 0;
        break;
    }
    case kindOrg:
        if (knownValue(stopOrgUnknown)) asmState.locationCounter = asmEval.value;
        break;
    case kindDb:
    case kindDw: {
        int32_t total = 0;
        for (int i = 1; i <= asmTokens.operandCount; ++i) {
            // A name defined further down is still unknown here but must be counted, and
            // EvaluateOperand would skip the operand if the flag stayed set.
            asmState.errorFlag = false;
            EvaluateOperand(i);
            // A three-character string and a number take 3 + 1 = 4 bytes in DB and 4 + 2 = 6 in
            // DW. An empty string counts as one value.
            if (asmEval.stringLength > 0) total += kind == kindDb ? asmEval.stringLength : (asmEval.stringLength + 1) & ~1;
            else total += kind == kindDb ? 1 : 2;
        }
        asmState.sizeAdjust = total;
        asmState.errorFlag = false;
        // encodeData evaluates the same operands again, so what still fails is reported in pass 2.
        asmState.stopCode = 0;
        break;
    }
    default: break;
    }
}

// The bytes of DB (one a value) or DW (two a value, high first); a string
// gives its characters, in DW filled to an even count.
static void encodeData(int kind) {
    asmState.byteCount = 0;
    for (int i = 1; i <= asmTokens.operandCount && !asmState.errorFlag; ++i) {
        EvaluateOperand(i);
        if (asmState.errorFlag) break;
        if (asmEval.stringLength > 0) {
            for (int k = 0; k < asmEval.stringLength; ++k) addByte(uint8_t(asmEval.stringValue[k]));
            // Matches the rounding up in SizeDirective; without this byte, addresses after the
            // line would differ between the passes.
            if (kind == kindDw && (asmEval.stringLength & 1)) addByte(0);
        } else if (kind == kindDb) {
            addByte(uint8_t(asmEval.value));
            // The low byte is already stored, so 256 leaves a 0 in the line and then fails it.
            if (asmEval.value < 0 || asmEval.value > 255) lineFails("DB parameter does not fit in a byte.");
        } else {
            addByte(uint8_t(asmEval.value >> 8));
            addByte(uint8_t(asmEval.value));
        }
    }
    asmState.sizeAdjust = asmState.byteCount;
}

void EncodeDirective(int kind) {
    switch (kind) {
    case kindCycleAdderOn:
        asmListing.cycleAdderOn = true;
        asmListing.cycleTotal = 0;
        break;
    case kindCycleAdderOff:
        asmListing.cycleAdderOn = false;
        if (asmListing.listingSwitch) {
            LineBuilder t;
            t.add("TOTAL CYCLES = ");
            t.number(asmListing.cycleTotal, 0);
            t.add(" decimal");
            ListLine(t.text, t.length);
        }
        break;
    case kindMacro: asmMacros.skipMacroBody = true; break;
    case kindMacroEnd: asmMacros.skipMacroBody = false; break;
    case kindIf: case kindIfNot: case kindElseIf: case kindEndIf: conditional(kind); break;
    case kindInclude: includeFile(); break;
    // The base holds from this line on, so pass 2 applies the change again at the same place.
    case kindBase:
        EvaluateOperand(1);
        if (!asmState.errorFlag) {
            int v = asmEval.value & 0xFF;
            if (v == 2 || v == 8 || v == 10 || v == 16) asmEval.defaultBase = v;
            else asmState.errorFlag = true;
        }
        break;
    case kindPage:
        // In an included line the page break counts only when includes are expanded.
        if (asmListing.listingSwitch && (!asmReader.includeLine || asmState.expandIncludes)) {
            asmListing.forcedNewPage = true;
            ListLine("", 0);
        }
        break;
    case kindPageLength:
        EvaluateOperand(1);
        if (!asmState.errorFlag) asmListing.pageLength = uint16_t(asmEval.value);
        break;
    case kindPageWidth:
        EvaluateOperand(1);
        if (!asmState.errorFlag) asmListing.pageWidth = uint16_t(asmEval.value);
        break;
    case kindSubheader: setTextFromOperand(asmListing.subheaderText); break;
    case kindDs:
        EvaluateOperand(1);
        if (!asmState.errorFlag) {
            asmState.reserveCount = asmEval.value & 0xFFFF;
            // The pending bytes lie before the gap, so they go out before the start moves: from
            // 0x100, a reserve of 0x20 continues at 0x120.
            FlushObjectRecord();
            setRecordStart(int32_t(uint32_t(asmObject.recordStart) + uint32_t(asmState.reserveCount)));
        }
        break;
    case kindOrg:
        EvaluateOperand(1);
        if (!asmState.errorFlag) {
            asmState.locationCounter = asmEval.value;
            FlushObjectRecord();
            setRecordStart(asmState.locationCounter);
        }
        break;
    case kindDb:
    case kindDw: encodeData(kind); break;
    // The switch cannot come on without an open listing file.
    case kindList: asmListing.listingSwitch = asmListing.listingFile.open; break;
    case kindNoList: asmListing.listingSwitch = false; break;
    default: break;   // SET, SETNOT, HEADER, EQU: pass 1 only
    }
}
