#!/usr/bin/env bash
# File names are the host's: the faults a Linux user met, driven on the built
# program. Each case starts quor11 the way the user did.
#   names.sh CASE QUOR11 EXAMPLES
#   CASE: repo      quor11 examples/blink.asm from a folder holding examples/
#         long      a long lower-case name through open, save, .bak and F4
#         paths     ../, absolute names, Alt-F3, F3 and ^J^D with host paths
#         directory the Directory pick list opens the name it shows
#         start     start files that cannot be opened are reported once and dropped
QUOR11=$2
EXAMPLES=$3
. "$(dirname "$0")/lib.sh"
e2e_setup "names-$1"

# The text of the first window: the example's first line on row 3.
FIRST_LINE=$(head -n 1 "$EXAMPLES/blink.asm" | tr -d '\r')

# Starts quor11 like start_quor11 (VAR=value ... -- ARGS) but without waiting
# for the start-up box: an error about the start file may come first.
start_bare() {
    local envs=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do envs+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    {
        echo "cd '$WORK'"
        printf 'env -u QUOR11_HEADLESS'
        for e in "${envs[@]}"; do printf " %q" "$e"; done
        printf ' %q' "$QUOR11" "$@"
        echo
        echo 'echo "EXIT=$?"'
        echo 'sleep 120'
    } > "$WORK/pane.sh"
    tmux -L "$SOCKET" -f "$WORK/tmux.conf" new-session -d -s q -x 80 -y 25 "sh $WORK/pane.sh" ||
        fail "tmux did not start"
}

# Esc on the start file's error, then the start-up box.
refused_once() {
    expect_text "$1" 1
    keys Escape
    expect_text "hit any key"
    keys x
    expect_text "F1-Help  F2-Save"
    expect_noname
}

# Alt-X closes the current window (answering N to a save question) until the
# program has ended.
leave() {
    local n
    LEAVING=$(screen_text)
    for n in 1 2 3 4; do
        keys M-x
        wait_for $PATIENCE 'program_ended || row 1 | grep -q "Save? (Y/N)" || [ "$(screen_text)" != "$LEAVING" ]' ||
            fail "Alt-X did nothing"
        if row 1 | grep -q "Save? (Y/N)"; then keys n; fi
        program_ended && break
        LEAVING=$(screen_text)
    done
    expect_exit
}

# After a start file was refused: the editor goes on with a new NONAME.ASM.
expect_noname() {
    expect_text "NONAME.ASM" 2
    row 1 | grep -q "Press <Esc>" && fail "the error came back after Esc"
    return 0
}

case "$1" in
repo)
    mkdir "$WORK/examples"
    cp "$EXAMPLES/blink.asm" "$EXAMPLES/hc11regs.inc" "$WORK/examples/"
    start_quor11 -- examples/blink.asm
    # examples/blink.asm is one character longer than the field: its end, led by the ellipsis.
    expect_text "…amples/blink.asm" 2
    expect_text "$FIRST_LINE" 3
    # F4 finds the include beside the file, though the current folder is the one above.
    keys F4
    expect_text "Success  :  Hit any key"
    keys x
    [ -f "$WORK/examples/blink.s19" ] || fail "F4 wrote no examples/blink.s19"
    leave
    # The same from the shell: ./ and batch assembly from the folder above.
    rm -f "$WORK/examples/blink.s19"
    (cd "$WORK" && "$QUOR11" --assemble examples/blink.asm) || fail "--assemble examples/blink.asm failed"
    [ -f "$WORK/examples/blink.s19" ] || fail "--assemble wrote no examples/blink.s19"
    stop_tmux
    start_quor11 -- ./examples/blink.asm
    expect_text "…amples/blink.asm" 2
    expect_text "$FIRST_LINE" 3
    leave
    echo "PASS: examples/blink.asm opens from the folder above, F4 and --assemble find its include"
    ;;
long)
    cp "$EXAMPLES/blink.asm" "$WORK/timer_interrupt.asm"
    cp "$EXAMPLES/hc11regs.inc" "$WORK/"
    # Given in capitals, the one file that matches ignoring case is opened.
    start_quor11 -- TIMER_INTERRUPT.ASM
    expect_text "…er_interrupt.asm" 2
    expect_text "$FIRST_LINE" 3
    leave
    stop_tmux
    start_quor11 -- timer_interrupt
    expect_text "…er_interrupt.asm" 2
    expect_text "$FIRST_LINE" 3
    type_text "* edited"
    keys Enter
    keys C-k C-s
    wait_for $PATIENCE '! row 2 | grep -q "Save"' || fail "^K^S did not save"
    [ -f "$WORK/timer_interrupt.bak" ] || fail "no timer_interrupt.bak: $(ls "$WORK")"
    cmp "$WORK/timer_interrupt.bak" "$EXAMPLES/blink.asm" || fail "the .bak is not the old text"
    head -c 8 "$WORK/timer_interrupt.asm" | grep -q "^\* edited" || fail "timer_interrupt.asm does not hold the edit"
    keys F4
    expect_text "Success  :  Hit any key"
    keys x
    [ -f "$WORK/timer_interrupt.s19" ] || fail "F4 wrote no timer_interrupt.s19: $(ls "$WORK")"
    leave
    ls "$WORK" | grep -q "^timer_in\.\|^TIMER_IN\." && fail "an 8.3 name was written: $(ls "$WORK")"
    echo "PASS: timer_interrupt.asm keeps its name through open, save, .bak and F4"
    ;;
