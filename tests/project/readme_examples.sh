#!/usr/bin/env bash
# What the README's "First program" and lab sections show is what the built
# programs do: the ten-line program assembles and its listing holds the lines
# the README quotes, the pitfalls behave as told, and the gdb line prints the
# table the README shows.
# usage: readme_examples.sh BUILD_DIR SOURCE_DIR
set -u
build=$(realpath "$1")
readme=$2/README.md
quor11=$build/ide/quor11
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# The fenced block that follows the first line containing $1.
block_after() {
    awk -v mark="$1" 'index($0, mark) { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$readme"
}

# The first program, typed as shown.
block_after "Then type these ten lines" >"$tmp/FIRST.ASM"
[ "$(wc -l <"$tmp/FIRST.ASM")" -eq 10 ] || fail "the first program is not ten lines"
(cd "$tmp" && "$quor11" --assemble FIRST.ASM) || fail "the first program does not assemble"
listing=$(find "$tmp" -maxdepth 1 -iname first.lst | head -n 1)
if [ -z "$listing" ]; then
    fail "no listing for the first program"
else
    tr -d '\r' <"$listing" | sed 's/ *$//' >"$tmp/listing"
    quoted=0
    while IFS= read -r line; do
        [ -z "$line" ] || [ "$line" = " ..." ] && continue
        quoted=$((quoted + 1))
        grep -qxF -- "$line" "$tmp/listing" || fail "the listing has no line: $line"
    done < <(block_after "then the symbol table:" | sed 's/ *$//')
    [ $quoted -ge 4 ] || fail "the README quotes no listing lines"
fi

# An operation in column 1 is a label: no byte, no error.
printf ' ORG $C000\nINCA\n END\n' >"$tmp/label.asm"
(cd "$tmp" && "$quor11" --assemble label.asm) || fail "INCA in column 1 gave an error"
grep -q '^S1' "$tmp/label.s19" && fail "INCA in column 1 produced bytes"
# Words after the operand without ';'.
printf ' ORG $C000\n LDAA #1 load one\n END\n' >"$tmp/comment.asm"
message=$(cd "$tmp" && "$quor11" --assemble comment.asm 2>&1)
grep -qF 'error 11 Unrecognized operation.' <<<"$message" || fail "a comment without ';' gave: $message"

# The gdb line of the lab section, on this build's tablefill.
command=$(block_after "stopping there shows the whole table" | sed -n 's/^\$ //p')
shown=$(block_after "stopping there shows the whole table" | grep '^\$1 = ')
if [ -z "$command" ] || [ -z "$shown" ]; then
    fail "no gdb line and result in the README"
else
    got=$(cd "$build/.." && eval "${command//build\//$build/}" 2>&1 | grep '^\$1 = ')
    [ "$got" = "$shown" ] || fail "the gdb line prints '$got', the README shows '$shown'"
fi

[ $status -eq 0 ] && echo "PASS: the README's first program, pitfalls and gdb line hold"
exit $status
