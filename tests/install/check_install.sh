#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a user of
# the installed tree relies on: the SONAME, the headers under
# include/korvane/, no console program under a generic name in bin/, a C
# program that uses the transforms, the denoising rules, the helpers and the
# signal reader built with nothing but pkg-config's flags, the same program
# from a C-only CMake project through find_package, and the C and C++
# examples through find_package. Installed programs (bin/korvane) run
# without LD_LIBRARY_PATH through their $ORIGIN run-path.
# usage: check_install.sh <build dir> <source dir> [with-tool | no-tool]
# (no-tool: a tree built without the tool, which must then install none)
set -euo pipefail
build=$1
src=$2
parts=${3:-with-tool}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install check: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null
so=$(find "$prefix" -name 'libkorvane.so.1' | head -n 1)
[ -n "$so" ] || fail "libkorvane.so.1 not installed"
lib=$(dirname "$so")
readelf -d "$so" | grep -q 'SONAME.*libkorvane.so.1' || fail "no SONAME"
for h in korvane.h denoise.h signal_aux.h korvane.hpp refusal.hpp; do
  [ -f "$prefix/include/korvane/$h" ] || fail "include/korvane/$h not installed"
done
for p in shrink_demo overlap_shrink_demo decimated_roundtrip scalogram_demo tree_node_demo; do
  [ ! -e "$prefix/bin/$p" ] || fail "bin/$p installed under a generic name"
done
# The command-line tool, the one installed program: it needs libkorvane.so.1
# and finds it through its $ORIGIN run-path, not through LD_LIBRARY_PATH.
tool=$prefix/bin/korvane
if [ "$parts" = no-tool ]; then
  [ ! -e "$tool" ] || fail "bin/korvane installed by a build without the tool"
else
[ -x "$tool" ] || fail "bin/korvane not installed"
readelf -d "$tool" | grep -q 'NEEDED.*\[libkorvane.so.1\]' || fail "bin/korvane does not need libkorvane.so.1"
readelf -d "$tool" | grep -Eq '(RUNPATH|RPATH).*\$ORIGIN' || fail "bin/korvane has no \$ORIGIN run-path"
(cd "$work" && env -u LD_LIBRARY_PATH "$tool" --version | grep -q '^korvane ') || fail "bin/korvane does not run"
printf '1\n2\n3\n4\n5\n6\n7\n8\n' > "$work/s.txt"
out=$(cd "$work" && env -u LD_LIBRARY_PATH "$tool" denoise s.txt --method visushrink --wavelet haar --level 2) || fail "bin/korvane denoise failed"
[ "$(printf '%s\n' "$out" | wc -l)" = 8 ] || fail "bin/korvane denoise wrote no 8 values"
# Its audio, image and picture module, installed beside the library and loaded from there.
[ -f "$lib/korvane/korvane-media.so" ] || fail "korvane/korvane-media.so not installed beside the library"
(cd "$work" && env -u LD_LIBRARY_PATH "$tool" denoise s.txt -o c.txt --method visushrink --wavelet haar --level 2 \
   --plot c.png && test -s c.png) || fail "bin/korvane does not draw through its installed module"
fi

# A C consumer through pkg-config alone; it runs on the bundled signal.
export PKG_CONFIG_PATH=$lib/pkgconfig
cc -std=c11 -Wall -Werror "$src/examples/c/denoise_file.c" $(pkg-config --cflags --libs korvane) -o "$work/use_pc"
LD_LIBRARY_PATH=$lib "$work/use_pc" "$src/data/signal.txt" > "$work/pc.out"
[ "$(wc -l < "$work/pc.out")" -eq "$(wc -w < "$src/data/signal.txt")" ] || fail "pkg-config consumer printed the wrong count"

# The same program from a C-only CMake project.
mkdir "$work/c_only"
cat > "$work/c_only/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.20)
project(use_korvane C)
find_package(korvane REQUIRED)
add_executable(use $src/examples/c/denoise_file.c)
target_link_libraries(use PRIVATE korvane::korvane)
CM
cmake -S "$work/c_only" -B "$work/c_only/build" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build "$work/c_only/build" > /dev/null
"$work/c_only/build/use" "$src/data/signal.txt" | cmp -s - "$work/pc.out" || fail "find_package C consumer differs"

# The examples (C and C++) through find_package.
cmake -S "$src/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build "$work/examples" > /dev/null
"$work/examples/denoise_file" "$src/data/signal.txt" | cmp -s - "$work/pc.out" || fail "C example differs"
"$work/examples/denoise_file_cxx" "$src/data/signal.txt" 2> /dev/null > "$work/cxx.out" || fail "C++ example failed"
cut -d' ' -f1,2 "$work/pc.out" | cmp -s - "$work/cxx.out" || fail "C++ example differs from the C one"
"$work/examples/denoise_file_cxx" "$work/absent.txt" 2> "$work/err.txt" && fail "C++ example accepted a missing file"
grep -q "refused: read_signal: \"$work/absent.txt\" cannot be opened" "$work/err.txt" || fail "C++ refusal text"
echo "install tree ok"
