// Wavelet coherence of two 2^14-sample series at 64 Morlet scales, with the
// Monte Carlo test over 300 pairs of AR(1) surrogates, beside the NumPy/SciPy
// reference tools/reference/coherence_reference.py timed in the same run.
//
//   BM_Coherence                     one coherence of the pair (wtc)
//   BM_CoherenceMonteCarlo/threads:T the 300-pair test on T threads; every
//                                    iteration takes a new seed, so no level
//                                    comes from the cache
//   BM_NumpyReference/pairs:P        the reference on P pairs; its counter
//                                    "s_per_pair" times 300 is its test
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <korvane/korvane.h>

namespace {

constexpr int N = 1 << 14, J = 64, pairs = 300;
constexpr double dt = 1.0, s0 = 2.0;
const double dj = std::log2(N * dt / s0) / J;  // as the reference's --bench

std::vector<double> ar1(double a, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> x(N);
  double v = 0.0;
  for (auto& s : x) s = v = a * v + normal(rng);
  return x;
}

wtc_rec* make_pair() {
  wtc_rec* w = wtc_init("morlet", 6.0, N, dt, J);
  setWTCScales(w, s0, dj, "pow", 2);
  const auto x = ar1(0.5, 1), y = ar1(0.3, 2);
  wtc(w, x.data(), y.data());
  return w;
}

void BM_Coherence(benchmark::State& state) {
  const auto x = ar1(0.5, 1), y = ar1(0.3, 2);
  wtc_rec* w = wtc_init("morlet", 6.0, N, dt, J);
  setWTCScales(w, s0, dj, "pow", 2);
  for (auto _ : state) {
    wtc(w, x.data(), y.data());
    benchmark::DoNotOptimize(w->coherence);
    benchmark::ClobberMemory();
  }
  wtc_free(w);
}
BENCHMARK(BM_Coherence)->Unit(benchmark::kMillisecond);

void BM_CoherenceMonteCarlo(benchmark::State& state) {
  wtc_rec* w = make_pair();
  std::vector<double> level(J);
  unsigned long long seed = 1000 * static_cast<unsigned long long>(state.range(0));
  for (auto _ : state) {
    wtc_montecarlo(w, 0.5, 0.3, 0.95, pairs, ++seed, static_cast<int>(state.range(0)), level.data());
    benchmark::DoNotOptimize(level.data());
  }
  state.counters["s_per_pair"] =
      benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  wtc_free(w);
}
BENCHMARK(BM_CoherenceMonteCarlo)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The reference times itself (start-up and imports excluded).
void BM_NumpyReference(benchmark::State& state) {
  const std::string command = "/usr/bin/python3 " KORVANE_SOURCE_DIR "/tools/reference/coherence_reference.py --bench " +
                              std::to_string(N) + " " + std::to_string(J) + " " + std::to_string(state.range(0));
  double per_pair = 0.0;
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    std::string text;
    char buffer[256];
    while (p != nullptr && std::fgets(buffer, sizeof buffer, p) != nullptr) text += buffer;
    if (p != nullptr) pclose(p);
    if (std::sscanf(text.c_str(), "%lf", &per_pair) != 1) {
      state.SkipWithError("the reference did not run (needs /usr/bin/python3 with numpy and scipy)");
      return;
    }
  }
  state.counters["s_per_pair"] = per_pair;
  state.counters["s_300_pairs"] = per_pair * pairs;
}
BENCHMARK(BM_NumpyReference)->ArgName("pairs")->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
