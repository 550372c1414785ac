#!/usr/bin/env bash
# The editor's undo and redo, mouse and source colours, driven in tmux.
#   modern.sh undo QUOR11 EXAMPLES    - a replace-all and a block move undone and redone
#   modern.sh colours QUOR11 EXAMPLES - the source colours of a line, Alt-C off and on
#   modern.sh mouse QUOR11 EXAMPLES   - a click, a drag, the wheel, the key bar and the menu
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

# Foreground/background of every cell of row $1, one "fg/bg" per line.
cell_colours() {
    tmux -L "$SOCKET" capture-pane -p -e -t q 2>/dev/null | perl -e '
        my $want = shift; my ($fg, $bg) = ("d", "d"); my $n = 0;
        while (my $line = <STDIN>) {
            $n++; chomp $line;
            my @parts = split /(\e\[[0-9;]*m)/, $line;
            for my $p (@parts) {
                if ($p =~ /^\e\[([0-9;]*)m$/) { apply($1); next; }
                next if $n != $want;
                for my $ch (split //, $p) { print "$fg/$bg\n"; }
            }
            exit 0 if $n == $want;
        }
        sub apply { my @c = split /;/, ($_[0] eq "" ? "0" : $_[0]);
            while (@c) { my $c = shift @c;
                if ($c == 0) { ($fg, $bg) = ("d", "d"); }
                elsif (($c >= 30 && $c <= 37) || ($c >= 90 && $c <= 97)) { $fg = $c; }
                elsif (($c >= 40 && $c <= 47) || ($c >= 100 && $c <= 107)) { $bg = $c; }
                elsif ($c == 39) { $fg = "d"; } elsif ($c == 49) { $bg = "d"; }
                elsif ($c == 38 || $c == 48) { my $m = shift @c; my $v = $m == 5 ? shift @c : join(",", splice(@c, 0, 3));
                    if ($c == 38) { $fg = "x$v"; } else { $bg = "x$v"; } } } }' "$1"
}
# Colour of row $1, column $2.
cell_colour() { cell_colours "$1" | sed -n "${2}p"; }

# A mouse report as the terminal sends it in SGR form: button code, column, row, M or m.
mouse() { tmux -L "$SOCKET" send-keys -t q -l -- $'\e'"[<$1;$2;$3$4"; sleep 0.15; }

case "$1" in
mouse)
    start_quor11 COMSPEC=/bin/sh SHELL=/bin/sh -- blink.asm
    expect_text "blink.asm" 2
    # The program asks the terminal (here tmux) for SGR mouse reports, and not
    # while the shell runs.
    sgr() { tmux -L "$SOCKET" display -p -t q '#{mouse_sgr_flag}'; }
    wait_for $PATIENCE '[ "$(sgr)" = 1 ]' || fail "no SGR mouse reports asked for"
    keys F9
    expect_text " *** Type exit to return to QUOR ***"
    [ "$(sgr)" = 0 ] || fail "mouse reports still asked for while the shell runs"
    type_text "exit"
    keys Enter
    expect_text "Hit any key to return to QUOR ..."
    keys x
    expect_text "blink.asm" 2
    wait_for $PATIENCE '[ "$(sgr)" = 1 ]' || fail "mouse reports not asked for again after the shell"
    # A click on "BSET" of line 7 (row 9).
    mouse 0 10 9 M
    mouse 0 10 9 m
    expect_text "Line 7 " 2
    expect_text "Col 10 " 2
    # A drag from line 3 to the start of line 5 marks lines 3 and 4; ^K^Y deletes them.
    mouse 0 1 5 M
    mouse 32 3 6 M
    mouse 32 1 7 M
    mouse 0 1 7 m
    expect_text "Line 5 " 2
    keys C-k C-y
    wait_for $PATIENCE 'row 5 | grep -q "^START"' || fail "the dragged block (lines 3 and 4) was not deleted"
    # The wheel: three lines down, the first text row shows line 4 (LDX), LOOP below it.
    mouse 65 20 12 M
    wait_for $PATIENCE 'row 4 | grep -q "^LOOP"' || fail "the wheel did not scroll three lines"
    # F10 on the key bar opens the options menu; a click on File opens its pull-down.
    mouse 0 74 25 M
    mouse 0 74 25 m
    expect_text " Edit " 25
    mouse 0 18 25 M
    mouse 0 18 25 m
    expect_text "Load      F3"
    keys Escape
    keys Escape
    wait_for $PATIENCE 'row 25 | grep -q "F1-Help"' || fail "the key bar did not come back after the menu"
    leave_program
    echo "PASS: click, drag, wheel, key bar and menu by mouse reports"
    ;;
colours)
    start_quor11 -- blink.asm
    expect_text "blink.asm" 2
    # Row 9 holds "LOOP     BSET PORTB,X,$01     ; LED on" in the shipped colours:
    # label bright white, operation bright cyan, operand yellow, number bright
    # green, comment cyan, all on blue.
    wait_text "LOOP     BSET PORTB,X,\$01     ; LED on" 9 || fail "the sample line is not on row 9"
    want="1:97/44 10:96/44 15:93/44 23:92/44 31:36/44"
    check_cells() {
        local c
        for c in $1; do
            local col=${c%%:*} colour=${c#*:}
            [ "$(cell_colour 9 "$col")" = "$colour" ] || return 1
        done
    }
    wait_for $PATIENCE 'check_cells "$want"' ||
        fail "row 9 colours: $(for c in 1 10 15 23 31; do printf '%s ' "$c:$(cell_colour 9 $c)"; done)"
    # Alt-C: the whole line in the normal text colour; again: the colours are back.
    keys M-c
    wait_for $PATIENCE 'check_cells "1:93/44 10:93/44 23:93/44 31:93/44"' || fail "Alt-C did not turn the colours off"
    keys M-c
    wait_for $PATIENCE 'check_cells "$want"' || fail "a second Alt-C did not bring the colours back"
    leave_program
    echo "PASS: the source colours of a line as shipped; Alt-C turns them off and on"
    ;;
undo)
    start_quor11 -- blink.asm
    expect_text "blink.asm" 2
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
