#!/usr/bin/env bash
# Keys typed while a long command runs (assembling, replacing, saving): Esc
# stops the command, other keys typed meanwhile are dropped.
#   loops.sh asm_esc QUOR11 EXAMPLES     - Esc during F4: the abort box, bells, the FATAL line
#   loops.sh asm_key QUOR11 EXAMPLES     - a key typed during F4 does not close the Success box
#   loops.sh replace_esc QUOR11 EXAMPLES - Esc during a replace over every line of a block
#   loops.sh find_esc QUOR11 EXAMPLES    - Esc during a find through a large text
#   loops.sh save_esc QUOR11 EXAMPLES    - Esc during ^K^S of a large text
QUOR11=$2
EXAMPLES=$3
. "$(dirname "$0")/lib.sh"
e2e_setup "loops-$1"
# A run that never sees the Esc would go on after the test: it is ended here.
QPID=
trap '[ -n "$QPID" ] && kill -KILL $QPID 2>/dev/null; e2e_cleanup' EXIT
started() { QPID=$(quor11_pid); }

# Every bell of the pane is noted in $WORK/bells.
printf 'set -g monitor-bell on\nset -g bell-action any\nset-hook -g alert-bell "run-shell \\"echo bell >> %s/bells\\""\n' \
    "$WORK" >> "$WORK/tmux.conf"

# An assembly that goes on until the test lets it end: STRETCH.ASM includes
# loop.inc, which includes fill.inc ten thousand times; fill.inc is a hundred
# thousand comment lines until the test empties it.
make_stretch() {
    yes '* filler' | head -n 100000 > "$WORK/fill.inc"
    yes ' INCLUDE "fill.inc"' | head -n 10000 > "$WORK/loop.inc"
    printf ' ORG $1000\r\n INCLUDE "loop.inc"\r\n NOP\r\n' > "$WORK/stretch.asm"
}
let_stretch_end() {
    : > "$WORK/fill.inc.new"
    mv "$WORK/fill.inc.new" "$WORK/fill.inc"
}

# The assembler's line total (row 16 of the box).
asm_total() { row 16 | cut -c38-44; }
# Waits until the total shown differs from $1: the assembly still runs.
wait_total_moves() {
    local before=$1
    wait_for $PATIENCE '[ "$(asm_total)" != "$before" ]' || fail "the assembly does not go on"
}

start_stretch_assembly() {
    make_stretch
    start_quor11 -- stretch.asm
    started
    expect_text "stretch.asm" 2
    keys F4
    expect_text "Pass 1 : reading" 18
    expect_text "<ESC> to abort" 19
}

case "$1" in
asm_esc)
    start_stretch_assembly
    # Other keys are dropped; Esc stops the run.
    type_text "x"
    wait_total_moves "$(asm_total)"
    keys Escape
    expect_text "Assembly aborted : Hit any key" 19
    wait_for $PATIENCE '[ -s "$WORK/bells" ]' || fail "no bell at the abort"
    # The x typed before does not close the box; the next key does.
    settled_screen | grep -q "Assembly aborted : Hit any key" || fail "the abort box closed by itself"
    keys y
    wait_for $PATIENCE '! screen_text | grep -q "Assembly aborted"' || fail "a key did not close the abort box"
    lst=$(file_ci "$WORK" stretch.lst) || fail "no listing after the abort"
    grep -q "FATAL ERROR \*\*\*\*\* ASSEMBLY ABORTED" "$lst" || fail "the listing has no FATAL line"
    grep -q "^assembly aborted" "$lst" || fail "the listing does not end with the abort message"
    leave_program
    echo "PASS: Esc during F4 aborts the run with the abort box, a bell and the FATAL line"
    ;;
asm_key)
    start_stretch_assembly
    type_text "x"
    wait_total_moves "$(asm_total)"
    let_stretch_end
    wait_text "Success  :  Hit any key" 19 || fail "no Success box, or the key typed during the assembly closed it"
    settled_screen | grep -q "Success  :  Hit any key" || fail "the key typed during the assembly closed the Success box"
    keys y
    wait_for $PATIENCE '! screen_text | grep -q "Success  :"' || fail "a key did not close the Success box"
    # The x went nowhere: the text is unchanged.
    row 2 | grep -q "Save" && fail "the key typed during the assembly reached the text"
    leave_program
    echo "PASS: a key typed during F4 is dropped; the Success box waits for a key of its own"
    ;;
