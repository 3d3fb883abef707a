// Extension modes and n-dimensional transforms: every mode beside "sym" at
// N = 2^20 (the C++ wavedec and the C record), wavedecn of a 256^3 volume,
// a 4096 x 4096 dwt2 + idwt2, and one pass along each axis of that grid.
// bench/ndmodes_compare.py runs these beside PyWavelets in the same run.
#include <korvane/korvane.h>
#include <korvane/korvane.hpp>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using korvane::mode;

std::vector<double> signal(std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(0.001 * static_cast<double>(i)) + 0.01 * static_cast<double>(i % 17);
  return x;
}

// The process's peak resident memory in MiB: VmHWM, which starts afresh
// with the program (getrusage's maxrss keeps the peak of the process that
// started it, across exec: a benchmark run from a large Python process
// would read that one's).
double peak_mib() {
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtod(line + 6, nullptr);
    std::fclose(f);
    if (kb >= 0) return kb / 1024.0;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

const mode kModes[] = {mode::zero,   mode::constant,      mode::symmetric,   mode::reflect,      mode::periodic,
                       mode::smooth, mode::antisymmetric, mode::antireflect, mode::periodization};

void BM_Wavedec(benchmark::State& state) {
  const mode m = kModes[state.range(0)];
  const auto x = signal(std::size_t{1} << 20);
  const korvane::wavelet w("db4");
  for (auto _ : state) benchmark::DoNotOptimize(korvane::wavedec(x, w, m, 5));
  state.SetLabel(korvane::to_string(m));
}
BENCHMARK(BM_Wavedec)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The C record: "sym" and "per" keep their own kernels, the other modes run
// on the axis passes.
void BM_RecordDwt(benchmark::State& state) {
  const mode m = kModes[state.range(0)];
  const int N = 1 << 20;
  const auto x = signal(N);
  wave_rec* wave = wave_init("db4");
  wt_rec* wt = wt_init(wave, "dwt", N, 5);
  setDWTExtension(wt, korvane::to_string(m));
  for (auto _ : state) {
    dwt(wt, x.data());
    benchmark::DoNotOptimize(wt->coefficients[0]);
  }
  state.SetLabel(korvane::to_string(m));
  wt_free(wt);
  wave_free(wave);
}
BENCHMARK(BM_RecordDwt)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread, as the comparison asks; peak_mb: the process's peak resident
// memory afterwards (run alone for a meaningful figure).
void BM_Wavedecn256(benchmark::State& state) {
  korvane::set_threads(1);
  const std::ptrdiff_t n = 256;
  const auto x = signal(static_cast<std::size_t>(n * n * n));
  const korvane::array_view v(x.data(), {n, n, n});
  const korvane::wavelet w("db2");
  // the process before the transform: its own code and data and the input
  const double before_mb = peak_mib();
  double out_mb = 0;
  for (auto _ : state) {
    const auto r = korvane::wavedecn(v, w, mode::symmetric, 3);
    out_mb = static_cast<double>(r.approx.data.size());
    for (auto& level : r.details)
      for (auto& [key, b] : level) out_mb += static_cast<double>(b.data.size());
    out_mb *= sizeof(double) / 1048576.0;
    benchmark::DoNotOptimize(r);
  }
  const double peak_mb = peak_mib();
  const double in_mb = static_cast<double>(x.size()) * sizeof(double) / 1048576.0;
  state.counters["peak_mb"] = peak_mb;
  state.counters["in_out_mb"] = in_mb + out_mb;
  // what the transform held beyond its output (the process's own share before it taken off)
  state.counters["working_mb"] = peak_mb - before_mb - out_mb;
}
BENCHMARK(BM_Wavedecn256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The inverse of the same volume: peak_mb and working_mb as above, the
// coefficients standing for the input.
void BM_Waverecn256(benchmark::State& state) {
  korvane::set_threads(1);
  const std::ptrdiff_t n = 256;
  const korvane::wavelet w("db2");
  // coefficients of the band shapes, made directly (a signal of the
  // volume's size would set the peak itself)
  korvane::wavedecn_result c;
  std::vector<std::ptrdiff_t> lens{n};
  for (int j = 0; j < 3; ++j) lens.push_back(korvane::dwt_coeff_len(static_cast<int>(lens.back()), 4, mode::symmetric));
  auto band = [](std::ptrdiff_t m) {
    const auto v = signal(static_cast<std::size_t>(m * m * m));
    return korvane::ndarray{{m, m, m}, v};
  };
  c.approx = band(lens[3]);
  for (int j = 3; j >= 1; --j) {
    korvane::band_map b;
    for (const char* key : {"aad", "ada", "add", "daa", "dad", "dda", "ddd"}) b.emplace(key, band(lens[j]));
    c.details.push_back(std::move(b));
  }
  std::vector<korvane::band_view_map> details;
  double in_mb = static_cast<double>(c.approx.data.size());
  for (auto& level : c.details) {
    korvane::band_view_map b;
    for (auto& [key, a] : level) {
      b.emplace(key, a.view());
      in_mb += static_cast<double>(a.data.size());
    }
    details.push_back(std::move(b));
  }
  in_mb *= sizeof(double) / 1048576.0;
  const double base_mb = peak_mib();
  double out_mb = 0;
  for (auto _ : state) {
    const auto r = korvane::waverecn(c.approx.view(), details, w, mode::symmetric);
    out_mb = static_cast<double>(r.data.size()) * sizeof(double) / 1048576.0;
    benchmark::DoNotOptimize(r);
  }
  const double peak_mb = peak_mib();
  state.counters["peak_mb"] = peak_mb;
  state.counters["in_out_mb"] = in_mb + out_mb;
  state.counters["working_mb"] = peak_mb - base_mb - out_mb;
}
BENCHMARK(BM_Waverecn256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Dwt2Idwt2_4096(benchmark::State& state) {
  const std::ptrdiff_t n = 4096;
  const auto x = signal(static_cast<std::size_t>(n * n));
  const korvane::array_view v(x.data(), {n, n});
  const korvane::wavelet w("db2");
  for (auto _ : state) {
    auto c = korvane::dwt2(v, w, mode::symmetric);
    benchmark::DoNotOptimize(korvane::idwt2(c.a.view(), c.h.view(), c.v.view(), c.d.view(), w, mode::symmetric));
  }
}
BENCHMARK(BM_Dwt2Idwt2_4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// One analysis and synthesis level along axis 0 (rows apart) or 1 (contiguous).
void BM_AxisPass4096(benchmark::State& state) {
  const std::ptrdiff_t n = 4096;
  const auto x = signal(static_cast<std::size_t>(n * n));
  const korvane::array_view v(x.data(), {n, n});
  const korvane::wavelet w("db2");
  const int axis[] = {static_cast<int>(state.range(0))};
  for (auto _ : state) {
    auto b = korvane::dwtn(v, w, mode::symmetric, axis);
    korvane::band_view_map in{{"a", b["a"].view()}, {"d", b["d"].view()}};
    benchmark::DoNotOptimize(korvane::idwtn(in, w, mode::symmetric, axis));
  }
  state.SetLabel(state.range(0) == 0 ? "axis 0 (non-last)" : "axis 1 (last)");
}
BENCHMARK(BM_AxisPass4096)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One level each way at 2^20 in every mode, and an inverse with the
// detail band absent (the approximation's branch alone).
void BM_DwtIdwt(benchmark::State& state) {
  const mode m = kModes[state.range(0)];
  const auto x = signal(std::size_t{1} << 20);
  const korvane::wavelet w("db4");
  for (auto _ : state) {
    auto c = korvane::dwt(x, w, m);
    benchmark::DoNotOptimize(korvane::idwt(c.a, c.d, w, m));
  }
  state.SetLabel(korvane::to_string(m));
}
BENCHMARK(BM_DwtIdwt)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdwtOneBand(benchmark::State& state) {
  const mode m = kModes[state.range(0)];
  const auto x = signal(std::size_t{1} << 20);
  const korvane::wavelet w("db4");
  const auto c = korvane::dwt(x, w, m);
  for (auto _ : state) benchmark::DoNotOptimize(korvane::idwt(c.a, {}, w, m));
  state.SetLabel(korvane::to_string(m));
}
BENCHMARK(BM_IdwtOneBand)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Waverec(benchmark::State& state) {
  const mode m = kModes[state.range(0)];
  const auto x = signal(std::size_t{1} << 20);
  const korvane::wavelet w("db4");
  const auto c = korvane::wavedec(x, w, m, 5);
  for (auto _ : state) benchmark::DoNotOptimize(korvane::waverec(c, w, m));
  state.SetLabel(korvane::to_string(m));
}
BENCHMARK(BM_Waverec)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// dwt2 + idwt2 of 1024 x 1024 in every mode.
void BM_Dwt2Idwt2_1024(benchmark::State& state) {
  const mode m = kModes[state.range(0)];
  const std::ptrdiff_t n = 1024;
  const auto x = signal(static_cast<std::size_t>(n * n));
  const korvane::array_view v(x.data(), {n, n});
  const korvane::wavelet w("db2");
  for (auto _ : state) {
    auto c = korvane::dwt2(v, w, m);
    benchmark::DoNotOptimize(korvane::idwt2(c.a.view(), c.h.view(), c.v.view(), c.d.view(), w, m));
  }
  state.SetLabel(korvane::to_string(m));
}
BENCHMARK(BM_Dwt2Idwt2_1024)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// swtn of 1024 x 1024 (db2, 2 levels) and back.
void BM_Swtn1024(benchmark::State& state) {
  const std::ptrdiff_t n = 1024;
  const auto x = signal(static_cast<std::size_t>(n * n));
  const korvane::array_view v(x.data(), {n, n});
  const korvane::wavelet w("db2");
  for (auto _ : state) benchmark::DoNotOptimize(korvane::swtn(v, w, 2));
}
BENCHMARK(BM_Swtn1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Iswtn1024(benchmark::State& state) {
  const std::ptrdiff_t n = 1024;
  const auto x = signal(static_cast<std::size_t>(n * n));
  const korvane::array_view v(x.data(), {n, n});
  const korvane::wavelet w("db2");
  const auto r = korvane::swtn(v, w, 2);
  std::vector<korvane::band_view_map> levels;
  for (auto& l : r.levels) {
    korvane::band_view_map b;
    for (auto& [k, a] : l) b.emplace(k, a.view());
    levels.push_back(std::move(b));
  }
  for (auto _ : state) benchmark::DoNotOptimize(korvane::iswtn(levels, korvane::array_view(), w));
}
BENCHMARK(BM_Iswtn1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
