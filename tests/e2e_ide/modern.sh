#!/usr/bin/env bash
# The editor's undo and redo, mouse and source colours, driven in tmux.
#   modern.sh undo QUOR11 EXAMPLES    - a replace-all and a block move undone and redone
QUOR11=$2
EXAMPLES=$3
. "$(dirname "$0")/lib.sh"
e2e_setup "modern-$1"

cp "$EXAMPLES/blink.asm" "$EXAMPLES/hc11regs.inc" "$WORK/"
ORIGINAL="$WORK/original.asm"
cp "$EXAMPLES/blink.asm" "$ORIGINAL"
mapfile -t LINES < <(tr -d '\r' < "$ORIGINAL")
[ "${#LINES[@]}" -eq 20 ] || { echo "FAIL: blink.asm is not the 20-line example"; exit 1; }

file_form() {
    local first=1 l
    for l in "$@"; do
        if [ $first = 0 ]; then printf '\r\n'; fi
        printf '%s' "$l"
        first=0
    done
    printf '\032'
}

goto_line() {
    keys C-j C-l
    expect_text "Line" 1
    type_text "$1"
    keys Enter
    expect_text "Line $1 " 2
    keys C-q C-s
    expect_text "Col 1 " 2
}

case "$1" in
undo)
    start_quor11 -- blink.asm
    expect_text "BLINK.ASM" 2
    keys C-q C-a
    expect_text " Search for" 1
    type_text "BSR"
    keys Enter
    expect_text " Replace with" 1
    type_text "JSR"
    keys Enter
    expect_text " Options (UBGWLN)" 1
    type_text "GN"
    keys Enter
    wait_for $PATIENCE '! screen_text | grep -q "BSR"' || fail "BSR still on the screen after replace-all"
    # Lines 15 to 18 (the delay loop) moved behind the last line.
    goto_line 15
    keys C-k C-b
    goto_line 19
    keys C-k C-k
    keys C-q C-c
    expect_text "Line 21 " 2
    keys C-k C-v
    keys C-q C-r
    expect_text "Line 1 " 2
    wait_for $PATIENCE 'row 19 | grep -q "^DLOOP"' || fail "the block did not move behind the last line"
    # Undo the move: the routine is back at line 15, the replacement stays.
    keys M-u
    # The cursor goes back to where it was when the block was moved.
    expect_text "Line 21 " 2
    keys C-q C-r
    wait_for $PATIENCE 'row 17 | grep -q "^DLOOP"' || fail "Alt-U did not put the block back"
    row 2 | grep -q "Save" || fail "the text is still changed, yet no Save on the status line"
    screen_text | grep -q "BSR" && fail "the replacement was undone together with the move"
    # Undo the replace-all, as one step: every BSR is back and the text is as read.
    keys M-u
    wait_for $PATIENCE '[ "$(screen_text | grep -c "BSR  DELAY")" = 2 ]' || fail "Alt-U did not undo the whole replace-all"
    wait_for $PATIENCE '! row 2 | grep -q "Save"' || fail "Save still shown with the text as it was read"
    # Both done again.
    keys M-r
    wait_for $PATIENCE '! screen_text | grep -q "BSR"' || fail "Alt-R did not redo the replace-all"
    keys M-r
    wait_for $PATIENCE 'row 2 | grep -q "Save"' || fail "no Save after redoing"
    keys C-k C-s
    wait_for $PATIENCE '! row 2 | grep -q "Save"' || fail "the status line still says the text is modified"
    new_lines=("${LINES[@]//BSR/JSR}")
    expected=("${new_lines[@]:0:14}" "${new_lines[@]:18:2}" "${new_lines[@]:14:4}" "")
    file_form "${expected[@]}" > "$WORK/expect"
    asm=$(file_ci "$WORK" blink.asm) || fail "no BLINK.ASM after ^K^S"
    cmp "$asm" "$WORK/expect" || fail "the text saved after undo and redo differs from the expected one"
    leave_program
    echo "PASS: a replace-all and a block move undone and redone; the Save indicator followed"
    ;;
*)
    echo "unknown case $1"
    exit 2
    ;;
esac
exit 0
