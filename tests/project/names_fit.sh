#!/usr/bin/env bash
# Every result line ctest prints fits 100 columns. A result line is
#   "NNNN/NNNN Test #NNNN: NAME ....   Passed    0.00 sec"
# with the name padded by a blank and at least three dots: 22 columns before
# the name (counts of up to 9999 tests), 4 after it, 21 for the result. That
# leaves 53 columns for the longest name. Lists the names of the build that are
# longer and fails when there is one.
# usage: names_fit.sh BUILD_DIR
set -u
build=$1
limit=53
names=$(cd "$build" && ctest -N 2>&1 | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -z "$names" ]; then
  echo "FAIL: ctest -N in $build listed no tests"
  exit 1
fi
long=$(printf '%s\n' "$names" | awk -v limit=$limit 'length($0) > limit { print length($0) " " $0 }')
if [ -n "$long" ]; then
  echo "FAIL: test names longer than $limit characters (ctest's result lines would pass 100 columns):"
  printf '%s\n' "$long"
  exit 1
fi
echo "$(printf '%s\n' "$names" | wc -l) test names, none longer than $limit characters"