paths)
    mkdir -p "$WORK/a/b" "$WORK/c" "$WORK/dir"
    cp "$EXAMPLES/blink.asm" "$WORK/a/b/prog.asm"
    printf 'abs line\r\n' > "$WORK/dir/x.asm"
    printf 'loaded line\r\n' > "$WORK/dir/y.asm"
    # A name above the current folder: shown absolute, since it is outside it.
    E2E_CWD=$WORK/c start_quor11 -- ../a/b/prog.asm
    expect_text "$FIRST_LINE" 3
    expect_text "/a/b/prog.asm " 2
    leave
    stop_tmux
    start_quor11 -- "$WORK/a/b/prog.asm"
    expect_text "$FIRST_LINE" 3
    # F3 loads an absolute name into the window.
    keys F3
    expect_text "Read file" 1
    type_text "$WORK/dir/y.asm"
    keys Enter
    expect_text "loaded line" 3
    expect_text "dir/y.asm " 2
    # Alt-F3 with an absolute name opens it in a second window.
    keys M-F3
    expect_text "Pathname" 1
    type_text "$WORK/dir/x.asm"
    keys Enter
    expect_text "abs line"
    expect_text "    dir/x.asm "
    # ^J^D to an absolute folder: names inside it are then shown relative.
    keys C-j C-d
    expect_text "$WORK" 1
    keys C-x
    type_text "$WORK/dir"
    keys Enter
    wait_for $PATIENCE '! row 1 | grep -q "Invalid"' || fail "^J^D refused $WORK/dir"
    expect_text "    x.asm "
    expect_text "    y.asm "
    leave
    echo "PASS: ../, absolute names, Alt-F3, F3 and ^J^D take host paths"
    ;;
directory)
    cp "$EXAMPLES/blink.asm" "$WORK/timer_interrupt.asm"
    printf 'other\r\n' > "$WORK/zz.asm"
    start_quor11 -- zz.asm
    expect_text "other" 3
    keys F10
    keys f
    keys d
    expect_text "Directory"
    keys Enter
    expect_text "timer_interrupt.asm"
    keys t
    keys Enter
    expect_text "…er_interrupt.asm" 2
    expect_text "$FIRST_LINE" 3
    leave
    echo "PASS: the Directory pick list opens the long name it shows"
    ;;
start)
    # A current folder far longer than the old 64-character limit, with quor11 alone.
    long="$WORK/$(printf 'a%.0s' $(seq 60))/$(printf 'b%.0s' $(seq 60))"
    mkdir -p "$long"
    E2E_CWD=$long start_quor11
    expect_text "NONAME.ASM" 2
    leave
    stop_tmux
    # A folder that does not exist: reported once, Esc goes on with NONAME.ASM.
    start_bare -- nosuch/prog.asm
    refused_once "Path not found"
    leave
    stop_tmux
    # A folder given as the file.
    # A folder given as the file: refused when the editor opens it.
    mkdir "$WORK/afolder.asm"
    start_bare -- afolder.asm
    expect_text "hit any key"
    keys x
    expect_text "File access denied - Press <Esc>" 1
    keys Escape
    expect_noname
    leave
    stop_tmux
    # Names that were DOS devices are files here.
    for n in nul.asm con.asm prn.asm aux.asm; do
        printf '* in %s\r\n' "$n" > "$WORK/$n"
        start_quor11 -- "$n"
        expect_text "* in $n" 3
        expect_text "$n" 2
        leave
        stop_tmux
    done
    echo "PASS: start files that cannot be opened are reported once; device-like names are files"
    ;;
heap)
    # A heap pool too small for any text: each report ends with Esc, then the run ends.
    for size in 1 4096; do
        start_bare QUOR11_HEAP=$size -- blink.asm
        expect_text "hit any key"
        keys x
        for ((n = 0; n < 6; n++)); do
            wait_for $PATIENCE 'program_ended || row 1 | grep -q "Press <Esc>"' || fail "QUOR11_HEAP=$size: neither an error nor the end"
            program_ended && break
            keys Escape
            wait_for $PATIENCE '! row 1 | grep -q "Press <Esc>" || program_ended' || fail "Esc did not end the error"
        done
        program_ended || fail "QUOR11_HEAP=$size: the program goes on asking after $n reports"
        screen_text | grep -q "^EXIT=1$" || fail "QUOR11_HEAP=$size: the exit code is not 1"
        screen_text | grep -q "no room for a text" || fail "QUOR11_HEAP=$size: no word on why the run ended"
        stop_tmux
    done
    echo "PASS: a heap pool too small for a text ends the run after its reports"
    ;;
devices)
    # Only a bare device name is a device: these are the user's files.
    for n in con nul prn aux; do
        printf ' NOP\r\n' > "$WORK/$n.asm"
        (cd "$WORK" && "$QUOR11" --assemble "$n.asm" --listing) || fail "--assemble $n.asm failed"
        [ -f "$WORK/$n.s19" ] && [ -f "$WORK/$n.lst" ] || fail "--assemble $n.asm wrote no $n.s19 and $n.lst: $(ls "$WORK")"
    done
    err=$(cd "$WORK" && "$QUOR11" --assemble CON 2>&1 < /dev/null)
    [ $? -eq 1 ] || fail "--assemble CON did not fail"
    [ "$err" = "CON: Cannot read from a device" ] || fail "--assemble CON said: $err"
    echo "PASS: con.asm, nul.asm, prn.asm and aux.asm are files; a bare CON is a device"
    ;;
*)
    echo "unknown case $1"
    exit 2
    ;;
esac
exit 0
