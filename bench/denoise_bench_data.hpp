// The data and the reference timing of the denoising benchmarks: one noisy
// step-plus-sine signal of 2^20 samples, db5 at 4 levels, and one warm
// dwt + idwt pair on it, the yardstick the rules are measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <korvane/korvane.h>

namespace denoise_bench {

constexpr int N = 1 << 20;
constexpr int J = 4;

inline const std::vector<double>& signal() {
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

inline void finish(benchmark::State& state, const std::vector<double>& out) {
  benchmark::DoNotOptimize(out.data());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * N);
}

// One dwt and idwt of the signal (db5, sym) per iteration, on a record made
// once.
inline void dwt_idwt_pair(benchmark::State& state) {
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

}  // namespace denoise_bench
