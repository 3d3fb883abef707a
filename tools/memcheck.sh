#!/usr/bin/env bash
# valgrind memcheck over the eleven programs.
#
#   tools/memcheck.sh <bin dir> [data dir]
#
# Runs every program of <bin dir> (a build without sanitizers) under
# memcheck in one temporary working directory that holds the data files of
# [data dir] (default: the repository's data/). A program passes when it
# exits with status 0, memcheck reports 0 errors, and 0 bytes are definitely
# or indirectly lost at exit. Prints one line per program; fails when any
# program fails, or when a program or a data file is missing.
#
# MEMCHECK_ALLOW_MISSING=1 skips missing programs and data files instead (for
# partial trees only; CI never sets it).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <bin dir> [data dir]" >&2
  exit 2
fi
bin_dir=$(cd "$1" && pwd)
data_dir=$(cd "${2:-$(dirname "$0")/../data}" && pwd)
allow_missing=${MEMCHECK_ALLOW_MISSING:-0}

programs=(shrink_demo overlap_shrink_demo
          decimated_roundtrip stationary_roundtrip overlap_roundtrip
          grid_decimated_roundtrip grid_stationary_roundtrip grid_overlap_roundtrip
          scalogram_demo packet_roundtrip tree_node_demo)
data_files=(signal.txt pieceregular1024.txt PieceRegular10.txt sst_nino3.dat)

command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed (bash tools/deps_fuzz.sh)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-memcheck.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
missing=0
for f in "${data_files[@]}"; do
  if [ -f "$data_dir/$f" ]; then
    cp "$data_dir/$f" "$work/$f"
  else
    echo "memcheck: data file $data_dir/$f is missing"
    missing=$((missing + 1))
  fi
done

# The number in a line of the log such as "definitely lost: 1,024 bytes in 2 blocks".
bytes_of() {
  local line
  line=$(grep -E "$1" "$2" | tail -n 1 || true)
  if [ -z "$line" ]; then echo 0; return; fi
  echo "$line" | sed -E "s/.*$1 *([0-9,]+) bytes.*/\1/" | tr -d ,
}

for p in "${programs[@]}"; do
  exe="$bin_dir/$p"
  if [ ! -x "$exe" ]; then
    echo "$p: MISSING ($exe)"
    missing=$((missing + 1))
    continue
  fi
  log="$work/$p.valgrind"
  start=$(date +%s%N)
  set +e
  (cd "$work" && valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect \
     --error-exitcode=1 --log-file="$log" "$exe" >"$work/$p.stdout")
  status=$?
  set -e
  tenths=$((($(date +%s%N) - start) / 100000000))
  errors=$(sed -nE 's/.*ERROR SUMMARY: ([0-9,]+) errors.*/\1/p' "$log" | tail -n 1 | tr -d ,)
  definite=$(bytes_of "definitely lost:" "$log")
  indirect=$(bytes_of "indirectly lost:" "$log")
  reachable=$(bytes_of "still reachable:" "$log")
  verdict=ok
  if [ -z "$errors" ]; then
    verdict=FAIL
    errors="?"
  elif [ "$status" -ne 0 ] || [ "$errors" -ne 0 ] || [ "$definite" -ne 0 ] || [ "$indirect" -ne 0 ]; then
    verdict=FAIL
  fi
  printf '%s: %s (exit %d, %s errors, definitely lost %s bytes, indirectly lost %s bytes, still reachable %s bytes, %d.%d s)\n' \
    "$p" "$verdict" "$status" "$errors" "$definite" "$indirect" "$reachable" \
    $((tenths / 10)) $((tenths % 10))
  if [ "$verdict" != ok ]; then
    failures=$((failures + 1))
    echo "---- $p: last lines of the memcheck log"
    tail -n 40 "$log"
    echo "---- $p: last lines of standard output"
    tail -c 2000 "$work/$p.stdout"
    echo
  fi
done

if [ "$missing" -ne 0 ]; then
  if [ "$allow_missing" = 1 ]; then
    echo "memcheck: $missing programs or data files missing, skipped (MEMCHECK_ALLOW_MISSING=1)"
  else
    echo "memcheck: $missing programs or data files missing"
    failures=$((failures + missing))
  fi
fi
if [ "$failures" -ne 0 ]; then
  echo "memcheck: FAILED"
  exit 1
fi
echo "memcheck: passed"
