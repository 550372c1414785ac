#!/usr/bin/env bash
# The terminal window against the simulated board (QUOR11_COM2=sim) and its
# monitor, found beside the built quor11.
#   simboard.sh monitor QUOR11 EXAMPLES - the prompt in F7, LOAD and F6 of the
#               assembled RAM example, MD shows its bytes, G runs it and its
#               output appears, then the registers at its SWI
#   simboard.sh missing QUOR11 EXAMPLES - sim:IMAGE naming no file: F7 says why
QUOR11=$2
EXAMPLES=$3
. "$(dirname "$0")/lib.sh"
e2e_setup "simboard-$1"
cp "$EXAMPLES"/monitor/hello.asm "$EXAMPLES"/blink.asm "$EXAMPLES"/*.inc "$WORK/"

# The line of the terminal area that shows $1 (a fixed string).
term_has() { screen_text | grep -qF -- "$1"; }

case "$1" in
monitor)
    (cd "$WORK" && "$QUOR11" --assemble hello.asm) || fail "the RAM example does not assemble"
    S19=$(file_ci "$WORK" hello.s19) || fail "no hello.s19"
    first=$(head -n 1 "$S19" | tr -d '\r')
    # S1 13 2000 then the first four bytes of the program.
    bytes=$(printf '%s' "$first" | cut -c9-16 | sed 's/../& /g; s/ $//')
    start_quor11 QUOR11_COM2=sim -- blink.asm
    expect_text "blink.asm" 2
    keys F7
    expect_text " COMM WINDOW " 19
    wait_for $PATIENCE 'term_has "HELP lists the commands"' || fail "no banner of the monitor: $(screen_text)"
    wait_for $PATIENCE 'row 24 | grep -q "^║> "' || fail "no prompt of the monitor"
    type_text "load"
    keys Enter
    wait_for $PATIENCE 'term_has "waiting for S-records"' || fail "LOAD did not answer"
    keys F6
    expect_text "File to download : " 24
    type_text "$(basename "$S19")"
    keys Enter
    # The download takes 15 ms a character and 100 ms more a line: twice that
    # and the usual patience.
    size=$(stat -c %s "$S19")
    lines=$(tr -cd '\n' < "$S19" | wc -c)
    wait_for $(( (size * 15 + lines * 100) / 100 * 2 + PATIENCE )) 'term_has "║loaded"' ||
        fail "the monitor did not say loaded: $(screen_text)"
    term_has "checksum error" && fail "a checksum error on the assembled example"
    type_text "md 2000 10"
    keys Enter
    wait_for $PATIENCE "term_has \"2000 $bytes\"" || fail "MD does not show the program's bytes ($bytes)"
    type_text "g 2000"
    keys Enter
    wait_for $PATIENCE 'term_has "Hello from RAM: 0123456789"' || fail "the program's output did not appear"
    wait_for $PATIENCE 'term_has "║SWI"' || fail "SWI did not bring the monitor back"
    wait_for $PATIENCE 'term_has "PC=2015 A=0A B=3A"' || fail "the registers at the SWI are not shown"
    keys F10
    wait_for $PATIENCE '! term_has " COMM WINDOW "' || fail "F10 did not close the terminal"
    leave_program
    echo "PASS: monitor prompt, LOAD of the example by F6, MD, G with its output and registers"
    ;;
missing)
    start_quor11 QUOR11_COM2=sim:nothere.s19 -- blink.asm
    expect_text "blink.asm" 2
    keys F7
    wait_for $PATIENCE 'term_has "nothere.s19"' || fail "F7 does not say which image is missing: $(screen_text)"
    echo "PASS: a missing board image is named"
    ;;
esac
