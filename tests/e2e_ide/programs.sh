#!/usr/bin/env bash
# Programs started from the environment, in the running program: what they
# write stays readable until a key brings the editor's screen back, and the
# board debugger gets its two arguments as they are.
#   programs.sh CASE QUOR11 EXAMPLES    CASE: shell command debugger nodebugger
# The program is run from a copy in $WORK/bin (so that nothing beside the
# built one is found as the debugger); the command case patches the copy's
# shipped DOS command.
QUOR11=$2
EXAMPLES=$3
. "$(dirname "$0")/lib.sh"
e2e_setup "programs-$1"
cp "$EXAMPLES"/*.asm "$EXAMPLES"/*.inc "$WORK/"
mkdir -p "$WORK/bin"
cp "$QUOR11" "$WORK/bin/quor11"
QUOR11="$WORK/bin/quor11"

# Sets the shipped DOS command of the copy to $1 (at most 80 characters).
patch_dos_command() {
    perl -e '
        my ($file, $cmd) = @ARGV;
        open(my $f, "+<:raw", $file) or die "open: $!";
        local $/; my $image = <$f>;
        my $at = index($image, chr(22) . "MAIN INSTALLATION AREA");
        die "no installation area" if $at < 0;
        seek($f, $at + 43, 0);
        print $f chr(length $cmd) . $cmd . (" " x (80 - length $cmd));
        close $f;' "$QUOR11" "$1" || fail "cannot patch the DOS command"
}

# Row number (1-based) of the first row holding the fixed text $1, 0 when none.
row_of() { screen_text | grep -nF -- "$1" | head -n 1 | cut -d: -f1; }

# Text $1 is on the screen above the line "Hit any key to return to QUOR ...".
child_output_then_return_line() {
    local out ret
    out=$(row_of "$1")
    ret=$(row_of "Hit any key to return to QUOR ...")
    [ -n "$out" ] && [ -n "$ret" ] && [ "$out" -lt "$ret" ]
}

editor_back() {
    expect_text "F1-Help  F2-Save" 25
    wait_for $PATIENCE 'row 3 | grep -q "Blinks"' || fail "the editor's text did not come back"
}

case "$1" in
shell)
    start_quor11 COMSPEC=/bin/sh SHELL=/bin/sh -- blink.asm
    keys F9
    expect_text " *** Type exit to return to QUOR ***"
    # The shell reads "exit" in lower case, as the banner says.
    type_text "printf 'shell-%s\\n' said; exit"
    keys Enter
    expect_text "Hit any key to return to QUOR ..."
    wait_for $PATIENCE 'child_output_then_return_line "shell-said"' ||
        fail "the shell's output is not on the screen above the return line"
    screen_text | grep -qF " *** Type exit to return to QUOR ***" || fail "the banner went away"
    keys x
    editor_back
    leave_program
    echo "PASS: F9: banner, the shell's output and the return line on one screen, then the editor"
    ;;
command)
    patch_dos_command "ls -l; echo done"
    start_quor11 COMSPEC=/bin/sh -- blink.asm
    keys F6
    expect_text "Hit any key to return to QUOR ..."
    wait_for $PATIENCE 'child_output_then_return_line "done"' || fail "the command's last line is not above the return line"
    screen_text | grep -q "blink.asm$" || fail "the listing of ls -l is not on the screen"
    screen_text | grep -qi "Type exit" && fail "the DOS command showed the shell's banner"
    keys x
    editor_back
    leave_program
    echo "PASS: F6 with a configured command: its output stays until a key"
    ;;
debugger)
    # The debugger beside quor11, in a case of its own; it records its arguments.
    cat > "$WORK/bin/Zeph11" <<EOF
#!/bin/sh
printf '%s\n' "\$#" > "$WORK/args.txt"
for a in "\$@"; do printf '%s\n' "\$a" >> "$WORK/args.txt"; done
EOF
    chmod +x "$WORK/bin/Zeph11"
    # A shell would turn * into these names.
    touch "$WORK/glob-bait-1" "$WORK/glob-bait-2"
    start_quor11 PATH=/usr/bin:/bin -- blink.asm
    keys F4
    expect_text "Success  :  Hit any key"
    keys x
    object=$(file_ci "$WORK" blink.s19) || fail "F4 wrote no blink.s19"
    keys S-F4
    wait_for $PATIENCE '[ -s "$WORK/args.txt" ]' || fail "Shift-F4 did not start the debugger beside quor11"
    editor_back
    # The stand-in writes its count and each argument in turn: read once it has written all.
    printf '2\n*\n%s\n' "$object" > "$WORK/args.want"
    wait_for $PATIENCE 'cmp -s "$WORK/args.want" "$WORK/args.txt"' ||
        fail "the debugger did not get * and $object: $(cat "$WORK/args.txt")"
    leave_program
    echo "PASS: Shift-F4 starts the debugger beside quor11 with exactly * and the object file"
    ;;
nodebugger)
    start_quor11 PATH=/usr/bin:/bin -- blink.asm
    keys C-q C-c
    type_text "; kept"
    keys S-F4
    expect_text " - hit <ESC>" 1
    row 1 | grep -q "zeph11" || fail "the prompt line does not name the debugger: $(row 1)"
    keys x
    row 1 | grep -qF " - hit <ESC>" || fail "a key other than Esc ended the message"
    keys Escape
    wait_for $PATIENCE '! row 1 | grep -qF "hit <ESC>"' || fail "Esc did not end the message"
    screen_text | grep -qF "; kept" || fail "the text was closed although no debugger ran"
    keys M-x
    expect_text "Save? (Y/N)" 1
    keys n
    expect_exit
    echo "PASS: Shift-F4 without a debugger says so on the prompt line and keeps the text"
    ;;
*)
    echo "unknown case $1"
    exit 2
    ;;
esac
exit 0
