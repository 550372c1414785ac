#!/usr/bin/env bash
# The environment's own commands in the running program: F4 on an error and
# after the fix, an error inside an include file, a setting changed with F10,
# F1 help, the F9 shell.
#   environment.sh CASE QUOR11 EXAMPLES    CASE: error include menu help shell
QUOR11=$2
EXAMPLES=$3
. "$(dirname "$0")/lib.sh"
e2e_setup "env-$1"
cp "$EXAMPLES"/*.asm "$EXAMPLES"/*.inc "$WORK/"

# The message that the command-line assembler reports for $1 (run in $WORK).
# The message of the first batch error, without the failed word that batch
# output adds in parentheses (the prompt line shows the message alone).
batch_message() {
    (cd "$WORK" && "$QUOR11" --assemble "$1" 2>&1 >/dev/null) | sed -n 's/^[^:]*:[0-9]*: //p' | head -n 1 |
        sed 's/ ([^)]*)$//'
}

# Moves the object, listing and map files that F4 wrote into $WORK/ide/.
keep_ide_output() {
    local f
    mkdir -p "$WORK/ide"
    for f in $(find "$WORK" -maxdepth 1 -type f \( -iname "*.s19" -o -iname "*.hex" -o -iname "*.lst" -o -iname "*.map" \)); do
        mv "$f" "$WORK/ide/$(basename "$f" | tr 'A-Z' 'a-z')"
    done
}

# The listing without the date and time of its page headers.
undated() { sed -E 's#[0-9]{2}/[0-9]{2}/[0-9]{4}  [0-9]{2}:[0-9]{2}#DATE TIME#' "$1"; }

# Compares what F4 wrote (in ide/) with what --assemble writes for NAME ($1)
# with the options $2...; E2E_COMPARE lists the extensions to compare.
compare_with_batch() {
    local name=$1 base ext f
    shift
    base=$(basename "$name" | sed 's/\.[^.]*$//' | tr 'A-Z' 'a-z')
    (cd "$WORK" && "$QUOR11" --assemble "$name" "$@") || fail "--assemble $name failed"
    for ext in $E2E_COMPARE; do
        f=$(file_ci "$WORK" "$base.$ext") || fail "--assemble wrote no .$ext"
        [ -f "$WORK/ide/$base.$ext" ] || fail "F4 wrote no .$ext"
        if [ "$ext" = lst ]; then
            cmp <(undated "$f") <(undated "$WORK/ide/$base.$ext") || fail "the .lst of F4 differs from --assemble"
        else
            cmp "$f" "$WORK/ide/$base.$ext" || fail "the .$ext of F4 differs from --assemble"
        fi
    done
    # Nothing of either run is left for the next F4 to be mistaken for.
    find "$WORK" -maxdepth 1 -type f \( -iname "*.s19" -o -iname "*.hex" -o -iname "*.lst" -o -iname "*.map" \) -delete
    rm -rf "$WORK/ide"
}

success_box() {
    expect_text "Success  :  Hit any key"
    keys x
    wait_for $PATIENCE '! screen_text | grep -q "Success  :"' || fail "the success box stayed"
}

case "$1" in
error)
    message=$(batch_message error.asm)
    [ -n "$message" ] || fail "--assemble reports no error for error.asm"
    start_quor11 -- error.asm
    expect_text "error.asm" 2
    keys F4
    expect_text "Hit <ESC>" 1
    [ "$(row 1)" = "$message  Hit <ESC>" ] || fail "prompt line is not the assembler's message: $(row 1)"
    expect_text "Line 6 " 2
    # Two lines above the error line are shown; the error line is the third text row.
    wait_for $PATIENCE 'row 5 | grep -q "JMP  MISSING"' || fail "the error line is not on the third text row"
    settled_screen >/dev/null
    normal=$(row_colours 4)
    [ "$(row_colours 5)" != "$normal" ] || fail "the error line is not highlighted"
    [ "$(row_colours 6)" = "$normal" ] || fail "the line below the error is highlighted too"
    # Only Esc ends the display.
    keys x
    [ "$(row 1)" = "$message  Hit <ESC>" ] || fail "a key other than Esc ended the error display"
    keys Escape
    wait_for $PATIENCE '[ "$(row_colours 5)" = "$normal" ]' || fail "the highlight stayed after Esc"
    # The fix: the jump goes to START.
    keys C-q C-a
    expect_text " Search for" 1
    type_text "MISSING"
    keys Enter
    expect_text " Replace with" 1
    type_text "START"
    keys Enter
    expect_text " Options" 1
    type_text "GN"
    keys Enter
    expect_text "JMP  START"
    keys C-k C-s
    wait_for $PATIENCE '! row 2 | grep -q "Save"' || fail "^K^S did not save"
    keys F4
    success_box
    keep_ide_output
    E2E_COMPARE="s19 lst map" compare_with_batch ERROR.ASM
    leave_program
    echo "PASS: F4 shows the error line highlighted with its message; after the fix it writes the files --assemble writes"
    ;;
include)
    # The include file gets an unknown operation on its line 4.
    sed -i 's/^PORTB    EQU  /PORTB    EQUX /' "$WORK/hc11regs.inc"
    grep -q EQUX "$WORK/hc11regs.inc" || fail "could not break the include file"
    message=$(batch_message blink.asm)
    [ -n "$message" ] || fail "--assemble reports no error for the broken include"
    start_quor11 -- blink.asm
    expect_text "blink.asm" 2
    keys F4
    expect_text " ERROR in hc11regs.inc... hit any key" 1
    keys x
    expect_text "hc11regs.inc"
    expect_text "Hit <ESC>" 1
    [ "$(row 1)" = "$message  Hit <ESC>" ] || fail "prompt line is not the assembler's message: $(row 1)"
    settled_screen >/dev/null
    status=$(screen_text | grep -n "^    hc11regs.inc " | head -n 1 | cut -d: -f1)
    wait_for $PATIENCE 'row "$status" | grep -q "Line 4 "' || fail "the include window is not at line 4"
    row 2 | grep -q "blink.asm" || fail "the first window is no longer blink.asm"
    # The error line is the include window's third text row, highlighted.
    err=$((status + 3))
    row "$err" | grep -q "PORTB    EQUX" || fail "the failing line is not on the third text row of the new window"
    [ "$(row_colours "$err")" != "$(row_colours $((err - 1)))" ] || fail "the failing line is not highlighted"
    keys Escape
    # With two windows F4 refuses.
    keys F4
    expect_text "Only one window may be open during assembly ... hit any key" 1
    keys x
    # Mend the include in its window, save it, close the window, assemble again.
    keys C-q C-a
    expect_text " Search for" 1
    type_text "EQUX"
    keys Enter
    expect_text " Replace with" 1
    type_text "EQU "
    keys Enter
    expect_text " Options" 1
    type_text "N"
    keys Enter
    expect_text "PORTB    EQU  \$04"
    keys C-k C-s
    wait_for $PATIENCE '! row "$status" | grep -q "Save"' || fail "^K^S did not save the include"
    { cat "$EXAMPLES/hc11regs.inc"; printf '\032'; } | cmp - "$(file_ci "$WORK" hc11regs.inc)" ||
        fail "the mended include on disk is not the shipped one"
    keys M-x
    wait_for $PATIENCE '[ "$(screen_text | grep -c "Line .* Col")" = 1 ]' || fail "the include window did not close"
    keys F4
    success_box
    keep_ide_output
    E2E_COMPARE="s19 lst map" compare_with_batch BLINK.ASM
    leave_program
    echo "PASS: an error in an include file opens it in a new window at the failing line"
    ;;
alt)
    # An Alt key just before F4: the windows bar does not stay through the
    # ASSEMBLE box, nor through the error prompt.
    start_quor11 -- error.asm
    expect_text "error.asm" 2
    keys M-F1
    keys F4
    expect_text "Hit <ESC>" 1
    row 25 | grep -q "F1-Help  F2-Save" || fail "the bottom row during the error prompt: $(row 25)"
    settled_screen >/dev/null
    row 25 | grep -q "F1-Help  F2-Save" || fail "the bottom row during the error prompt: $(row 25)"
    keys Escape
    keys C-q C-r
    type_text "* fixed"
    keys Enter
    keys C-q C-a
    expect_text " Search for" 1
    type_text "MISSING"
    keys Enter
    expect_text " Replace with" 1
    type_text "START"
    keys Enter
    expect_text " Options" 1
    type_text "GN"
    keys Enter
    expect_text "JMP  START"
    keys M-F1
    keys F4
    expect_text "Success  :  Hit any key" 19
    row 25 | grep -q "F1-Help  F2-Save" || fail "the bottom row under the ASSEMBLE box: $(row 25)"
    settled_screen >/dev/null
    row 25 | grep -q "F1-Help  F2-Save" || fail "the bottom row under the ASSEMBLE box: $(row 25)"
    keys x
    leave_program
    echo "PASS: an Alt key before F4 leaves the function-key bar under the box and the error prompt"
    ;;
menu)
    start_quor11 -- blink.asm
    expect_text "blink.asm" 2
    keys F10
    expect_text "Communicate" 25
    keys a
    expect_text " Object     .s19   "
    keys o
    expect_text " Object      off   "
    keys o
    expect_text " Object     .hex   "
    keys Escape
    keys Escape
    expect_text "F1-Help  F2-Save" 25
    keys F4
    success_box
    [ -z "$(file_ci "$WORK" blink.s19)" ] || fail "F4 wrote a .s19 with the object format set to .hex"
    keep_ide_output
    E2E_COMPARE="hex lst map" compare_with_batch BLINK.ASM --format=h
    # The Listing item switches the listing off for the next F4.
    keys F10
    keys a
    expect_text " Listing      on   "
    keys l
    expect_text " Listing     off   "
    keys Escape
    keys Escape
    keys F4
    success_box
    [ -z "$(file_ci "$WORK" blink.lst)" ] || fail "F4 wrote a listing with the listing switched off"
    [ -n "$(file_ci "$WORK" blink.hex)" ] || fail "no .hex from the second F4"
    leave_program
    echo "PASS: F10 changes the object format and the listing, and the next F4 follows"
    ;;
help)
    hlp="$(dirname "$QUOR11")/quor11.hlp"
    [ -f "$hlp" ] || fail "no help file beside the program"
    # The title and first text line of topic 2, from the file itself.
    title=$(sed -n 's/^@topic 2 //p' "$hlp")
    first=$(awk '/^@topic 2 /{t=1; next} t && /^!/{next} t{print; exit}' "$hlp")
    [ -n "$title" ] && [ -n "$first" ] || fail "the help file has no topic 2"
    start_quor11 -- blink.asm
    expect_text "blink.asm" 2
    before=$(settled_screen)
    keys F1
    expect_text "Help index"
    expect_text "$title"
    keys "${title:0:1}"
    keys Enter
    expect_text "$first"
    screen_text | grep -qF " $title " || fail "the topic window is not titled $title"
    keys Escape
    expect_text "Help index"
    keys Escape
    wait_for $PATIENCE '[ "$(screen_text)" = "$before" ]' || fail "the editor screen did not come back after help"
    leave_program
    echo "PASS: F1 shows the index and a topic, Esc gives the editor back"
    ;;
shell)
    # The pane's own shell is the command processor.
    tmux_env=(COMSPEC=/bin/sh SHELL=/bin/sh)
    start_quor11 "${tmux_env[@]}" -- blink.asm
    expect_text "blink.asm" 2
    keys C-q C-c
    type_text "; typed before the shell"
    expect_text "; typed before the shell"
    before=$(settled_screen)
    keys F9
    expect_text " *** Type exit to return to QUOR ***"
    type_text "echo shell-ran > shell.txt; exit"
    keys Enter
    expect_text "Hit any key to return to QUOR ..."
    grep -qx "shell-ran" "$WORK/shell.txt" 2>/dev/null || fail "the shell did not run in the working directory"
    keys x
    wait_for $PATIENCE '[ "$(screen_text)" = "$before" ]' || fail "the editor screen did not come back after the shell"
    # The text is still there and still modified; leaving asks about it.
    keys M-x
    expect_text " blink.asm not saved. Save? (Y/N)" 1
    keys n
    expect_exit
    cmp "$(file_ci "$WORK" blink.asm)" "$EXAMPLES/blink.asm" || fail "the file changed although N was answered"
    echo "PASS: F9 runs a shell and comes back to the same screen"
    ;;
*)
    echo "unknown case $1"
    exit 2
    ;;
esac
exit 0
