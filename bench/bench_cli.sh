#!/usr/bin/env bash
# The korvane tool's speed as a whole process:
#  1. start-up plus a 4,096-sample denoise (the default method, and VisuShrink
#     over swt), wall time per run with hyperfine, beside `korvane --version`
#     (start-up alone);
#  2. a batch of 1,000 files of 4,096 samples with --jobs 1 against --jobs N
#     (N = every core by default), and the speed-up.
# usage: bench/bench_cli.sh [build dir (build/release)] [jobs (nproc)]
set -euo pipefail
build=${1:-build/release}
jobs=${2:-$(nproc)}
tool=$build/bin/korvane
signals=$build/bin/test_signals
[ -x "$tool" ] && [ -x "$signals" ] || { echo "build $build first (korvane and test_signals)"; exit 1; }
command -v hyperfine > /dev/null || { echo "hyperfine is needed: apt-get install hyperfine"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$signals" doppler 4096 --snr 10 --seed 1 > "$work/one.txt"
echo "== start-up and one 4,096-sample denoise (load: $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine -N --warmup 10 --runs 200 --export-markdown "$work/one.md" \
  "$tool --version" "$tool denoise $work/one.txt -o $work/out.txt" \
  "$tool denoise $work/one.txt -o $work/out.txt --method visushrink -t swt" > /dev/null
cat "$work/one.md"

mkdir "$work/in"
for i in $(seq 1 1000); do cp "$work/one.txt" "$work/in/s$i.txt"; done
echo
echo "== 1,000 files of 4,096 samples: --jobs 1 and --jobs $jobs (load: $(cut -d' ' -f1-3 /proc/loadavg))"
# Each run writes into a fresh folder (replacing 1,000 existing files costs
# the file system more: ext4 flushes a file renamed over another).
hyperfine -N --warmup 1 --runs 5 --prepare "rm -rf $work/out" --export-markdown "$work/batch.md" \
  "$tool denoise $work/in --outdir $work/out --quiet --jobs 1" \
  "$tool denoise $work/in --outdir $work/out --quiet --jobs $jobs" > /dev/null
cat "$work/batch.md"
echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores)"
