#!/bin/sh
# Every function and object that the installed libraries export with default
# visibility is either referenced by one of the consumer programs or listed in
# known_exports.txt with the reason a host does not call it; every listed one
# is still exported. Names are compared demangled (constructor and destructor
# variants fold into one name). Vtables, typeinfo, thunks and a sanitizer's
# markers are the compiler's, not functions a host calls, and are not counted.
#
# usage: check_exports.sh KNOWN_LIST LIBRARY... -- PROGRAM...
set -eu
known=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/exported"
: > "$work/referenced"
while [ "$1" != "--" ]; do
  # "address type name": keep global functions and data (T W R D B).
  nm -D --defined-only -C "$1" | sed -n 's/^[0-9a-f]* [TWRDB] //p' |
    grep -v -e '^non-virtual thunk to ' -e '^virtual thunk to ' -e '^__odr_asan' -e '^__asan' -e '^__ubsan' \
      -e '^__tsan' >> "$work/exported" || true
  shift
done
shift
# A program's undefined symbols are the functions it calls; the objects it
# reads are copied into it at load (copy relocations) and show as its own.
for program in "$@"; do
  nm -D -C "$program" | sed -n 's/^[0-9a-f ]* [A-Za-z] //p' >> "$work/referenced"
done
sort -u "$work/exported" -o "$work/exported"
sort -u "$work/referenced" -o "$work/referenced"
grep -v -e '^#' -e '^[[:space:]]*$' "$known" | sort -u > "$work/known"
if [ ! -s "$work/exported" ]; then
  echo "no exported symbols found" >&2
  exit 1
fi
sort -u "$work/referenced" "$work/known" > "$work/covered"
status=0
missing=$(comm -23 "$work/exported" "$work/covered")
if [ -n "$missing" ]; then
  echo "exported but neither called by the consumer nor listed in $known:" >&2
  echo "$missing" | sed 's/^/  /' >&2
  status=1
fi
stale=$(comm -13 "$work/exported" "$work/known")
if [ -n "$stale" ]; then
  echo "listed in $known but no longer exported:" >&2
  echo "$stale" | sed 's/^/  /' >&2
  status=1
fi
echo "exports checked: $(wc -l < "$work/exported") exported, $(wc -l < "$work/known") listed as not called"
exit $status
