// The continuous transform (Morlet, 64 scales) against its two yardsticks:
// the same transform by direct convolution in the time domain, and as many
// plain complex FFTs of the padded length as the transform has scales.
//
//   BM_Cwt/65536               the library, N = 2^16 (padded to 2^17)
//   BM_CwtThreads/threads:T    the same on T threads (1, 2, 4, 8, 12)
//   BM_PlainComplexFfts/131072 64 in-place inverse FFTs of 2^17 points
//   BM_DirectConvolution/4096  the time-domain sum on N = 2^12; its cost grows
//                              as J N^2, so its counter "extrapolated_s"
//                              gives the time for N = 2^16 (x 256)
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include <korvane/korvane.h>

namespace {

constexpr int J = 64;
constexpr double dt = 1.0, s0 = 2.0, dj = 0.2;  // scales 2 .. 2^13.6

std::vector<double> noise(int n) {
  std::mt19937_64 rng(42);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (auto& v : x) v = normal(rng);
  return x;
}

void BM_Cwt(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const auto x = noise(N);
  cwt_rec* c = cwt_init("morlet", 6.0, N, dt, J);
  setCWTScales(c, s0, dj, "pow", 2);
  for (auto _ : state) {
    cwt(c, x.data());
    benchmark::DoNotOptimize(c->coefficients);
    benchmark::ClobberMemory();
  }
  state.counters["padded"] = c->padded_length;
  cwt_free(c);
}
BENCHMARK(BM_Cwt)->Arg(1 << 12)->Arg(1 << 16)->Unit(benchmark::kMillisecond);

// N = 2^16 on 1, 2, 4 and 8 threads (korvane_set_threads): the scales are
// shared out; the coefficients are the same for every count.
void BM_CwtThreads(benchmark::State& state) {
  const int N = 1 << 16;
  const auto x = noise(N);
  korvane_set_threads(static_cast<int>(state.range(0)));
  cwt_rec* c = cwt_init("morlet", 6.0, N, dt, J);
  setCWTScales(c, s0, dj, "pow", 2);
  for (auto _ : state) {
    cwt(c, x.data());
    benchmark::DoNotOptimize(c->coefficients);
    benchmark::ClobberMemory();
  }
  cwt_free(c);
  korvane_set_threads(1);
}
BENCHMARK(BM_CwtThreads)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainComplexFfts(benchmark::State& state) {
  const int M = static_cast<int>(state.range(0));
  auto* data = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(M)));
  fftw_plan plan = fftw_plan_dft_1d(M, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
  for (int k = 0; k < M; ++k) data[k][0] = data[k][1] = 1.0 / (1 + k);
  for (auto _ : state) {
    for (int j = 0; j < J; ++j) fftw_execute(plan);
    benchmark::ClobberMemory();
  }
  fftw_destroy_plan(plan);
  fftw_free(data);
}
BENCHMARK(BM_PlainComplexFfts)->Arg(1 << 13)->Arg(1 << 17)->Unit(benchmark::kMillisecond);

// W_n(s) = sqrt(dt / s) sum_n' (x_n' - mean) conj(psi_0((n' - n) dt / s)), with the
// wavelet sampled once per scale at every offset, so the inner loop is a
// plain complex multiply-add.
void BM_DirectConvolution(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  auto x = noise(N);
  double mean = 0;
  for (double v : x) mean += v;
  mean /= N;
  for (auto& v : x) v -= mean;
  std::vector<std::complex<double>> out(static_cast<std::size_t>(J) * N), psi(2 * static_cast<std::size_t>(N) - 1);
  const double c0 = std::pow(std::numbers::pi, -0.25);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int j = 0; j < J; ++j) {
      const double s = s0 * std::exp2(j * dj);
      for (int d = -(N - 1); d <= N - 1; ++d) {
        const double t = d * dt / s;
        psi[static_cast<std::size_t>(d + N - 1)] =
            std::sqrt(dt / s) * c0 * std::exp(-0.5 * t * t) * std::complex<double>(std::cos(6 * t), -std::sin(6 * t));
      }
      for (int n = 0; n < N; ++n) {
        const std::complex<double>* p = psi.data() + (N - 1 - n);  // p[n'] = conj psi((n' - n) dt / s)
        double re = 0, im = 0;
        for (int k = 0; k < N; ++k) {
          re += x[static_cast<std::size_t>(k)] * p[k].real();
          im += x[static_cast<std::size_t>(k)] * p[k].imag();
        }
        out[static_cast<std::size_t>(j) * N + n] = {re, im};
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["extrapolated_s"] = benchmark::Counter(seconds * std::pow(65536.0 / N, 2), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DirectConvolution)->Arg(1 << 12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
