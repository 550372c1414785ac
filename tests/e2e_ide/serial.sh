#!/usr/bin/env bash
# The terminal window against the board stand-in on a pseudo-terminal (COM2).
#   serial.sh session QUOR11 EXAMPLES BOARDSIM - echo, F7 out and in, download
#             timing, the port closed when the program ends
#   serial.sh close QUOR11 EXAMPLES BOARDSIM   - F10 in the terminal closes it and
#             gives the line back, the program goes on, F7 opens the port again
#   serial.sh device QUOR11 EXAMPLES BOARDSIM  - a host device that is missing at
#             start: F7 says why, plugged in F7 works; held only while open and
#             given back with its settings as found
QUOR11=$2
EXAMPLES=$3
BOARDSIM=$4
. "$(dirname "$0")/lib.sh"
e2e_setup "serial-$1"
[ -x "$BOARDSIM" ] || fail "$BOARDSIM is not built"
cp "$EXAMPLES"/*.asm "$EXAMPLES"/*.inc "$WORK/"
LINK="$WORK/board"
LOG="$WORK/board.log"
RAW="$WORK/board.raw"

"$BOARDSIM" --link "$LINK" --log "$LOG" --raw "$RAW" --wait 30 &
E2E_CHILDREN=$!

board_ended() { grep -q "^hangup " "$LOG" 2>/dev/null; }
# The board received exactly $1 so far (printf escapes such as \r allowed).
raw_is() { [ "$(cat "$RAW" 2>/dev/null)" = "$(printf "$1")" ]; }

# F7 from the editor: the terminal frame (on row $1, 19 by default) and its key bar.
open_terminal() {
    keys F7
    expect_text " COMM WINDOW " "${1:-19}"
    expect_text "F6-Download F7-Edit" 25
}

start_board_session() {
    start_quor11 QUOR11_COM2="pty:$LINK" -- blink.asm
    expect_text "blink.asm" 2
    # The line exists only while the port is open.
    [ -e "$LINK" ] && fail "the line to the board is there before F7"
    open_terminal
    wait_for $PATIENCE 'grep -q "^open" "$LOG" 2>/dev/null' || fail "the board never got the line"
    # Typed keys go to the board; the screen shows only its echo.
    type_text "hello"
    keys Enter
    wait_for $PATIENCE 'raw_is "hello\\r"' || fail "the board did not receive hello CR: $(od -c "$RAW")"
    wait_for $PATIENCE 'row 23 | grep -q "^║hello  "' || fail "the board's echo is not shown"
    wait_for $PATIENCE 'row 24 | grep -q "^║> "' || fail "the board's prompt is not shown"
}

case "$1" in
session)
    (cd "$WORK" && "$QUOR11" --assemble blink.asm) || fail "the example does not assemble"
    S19=$(file_ci "$WORK" blink.s19) || fail "no blink.s19"
    start_board_session
    # One line more of terminal, then to the editor and back: the same
    # connection, the same size, the terminal area cleared.
    keys F8
    expect_text " COMM WINDOW " 18
    keys F7
    expect_text "F1-Help  F2-Save" 17
    type_text "X"
    wait_for $PATIENCE 'row 3 | grep -q "^X\* Blinks"' || fail "keys in the editor do not reach the text"
    keys BSpace
    open_terminal 18
    row 23 | grep -q "hello" && fail "the terminal area was not cleared"
    board_ended && fail "the port was closed on the way to the editor and back"
    type_text "again"
    keys Enter
    wait_for $PATIENCE 'raw_is "hello\\ragain\\r"' || fail "the board did not receive again CR"
    wait_for $PATIENCE 'row 23 | grep -q "^║again  "' || fail "the echo after F7 F7 is not shown"
    # Download: the board receives the file byte for byte, with the pauses.
    before=$(stat -c %s "$RAW")
    keys F6
    expect_text "File to download : " 24
    type_text "$(basename "$S19")"
    keys Enter
    size=$(stat -c %s "$S19")
    lines=$(tr -cd '\n' < "$S19" | wc -c)
    # Expected: 15 ms a character, 100 ms more after each line feed.
    wait_for $(( (size * 15 + lines * 100) / 100 * 2 + PATIENCE )) '[ "$(stat -c %s "$RAW")" -ge $((before + size)) ]' ||
        fail "the board did not receive the whole file"
    sleep 0.3
    cmp <(tail -c +$((before + 1)) "$RAW") "$S19" || fail "the board did not receive the file byte for byte"
    last=$(tail -n 1 "$S19" | tr -d '\r')
    wait_for $PATIENCE 'screen_text | grep -qF "║$last"' || fail "the last record is not shown in the terminal"
    # Timing from the arrival times: the bytes of the download are entries
    # before+1 .. before+size of the log.
    report=$(grep -E '^[0-9]+ [0-9A-F]{2}$' "$LOG" | sed -n "$((before + 1)),$((before + size))p" | awk '
        { t[NR] = $1 / 1000.0; b[NR] = $2 }
        END {
            # Line j is the bytes up to and including its line feed.
            j = 0
            for (i = 1; i <= NR; i++) {
                l[i] = j; n[j]++; si[j] += i; st[j] += t[i]
                if (i < NR && b[i] != "0A") { ch += t[i + 1] - t[i]; nch++ }
                if (i < NR && b[i] == "0A") j++
            }
            nlf = j
            # A busy machine puts single bytes on the line a few ms late, so
            # the pause after a line feed is not taken from the two bytes
            # around it: each line is fitted as bytes a character pause apart
            # (the slope from within the lines), and the pause after a line
            # feed is that slope plus the shift from one line to the next.
            for (i = 1; i <= NR; i++) {
                d = i - si[l[i]] / n[l[i]]
                sxy += d * (t[i] - st[l[i]] / n[l[i]]); sxx += d * d
            }
            c = sxx ? sxy / sxx : 0
            for (k = 0; k < nlf; k++) shift += (st[k + 1] - c * si[k + 1]) / n[k + 1] - (st[k] - c * si[k]) / n[k]
            expect = (NR - 1) * 15 + nlf * 100
            total = t[NR] - t[1]
            printf "%d %d %.1f %.1f %.2f %.2f\n", NR, nlf, total, expect, (nch ? ch / nch : 0), (nlf ? c + shift / nlf : 0)
        }')
    read -r n nlf total expect chgap lfgap <<<"$report"
    echo "download: $n bytes, $nlf line feeds inside, $total ms (expected $expect ms), mean gap $chgap ms, after LF $lfgap ms"
    [ "$n" = "$size" ] || fail "the log holds $n bytes of the download, not $size"
    awk -v a="$total" -v e="$expect" 'BEGIN { exit !(a >= e * 0.95 && a <= e * 1.5) }' ||
        fail "download took $total ms, expected $expect ms (-5%/+50%)"
    awk -v a="$chgap" 'BEGIN { exit !(a >= 15 * 0.95 && a <= 15 * 1.5) }' ||
        fail "the character pause is $chgap ms, not 15 ms"
    awk -v a="$lfgap" 'BEGIN { exit !(a >= 115 * 0.95 && a <= 115 * 1.5) }' ||
        fail "the pause after a line feed is $lfgap ms, not 115 ms"
    # Ending the program closes the port: the board sees the hang-up.
    keys F7
    expect_text "F1-Help  F2-Save" 17
    board_ended && fail "the board saw a hang-up before the program ended"
    # The X typed and rubbed out left the text modified.
    keys M-x
    expect_text " blink.asm not saved. Save? (Y/N)" 1
    keys n
    expect_exit
    wait_for $PATIENCE board_ended || fail "the board did not see the line go when the program ended"
    [ ! -e "$LINK" ] || fail "the link to the pty is still there after the program ended"
    echo "PASS: echo, F7 out and in on one connection, download byte for byte in time, hang-up at the end"
    ;;
close)
    start_board_session
    keys F10
    wait_for $PATIENCE '! screen_text | grep -q " COMM WINDOW "' || fail "F10 did not close the terminal"
    expect_text "F1-Help  F2-Save" 25
    wait_for $PATIENCE 'row 22 | grep -q "FDB  START"' || fail "the editor window did not get its rows back"
    program_ended && fail "F10 in the terminal ended the program"
    # Closing the port gives the line back: the board sees it go.
    wait_for $PATIENCE board_ended || fail "the line was kept after F10 closed the port"
    [ ! -e "$LINK" ] || fail "the link to the pty is still there after F10"
    # F7 opens the port again, to a board that came later.
    LOG="$WORK/board2.log"
    RAW="$WORK/board2.raw"
    "$BOARDSIM" --link "$LINK" --log "$LOG" --raw "$RAW" --wait 30 &
    E2E_CHILDREN="$E2E_CHILDREN $!"
    open_terminal
    wait_for $PATIENCE 'grep -q "^open" "$LOG" 2>/dev/null' || fail "the second board never got the line"
    type_text "back"
    keys Enter
    wait_for $PATIENCE 'raw_is "back\\r"' || fail "the board did not receive back CR after reopening"
    wait_for $PATIENCE 'row 23 | grep -q "^║back  "' || fail "no echo after reopening the port"
    keys F7
    keys M-x
    expect_exit
    wait_for $PATIENCE board_ended || fail "the board did not see the line go when the program ended"
    echo "PASS: F10 in the terminal closes it and gives the line back, F7 opens the port again"
    ;;
device)
    # A USB adapter that is plugged in after the program started.
    start_quor11 QUOR11_COM2=ttyUSB0 -- blink.asm
    expect_text "blink.asm" 2
    open_terminal
    expect_text "Cannot open COM2 (ttyUSB0): no such file or directory (serial result 8906)."
    keys F10
    wait_for $PATIENCE '! screen_text | grep -q " COMM WINDOW "' || fail "F10 did not close the failed terminal"
    "$BOARDSIM" --device "$WORK/ttyUSB0" --log "$LOG" --raw "$RAW" &
    E2E_CHILDREN="$E2E_CHILDREN $!"
    wait_for $PATIENCE '[ -e "$WORK/ttyUSB0" ]' || fail "the stand-in adapter did not appear"
    device=$(readlink "$WORK/ttyUSB0")
    found=$(stty -F "$WORK/ttyUSB0" -g) || fail "cannot read the adapter's settings"
    pid=$(quor11_pid)
    holds_device() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -- "-> $device\$"; }
    holds_device && fail "the program holds the device before F7"
    open_terminal
    type_text "plugged"
    keys Enter
    wait_for $PATIENCE 'raw_is "plugged\\r"' || fail "the board did not receive plugged CR"
    wait_for $PATIENCE 'row 23 | grep -q "^║plugged  "' || fail "no echo through the adapter"
    holds_device || fail "the program does not hold the device while the port is open"
    [ "$(stty -F "$WORK/ttyUSB0" -g)" != "$found" ] || fail "the device was not set up while the port is open"
    keys F10
    wait_for $PATIENCE '! screen_text | grep -q " COMM WINDOW "' || fail "F10 did not close the terminal"
    wait_for $PATIENCE '! holds_device' || fail "the device is still held after F10"
    [ "$(stty -F "$WORK/ttyUSB0" -g)" = "$found" ] || fail "the device's settings were not given back as found"
    leave_program
    echo "PASS: a missing adapter is named with its reason; plugged in later it works; held only while open"
    ;;
f2)
    # After F2's notice the board's output and a download still go to the
    # terminal area, never over the prompt line, the status line or the text.
    printf 'LINE ONE OF THE FILE\r\nLINE TWO\r\n' > "$WORK/two.txt"
    start_board_session
    editor=$(screen_text | sed -n '2,17p')
    keys F2
    expect_text "File viewer no longer supported" 1
    keys x
    wait_for $PATIENCE '! row 1 | grep -q "File viewer"' || fail "the F2 notice stayed"
    type_text "after"
    keys Enter
    wait_for $PATIENCE 'row 23 | grep -q "^║> after  "' || fail "the echo after F2 is not in the terminal area"
    keys F6
    expect_text "File to download : " 24
    type_text "two.txt"
    keys Enter
    in_area() { screen_text | sed -n '20,24p' | grep -q "^║$1"; }
    wait_for $PATIENCE 'in_area "LINE ONE OF THE FILE" && in_area "LINE TWO"' || fail "the download after F2 is not in the terminal area"
    [ "$(screen_text | sed -n '2,17p')" = "$editor" ] || fail "the editor area changed"
    row 1 | grep -q "after\|LINE" && fail "board output on the prompt line"
    keys F7
    keys M-x
    expect_exit
    echo "PASS: after F2 the board's output and a download stay in the terminal area"
    ;;
echo)
    # The echo of each character sent is thrown away: the file shows once.
    printf 'ABCDEFGHIJ' > "$WORK/letters.txt"
    start_board_session
    keys F6
    expect_text "File to download : " 24
    type_text "letters.txt"
    keys Enter
    wait_for $PATIENCE 'raw_is "hello\\rABCDEFGHIJ"' || fail "the board did not receive the letters: $(od -c "$RAW")"
    shown=$(settled_screen | sed -n '24p' | sed 's/^║//; s/ *║$//')
    [ "$shown" = "ABCDEFGHIJ" ] || fail "the terminal shows \"$shown\", not ABCDEFGHIJ"
    keys F7
    keys M-x
    expect_exit
    echo "PASS: a download to an echoing board shows the file once"
    ;;
dl_esc)
    # Esc ends a download; nothing more is sent.
    yes 'S1130000000102030405060708090A0B0C0D0E0F' | head -n 100 | sed 's/$/\r/' > "$WORK/long.s19"
    start_board_session
    before=$(stat -c %s "$RAW")
    keys F6
    expect_text "File to download : " 24
    type_text "long.s19"
    keys Enter
    wait_for $PATIENCE '[ "$(stat -c %s "$RAW")" -ge $((before + 50)) ]' || fail "the download did not start"
    keys Escape
    expect_text "Download aborted"
    # A byte put on the line just before the Esc may still be on its way to
    # the board: the count is taken once it has stood still for 0.5 s (ten
    # and more character times, so a download that goes on never settles).
    sent=$(stat -c %s "$RAW")
    for ((i = 0; i < PATIENCE / 5; i++)); do
        sleep 0.5
        now=$(stat -c %s "$RAW")
        [ "$now" = "$sent" ] && break
        sent=$now
    done
    [ "$now" = "$sent" ] || fail "the download went on after Esc ($sent bytes and counting)"
    [ "$sent" -lt $((before + $(stat -c %s "$WORK/long.s19"))) ] || fail "the whole file was sent"
    # The terminal goes on: typed keys reach the board again.
    type_text "z"
    wait_for $PATIENCE '[ "$(tail -c 1 "$RAW")" = z ]' || fail "the terminal does not go on after the abort"
    [ "$(stat -c %s "$RAW")" = $((sent + 1)) ] || fail "the download went on after Esc"
    keys F7
    keys M-x
    expect_exit
    echo "PASS: Esc ends a download"
    ;;
*)
    echo "unknown case $1"
    exit 2
    ;;
esac
exit 0
