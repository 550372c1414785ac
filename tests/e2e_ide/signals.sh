#!/usr/bin/env bash
# Signals against the whole program.
#   signals.sh shell_then_fatal QUOR11 EXAMPLES BOARDSIM - after an F9 shell, a
#             fatal signal gives back both the terminal and the host serial
#             device (a pseudo-terminal made by the board stand-in, opened by
#             quor11 as QUOR11_COM2)
#   signals.sh stop_download QUOR11 EXAMPLES BOARDSIM - SIGTERM during a long F6
#             download ends it at once: emergency copy, terminal given back
#   signals.sh ending_signals QUOR11 EXAMPLES BOARDSIM - SIGUSR1, SIGUSR2, SIGALRM,
#             SIGVTALRM, SIGPROF, SIGXCPU and SIGXFSZ are stop requests like SIGTERM
QUOR11=$2
EXAMPLES=$3
BOARDSIM=$4
. "$(dirname "$0")/lib.sh"
e2e_setup "signals-$1"
[ -x "$BOARDSIM" ] || fail "$BOARDSIM is not built"
cp "$EXAMPLES"/*.asm "$EXAMPLES"/*.inc "$WORK/"
DEVICE="$WORK/com2"
RAW="$WORK/board.raw"

# Like start_quor11, with the pane's terminal modes written down before and
# after the program; the exit line names the round, as a pane may be started
# again.
ROUND=0
ended() { screen_text | grep -q "^EXIT=[0-9]* R$ROUND\$"; }
ended_with() { screen_text | grep -q "^EXIT=$1 R$ROUND\$"; }
start_recorded() {
    ROUND=$((ROUND + 1))
    {
        echo "cd '$WORK'"
        echo "ulimit -c 0"
        echo "stty -g > tty.before"
        printf 'env -u QUOR11_HEADLESS'
        for e in "$@"; do printf " %q" "$e"; done
        printf ' %q blink.asm\n' "$QUOR11"
        echo 'rc=$?'
        echo "stty -g > tty.after"
        echo "echo \"EXIT=\$rc R$ROUND\""
        echo 'sleep 120'
    } > "$WORK/pane.sh"
    if tmux -L "$SOCKET" has-session -t q 2>/dev/null; then
        tmux -L "$SOCKET" respawn-pane -k -t q "sh $WORK/pane.sh" || fail "tmux did not start the pane again"
    else
        tmux -L "$SOCKET" -f "$WORK/tmux.conf" new-session -d -s q -x 80 -y 25 "sh $WORK/pane.sh" ||
            fail "tmux did not start"
    fi
    wait_text "hit any key" || fail "no start-up box"
    keys x
    wait_text "F1-Help  F2-Save" || fail "no function-key bar after the start-up box"
}

case "$1" in
shell_then_fatal)
    "$BOARDSIM" --device "$DEVICE" --raw "$RAW" &
    E2E_CHILDREN=$!
    wait_for $PATIENCE '[ -L "$DEVICE" ]' || fail "the board stand-in made no device"
    device_before=$(stty -F "$DEVICE" -g) || fail "cannot read the device's modes"
    start_recorded COMSPEC=/bin/sh SHELL=/bin/sh QUOR11_COM2="$DEVICE"
    expect_text "blink.asm" 2
    # The port in use: what is typed in the terminal reaches the board.
    keys F7
    expect_text " COMM WINDOW " 19
    type_text "hi"
    keys Enter
    wait_for $PATIENCE '[ "$(cat "$RAW" 2>/dev/null)" = "$(printf "hi\r")" ]' ||
        fail "the board did not receive hi CR"
    [ "$(stty -F "$DEVICE" -g)" != "$device_before" ] || fail "the device was not put in raw mode"
    # Back in the editor (the port stays open): a typed key reaches the text.
    keys F7
    type_text "X"
    wait_for $PATIENCE 'row 3 | grep -q "^X\* Blinks"' || fail "keys in the editor do not reach the text"
    # A shell and back.
    keys F9
    expect_text " *** Type exit to return to QUOR ***"
    type_text "exit"
    keys Enter
    expect_text "Hit any key to return to QUOR ..."
    keys x
    wait_for $PATIENCE 'row 3 | grep -q "^X\* Blinks"' || fail "the editor did not come back after the shell"
    pid=$(quor11_pid) || fail "no quor11 process"
    kill -ABRT "$pid"
    wait_for $PATIENCE ended || fail "the program did not end at SIGABRT"
    ended_with 134 || fail "the program did not die of SIGABRT"
    cmp -s "$WORK/tty.before" "$WORK/tty.after" || fail "the terminal's modes were not given back"
    [ "$(tmux -L "$SOCKET" display -p -t q '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
    [ "$(stty -F "$DEVICE" -g)" = "$device_before" ] || fail "the serial device's modes were not given back"
    echo "PASS: after an F9 shell, SIGABRT gives back the terminal and the serial device"
    ;;
stop_download)
    LINK="$WORK/board"
    "$BOARDSIM" --link "$LINK" --raw "$RAW" --wait 30 &
    E2E_CHILDREN=$!
    # 20,000 bytes: more than five minutes at 15 ms a character.
    for i in $(seq 1 500); do printf 'S1130000%032d00\r\n' "$i"; done > "$WORK/long.s19"
    start_recorded QUOR11_COM2="pty:$LINK"
    expect_text "blink.asm" 2
    type_text "X"
    wait_for $PATIENCE 'row 3 | grep -q "^X\* Blinks"' || fail "keys in the editor do not reach the text"
    keys F7
    expect_text " COMM WINDOW " 19
    keys F6
    expect_text "File to download : " 24
    type_text "long.s19"
    keys Enter
    wait_for $PATIENCE '[ "$(stat -c %s "$RAW" 2>/dev/null || echo 0)" -ge 20 ]' || fail "the download did not start"
    pid=$(quor11_pid) || fail "no quor11 process"
    kill -TERM "$pid"
    wait_for $PATIENCE ended || fail "the program did not end at SIGTERM during the download"
    sent=$(stat -c %s "$RAW")
    [ "$sent" -lt 10000 ] || fail "the download went on after SIGTERM ($sent bytes sent)"
    copy=$(file_ci "$WORK" blink.asm.save) || fail "no emergency copy (files: $(ls "$WORK"))"
    head -c 1 "$copy" | grep -q X || fail "the emergency copy does not hold the edit"
    cmp -s "$WORK/tty.before" "$WORK/tty.after" || fail "the terminal's modes were not given back"
    [ "$(tmux -L "$SOCKET" display -p -t q '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
    echo "PASS: SIGTERM during a download ends it at once, with the emergency copy and the terminal back"
    ;;
ending_signals)
    for sig in USR1 USR2 ALRM VTALRM PROF XCPU XFSZ; do
        rm -f "$WORK"/*.save "$WORK"/*.SAVE "$WORK/tty.after"
        start_recorded
        expect_text "blink.asm" 2
        type_text "X"
        wait_for $PATIENCE 'row 3 | grep -q "^X\* Blinks"' || fail "SIG$sig: keys in the editor do not reach the text"
        pid=$(quor11_pid) || fail "no quor11 process"
        kill -"$sig" "$pid"
        wait_for $PATIENCE ended || fail "the program did not end at SIG$sig"
        ended_with 0 || fail "SIG$sig: the program did not end through its own way out"
        copy=$(file_ci "$WORK" blink.asm.save) || fail "SIG$sig: no emergency copy (files: $(ls "$WORK"))"
        head -c 1 "$copy" | grep -q X || fail "SIG$sig: the emergency copy does not hold the edit"
        cmp -s "$WORK/tty.before" "$WORK/tty.after" || fail "SIG$sig: the terminal's modes were not given back"
        [ "$(tmux -L "$SOCKET" display -p -t q '#{alternate_on}')" = 0 ] || fail "SIG$sig: still on the alternate screen"
    done
    echo "PASS: every signal that would end the program is a stop request: emergency copy, terminal back"
    ;;
*)
    echo "unknown case $1"
    exit 2
    ;;
esac
