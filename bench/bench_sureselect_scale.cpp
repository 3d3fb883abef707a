// The default method (sureselect) at the sizes of real recordings, the rows
// of the scaling issue's speed table, in one run:
//   BM_default/N             one korvane::denoise call, one thread, N = 2^12 .. 2^24
//                            (the growth: compare the times of successive N);
//   BM_default_threads/N/T   the same with T library threads (2^24, 15);
//   BM_kept_denoiser_4096    a kept korvane::denoiser, 4,096 samples per run;
//   BM_exact/N               the exact method over the whole signal (exact = true),
//                            beside the default beyond 131,072 samples;
//   BM_dwt_idwt_pair/N       one sym8 dwt + idwt pair (J = 4, periodic), the yardstick.
// Each case reports peak_MB: the growth of the process's peak resident size
// while it ran (meaningful for the first case run in a process; run a case
// alone with --benchmark_filter to read its memory).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

namespace {

std::vector<double> noisy(int n) {
  std::mt19937_64 g(17);
  std::normal_distribution<double> z(0.0, 1.0);
  std::vector<double> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    v[static_cast<std::size_t>(i)] = 5.0 * std::sin(2 * M_PI * 0.37 * i) + (t < 0.4 ? 3.0 : -2.0) +
                                     4.0 * std::sin(4.0 * M_PI * t) + z(g);
  }
  return v;
}

// kB of a line of /proc/self/status ("VmHWM:", "VmRSS:").
double status_kb(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0.0;
  char line[256];
  double kb = 0.0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atof(line + std::strlen(key));
  std::fclose(f);
  return kb;
}

void run_default(benchmark::State& state, int threads, bool exact) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = noisy(n);
  std::vector<double> out(x.size());
  korvane::set_threads(threads);
  korvane::denoise_options o;
  o.exact = exact;
  const double before = status_kb("VmRSS:");
  for (auto _ : state) {
    korvane::denoise(x, o, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["peak_MB"] = (status_kb("VmHWM:") - before) / 1024.0;
  state.counters["doubles_per_N"] = (status_kb("VmHWM:") - before) * 1024.0 / 8.0 / n;
  korvane::set_threads(1);
}

void BM_default(benchmark::State& state) { run_default(state, 1, false); }
void BM_default_threads(benchmark::State& state) { run_default(state, static_cast<int>(state.range(1)), false); }
void BM_exact(benchmark::State& state) { run_default(state, 1, true); }

void BM_kept_denoiser_4096(benchmark::State& state) {
  const std::vector<double> x = noisy(4096);
  std::vector<double> out(x.size());
  korvane::denoiser d(4096);
  d.run(x, out);  // the kernels made once
  for (auto _ : state) {
    d.run(x, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_dwt_idwt_pair(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> x = noisy(n);
  std::vector<double> back(x.size());
  korvane::transform t(korvane::wavelet("sym8"), korvane::method::dwt, n, 4);
  t.set_extension(korvane::extension::per);
  for (auto _ : state) {
    t.forward(x);
    t.inverse(back);
    benchmark::DoNotOptimize(back.data());
  }
}

}  // namespace

BENCHMARK(BM_default)->RangeMultiplier(4)->Range(1 << 12, 1 << 24)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_default_threads)->Args({1 << 24, 15})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_kept_denoiser_4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_exact)->RangeMultiplier(2)->Range(1 << 17, 1 << 18)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_dwt_idwt_pair)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
