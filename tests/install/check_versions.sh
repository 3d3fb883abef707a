#!/usr/bin/env bash
# The tool's --version, the Python package's __version__, the C
# korvane_version() and the project's version are one and the same.
#   check_versions.sh BUILD_DIR SOURCE_DIR PYTHON VERSION
set -euo pipefail
build=$1 source=$2 python=$3 want=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tool=$("$build/bin/korvane" --version)
py=$(PYTHONPATH="$build/python" "$python" -c 'import korvane; print(korvane.__version__)')
cat > "$tmp/v.c" <<'C'
#include <korvane/korvane.h>
#include <stdio.h>
int main(void) { puts(korvane_version()); return 0; }
C
cc -I"$source/include" "$tmp/v.c" -L"$build/lib" -Wl,-rpath,"$build/lib" -lkorvane -o "$tmp/v"
c=$("$tmp/v")

status=0
case "$tool" in
  "korvane $want (libkorvane $want)") ;;
  *) echo "korvane --version says \"$tool\", not \"korvane $want (libkorvane $want)\""; status=1 ;;
esac
[ "$py" = "$want" ] || { echo "korvane.__version__ is \"$py\", not \"$want\""; status=1; }
[ "$c" = "$want" ] || { echo "korvane_version() is \"$c\", not \"$want\""; status=1; }
[ $status -eq 0 ] && echo "versions agree: $want"
exit $status
