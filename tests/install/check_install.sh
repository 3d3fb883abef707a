#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a user of
# the installed tree relies on: the installed korvane tool runs without
# LD_LIBRARY_PATH (NEEDED libkorvane.so.1, $ORIGIN run-path), the SONAME, and that a C program
# builds against the library through pkg-config and through find_package.
# usage: check_install.sh <build dir> <source dir>
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > /dev/null
lib=$(dirname "$(find "$prefix" -name 'libkorvane.so.1' | head -n 1)")
[ -n "$lib" ] || { echo "libkorvane.so.1 not installed"; exit 1; }

readelf -d "$lib/libkorvane.so.1" | grep -q 'SONAME.*libkorvane.so.1' || { echo "no SONAME"; exit 1; }

# The command-line tool: the one installed program. It finds the library
# through its $ORIGIN run-path, not through LD_LIBRARY_PATH.
tool=$prefix/bin/korvane
[ -x "$tool" ] || { echo "bin/korvane not installed"; exit 1; }
readelf -d "$tool" | grep -q 'NEEDED.*\[libkorvane.so.1\]' || { echo "bin/korvane does not need libkorvane.so.1"; exit 1; }
readelf -d "$tool" | grep -E 'R(UN)?PATH' | grep -q '\$ORIGIN' || { echo "bin/korvane has no \$ORIGIN run-path"; exit 1; }
printf '1\n2\n3\n4\n5\n6\n7\n8\n' > "$work/s.txt"
out=$(env -u LD_LIBRARY_PATH "$tool" denoise "$work/s.txt" --wavelet haar --level 2) || { echo "bin/korvane failed"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" = 8 ] || { echo "bin/korvane wrote no denoised signal"; exit 1; }
env -u LD_LIBRARY_PATH "$tool" --version | grep -q '^korvane ' || { echo "bin/korvane --version failed"; exit 1; }
# A C consumer through pkg-config.
cat > "$work/use.c" <<'C'
#include <korvane/korvane.h>
#include <stdio.h>
int main(void) {
    double x[16], y[16];
    for (int i = 0; i < 16; ++i) x[i] = i * i;
    wave_rec *w = wave_init("db2");
    wt_rec *t = wt_init(w, "dwt", 16, 2);
    dwt(t, x);
    idwt(t, y);
    double m = 0;
    for (int i = 0; i < 16; ++i) m = (y[i] - x[i]) > m ? y[i] - x[i] : (x[i] - y[i] > m ? x[i] - y[i] : m);
    wave_free(w);
    wt_free(t);
    printf("%s\n", m < 1e-10 ? "ok" : "bad");
    return 0;
}
C
export PKG_CONFIG_PATH=$lib/pkgconfig
cc -std=c11 -Wall -Werror "$work/use.c" $(pkg-config --cflags --libs korvane) -Wl,-rpath,"$lib" -o "$work/use_pc"
[ "$("$work/use_pc")" = ok ] || { echo "pkg-config consumer failed"; exit 1; }

# A CMake consumer through find_package.
mkdir "$work/cm"
cp "$work/use.c" "$work/cm/use.c"
cat > "$work/cm/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(use C)
find_package(korvane REQUIRED)
add_executable(use use.c)
target_link_libraries(use PRIVATE korvane::korvane)
CM
cmake -S "$work/cm" -B "$work/cm/build" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build "$work/cm/build" > /dev/null
[ "$("$work/cm/build/use")" = ok ] || { echo "find_package consumer failed"; exit 1; }
echo "install tree ok"
