#!/usr/bin/env bash
# Fails when two objects of the program's static libraries define the same
# symbol: the linker would take whichever it meets first and silently drop
# the other. Weak C++ symbols (inline functions and templates, emitted in
# every object that uses them) are meant to repeat and are left out; weak C
# symbols are not.
set -euo pipefail
dups="$(for a in "$@"; do nm -A --defined-only "$a" | awk '$2 ~ /^[TDBR]$/ || ($2 ~ /^[VW]$/ && $3 !~ /^_Z/ && $3 !~ /^DW\.ref\./) {print $3, $1}'; done |
  sort | awk '{c[$1]++; l[$1]=l[$1]" "$2} END {for (s in c) if (c[s] > 1) print s ":" l[s]}')"
if [ -n "$dups" ]; then
  echo "symbols defined more than once:"
  echo "$dups"
  exit 1
fi
echo "no symbol is defined twice"
