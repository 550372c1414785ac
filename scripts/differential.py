#!/usr/bin/env python3
"""Differential test of the simulated board against GNU's 68HC11 simulator.

  scripts/differential.py [--cases N] [--length L] [--seed S] [--build DIR] [--oracle RUN]

Each case is a random instruction sequence drawn from the simulator's opcode
table (every opcode and mode except TEST, WAI, STOP, SWI, RTI and DAA, which
have cases of their own), started from random registers, flags and memory. The
same bytes run on both: on zeph11 (DIR/debugger/zeph11, from an S-record file)
and on GNU's simulator (linked by m68hc11-ld into an ELF file). Each run stores
the registers and flags, then sends them and the memory the sequence can reach
out of the SCI as hex; a second run of each stops right after the store, for
the total cycle count. Both end on the bytes $CD $03: GNU's exit call (its -v
reports the cycles), an illegal opcode without a handler for zeph11.

When a case disagrees, the shortest prefix of the sequence that disagrees is
found (prefix by prefix, since a later instruction can hide a difference) and
its last instruction is judged: a difference the header of
docs/reference/m68hc11-ccr.tsv lists (where the manuals hold and GNU's
simulator does not) is counted as a known difference; anything else is
printed in full as unexplained. The dedicated cases show the known differences
that random sequences cannot reach. Exit 0 when nothing is unexplained.
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CODE, STUB, DUMP_SUB = 0x8000, 0x9000, 0x9100
SAVE, END_WORD = 0x4200, 0x4210
SWI_HANDLER = 0x9200  # an RTI, for the dedicated SWI case
RTS_DIRECT = 0xF0

# ---- the opcode table, read from the simulator's own source ----


def read_optable():
    ops = []
    pat = re.compile(r'\{(\d), 0x([0-9A-F]{2}), "(\w+)", Mode::(\w+), (\d+), (\d+)\}')
    with open(os.path.join(ROOT, "sim", "optable.inc")) as f:
        for line in f:
            m = pat.search(line)
            if m:
                ops.append((int(m.group(1)), int(m.group(2), 16), m.group(3), m.group(4), int(m.group(5)),
                            int(m.group(6))))
    return ops


PREFIX = {0: [], 1: [0x18], 2: [0x1A], 3: [0xCD]}
EXCLUDED = {"WAI", "STOP", "SWI", "RTI", "DAA"}

# ---- one unit: an instruction with what it needs around it ----


class Unit:
    def __init__(self, name, op=None):
        self.name = name      # the instruction under test, "LDAA indexedX"
        self.op = op          # its row of the opcode table
        self.parts = []       # byte lists or callables(address) -> bytes
        self.has_tap = False  # TAP in the unit (its own or the flag scramble's)

    def size(self):
        return sum(len(p(0)) if callable(p) else len(p) for p in self.parts)

    def emit(self, address):
        out = []
        for p in self.parts:
            b = p(address + len(out)) if callable(p) else p
            out += b
        return out


def word(v):
    return [(v >> 8) & 0xFF, v & 0xFF]


def random_cc(rng):
    # X and I stay set (no XIRQ, no interrupts); S, H, N, Z, V, C random
    return (rng.randrange(256) & 0xAF) | 0x50


def flags_scramble(rng):
    return [0x36, 0x86, random_cc(rng), 0x06, 0x32]  # PSHA LDAA #cc TAP PULA


def make_unit(rng, op):
    page, code, mn, mode, size, _ = op
    pre = PREFIX[page]
    u = Unit(f"{mn} {mode}" + (f" (page ${pre[0]:02X})" if pre else ""), op)
    u.has_tap = mn == "TAP"
    operand_len = size - len(pre) - 1
    index_reg = None
    if mode == "indexedX":
        index_reg = "X" if page in (0, 2) else "Y"
    elif mode == "indexedY":
        index_reg = "Y" if page in (1, 3) else "X"

    def set_index(value):
        if index_reg == "X":
            u.parts.append([0xCE] + word(value))
        else:
            u.parts.append([0x18, 0xCE] + word(value))
        u.parts.append(flags_scramble(rng))
        u.has_tap = True

    head = pre + [code]
    if mn in ("JMP", "JSR"):
        if mode == "extended":
            if mn == "JMP":
                u.parts.append(lambda a: head + word(a + 3 + len(pre)))
            else:
                u.parts.append(head + word(STUB))
        elif mode == "direct":
            u.parts.append(head + [RTS_DIRECT])
        else:
            off = rng.randrange(256)
            # the index register points off bytes before the target
            if mn == "JMP":
                # LDX/LDY #(next - off) where next follows the JMP
                ld = [0xCE] if index_reg == "X" else [0x18, 0xCE]
                u.parts.append(lambda a, ld=ld, off=off: ld + word((a + len(ld) + 2 + len(head) + 1 - off) & 0xFFFF))
            else:
                set_index((STUB - off) & 0xFFFF)
            u.parts.append(head + [off])
        return u
    if mn == "RTS":
        u.parts.append([0x8D, 0x02, 0x20, 0x01, 0x39])  # BSR +2; BRA +1; RTS
        return u
    if mode == "relative":
        if mn == "BSR":
            u.parts.append([0x8D, 0x00])
        else:
            u.parts.append(head + [0x01, 0x34])  # branch over a DES
        return u
    if mn in ("TXS", "TYS"):
        reg = mn[1]
        ld = [0xCE] if reg == "X" else [0x18, 0xCE]
        u.parts.append(ld + word(0x41A0 + rng.randrange(0x20)))
        u.parts.append(head)
        return u
    if mn == "LDS":
        if mode == "immediate":
            u.parts.append(head + word(0x4190 + rng.randrange(0x30)))
            return u
    body = []
    if mode == "immediate":
        body = [rng.randrange(256) for _ in range(operand_len)]
    elif mode == "direct":
        body = [rng.randrange(0xEF)]
    elif mode == "extended":
        body = word(0x4000 + rng.randrange(0xFF))
    elif mode in ("indexedX", "indexedY"):
        set_index(0x4000 + rng.randrange(0x100))
        body = [rng.randrange(256)]
    if mn in ("BSET", "BCLR", "BRSET", "BRCLR"):
        body.append(rng.randrange(256))
        if mn in ("BRSET", "BRCLR"):
            body.append(0x01)
    u.parts.append(head + body)
    if mn in ("BRSET", "BRCLR"):
        u.parts.append([0x34])  # DES, skipped when the branch is taken
    if mn == "LDS":  # keep what was loaded in X, then a safe stack again
        u.parts.append([0x30, 0x8E] + word(0x41A0))
    return u


# ---- programs ----

SAVE_CODE = [0x36, 0x07, 0xB7] + word(SAVE) + [0x32, 0xB7] + word(SAVE + 1) + [0xF7] + word(SAVE + 2) + \
    [0xFF] + word(SAVE + 3) + [0x18, 0xFF] + word(SAVE + 5) + [0xBF] + word(SAVE + 7)

DUMP_ROUTINE = [0x18, 0xA6, 0x00, 0x36, 0x44, 0x44, 0x44, 0x44, 0x8D, 0x0F, 0x32, 0x84, 0x0F, 0x8D, 0x0A,
                0x18, 0x08, 0x18, 0xBC] + word(END_WORD) + [0x26, 0xE9, 0x39, 0x01,
                0x8B, 0x30, 0x81, 0x3A, 0x25, 0x02, 0x8B, 0x07, 0x1F, 0x2E, 0x80, 0xFC, 0xA7, 0x2F, 0x39]

SEGMENTS = [(SAVE, SAVE + 9), (0x0000, 0x0100), (0x4000, 0x4200)]


def dump_code():
    out = [0x8E, 0x42, 0xFF, 0xCE, 0x10, 0x00, 0x86, 0x30, 0xA7, 0x2B, 0x86, 0x0C, 0xA7, 0x2D]  # GNU's SCI prints only with RE on too
    for start, end in SEGMENTS:
        out += [0xCC] + word(end) + [0xFD] + word(END_WORD) + [0x18, 0xCE] + word(start) + [0xBD] + word(DUMP_SUB)
    out += [0x86, 0x0A, 0x1F, 0x2E, 0x80, 0xFC, 0xA7, 0x2F, 0x1F, 0x2E, 0x40, 0xFC]
    return out


class Case:
    def __init__(self, rng, units, regs=None):
        self.units = units
        self.sp = 0x41A0 + rng.randrange(0x20)
        self.page0 = [rng.randrange(256) for _ in range(256)]
        self.page0[RTS_DIRECT] = 0x39
        self.area = [rng.randrange(256) for _ in range(0x300)]  # $4000-$42FF: data, stack, save area
        r = regs or {}
        self.cc = r.get("cc", random_cc(rng))
        frame = [self.cc, r.get("a", rng.randrange(256)), r.get("b", rng.randrange(256))] + \
            word(r.get("x", rng.randrange(0x10000))) + word(r.get("y", rng.randrange(0x10000)))
        base = self.sp - 6 - 0x4000
        self.area[base:base + 7] = frame

    def code(self, k, tail):
        out = [0x8E] + word(self.sp - 7) + [0x32, 0x06, 0x32, 0x33, 0x38, 0x18, 0x38]
        for u in self.units[:k]:
            out += u.emit(CODE + len(out))
        return out + SAVE_CODE + tail

    def sections(self, k, tail):
        return [(0x0000, self.page0), (0x4000, self.area), (CODE, self.code(k, tail)),
                (STUB, [0x39]), (DUMP_SUB, DUMP_ROUTINE), (SWI_HANDLER, [0x3B]), (0xFFF6, word(SWI_HANDLER))]


def write_s19(path, sections, entry):
    def rec(t, addr, data):
        body = [len(data) + 3] + word(addr) + data
        return "S%d%s%02X\n" % (t, "".join("%02X" % b for b in body), (~sum(body)) & 0xFF)
    with open(path, "w") as f:
        for start, data in sections:
            for i in range(0, len(data), 32):
                f.write(rec(1, start + i, data[i:i + 32]))
        f.write(rec(9, entry, []))


def write_elf(dir_, name, sections):
    src = os.path.join(dir_, name + ".s")
    with open(src, "w") as f:
        f.write("        .globl _start\n")
        for i, (start, data) in enumerate(sections):
            f.write('        .section .d%d,"ax"\n' % i)
            if start == CODE:
                f.write("_start:\n")
            for j in range(0, len(data), 16):
                f.write("        .byte " + ",".join("0x%02x" % b for b in data[j:j + 16]) + "\n")
    obj, elf = os.path.join(dir_, name + ".o"), os.path.join(dir_, name + ".elf")
    subprocess.run(["m68hc11-as", "-o", obj, src], check=True)
    starts = []
    for i, (start, _) in enumerate(sections):
        starts += ["--section-start", ".d%d=0x%04x" % (i, start)]
    subprocess.run(["m68hc11-ld", "-e", "_start"] + starts + ["-o", elf, obj], check=True)
    return elf


def parse_dump(text):
    m = re.search(r"([0-9A-F]{1554})\n", text)
    if not m:
        return None
    h = m.group(1)
    return bytes(int(h[i:i + 2], 16) for i in range(0, len(h), 2))


class Sides:
    def __init__(self, zeph11, oracle, workdir):
        self.zeph11, self.oracle, self.dir = zeph11, oracle, workdir

    def ours(self, case, k):
        path = os.path.join(self.dir, "ours.s19")
        # $CD $03 is an illegal opcode here: zeph11 stops on it, cycles up to it
        write_s19(path, case.sections(k, dump_code() + [0xCD, 0x03]), CODE)
        r = subprocess.run([self.zeph11, "--run", path], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL)
        state = parse_dump(r.stdout)
        write_s19(path, case.sections(k, [0xCD, 0x03]), CODE)
        r = subprocess.run([self.zeph11, "--run", path], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL)
        m = re.search(r"cycles=(\d+)", r.stderr)
        return state, int(m.group(1)) if m else None, r.stderr

    def gnu(self, case, k):
        elf = write_elf(self.dir, "gnu", case.sections(k, dump_code() + [0xCD, 0x03]))
        r = subprocess.run([self.oracle, elf], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                           timeout=60)
        state = parse_dump(r.stdout)
        elf = write_elf(self.dir, "gnu", case.sections(k, [0xCD, 0x03]))
        r = subprocess.run([self.oracle, "-v", elf], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                           timeout=60)
        m = re.search(r"Absolute cycle:\s+(\d+)", r.stdout + r.stderr)
        return state, int(m.group(1)) if m else None, r.stdout[-400:]

    def compare(self, case, k):
        a, b = self.ours(case, k), self.gnu(case, k)
        return a, b, (a[0] == b[0] and a[1] == b[1] and a[0] is not None)


REG_NAMES = ["CC", "A", "B", "XH", "XL", "YH", "YL", "SH", "SL"]
CC_BITS = "SXHINZVC"


def describe(a, b):
    """The differences between two states, as (set of CC bit names, other fields)."""
    bits, fields = set(), []
    if a[0] is None or b[0] is None:
        return bits, ["no dump (ours %s, GNU's %s)" % (a[0] is not None, b[0] is not None)]
    for i in range(9):
        if a[0][i] != b[0][i]:
            if i == 0:
                for n in range(8):
                    if (a[0][0] ^ b[0][0]) & (0x80 >> n):
                        bits.add(CC_BITS[n])
            else:
                fields.append("%s ours %02X GNU's %02X" % (REG_NAMES[i], a[0][i], b[0][i]))
    mem = [i for i in range(9, len(a[0])) if a[0][i] != b[0][i]]
    if mem:
        where = ["$%04X ours %02X GNU's %02X" % ((i - 9) if i < 9 + 0x100 else 0x4000 + i - 9 - 0x100,
                                              a[0][i], b[0][i]) for i in mem[:3]]
        fields.append("%d memory bytes (%s)" % (len(mem), ", ".join(where)))
    if a[1] != b[1]:
        fields.append("cycles ours %s GNU's %s" % (a[1], b[1]))
    return bits, fields


def memory_at(state, address):
    if address < 0x100:
        return state[9 + address]
    return state[9 + 0x100 + address - 0x4000]


def judge(unit, pre, ours, bits, fields):
    """A known difference the unit shows, or None. pre: the state before it."""
    if "X" in bits and len(bits) > 1 and unit.has_tap:  # the scaffold's TAP beside another one
        rest = judge(unit, pre, ours, bits - {"X"}, fields)
        return rest + " (with X set by TAP/RTI)" if rest else None
    unit_name = unit.name
    mn = unit_name.split()[0]
    if bits == {"X"} and not fields and unit.has_tap:
        return "X set by TAP/RTI"
    if not bits and len(fields) == 1 and fields[0].startswith("cycles") and unit.op:
        return "cycles of %s: timing table %d, GNU's simulator %+d" % (
            unit_name, unit.op[5], int(fields[0].split()[-1]) - int(fields[0].split()[2]))
    acc_differs = any(f.startswith(("A ours", "B ours")) for f in fields)
    if mn in ("ADCA", "ADCB") and unit.op and unit.op[3] == "extended" and pre is not None and acc_differs:
        code = unit.emit(CODE)
        address = code[-2] << 8 | code[-1]
        acc = pre[0][1] if mn == "ADCA" else pre[0][2]
        want = (acc + memory_at(pre[0], address) + (pre[0][0] & 1)) & 0xFF
        got = ours[0][1] if mn == "ADCA" else ours[0][2]
        if got == want:
            return "%s extended: the carry is not added by GNU's simulator (manual: acc + M + C)" % mn
    only_regs = lambda allowed: all(f.split()[0] in allowed for f in fields)
    if mn in ("ADDA", "ADDB", "ADCA", "ADCB", "ABA") and bits == {"H"} and not fields:
        return "H on add"
    if mn in ("NEG", "NEGA", "NEGB") and bits and bits <= {"V", "C"} and not fields:
        return "NEG V/C"
    if mn in ("INC", "INCA", "INCB", "DEC", "DECA", "DECB") and bits == {"V"} and not fields:
        return "INC/DEC V"
    if mn == "MUL" and bits == {"C"} and not fields:
        return "MUL C"
    if mn in ("FDIV", "IDIV") and pre is not None:
        x = pre[0][3] << 8 | pre[0][4]
        d = pre[0][1] << 8 | pre[0][2]
        if (x == 0 or (mn == "FDIV" and x <= d)) and only_regs({"A", "B"}) and bits <= {"C"}:
            if mn == "FDIV" and x == 0 and "C" in bits:
                return "FDIV C on divide by zero"
            if not bits:
                return "remainder left indeterminate by the manual (divide by zero or overflow)"
    if mn == "TAP" and bits == {"X"} and not fields:
        return "X set by TAP/RTI"
    return None


def run_case(sides, case):
    n = len(case.units)
    a, b, same = sides.compare(case, n)
    if same:
        return None
    # The first prefix that disagrees (a later one may agree again by chance,
    # when an instruction overwrites the difference).
    prev = sides.compare(case, 0)[0]
    hi = n
    for k in range(1, n + 1):
        ka, kb, ksame = sides.compare(case, k) if k < n else (a, b, False)
        if not ksame:
            hi, a, b = k, ka, kb
            break
        prev = ka
    unit = case.units[hi - 1]
    bits, fields = describe(a, b)
    verdict = judge(unit, prev, a, bits, fields)
    return unit, verdict, bits, fields, hi, prev


def dedicated(rng, sides, table):
    """Cases for the known differences random sequences leave out."""
    results = []

    def single(name, units, regs=None):
        case = Case(rng, units, regs)
        a, b, same = sides.compare(case, len(units))
        bits, fields = describe(a, b)
        results.append((name, same, bits, fields))

    def raw(name, code):
        u = Unit(name)
        u.parts.append(code)
        return u
    # Each difference the header lists, on operands that show it.
    single("H on add", [raw("LDAA #$10; SEC; ADCA #$20", [0x86, 0x10, 0x0D, 0x89, 0x20])], {"cc": 0xF0})
    single("NEG V/C", [raw("LDAA #$00; NEGA", [0x86, 0x00, 0x40])])
    single("INC/DEC V", [raw("LDAA #$7F; INCA", [0x86, 0x7F, 0x4C]), raw("DECA", [0x4A])])
    single("MUL C", [raw("LDD #$1008; MUL", [0xCC, 0x10, 0x08, 0x3D])])
    single("FDIV C on divide by zero", [raw("LDD #0; LDX #0; FDIV", [0xCC, 0, 0, 0xCE, 0, 0, 0x03])])
    single("X set by TAP/RTI", [raw("TAP, TAP", [0x86, 0x10, 0x06, 0x86, 0xD0, 0x06])])
    # SWI into a handler that returns with RTI: both push and pull in their own
    # order, so the frame shows in memory below the stack.
    single("A/B stack order", [raw("SWI/RTI", [0x86, 0x11, 0xC6, 0x22, 0x3F])])
    single("DAA missing", [raw("ADDA #$19; DAA", [0x86, 0x19, 0x8B, 0x28, 0x19])])
    single("STOP with S = 1 not a NOP", [raw("STOP", [0x86, 0xD0, 0x06, 0xCF, 0x86, 0x42])])
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cases", type=int, default=200)
    ap.add_argument("--length", type=int, default=12)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--only", type=int, default=-1, help="run only this case (of the same seed)")
    ap.add_argument("--oracle", default=os.path.join(ROOT, "build-oracle", "obj", "sim", "m68hc11", "run"))
    args = ap.parse_args()
    zeph11 = os.path.join(args.build, "debugger", "zeph11")
    for p in (zeph11, args.oracle):
        if not os.access(p, os.X_OK):
            sys.exit("differential: %s not built (make build; make oracle)" % p)
    table = [op for op in read_optable() if op[2] not in EXCLUDED]
    rng = random.Random(args.seed)
    known, unexplained, agreed = {}, [], 0
    covered = set()
    with tempfile.TemporaryDirectory() as work:
        sides = Sides(zeph11, args.oracle, work)
        for i in range(args.cases):
            ops = [table[(i * args.length + j) % len(table)] if i < (len(table) + args.length - 1) // args.length
                   else rng.choice(table) for j in range(args.length)]
            units = [make_unit(rng, op) for op in ops]
            covered.update(u.name for u in units)
            case = Case(rng, units)
            if args.only >= 0 and i != args.only:
                continue
            if args.only >= 0:
                for u in units:
                    print("  %-28s %s" % (u.name, " ".join("%02X" % x for x in u.emit(0))))
            r = run_case(sides, case)
            if r is None:
                agreed += 1
                continue
            unit, verdict, bits, fields, k, prev = r
            if verdict:
                known.setdefault(verdict, []).append((i, unit.name))
            else:
                unexplained.append((i, unit.name, k, bits, fields))
            if (i + 1) % 50 == 0:
                print("... %d cases" % (i + 1), file=sys.stderr)
        special = dedicated(rng, sides, table)
    print("differential: %d cases of %d instructions, seed %d; %d of %d opcode/mode rows covered" %
          (args.cases, args.length, args.seed, len(covered), len(table)))
    print("  agreed in registers, flags, memory and cycles: %d" % agreed)
    listed = ("H on add", "NEG V/C", "INC/DEC V", "MUL C", "FDIV C", "X set by", "remainder")
    for verdict, where in sorted(known.items()):
        kind = "known difference" if verdict.startswith(listed) else "found here, the tables hold"
        print("  %s: %s; %d cases, first case %d" % (kind, verdict, len(where), where[0][0]))
    for name, same, bits, fields in special:
        shown = ", ".join((["CC bits " + "".join(sorted(bits))] if bits else []) + fields) or "none"
        print("  listed difference %-26s %s (%s)" % (name, "not seen: both agree" if same else "seen", shown))
    for i, name, k, bits, fields in unexplained:
        print("  UNEXPLAINED case %d, instruction %d (%s): CC bits %s; %s" %
              (i, k, name, "".join(sorted(bits)) or "-", "; ".join(fields) or "-"))
    print("  unexplained: %d" % len(unexplained))
    return 1 if unexplained else 0


if __name__ == "__main__":
    sys.exit(main())