replace_esc)
    # A replace over every line of a marked block checks, after each line,
    # that the next one is still inside: long enough for any machine.
    yes 'LDAA #1' | head -n 200000 > "$WORK/many.asm"
    start_quor11 -- many.asm
    started
    expect_text "many.asm" 2
    wait_for $PATIENCE '! row 1 | grep -q "Reading"' || fail "the text was not read"
    keys C-k C-b
    keys C-q C-c
    expect_text "Byte 1800000 " 2
    keys C-k C-k
    keys C-q C-a
    expect_text " Search for" 1
    type_text "#1"
    keys Enter
    expect_text " Replace with" 1
    type_text "#2"
    keys Enter
    expect_text " Options" 1
    type_text "GLN"
    keys Enter
    wait_for $PATIENCE 'row 1 | grep -q " Working"' || fail "the replace did not run"
    keys Escape
    expect_text " Command aborted" 1
    keys Escape
    wait_for $PATIENCE '! row 1 | grep -q "Command aborted"' || fail "Esc did not end the abort message"
    leave_program
    echo "PASS: Esc during a replace stops it"
    ;;
find_esc)
    # A find through a large text that holds no match. Each line is 190 z's
    # and the word looked for is 60 z's and a q: the first character matches
    # at every column and the rest only fails at the q, so the find takes
    # seconds, not the few dozen ms of a plain text. Esc goes as soon as
    # " Searching" shows, and a search that ended first (" Not found") is
    # tried again with ^L.
    zs=$(printf 'z%.0s' $(seq 190))
    yes "$zs" | head -n 300000 > "$WORK/large.asm"
    start_quor11 -- large.asm
    started
    expect_text "large.asm" 2
    wait_for $PATIENCE '! row 1 | grep -q "Reading"' || fail "the text was not read"
    keys C-q C-f
    expect_text " Search for" 1
    type_text "${zs:0:60}q"
    keys Enter
    expect_text " Options" 1
    aborted=0
    for try in $(seq 12); do
        if [ $try = 1 ]; then tmux -L "$SOCKET" send-keys -t q Enter; else tmux -L "$SOCKET" send-keys -t q C-l; fi
        for ((i = 0; i < 2000; i++)); do
            row 1 | grep -q -e " Searching" -e " Not found" && break
        done
        tmux -L "$SOCKET" send-keys -t q Escape
        wait_for $PATIENCE '! row 1 | grep -q " Searching"' || fail "the find neither ended nor was aborted"
        if row 1 | grep -q "Command aborted"; then
            aborted=1
            break
        fi
        echo "try $try: the find ended before the Esc came"
        # The notice waits for an Esc (unless the Esc sent came late enough to end it).
        settled_screen >/dev/null
        if row 1 | grep -q "Not found"; then keys Escape; fi
        wait_for $PATIENCE '! row 1 | grep -q "Not found"' || fail "Esc did not end the notice"
    done
    [ $aborted = 1 ] || fail "Esc never stopped a find"
    keys Escape
    wait_for $PATIENCE '! row 1 | grep -q "Command aborted"' || fail "Esc did not end the abort message"
    leave_program
    echo "PASS: Esc during a find stops it"
    ;;
save_esc)
    # The save is short on a fast machine: Esc goes as soon as the new file
    # being written beside the old one appears, and a save that ended first
    # is tried again.
    yes '* a line of the large text to save' | head -n 2000000 > "$WORK/large.asm"
    cp "$WORK/large.asm" "$WORK/original"
    start_quor11 -- large.asm
    started
    expect_text "large.asm" 2
    wait_for $PATIENCE '! row 1 | grep -q "Reading"' || fail "the text was not read"
    writing() { ls -A "$WORK" | grep -qi '^\.large\.asm\.'; }
    aborted=0
    for try in $(seq 12); do
        type_text "x"
        keys BSpace
        tmux -L "$SOCKET" send-keys -t q C-k C-s
        for ((i = 0; i < 3000; i++)); do writing && break; done
        tmux -L "$SOCKET" send-keys -t q Escape
        wait_for $PATIENCE 'row 1 | grep -q "Command aborted" || ! row 2 | grep -q "Save"' ||
            fail "the save neither ended nor was aborted"
        if row 1 | grep -q "Command aborted"; then
            aborted=1
            break
        fi
        echo "try $try: the save ended before the Esc came"
    done
    [ $aborted = 1 ] || fail "Esc never stopped a save"
    keys Escape
    # The name still holds the whole text as it was before; nothing half-written is left.
    wait_for $PATIENCE '! writing' || fail "the file being written was left behind"
    cmp -s "$(file_ci "$WORK" large.asm)" "$WORK/original" || fail "the aborted save changed the file"
    row 2 | grep -q "Save" || fail "the text no longer counts as modified after the aborted save"
    keys M-x
    expect_text "Save? (Y/N)" 1
    keys n
    expect_exit
    echo "PASS: Esc during ^K^S stops the save"
    ;;
*)
    echo "unknown case $1"
    exit 2
    ;;
esac
exit 0
