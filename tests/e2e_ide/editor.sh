#!/usr/bin/env bash
# The editor driven like a user: typing, find and replace, a block copy, ^K^S,
# Alt-X with the save question; the files on disk compared byte for byte.
#   editor.sh edit QUOR11 EXAMPLES    - the edit session and the saved files
#   editor.sh hangup QUOR11 EXAMPLES  - SIGHUP with unsaved changes: the emergency copy
QUOR11=$2
EXAMPLES=$3
. "$(dirname "$0")/lib.sh"
e2e_setup "editor-$1"

cp "$EXAMPLES/blink.asm" "$EXAMPLES/hc11regs.inc" "$WORK/"
ORIGINAL="$WORK/original.asm"
cp "$EXAMPLES/blink.asm" "$ORIGINAL"

# The example's lines without their CR.
mapfile -t LINES < <(tr -d '\r' < "$ORIGINAL")
[ "${#LINES[@]}" -eq 20 ] || { echo "FAIL: blink.asm is not the 20-line example"; exit 1; }

# A text in its file form: lines joined by CR LF, then ^Z.
file_form() {
    local first=1 l
    for l in "$@"; do
        if [ $first = 0 ]; then printf '\r\n'; fi
        printf '%s' "$l"
        first=0
    done
    printf '\032'
}

case "$1" in
edit)
    start_quor11 -- blink.asm
    expect_text "blink.asm" 2
    # A new first line.
    type_text "* Edited in the test"
    keys Enter
    expect_text "Line 2 " 2
    # Replace every BSR by JSR, without questions.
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
    wait_for $PATIENCE '[ "$(screen_text | grep -c "JSR  DELAY")" = 2 ]' || fail "not two JSR DELAY lines after replace-all"
    # Block from line 15 (DELAY) to the start of line 19: the four lines of the routine.
    keys C-j C-l
    expect_text "Line" 1
    type_text "15"
    keys Enter
    expect_text "Line 15 " 2
    keys C-q C-s
    expect_text "Col 1 " 2
    keys C-k C-b
    keys C-j C-l
    type_text "19"
    keys Enter
    expect_text "Line 19 " 2
    keys C-q C-s
    expect_text "Col 1 " 2
    keys C-k C-k
    # Copied behind the last line.
    keys C-q C-c
    expect_text "Line 22 " 2
    keys C-k C-c
    keys C-k C-s
    wait_for $PATIENCE '! row 2 | grep -q "Save"' || fail "the status line still says the text is modified"

    new_lines=("* Edited in the test" "${LINES[@]}")
    new_lines=("${new_lines[@]//BSR/JSR}")
    saved_a=("${new_lines[@]}" "${new_lines[@]:14:4}" "")
    file_form "${saved_a[@]}" > "$WORK/expect_a"
    asm=$(file_ci "$WORK" blink.asm) || fail "no blink.asm after ^K^S"
    cmp "$asm" "$WORK/expect_a" || fail "the file saved by ^K^S differs from the expected text"
    bak=$(file_ci "$WORK" blink.bak) || fail "no blink.bak after saving over the file"
    cmp "$bak" "$ORIGINAL" || fail "the backup is not the file as it was before"

    # One more change, then Alt-X answering the save question with Y.
    keys C-q C-r
    keys C-y
    wait_for $PATIENCE '! screen_text | grep -q "Edited in the test"' || fail "^Y did not delete the first line"
    keys M-x
    expect_text " blink.asm not saved. Save? (Y/N)" 1
    keys y
    expect_exit
    file_form "${saved_a[@]:1}" > "$WORK/expect_b"
    asm=$(file_ci "$WORK" blink.asm) || fail "no blink.asm after Alt-X and Y"
    cmp "$asm" "$WORK/expect_b" || fail "the file saved at Alt-X differs from the expected text"
    bak=$(file_ci "$WORK" blink.bak)
    cmp "$bak" "$WORK/expect_a" || fail "the second backup is not the file of the first save"
    echo "PASS: typed, replaced, copied a block, saved with ^K^S and at Alt-X; files as expected"
    ;;
hangup)
    start_quor11 -- blink.asm
    expect_text "blink.asm" 2
    type_text "* Not saved yet"
    keys Enter
    keys C-q C-c
    type_text "         NOP"
    wait_text "NOP" || fail "typed text not shown"
    pid=$(quor11_pid)
    [ -n "$pid" ] || fail "quor11 is not running in the pane"
    kill -HUP "$pid"
    wait_for $PATIENCE program_ended || fail "the program did not end on SIGHUP"
    screen_text | grep -q "^EXIT=0$" || fail "exit code is not 0 after SIGHUP"
    copy=$(file_ci "$WORK" blink.asm.save) || fail "no emergency copy beside the file (files: $(ls "$WORK"))"
    file_form "* Not saved yet" "${LINES[@]}" "         NOP" > "$WORK/expect_copy"
    cmp "$copy" "$WORK/expect_copy" || fail "the emergency copy does not hold the edited text"
    cmp "$(file_ci "$WORK" blink.asm)" "$ORIGINAL" || fail "the file itself was changed by the hang-up"
    [ -z "$(file_ci "$WORK" blink.bak)" ] || fail "a backup was made although nothing was saved"
    echo "PASS: SIGHUP with unsaved changes leaves the edited text in blink.asm.save"
    ;;
