#!/usr/bin/env bash
# The terminal around the running program.
#   terminal.sh small QUOR11 EXAMPLES           - keys typed while the size notice shows
#   terminal.sh paste QUOR11 EXAMPLES           - pasted lines keep their columns
#   terminal.sh idle QUOR11 EXAMPLES BOARDSIM   - an idle program (editor, and terminal
#                                                 with the port open) wakes a few times a second
QUOR11=$2
EXAMPLES=$3
. "$(dirname "$0")/lib.sh"
e2e_setup "terminal-$1"
cp "$EXAMPLES"/*.asm "$EXAMPLES"/*.inc "$WORK/"

case "$1" in
small)
    start_quor11 -- blink.asm
    expect_text "blink.asm" 2
    before=$(settled_screen)
    # One row short, as many terminals open: the notice, and keys typed blind
    # do nothing.
    tmux -L "$SOCKET" resize-window -t q -x 80 -y 24
    expect_text "quor11 needs 80 x 25"
    expect_text "found 80 x 24"
    keys q
    type_text "hello"
    keys F5
    keys C-k C-s
    tmux -L "$SOCKET" resize-window -t q -x 80 -y 25
    wait_for $PATIENCE '[ "$(screen_text)" = "$before" ]' ||
        fail "the screen after the notice is not the one before it (keys typed blind were acted on)"
    cmp "$(file_ci "$WORK" blink.asm)" "$EXAMPLES/blink.asm" || fail "the file changed while the notice showed"
    # Unmodified: Alt-X ends without a question.
    keys M-x
    expect_exit
    echo "PASS: keys typed while the size notice shows are dropped"
    ;;
paste)
    printf '* pasted\n' > "$WORK/paste.asm"
    start_quor11 -- paste.asm
    expect_text "Indent" 2
    # Auto-indent is on, and the line above has fields a Tab would align to.
    keys C-q C-c
    # Indented lines and a Tab between two fields, pasted (bracketed: tmux
    # marks the paste as the program asked).
    printf '    LDAA #1\n    STAA $10\nX\tY\n' > "$WORK/clip.txt"
    tmux -L "$SOCKET" load-buffer -b clip "$WORK/clip.txt"
    tmux -L "$SOCKET" paste-buffer -p -b clip -t q
    expect_text "X       Y"
    # Typed after the paste, Enter indents again.
    keys Up Up Home
    keys End
    keys Enter
    type_text "T"
    keys C-k C-s
    wait_for $PATIENCE '! row 2 | grep -q "Save"' || fail "^K^S did not save"
    printf '* pasted\n    LDAA #1\n    STAA $10\n    T\nX       Y\n' > "$WORK/want.txt"
    got=$(file_ci "$WORK" paste.asm)
    tr -d '\r\032' < "$got" | sed 's/ *$//' | diff - "$WORK/want.txt" || fail "the pasted lines did not keep their columns"
    keys M-x
    expect_exit
    echo "PASS: pasted text keeps its columns; typed Enter still indents"
    ;;
idle)
    BOARDSIM=$4
    [ -x "$BOARDSIM" ] || fail "$BOARDSIM is not built"
    "$BOARDSIM" --link "$WORK/board" --log "$WORK/board.log" --wait 30 &
    E2E_CHILDREN=$!
    start_quor11 QUOR11_COM2="pty:$WORK/board" -- blink.asm
    expect_text "blink.asm" 2
    pid=$(quor11_pid)
    # Times the program went to sleep and woke again during two seconds.
    wakeups() {
        local a b
        a=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/status")
        sleep 2
        b=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/status")
        echo $((b - a))
    }
    settled_screen >/dev/null
    n=$(wakeups)
    echo "editor idle: $n wake-ups in 2 s"
    [ "$n" -le 12 ] || fail "the idle editor woke $n times in two seconds"
    keys F7
    expect_text " COMM WINDOW " 19
    wait_for $PATIENCE 'grep -q "^open" "$WORK/board.log" 2>/dev/null' || fail "the board never got the line"
    settled_screen >/dev/null
    n=$(wakeups)
    echo "terminal idle, port open: $n wake-ups in 2 s"
    [ "$n" -le 12 ] || fail "the idle terminal woke $n times in two seconds"
    # Traffic still wakes it at once.
    type_text "hi"
    keys Enter
    wait_for $PATIENCE 'row 23 | grep -q "^║hi  "' || fail "the board's echo is not shown"
    keys F7
    keys M-x
    expect_exit
    echo "PASS: idle, the program sleeps until a key or traffic"
    ;;
*)
    echo "unknown case $1"
    exit 2
    ;;
esac
exit 0
