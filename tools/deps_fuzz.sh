#!/usr/bin/env bash
# Installs, besides the build's own packages (tools/deps.sh), what the
# reliability checks need: clang 14 with its libFuzzer and sanitizer
# runtimes (make fuzz) and valgrind (make memcheck).
set -euo pipefail
exec bash "$(dirname "$0")/deps.sh" clang-14 libclang-rt-14-dev valgrind
