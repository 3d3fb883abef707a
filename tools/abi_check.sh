#!/usr/bin/env bash
# The shared library's ABI against the last release's (abigail-tools).
#   abi_check.sh LIBRARY            compare with abi/libkorvane-<last>.abi
#   abi_check.sh LIBRARY --record   record LIBRARY as this release's baseline
# The last release is the newest abi/libkorvane-*.abi; with none recorded
# there is nothing to compare with yet, which is said and not a failure.
# An incompatible change (a symbol removed or changed) fails; additions are
# listed and pass (they need a new symbol version node, docs/versioning.md).
set -euo pipefail
lib=$1
here=$(cd "$(dirname "$0")/.." && pwd)
command -v abidw >/dev/null || { echo "abi_check: abidw is not installed (tools/deps.sh abi)"; exit 1; }
[ -f "$lib" ] || { echo "abi_check: no library at $lib"; exit 1; }
version=$(sed -n 's/^project(korvane VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
if [ "${2:-}" = "--record" ]; then
  abidw --no-show-locs --no-corpus-path "$lib" > "$here/abi/libkorvane-$version.abi"
  echo "abi_check: recorded abi/libkorvane-$version.abi"
  exit 0
fi
last=$(ls "$here"/abi/libkorvane-*.abi 2>/dev/null | grep -v "libkorvane-$version.abi" | sort -V | tail -1 || true)
if [ -z "$last" ]; then
  echo "abi_check: no earlier release recorded in abi/ (this is the first): nothing to compare with"
  exit 0
fi
set +e
abidiff --no-show-locs "$last" "$lib" > /tmp/korvane-abidiff.$$ 2>&1
status=$?
set -e
cat /tmp/korvane-abidiff.$$; rm -f /tmp/korvane-abidiff.$$
if [ $((status & 1)) -ne 0 ]; then echo "abi_check: abidiff failed to run"; exit 1; fi
if [ $((status & 8)) -ne 0 ]; then echo "abi_check: incompatible change against $(basename "$last")"; exit 1; fi
echo "abi_check: compatible with $(basename "$last")"
