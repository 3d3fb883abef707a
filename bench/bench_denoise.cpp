// The shrinkage rules on 2^20 samples, db5, J = 4, beside one dwt + idwt
// pair on the same data: a whole visushrink call should take less than three
// times the pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.h>

namespace {

constexpr int N = 1 << 20;
constexpr int J = 4;

const std::vector<double>& signal() {
  static const std::vector<double> x = [] {
    std::mt19937 gen(2024);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::vector<double> v(N);
    for (int i = 0; i < N; ++i) {
      const double t = static_cast<double>(i) / N;
      v[static_cast<std::size_t>(i)] = (t < 0.3 ? 3.0 : -2.0) + 4.0 * std::sin(4.0 * M_PI * t) + noise(gen);
    }
    return v;
  }();
  return x;
}

void finish(benchmark::State& state, const std::vector<double>& out) {
  benchmark::DoNotOptimize(out.data());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * N);
}

void BM_dwt_idwt_pair(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  wave_rec* w = wave_init("db5");
  wt_rec* wt = wt_init(w, "dwt", N, J);
  setDWTExtension(wt, "sym");
  for (auto _ : state) {
    dwt(wt, x.data());
    idwt(wt, out.data());
    benchmark::ClobberMemory();
  }
  wave_free(w);
  wt_free(wt);
  finish(state, out);
}

void BM_visushrink_dwt(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  for (auto _ : state) visushrink(x.data(), N, J, "db5", "dwt", "sym", "soft", "all", out.data());
  finish(state, out);
}

void BM_visushrink_swt(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  for (auto _ : state) visushrink(x.data(), N, J, "db5", "swt", "sym", "soft", "all", out.data());
  finish(state, out);
}

void BM_sureshrink_dwt(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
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
  for (auto _ : state) modwtshrink(x.data(), N, J, "db5", "fft", "per", "soft", out.data());
  finish(state, out);
}

void BM_modwtshrink_fft_sym(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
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
