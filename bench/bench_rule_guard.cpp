// The cost of the guard against an estimate worse than the noisy input: every
// method with its defaults on 4,096 samples, the guard on and off, in the
// same run. Two signals: a Doppler in white noise (the white test alone
// runs) and the same in AR(1) noise with phi 0.6 (the coloured test runs
// too where the white one keeps the estimate), both at SNR 3.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <korvane/korvane.hpp>

namespace {

constexpr int kN = 4096;

const std::vector<double>& noisy(bool coloured) {
  static const std::vector<std::vector<double>> signals = [] {
    std::vector<std::vector<double>> s(2, std::vector<double>(kN));
    std::vector<double> clean(kN);
    double mean = 0.0, var = 0.0;
    for (int i = 0; i < kN; ++i) {
      const double t = (i + 0.5) / kN;
      clean[i] = std::sqrt(t * (1.0 - t)) * std::sin(2.0 * 3.141592653589793 * 1.05 / (t + 0.05));
      mean += clean[i];
    }
    mean /= kN;
    for (double v : clean) var += (v - mean) * (v - mean);
    const double scale = 3.0 / std::sqrt(var / kN);
    std::mt19937_64 rng(29);
    std::normal_distribution<double> z;
    double e = z(rng);
    for (int i = 0; i < kN; ++i) {
      const double w = z(rng);
      e = 0.6 * e + 0.8 * z(rng);
      s[0][i] = scale * clean[i] + w;
      s[1][i] = scale * clean[i] + e;
    }
    return s;
  }();
  return signals[coloured ? 1 : 0];
}

void run(benchmark::State& state, korvane::denoise_method m, bool guard, bool coloured) {
  korvane::denoise_options o;
  o.rule = m;
  o.guard = guard;
  const std::vector<double>& x = noisy(coloured);
  std::vector<double> out(kN);
  for (auto _ : state) {
    korvane::denoise(x, o, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
}

using M = korvane::denoise_method;

#define GUARD_BENCH(name, method)                                                                  \
  void BM_##name##_white_guard(benchmark::State& s) { run(s, method, true, false); }            \
  void BM_##name##_white_unguarded(benchmark::State& s) { run(s, method, false, false); }       \
  void BM_##name##_ar1_guard(benchmark::State& s) { run(s, method, true, true); }               \
  void BM_##name##_ar1_unguarded(benchmark::State& s) { run(s, method, false, true); }          \
  BENCHMARK(BM_##name##_white_guard);                                                            \
  BENCHMARK(BM_##name##_white_unguarded);                                                        \
  BENCHMARK(BM_##name##_ar1_guard);                                                              \
  BENCHMARK(BM_##name##_ar1_unguarded);

GUARD_BENCH(visushrink, M::visushrink)
GUARD_BENCH(sureshrink, M::sureshrink)
GUARD_BENCH(modwtshrink, M::modwtshrink)
GUARD_BENCH(modwtsure, M::modwtsure)
GUARD_BENCH(bayesshrink, M::bayesshrink)
GUARD_BENCH(empbayes, M::empbayes)
GUARD_BENCH(neighcoeff, M::neighcoeff)
GUARD_BENCH(neighblock, M::neighblock)
GUARD_BENCH(sureselect, M::sureselect)

}  // namespace

BENCHMARK_MAIN();
