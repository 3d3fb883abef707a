// Wavelet packets and trees: full decomposition, best-basis search and
// synthesis from the basis.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <korvane/korvane.h>

namespace {

// The samples depend on n alone, with no random part, so every run and every benchmark here
// transforms the same values for a given length.
std::vector<double> test_signal(int n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  // The last term is a small sawtooth that climbs from 0 to 0.096 (i % 97 = 96) and then drops
  // back to 0.
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.013 * i) + 0.3 * std::cos(1.7 * i) + 1e-3 * (i % 97);
  return x;
}

// Signal, filter and record are set up before the loop, so the timing covers only the repeated
// dwpt on one reused record.
void BM_dwpt(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0)), J = static_cast<int>(state.range(1));
  const auto x = test_signal(N);
  wave_rec* w = wave_init("db8");
  wpt_rec* p = wpt_init(w, N, J);
  setDWPTExtension(p, "per");
  setDWPTEntropy(p, "shannon", 0.0);
  for (auto _ : state) {
    dwpt(p, x.data());
    benchmark::DoNotOptimize(p->coefficients);
  }
  state.SetItemsProcessed(state.iterations() * N);
  wave_free(w);
  wpt_free(p);
}

void BM_idwpt(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0)), J = static_cast<int>(state.range(1));
  const auto x = test_signal(N);
  std::vector<double> out(static_cast<std::size_t>(N));
  wave_rec* w = wave_init("db8");
  wpt_rec* p = wpt_init(w, N, J);
  setDWPTExtension(p, "per");
  // This single untimed decomposition leaves in p the coefficients that each timed idwpt rebuilds
  // from; without it the loop would have nothing to invert.
  dwpt(p, x.data());
  for (auto _ : state) {
    idwpt(p, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * N);
  wave_free(w);
  wpt_free(p);
}

// Neither an extension nor an entropy is set here, so the tree runs with whatever wtree_init
// chose.
void BM_wtree(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0)), J = static_cast<int>(state.range(1));
  const auto x = test_signal(N);
  wave_rec* w = wave_init("db8");
  wtree_rec* t = wtree_init(w, N, J);
  for (auto _ : state) {
    wtree(t, x.data());
    benchmark::DoNotOptimize(t->coefficients);
  }
  state.SetItemsProcessed(state.iterations() * N);
  wave_free(w);
  wtree_free(t);
}

}  // namespace

// Depth grows with length, yet each length stays divisible by 2^J: 4096 / 16 = 256, 65536 / 64 =
// 1024 and 1048576 / 256 = 4096.
BENCHMARK(BM_dwpt)->Args({1 << 12, 4})->Args({1 << 16, 6})->Args({1 << 20, 8})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_idwpt)->Args({1 << 12, 4})->Args({1 << 16, 6})->Args({1 << 20, 8})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_wtree)->Args({1 << 12, 4})->Args({1 << 16, 6})->Args({1 << 20, 8})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
