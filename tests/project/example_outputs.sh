#!/usr/bin/env bash
# What assembling the shipped examples writes beside them is ignored by git:
# make run opens quor11 in examples/, and F4 there must leave the work tree
# clean. The examples are assembled in a copy, in both object formats; every
# file that appears must be one git ignores under examples/.
# usage: example_outputs.sh QUOR11 SOURCE_DIR
set -u
program=$1
source=$2
if ! git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: $source is not a git work tree"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/examples"
cp "$source"/examples/* "$tmp/examples/"
ls -A "$tmp/examples" | sort >"$tmp/before"
for f in "$tmp"/examples/*.asm; do
  # error.asm fails on purpose: whatever it leaves counts too.
  (cd "$tmp/examples" && "$program" --assemble "$(basename "$f")" --listing --map >/dev/null 2>&1)
  (cd "$tmp/examples" && "$program" --assemble "$(basename "$f")" --format=h >/dev/null 2>&1)
done
ls -A "$tmp/examples" | sort | comm -13 "$tmp/before" - >"$tmp/new"
if [ ! -s "$tmp/new" ]; then
  echo "FAIL: assembling the examples wrote no files"
  exit 1
fi
status=0
while read -r name; do
  if git -C "$source" check-ignore -q --no-index "examples/$name"; then
    echo "ignored: examples/$name"
  else
    echo "FAIL: examples/$name would be left untracked"
    status=1
  fi
done <"$tmp/new"
exit $status
