// Forward + inverse one-dimensional transforms on 2^20 samples with db4,
// and GSL's periodic Daubechies transform (k = 8, the same filter) on the
// same signal as the baseline for the periodic decimated forward transform;
// the full pyramids of both extensions beside the memory-traffic line (two
// copies of N doubles); the inverse alone of the full pyramids; swt and a
// full dwt on 1 to 8 threads. bench/peers.py
// times PyWavelets on the same sizes, and bench/compare.py runs both.
#include <benchmark/benchmark.h>
#include <gsl/gsl_wavelet.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <korvane/korvane.h>

namespace {

constexpr int kN = 1 << 20;

const std::vector<double>& signal() {
  static const std::vector<double> x = [] {
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(kN);
    for (int i = 0; i < kN; ++i) v[i] = std::sin(0.001 * i) + 0.1 * u(gen);
    return v;
  }();
  return x;
}

double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct Setup {
  const char* method;
  const char* extension;
  const char* convolution;
  int J;
};

void run(benchmark::State& state, Setup s, bool inverse) {
  const auto& x = signal();
  std::vector<double> out(kN);
  wave_rec* w = wave_init("db4");
  wt_rec* wt = wt_init(w, s.method, kN, s.J);
  if (s.convolution) setWTConv(wt, s.convolution);
  if (s.extension) setDWTExtension(wt, s.extension);
  const std::string m = s.method;
  for (auto _ : state) {
    if (m == "dwt") {
      dwt(wt, x.data());
      if (inverse) idwt(wt, out.data());
    } else if (m == "swt") {
      swt(wt, x.data());
      if (inverse) iswt(wt, out.data());
    } else {
      modwt(wt, x.data());
      if (inverse) imodwt(wt, out.data());
    }
    benchmark::DoNotOptimize(wt->coefficients);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  wt_free(wt);
  wave_free(w);
}

void BM_RoundTrip(benchmark::State& state, Setup s) { run(state, s, true); }
void BM_Forward(benchmark::State& state, Setup s) { run(state, s, false); }

BENCHMARK_CAPTURE(BM_RoundTrip, dwt_sym_J4, Setup{"dwt", "sym", nullptr, 4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip, dwt_per_J4, Setup{"dwt", "per", nullptr, 4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip, swt_J4, Setup{"swt", nullptr, nullptr, 4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip, modwt_direct_J4, Setup{"modwt", "per", "direct", 4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip, modwt_fft_J4, Setup{"modwt", "per", "fft", 4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundTrip, modwt_fft_sym_J4, Setup{"modwt", "sym", "fft", 4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Forward, swt_J4, Setup{"swt", nullptr, nullptr, 4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Forward, modwt_direct_J4, Setup{"modwt", "per", "direct", 4})->Unit(benchmark::kMillisecond);

// The baseline comparison: a complete periodic decomposition (20 levels), as
// GSL's transform computes it.
BENCHMARK_CAPTURE(BM_Forward, dwt_per_full, Setup{"dwt", "per", nullptr, 20})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Forward, dwt_sym_full, Setup{"dwt", "sym", nullptr, 20})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Forward, dwt_per_J4, Setup{"dwt", "per", nullptr, 4})->Unit(benchmark::kMillisecond);

// The inverse alone of a full pyramid (17 levels with sym, 20 with per; the
// default depth of PyWavelets' wavedec for db4 is 17): the multilevel
// reconstruction of one long line.
void BM_Inverse(benchmark::State& state, Setup s) {
  const auto& x = signal();
  std::vector<double> out(kN);
  wave_rec* w = wave_init("db4");
  wt_rec* wt = wt_init(w, s.method, kN, s.J);
  setDWTExtension(wt, s.extension);
  dwt(wt, x.data());
  for (auto _ : state) {
    idwt(wt, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kN);
  wt_free(wt);
  wave_free(w);
}
BENCHMARK_CAPTURE(BM_Inverse, dwt_sym_J17, Setup{"dwt", "sym", nullptr, 17})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Inverse, dwt_sym_J4, Setup{"dwt", "sym", nullptr, 4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Inverse, dwt_per_full, Setup{"dwt", "per", nullptr, 20})->Unit(benchmark::kMillisecond);

void BM_GslDaubechies8Forward(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> data(kN);
  gsl_wavelet* w = gsl_wavelet_alloc(gsl_wavelet_daubechies, 8);
  gsl_wavelet_workspace* work = gsl_wavelet_workspace_alloc(kN);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(x.begin(), x.end(), data.begin());
    state.ResumeTiming();
    gsl_wavelet_transform_forward(w, data.data(), 1, kN, work);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * kN);
  gsl_wavelet_workspace_free(work);
  gsl_wavelet_free(w);
}
BENCHMARK(BM_GslDaubechies8Forward)->Unit(benchmark::kMillisecond);

// swt db4 J = 4 forward, and a full dwt, on 1, 2, 4 and 8 threads
// (korvane_set_threads; the coefficients are the same for every count).
void BM_Threads(benchmark::State& state, Setup s) {
  korvane_set_threads(static_cast<int>(state.range(0)));
  run(state, s, false);
  korvane_set_threads(1);
}
BENCHMARK_CAPTURE(BM_Threads, swt_J4, Setup{"swt", nullptr, nullptr, 4})
    ->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Threads, dwt_per_full, Setup{"dwt", "per", nullptr, 20})
    ->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory-traffic line: a full decimated pyramid reads about 2N values and
// writes about 2N, as much as two copies of N doubles.
void BM_TwoMemcpy(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> a(kN), b(kN);
  for (auto _ : state) {
    std::memcpy(a.data(), x.data(), kN * sizeof(double));
    std::memcpy(b.data(), a.data(), kN * sizeof(double));
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kN);
}
BENCHMARK(BM_TwoMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
