// The shrinkage rules on 2^20 samples, db5, J = 4, beside one dwt + idwt
// pair on the same data: a whole visushrink call should take less than three
// times the pair.
#include <benchmark/benchmark.h>

#include "denoise_bench_data.hpp"

#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.h>

namespace {

using denoise_bench::finish;
using denoise_bench::J;
using denoise_bench::N;
using denoise_bench::signal;

// Times whole calls of the C functions, from the raw samples to the denoised ones, on one shared
// signal. Apart from the pair, which serves as the yardstick, the benchmarks take the same path:
// they fetch the signal and allocate the output before the loop, let the rule overwrite that
// output in every iteration, and pass it to finish with the state. All of them use soft
// thresholding.
void BM_dwt_idwt_pair(benchmark::State& state) { denoise_bench::dwt_idwt_pair(state); }

void BM_visushrink_dwt(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  for (auto _ : state) visushrink(x.data(), N, J, "db5", "dwt", "sym", "soft", "all", out.data());
  finish(state, out);
}

void BM_visushrink_swt(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  // An undecimated transform keeps each detail band at full length: four bands of 2^20 values
  // here, against about 2^20 coefficients in total for dwt.
  for (auto _ : state) visushrink(x.data(), N, J, "db5", "swt", "sym", "soft", "all", out.data());
  finish(state, out);
}

void BM_sureshrink_dwt(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  // The settings match BM_visushrink_dwt, so the gap between the two times comes from the rule.
  for (auto _ : state) sureshrink(x.data(), N, J, "db5", "dwt", "sym", "soft", "all", out.data());
  finish(state, out);
}

void BM_sureshrink_swt(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  for (auto _ : state) sureshrink(x.data(), N, J, "db5", "swt", "sym", "soft", "all", out.data());
  finish(state, out);
}

void BM_modwtshrink_direct(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  for (auto _ : state) modwtshrink(x.data(), N, J, "db5", "direct", "per", "soft", out.data());
  finish(state, out);
}

void BM_modwtshrink_fft_per(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  // Differs from the direct case only in how the convolutions are computed.
  for (auto _ : state) modwtshrink(x.data(), N, J, "db5", "fft", "per", "soft", out.data());
  finish(state, out);
}

void BM_modwtshrink_fft_sym(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  // Differs from the case above only in the extension.
  for (auto _ : state) modwtshrink(x.data(), N, J, "db5", "fft", "sym", "soft", out.data());
  finish(state, out);
}

}  // namespace

BENCHMARK(BM_dwt_idwt_pair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_visushrink_dwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_visushrink_swt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sureshrink_dwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sureshrink_swt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_modwtshrink_direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_modwtshrink_fft_per)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_modwtshrink_fft_sym)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
