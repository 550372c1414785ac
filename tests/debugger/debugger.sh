#!/usr/bin/env bash
# The board debugger zeph11 as the user runs it, in tmux: from quor11 with
# Shift-F4, and on its own on programs the built quor11 assembles.
#   debugger.sh CASE QUOR11 EXAMPLES
# CASE: shiftf4 step breakpoint cycles console stepover memory nolisting badmap typing
#       listedahead returnrti
QUOR11=$2
EXAMPLES=$3
. "$(dirname "$0")/../e2e_ide/lib.sh"
e2e_setup "zeph11-$1"
cp "$EXAMPLES"/*.asm "$EXAMPLES"/*.inc "$WORK/"
ZEPH11=$(dirname "$QUOR11")/zeph11
[ -x "$ZEPH11" ] || fail "no zeph11 beside $QUOR11"

# Assembles $1 in $WORK with the options that follow.
assemble() {
    local file=$1
    shift
    (cd "$WORK" && "$QUOR11" --assemble "$file" "$@" > asm.out 2>&1) || fail "cannot assemble $file: $(cat "$WORK/asm.out")"
}

# Starts zeph11 on the object file $1 in the pane; the shell then reports EXIT=n.
start_zeph11() {
    printf 'cd %q\nenv -u QUOR11_HEADLESS %q %q %q\necho "EXIT=$?"\nsleep 120\n' "$WORK" "$ZEPH11" '*' "$1" > "$WORK/pane.sh"
    tmux -L "$SOCKET" -f "$WORK/tmux.conf" new-session -d -s q -x 80 -y 25 "sh $WORK/pane.sh" ||
        fail "tmux did not start"
    expect_text "F10-Back" 25
}

# The registers pane (columns 60-80 of rows 3-14).
registers() { screen_text | sed -n '3,14p' | perl -CSD -ne 'chomp; print substr($_, 60), "\n"'; }
expect_register() {
    WANT_REG=$1
    wait_for $PATIENCE 'registers | grep -qE -- "$WANT_REG"' || fail "registers do not show /$1/: $(registers)"
}
# Foreground colour (SGR number, "d" for the default) of the cell at row $1, column $2.
fg_at() {
    tmux -L "$SOCKET" capture-pane -p -e -t q 2>/dev/null | perl -CSD -e '
        my ($want, $column) = @ARGV; my $fg = "d"; my $n = 0;
        while (my $line = <STDIN>) {
            $n++; my $col = 0;
            while ($line =~ /\G(?:\e\[([0-9;]*)m|(.))/gs) {
                if (defined $1) { for my $c (split /;/, ($1 eq "" ? "0" : $1)) {
                    $fg = "d" if $c == 0 || $c == 39; $fg = $c if ($c >= 30 && $c <= 37) || ($c >= 90 && $c <= 97); } }
                else { $col++; if ($n == $want && $col == $column) { print "$fg\n"; exit 0; } }
            }
        }
        print "none\n";' "$1" "$2"
}
# The console pane (rows 21-24).
console() { screen_text | sed -n '21,24p'; }
# Go to an address or label in the pane that has the focus.
go_to() {
    keys g
    expect_text "address or label:" 1
    type_text "$1"
    keys Enter
}
leave_zeph11() {
    keys F10
    expect_exit
}

case $1 in
shiftf4)
    # The built quor11, nothing on PATH: the debugger is found beside it.
    start_quor11 PATH=/usr/bin:/bin -- serial.asm
    keys F4
    expect_text "Success  :  Hit any key"
    keys x
    keys S-F4
    expect_text "F10-Back" 25
    expect_text "serial.s19: 18 labels"
    expect_text "START    LDS  #STACKTOP"
    screen_text | grep -F "►E000" | grep -qF "START" || fail "PC is not shown at START's line"
    go_to DONE
    expect_text "DONE     BRA  DONE"
    keys F10
    expect_text "serial.asm" 2
    expect_text "Sends a text over the serial port"
    leave_program
    echo "PASS: Shift-F4 opens the debugger on the .s19 with labels and source lines; F10 comes back"
    ;;
step)
    cat > "$WORK/step.asm" <<'ASM'
         ORG  $2000
START    LDAA #$12
         LDAB #$34
         ADDA #$F0
         LDX  #$1234
         INX
         XGDX
         SWI
         ORG  $FFFE
         FDB  START
ASM
    assemble step.asm --listing --map
    start_zeph11 step.s19
    expect_register "^PC 2000"
    keys F7
    expect_register "^A  12"
    expect_register "^PC 2002"
    keys F7
    expect_register "^D  1234"
    # What the step changed is highlighted, what it kept is not: B and D
    # changed, A did not.
    wait_for $PATIENCE '[ "$(fg_at 3 72)" != "$(fg_at 3 64)" ]' ||
        fail "B ($(fg_at 3 72)) and A ($(fg_at 3 64)) are shown alike after LDAB"
    [ "$(fg_at 4 64)" = "$(fg_at 3 72)" ] || fail "D is not highlighted with B"
    keys F7
    # $12 + $F0: A $02, carry set, no half carry, N Z V clear.
    expect_register "^A  02"
    expect_register "^   1 1 0 1 0 0 0 1"
    keys F7
    keys F7
    expect_register "^X  1235"
    keys F7
    expect_register "^D  1235"
    expect_register "^X  0234"
    expect_register "^Cycles 15$"
    keys C-F2
    expect_text "Reset: PC \$2000" 1
    keys F1
    expect_text "The board debugger"
    expect_text "a dot marks a breakpoint"
    keys Escape
    expect_text "F10-Back" 25
    leave_zeph11
    echo "PASS: each step changes the registers as its instruction says"
    ;;
breakpoint)
    assemble serial.asm --listing --map --cycles
    start_zeph11 serial.s19
    go_to NEXT
    keys F2
    expect_text "Breakpoint at \$E012" 1
    screen_text | grep -F "•" | grep -qF "NEXT     LDAA 0,Y" || fail "the breakpoint is not marked at its line"
    keys F5
    expect_text "Breakpoint at \$E012" 1
    expect_register "^PC E012"
    expect_register "^Y  E023"
    keys F5
    expect_text "Breakpoint at \$E012" 1
    expect_register "^Y  E024"
    screen_text | grep -F "►E012" | grep -qF "NEXT" || fail "PC is not shown at the breakpoint's line"
    # F2 again takes it away: the run then goes on to the end.
    keys F2
    expect_text "No breakpoint at \$E012" 1
    keys F5
    expect_text "Running" 1
    keys Escape
    expect_text "Stopped at \$E021" 1
    leave_zeph11
    echo "PASS: a breakpoint stops the run at its line, every time"
    ;;
cycles)
    assemble serial.asm --listing --map --cycles
    # The cycle column from LDX #REGS up to NEXT: a stretch without branches.
    want=$(awk '/^ E00[3-9A-F] \[[0-9][0-9]\]/ { gsub(/[\[\]]/, "", $2); sum += $2 } END { print sum }' "$WORK/serial.lst")
    [ "$want" -gt 0 ] || fail "no cycle column in the listing"
    start_zeph11 serial.s19
    keys F7
    expect_register "^PC E003"
    keys F6
    expect_register "^Since  0"
    go_to NEXT
    keys F4
    expect_text "At \$E012" 1
    expect_register "^Since  $want\$"
    echo "PASS: the counter over LDX .. LDY is the listing's $want cycles"
    leave_zeph11
    ;;
console)
    assemble serial.asm --listing --map
    start_zeph11 serial.s19
    # A listed line longer than the code pane is cut at its edge, and a rule
    # keeps what is left from reading on into the registers pane.
    long=$(screen_text | grep -F "; 1200") || fail "the line with the long comment is not shown"
    [ "$(perl -CSD -ne 'print substr($_, 59, 1)' <<<"$long")" = "│" ] ||
        fail "no rule between the code pane and the registers: $long"
    keys F5
    wait_for $PATIENCE 'console | grep -qF "Hello, 68HC11"' || fail "the SCI's output is not in the console"
    keys F5
    expect_text "Stopped at \$E021" 1
    leave_zeph11
    echo "PASS: what the program sends on the SCI appears in the console pane"
    ;;
stepover)
    cat > "$WORK/calls.asm" <<'ASM'
         ORG  $2000
START    LDS  #$01FF
         JSR  TWICE
         LDAB #$01
         BSR  TWICE
         SWI
TWICE    ASLA
         INCA
         RTS
         ORG  $FFFE
         FDB  START
ASM
    assemble calls.asm --listing --map
    start_zeph11 calls.s19
    keys F7
    keys F8
    expect_text "Stepped over to \$2006" 1
    expect_register "^A  01"
    keys F7
    expect_register "^PC 2008"
    keys F7
    expect_register "^PC 200B"
    keys F7
    expect_register "^PC 200C"
    keys S-F8
    expect_text "Returned to \$200A" 1
    expect_register "^A  03"
    keys F7
    expect_text "SWI" 14
    leave_zeph11
    echo "PASS: F8 runs a call to its return, Shift-F8 runs to the return"
    ;;
memory)
    assemble serial.asm --listing --map
    start_zeph11 serial.s19
    keys Tab
    go_to TEXT
    expect_text " E023  48 65 6C 6C" 16
    type_text "41"
    expect_text " E023  41 65 6C 6C" 16
    expect_text "Aello, 68HC11" 16
    keys Tab
    keys Tab
    keys r
    expect_text "Register=value" 1
    type_text "A=5A"
    keys Enter
    expect_register "^A  5A"
    leave_zeph11
    echo "PASS: memory is shown at a label and edited in place; a register is changed"
    ;;
nolisting)
    assemble serial.asm --no-listing --map
    rm -f "$WORK"/serial.lst "$WORK"/SERIAL.LST
    start_zeph11 serial.s19
    expect_text "no listing serial.lst" 1
    expect_text "START    LDS   #STACKTOP"
    expect_text "NEXT     LDAA  \$00,Y"
    keys F7
    expect_register "^PC E003"
    leave_zeph11
    echo "PASS: without a listing the code is disassembled with labels"
    ;;
badmap)
    # Through Shift-F4: the refusal stays readable, then the editor comes back.
    start_quor11 PATH=/usr/bin:/bin -- serial.asm
    keys F4
    expect_text "Success  :  Hit any key"
    keys x
    map=$(file_ci "$WORK" serial.map) || fail "F4 wrote no serial.map"
    perl -e 'my ($f) = @ARGV; open(my $h, "+<:raw", $f) or die; seek($h, 20, 0); print $h "\x80"; close $h' "$map"
    keys S-F4
    expect_text "serial.map: the debug map is refused: its check fails at label 1."
    expect_text "Hit any key to return to QUOR"
    keys x
    expect_text "Sends a text over the serial port"
    leave_program
    echo "PASS: a damaged map is refused with its reason, and the editor comes back"
    ;;
typing)
    # Echoes what comes in on the SCI, in capitals.
    cat > "$WORK/echo.asm" <<'ASM'
REGS     EQU  $1000
         ORG  $2000
START    LDX  #REGS
         LDAA #$30
         STAA $2B,X
         LDAA #$0C
         STAA $2D,X
LOOP     BRCLR $2E,X,$20,LOOP
         LDAA $2F,X
         CMPA #$61
         BLO  SEND
         SUBA #$20
SEND     BRCLR $2E,X,$80,SEND
         STAA $2F,X
         BRA  LOOP
         ORG  $FFFE
         FDB  START
ASM
    assemble echo.asm --listing --map
    start_zeph11 echo.s19
    keys Tab
    keys Tab
    expect_text "keys typed go to the SCI" 20
    keys F5
    expect_text "Running" 1
    # While it runs the registers pane is redrawn: the cycle counter moves.
    first=$(registers | grep "^Cycles")
    wait_for $PATIENCE 'row 1 | grep -qF Running && [ "$(registers | grep "^Cycles")" != "$first" ]' ||
        fail "the panes are not redrawn while the program runs"
    type_text "hello"
    wait_for $PATIENCE 'console | grep -qF "HELLO"' || fail "keys typed in the console did not reach the SCI"
    keys F5
    expect_text "Stopped at" 1
    leave_zeph11
    echo "PASS: keys typed in the console go to the SCI; a running program's panes are redrawn"
    ;;
listedahead)
    # A macro call's code is not listed: it is disassembled, and the listed
    # lines on either side of it come from the listing.
    assemble serial.asm --listing --map
    start_zeph11 serial.s19
    go_to E017
    code=$(screen_text | sed -n '3,14p')
    grep -E "^ .E017 .*BRCLR" <<<"$code" >/dev/null || fail "the macro's code is not disassembled at E017: $code"
    grep -F "E01B" <<<"$code" | grep -qF "STAA" || fail "the macro's STAA is not disassembled: $code"
    for listed in "E015      270A                BEQ  DONE" "E01D      1808                INY" \
        "E021      20FE       DONE     BRA  DONE" 'E023      48656C6C   TEXT     FCB  "Hello, 68HC11"'; do
        grep -qF -- "$listed" <<<"$code" || fail "no listed line \"$listed\" around E017: $code"
    done
    # The selected line is the one at E017.
    keys F2
    expect_text "Breakpoint at \$E017" 1
    leave_zeph11
    echo "PASS: listed code before and after disassembled code is shown from the listing"
    ;;
returnrti)
    # The real-time interrupt comes a few times during each call of WAIT.
    cat > "$WORK/tick.asm" <<'ASM'
REGS     EQU  $1000
COUNT    EQU  $0010
         ORG  $2000
START    LDS  #$01FF
         LDX  #REGS
         CLR  COUNT
         LDAA #$40
         STAA $24,X
         CLI
LOOP     BSR  WAIT
IDLE     BRA  LOOP
WAIT     LDY  #$1000
DELAY    DEY
         BNE  DELAY
         RTS
TICK     LDAA #$40
         STAA $25,X
         INC  COUNT
         RTI
         ORG  $FFF0
         FDB  TICK
         ORG  $FFFE
         FDB  START
ASM
    assemble tick.asm --listing --map
    start_zeph11 tick.s19
    go_to TICK
    keys F2
    keys F5
    expect_text "Breakpoint at \$201B" 1
    expect_register "^SP 01F4"
    keys F2
    expect_text "No breakpoint at \$201B" 1
    # In the handler, Shift-F8 runs to its RTI: back in WAIT's loop.
    keys S-F8
    expect_text "Returned to \$2016" 1
    expect_register "^SP 01FD"
    expect_text " 0010  01 " 17
    # In WAIT, the handler's RTIs on the way are not WAIT's return.
    keys S-F8
    expect_text "Returned to \$2010" 1
    expect_register "^SP 01FF"
    expect_text " 0010  03 " 17
    leave_zeph11
    echo "PASS: Shift-F8 runs an interrupt handler to its RTI, and a routine past the interrupts it meets"
    ;;
*)
    echo "unknown case $1"
    exit 2
    ;;
esac
exit 0
