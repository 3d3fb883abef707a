// The denoising methods beyond the three historic rules on 2^20 samples
// beside one warm dwt + idwt pair on the same data (db5, J = 4, as
// bench_denoise): BayesShrink, SURE over modwt, the empirical Bayes posterior
// median, NeighCoeff, NeighBlock, cycle spinning, and the default method
// (its own wavelets, auto levels: 13 to 17 of them at this length), once as
// a call and once through a denoiser that keeps its kernels.
#include <benchmark/benchmark.h>

#include "denoise_bench_data.hpp"

#include <vector>

#include <korvane/korvane.h>
#include <korvane/korvane.hpp>

namespace {

using denoise_bench::finish;
using denoise_bench::J;
using denoise_bench::N;
using denoise_bench::signal;

// Times the denoising methods of the C++ interface, nearly all under common settings. A benchmark
// names a method and a transform, rule turns them into options, and run calls korvane::denoise
// with these in the timed loop; a few cases change one more field in between. The two sureselect
// cases bypass rule and take the library's defaults, so their times include a different choice of
// wavelets and levels.
void BM_dwt_idwt_pair(benchmark::State& state) { denoise_bench::dwt_idwt_pair(state); }

// Fixes the wavelet, the depth and the noise estimate, so that two benchmarks on the same
// transform differ only in the method.
korvane::denoise_options rule(korvane::denoise_method m, korvane::method t) {
  korvane::denoise_options o;
  o.rule = m;
  o.wavelet = "db5";
  o.levels = J;
  o.transform = t;
  // The extension follows the transform: per for modwt, sym for dwt and swt. A comparison across
  // transforms therefore includes a change of border handling.
  o.ext = t == korvane::method::modwt ? korvane::extension::per : korvane::extension::sym;
  o.noise = korvane::noise_estimate::first;
  return o;
}

// The signal and the output exist before the loop, so only the call is timed, including whatever
// it sets up for itself.
void run(benchmark::State& state, const korvane::denoise_options& o) {
  const auto& x = signal();
  std::vector<double> out(N);
  for (auto _ : state) korvane::denoise(x, o, out);
  finish(state, out);
}

using M = korvane::denoise_method;
using T = korvane::method;

void BM_bayesshrink_dwt(benchmark::State& s) { run(s, rule(M::bayesshrink, T::dwt)); }
void BM_bayesshrink_swt(benchmark::State& s) { run(s, rule(M::bayesshrink, T::swt)); }
void BM_bayesshrink_modwt(benchmark::State& s) { run(s, rule(M::bayesshrink, T::modwt)); }
void BM_modwtsure(benchmark::State& s) { run(s, rule(M::modwtsure, T::modwt)); }
void BM_empbayes_dwt(benchmark::State& s) { run(s, rule(M::empbayes, T::dwt)); }
void BM_empbayes_modwt(benchmark::State& s) { run(s, rule(M::empbayes, T::modwt)); }
void BM_empbayes_modwt_cauchy(benchmark::State& s) {
  auto o = rule(M::empbayes, T::modwt);
  // o is this benchmark's own copy, so the other empbayes cases keep the default prior.
  o.eb_prior = korvane::prior::cauchy;
  run(s, o);
}
void BM_neighcoeff_dwt(benchmark::State& s) { run(s, rule(M::neighcoeff, T::dwt)); }
void BM_neighcoeff_modwt(benchmark::State& s) { run(s, rule(M::neighcoeff, T::modwt)); }
void BM_neighblock_dwt(benchmark::State& s) { run(s, rule(M::neighblock, T::dwt)); }
void BM_neighblock_modwt(benchmark::State& s) { run(s, rule(M::neighblock, T::modwt)); }
void BM_bayesshrink_dwt_16_shifts(benchmark::State& s) {
  auto o = rule(M::bayesshrink, T::dwt);
  // Cycle spinning denoises shifted copies and averages the results, so the work grows with the
  // number of shifts. BM_bayesshrink_dwt is the case to compare with.
  o.shifts = 16;
  run(s, o);
}
void BM_sureselect_call(benchmark::State& s) { run(s, korvane::denoise_options{}); }
void BM_sureselect_denoiser(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  // Built for signals of length N before the loop, so its construction is not timed, unlike the
  // setup inside each call of BM_sureselect_call.
  korvane::denoiser d(N);
  for (auto _ : state) d.run(x, out);
  finish(state, out);
}

}  // namespace

BENCHMARK(BM_dwt_idwt_pair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bayesshrink_dwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bayesshrink_swt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bayesshrink_modwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_modwtsure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_empbayes_dwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_empbayes_modwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_empbayes_modwt_cauchy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_neighcoeff_dwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_neighcoeff_modwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_neighblock_dwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_neighblock_modwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bayesshrink_dwt_16_shifts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sureselect_call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sureselect_denoiser)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
