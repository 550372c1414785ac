# Shared by the whole-program tests: quor11 in a tmux server of its own, an
# 80 x 25 window, a temporary working directory, bounded waits on the screen.
# A script sources this, sets QUOR11 (the program) and calls e2e_setup NAME.
set -u

e2e_setup() {
    command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
    [ -x "$QUOR11" ] || { echo "FAIL: $QUOR11 is not built"; exit 1; }
    QUOR11=$(realpath "$QUOR11")
    SOCKET=q11-$1-$$
    # Short names: the editor keeps full paths within 64 characters.
    WORK=$(mktemp -d /tmp/q11e.XXXXXX)
    trap e2e_cleanup EXIT
    trap "exit 1" TERM INT HUP
    printf 'set -g status off\nset -g default-terminal screen\n' > "$WORK/tmux.conf"
}

e2e_cleanup() {
    tmux -L "$SOCKET" kill-server >/dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCKET"
    if [ -n "${E2E_CHILDREN:-}" ]; then
        for pid in $E2E_CHILDREN; do kill "$pid" 2>/dev/null; done
        wait 2>/dev/null
    fi
    if [ -n "${E2E_KEEP:-}" ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}

# Ends the tmux server of the last start and waits until it is gone, so that
# the next start gets a server of its own (a new session beside a server
# that is still ending fails with "server exited unexpectedly").
stop_tmux() {
    tmux -L "$SOCKET" kill-server >/dev/null 2>&1
    wait_for $PATIENCE '! tmux -L "$SOCKET" list-sessions >/dev/null 2>&1' || fail "the tmux server did not end"
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCKET"
}

screen_text() { tmux -L "$SOCKET" capture-pane -p -t q 2>/dev/null; }
# Row $1 (1-based) of the pane.
row() { screen_text | sed -n "${1}p"; }

fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    screen_text
    exit 1
}

# Waits up to $1 tenths of a second for the shell test $2 to hold.
wait_for() {
    local tenths=$1 i
    shift
    for ((i = 0; i < tenths; i++)); do
        if eval "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

# Deadline of the waits for the program, in tenths of a second: a loaded
# machine and the sanitizer build are slow, and only a failure waits it out.
PATIENCE=200

# Waits up to PATIENCE for the fixed text $1 on the screen (on row $2 when given).
wait_text() {
    WANT_TEXT=$1
    if [ $# -ge 2 ]; then
        WANT_ROW=$2
        wait_for $PATIENCE 'row "$WANT_ROW" | grep -qF -- "$WANT_TEXT"'
    else
        wait_for $PATIENCE 'screen_text | grep -qF -- "$WANT_TEXT"'
    fi
}

# The screen once it has stopped changing (two captures 0.3 s apart agree):
# a capture can fall between two parts of one repaint.
settled_screen() {
    local a b i
    b=$(screen_text)
    for ((i = 0; i < PATIENCE / 3; i++)); do
        a=$b
        sleep 0.3
        b=$(screen_text)
        [ "$a" = "$b" ] && break
    done
    printf '%s\n' "$b"
}
expect_text() { wait_text "$@" || fail "no \"$1\" on the screen${2:+ (row $2)}"; }

# Keys by tmux name (F4, M-x, C-k, Enter, Escape), then a short settle.
keys() { tmux -L "$SOCKET" send-keys -t q "$@"; sleep 0.15; }
# Literal text.
type_text() { tmux -L "$SOCKET" send-keys -t q -l -- "$1"; sleep 0.15; }

# Foreground/background colour with which row $1 begins, from the pane's escapes.
row_colours() {
    tmux -L "$SOCKET" capture-pane -p -e -t q 2>/dev/null | perl -e '
        my $want = shift; my ($fg, $bg) = ("d", "d"); my $n = 0;
        while (my $line = <STDIN>) {
            $n++;
            if ($n == $want) { my $s = $line; $s =~ s/^((?:\e\[[0-9;]*m)*)//; my $lead = $1;
                apply($lead); print "$fg/$bg\n"; exit 0; }
            apply($line);
        }
        print "none\n";
        sub apply { my $t = shift;
            while ($t =~ /\e\[([0-9;]*)m/g) { my @c = split /;/, ($1 eq "" ? "0" : $1);
                while (@c) { my $c = shift @c;
                    if ($c == 0) { ($fg, $bg) = ("d", "d"); }
                    elsif (($c >= 30 && $c <= 37) || ($c >= 90 && $c <= 97)) { $fg = $c; }
                    elsif (($c >= 40 && $c <= 47) || ($c >= 100 && $c <= 107)) { $bg = $c; }
                    elsif ($c == 39) { $fg = "d"; } elsif ($c == 49) { $bg = "d"; }
                    elsif ($c == 38 || $c == 48) { my $m = shift @c; my $v = $m == 5 ? shift @c : join(",", splice(@c, 0, 3));
                        if ($c == 38) { $fg = "x$v"; } else { $bg = "x$v"; } } } } }' "$1"
}

# Starts quor11 in the pane, in directory $WORK (or $E2E_CWD when set), with the environment
# assignments and arguments given (VAR=value ... -- ARGS...). The pane's shell
# then reports the exit code as EXIT=n and stays.
start_quor11() {
    local envs=() args=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do envs+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    args=("$@")
    {
        echo "cd '${E2E_CWD:-$WORK}'"
        printf 'env -u QUOR11_HEADLESS'
        for e in "${envs[@]}"; do printf " %q" "$e"; done
        printf ' %q' "$QUOR11" "${args[@]}"
        echo
        echo 'echo "EXIT=$?"'
        echo 'sleep 120'
    } > "$WORK/pane.sh"
    tmux -L "$SOCKET" -f "$WORK/tmux.conf" new-session -d -s q -x 80 -y 25 "sh $WORK/pane.sh" ||
        fail "tmux did not start"
    # The start-up box goes on any key.
    wait_text "hit any key" || fail "no start-up box"
    keys x
    wait_text "F1-Help  F2-Save" || fail "no function-key bar after the start-up box"
}

quor11_pid() {
    local shell_pid
    shell_pid=$(tmux -L "$SOCKET" display -p -t q '#{pane_pid}')
    pgrep -P "$shell_pid" -x quor11
}

program_ended() { screen_text | grep -q "^EXIT="; }
expect_exit() {
    wait_for $PATIENCE program_ended || fail "the program did not end"
    screen_text | grep -q "^EXIT=0$" || fail "exit code is not 0"
}

# The one file in $1 whose name is $2 in any case (the DOS layer may write capitals).
file_ci() {
    local f
    f=$(find "$1" -maxdepth 1 -iname "$2" | head -n 1)
    [ -n "$f" ] && printf '%s\n' "$f"
}

# Alt-X from the editor (N to a save question): the program must end with 0,
# so a sanitizer report at exit fails the test too.
leave_program() {
    keys M-x
    # Either the question comes or the program ends: wait for one of them.
    wait_for $PATIENCE 'row 1 | grep -q "Save? (Y/N)" || program_ended' || fail "Alt-X neither asked nor ended"
    if row 1 | grep -q "Save? (Y/N)"; then keys n; fi
    expect_exit
}
