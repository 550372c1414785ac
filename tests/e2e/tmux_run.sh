#!/usr/bin/env bash
# quor11 in a tmux window of its own server, driven like a user would.
#   tmux_run.sh startup QUOR11  - 80 x 25: the start-up box, a key, the terminal given back
#   tmux_run.sh small QUOR11    - 80 x 24: the size notice, then the box once it is large enough
#   tmux_run.sh sigterm QUOR11  - SIGTERM: the program ends by itself, the terminal given back
set -u
case_name=$1
program=$2

command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
[ -x "$program" ] || { echo "FAIL: $program is not built"; exit 1; }
program=$(realpath "$program")

socket=quor11test-$$
work=$(mktemp -d)
cleanup() {
    tmux -L "$socket" kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

# No status line: the pane gets every row of the window.
printf 'set -g status off\nset -g default-terminal screen\n' > "$work/tmux.conf"

fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    tmux -L "$socket" capture-pane -p -t q 2>/dev/null
    exit 1
}

screen_text() { tmux -L "$socket" capture-pane -p -t q 2>/dev/null; }

# Waits up to $1 tenths of a second for the shell test $2 to hold.
wait_for() {
    local tenths=$1
    shift
    for ((i = 0; i < tenths; i++)); do
        if eval "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

# Row 8, from column 22 (1-based), of the pane.
box_shown() {
    local row
    row=$(screen_text | sed -n 8p)
    [ "${row:21:36}" = " QUOR11 - The Integrated Assembler  " ]
}

start_session() {
    local rows=$1
    # The pane runs a small shell that remembers the terminal modes, runs the
    # program, then reports its exit code and whether the modes came back.
    cat > "$work/pane.sh" <<PANE
cd "$work"
stty -g > before.stty
echo BEFORE-QUOR11
env -u QUOR11_HEADLESS "$program"
echo "EXIT=\$?"
stty -g > after.stty
if cmp -s before.stty after.stty; then echo TTY=same; else echo TTY=changed; fi
sleep 60
PANE
    tmux -L "$socket" -f "$work/tmux.conf" new-session -d -s q -x 80 -y "$rows" "sh $work/pane.sh" ||
        fail "tmux did not start"
}

case "$case_name" in
startup)
    start_session 25
    wait_for 200 'box_shown || screen_text | grep -q "^EXIT="'
    box_shown || fail "no start-up box on row 8 at column 22"
    [ "$(tmux -L "$socket" display -p -t q '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"
    tmux -L "$socket" send-keys -t q x
    # The box goes on a key. A program that then opens its editor is left the
    # way a user leaves it: Alt-X (or F5), and No to a question about saving.
    # TTY= is the last line the pane prints, so once it shows the rest is there.
    ended='screen_text | grep -q "^TTY="'
    if ! wait_for 20 "$ended"; then
        for key in M-x n F5 n; do
            tmux -L "$socket" send-keys -t q "$key"
            wait_for 30 "$ended" && break
        done
        wait_for 200 "$ended" || fail "the program did not end"
    fi
    text=$(screen_text)
    grep -q "^EXIT=0$" <<<"$text" || fail "exit code is not 0"
    grep -q "^BEFORE-QUOR11$" <<<"$text" || fail "the shell's screen did not come back"
    grep -q "^TTY=same$" <<<"$text" || fail "the terminal modes were not given back"
    [ "$(tmux -L "$socket" display -p -t q '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
    echo "PASS: start-up box shown, terminal given back, exit code 0"
    ;;
sigterm)
    start_session 25
    wait_for 200 box_shown || fail "no start-up box on row 8 at column 22"
    shell_pid=$(tmux -L "$socket" display -p -t q '#{pane_pid}')
    quor11_pid=$(pgrep -P "$shell_pid" -x quor11)
    [ -n "$quor11_pid" ] || fail "quor11 is not running in the pane"
    kill -TERM "$quor11_pid"
    wait_for 200 'screen_text | grep -q "^TTY="' || fail "the program did not end on SIGTERM"
    text=$(screen_text)
    grep -q "^EXIT=0$" <<<"$text" || fail "exit code is not 0 after SIGTERM"
    grep -q "^TTY=same$" <<<"$text" || fail "the terminal modes were not given back after SIGTERM"
    [ "$(tmux -L "$socket" display -p -t q '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
    echo "PASS: SIGTERM ends the program through its loop and gives the terminal back"
    ;;
small)
    start_session 24
    wait_for 200 'screen_text | grep -q "needs 80 x 25"' || fail "no size notice in 80 x 24"
    screen_text | grep -q "80 x 24" || fail "the notice does not name the size found"
    box_shown && fail "the screen was drawn in a terminal too small for it"
    tmux -L "$socket" resize-window -t q -x 80 -y 25
    wait_for 200 box_shown || fail "no start-up box after the terminal grew to 80 x 25"
    echo "PASS: size notice in 80 x 24, screen once it is 80 x 25"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
exit 0