find)
    # Where the cursor stands after a find or ^L, and what the status line says,
    # while the match waits highlighted for a key.
    start_quor11 -- blink.asm
    expect_text "blink.asm" 2
    cursor_at() { tmux -L "$SOCKET" display -p -t q '#{cursor_x},#{cursor_y}'; }
    # Byte offset of line $1, column $2: the lines before with CR LF, then the column.
    byte_at() {
        local n=$1 c=$2 i sum=0
        for ((i = 0; i < n - 1; i++)); do sum=$((sum + ${#LINES[i]} + 2)); done
        local len=${#LINES[n - 1]}
        echo $((sum + (c < len ? c : len)))
    }
    check_match() {
        local line=$1 column=$2 want
        want="$((column - 1)),$((line + 1))"
        wait_for $PATIENCE '[ "$(cursor_at)" = "$want" ]' ||
            fail "the cursor is at $(cursor_at), not behind the match on line $line ($want)"
        expect_text "Line $line " 2
        expect_text "Col $column " 2
        expect_text "Byte $(byte_at "$line" "$column") " 2
    }
    keys C-q C-f
    expect_text " Search for" 1
    type_text "DELAY"
    keys Enter
    expect_text " Options" 1
    keys Enter
    check_match 8 20
    keys C-l
    check_match 10 20
    keys Escape
    leave_program
    echo "PASS: after a find and ^L the cursor is behind the match and the status line is current"
    ;;
noname)
    # Started without a name: a new, empty NONAME.ASM, whatever is on disk;
    # the unnamed text is saved only under a name given for it.
    printf '* on disk\r\n\032' > "$WORK/NONAME.ASM"
    cp "$WORK/NONAME.ASM" "$WORK/on_disk"
    files_now() { (cd "$WORK" && ls | grep -v -e '^on_disk$' -e '^tmux.conf$' -e '^pane.sh$' | sort); }
    before=$(files_now)
    start_quor11
    expect_text "NONAME.ASM" 2
    settled_screen >/dev/null
    screen_text | grep -q "on disk" && fail "the NONAME.ASM on disk was read"
    type_text "* new text"
    expect_text "* new text" 3
    nothing_written() {
        cmp -s "$WORK/NONAME.ASM" "$WORK/on_disk" || fail "NONAME.ASM on disk was written ($1)"
        [ "$(files_now)" = "$before" ] || fail "a file was written ($1): $(files_now)"
    }
    # ^K^S and ^K^X ask for a name; Esc or an empty answer does nothing.
    for answer in Escape Enter; do
        for command in C-s C-x; do
            keys C-k "$command"
            expect_text " File Name to Write to" 1
            keys "$answer"
            wait_for $PATIENCE '! row 1 | grep -q "File Name to Write to"' || fail "the name prompt stayed"
            # Esc, the abort key, says so and waits for an Esc of its own.
            if [ "$answer" = Escape ]; then
                expect_text " Command aborted" 1
                keys Escape
            fi
            settled_screen >/dev/null
            nothing_written "^K $command and $answer"
            row 2 | grep -q "NONAME.ASM" || fail "the window closed after ^K $command and $answer"
        done
    done
    # The question at Alt-X, then Esc at the name prompt: nothing written, the program goes on.
    keys M-x
    expect_text " NONAME.ASM not saved. Save? (Y/N)" 1
    keys y
    expect_text "Save file as :" 1
    keys Escape
    expect_text " Command aborted" 1
    keys Escape
    settled_screen >/dev/null
    nothing_written "Alt-X, Y and Esc"
    program_ended && fail "the program ended although nothing was saved"
    row 2 | grep -q "NONAME.ASM" || fail "the window closed although nothing was saved"
    # ^K^X with a name: written under it, then the window closes.
    keys C-k C-x
    expect_text " File Name to Write to" 1
    type_text "given.asm"
    keys Enter
    wait_for $PATIENCE '[ -n "$(file_ci "$WORK" given.asm)" ]' || fail "^K^X with a name wrote nothing"
    printf '* new text\032' | cmp - "$(file_ci "$WORK" given.asm)" || fail "the text written is not the typed one"
    cmp -s "$WORK/NONAME.ASM" "$WORK/on_disk" || fail "NONAME.ASM on disk was written"
    # The last window closed: the next editor run starts with a new, empty NONAME.ASM.
    wait_for $PATIENCE '! screen_text | grep -q "new text"' || fail "the window did not close after the save"
    expect_text "NONAME.ASM" 2
    leave_program
    echo "PASS: a new NONAME.ASM whatever is on disk; written only under a name given for it"
    ;;
*)
    echo "unknown case $1"
    exit 2
    ;;
esac
exit 0
