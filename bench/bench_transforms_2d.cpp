// Two-dimensional transforms on a 2048 x 2048 grid with db4: whole round
// trips through the public interface, and the row pass against the column
// pass of one decimated level (the same 1-D kernel on both axes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <span>
#include <vector>

#include "kernels/conv_kernels.hpp"
#include "kernels/grid_passes.hpp"
#include "column_passes.hpp"
#include <korvane/korvane.h>

using namespace korvane::detail;

namespace {

constexpr int kSide = 2048;
constexpr int kLevels = 4;

std::vector<double> grid(int rows, int cols) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dist(0.0, 100.0);
  std::vector<double> x(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  for (auto& v : x) v = dist(gen);
  return x;
}

template <double* (*Forward)(wt2_rec*, const double*), void (*Inverse)(wt2_rec*, const double*, double*)>
void round_trip(benchmark::State& state, const char* method) {
  wave_rec* w = wave_init("db4");
  wt2_rec* wt = wt2_init(w, method, kSide, kSide, kLevels);
  const auto x = grid(kSide, kSide);
  std::vector<double> out(x.size());
  // One untimed call first: the timings are those of a warm process (the
  // working blocks cached, as the peers are timed after a first call too).
  std::free(Forward(wt, x.data()));
  Inverse(wt, std::vector<double>(static_cast<std::size_t>(wt->output_length)).data(), out.data());
  for (auto _ : state) {
    double* c = Forward(wt, x.data());
    Inverse(wt, c, out.data());
    benchmark::DoNotOptimize(out.data());
    std::free(c);
  }
  wt2_free(wt);
  wave_free(w);
}

void BM_Dwt2Idwt2(benchmark::State& state) { round_trip<dwt2, idwt2>(state, "dwt"); }
void BM_Swt2Iswt2(benchmark::State& state) { round_trip<swt2, iswt2>(state, "swt"); }
void BM_Modwt2Imodwt2(benchmark::State& state) { round_trip<modwt2, imodwt2>(state, "modwt"); }

// The forward transforms alone (pywt.swt2 is the peer of swt2), and the
// inverses alone.
template <double* (*Forward)(wt2_rec*, const double*)>
void forward_only(benchmark::State& state, const char* method) {
  wave_rec* w = wave_init("db4");
  wt2_rec* wt = wt2_init(w, method, kSide, kSide, kLevels);
  const auto x = grid(kSide, kSide);
  std::free(Forward(wt, x.data()));  // untimed, as in round_trip
  for (auto _ : state) {
    double* c = Forward(wt, x.data());
    benchmark::DoNotOptimize(c);
    std::free(c);
  }
  wt2_free(wt);
  wave_free(w);
}
template <double* (*Forward)(wt2_rec*, const double*), void (*Inverse)(wt2_rec*, const double*, double*)>
void inverse_only(benchmark::State& state, const char* method) {
  wave_rec* w = wave_init("db4");
  wt2_rec* wt = wt2_init(w, method, kSide, kSide, kLevels);
  const auto x = grid(kSide, kSide);
  std::vector<double> out(x.size());
  double* c = Forward(wt, x.data());
  Inverse(wt, c, out.data());  // untimed, as in round_trip
  for (auto _ : state) {
    Inverse(wt, c, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  std::free(c);
  wt2_free(wt);
  wave_free(w);
}
void BM_Swt2(benchmark::State& state) { forward_only<swt2>(state, "swt"); }
void BM_Iswt2(benchmark::State& state) { inverse_only<swt2, iswt2>(state, "swt"); }
void BM_Modwt2(benchmark::State& state) { forward_only<modwt2>(state, "modwt"); }
void BM_Imodwt2(benchmark::State& state) { inverse_only<modwt2, imodwt2>(state, "modwt"); }

// swt2 + iswt2 on 1, 2, 4 and 8 threads (the same coefficients for every count).
void BM_Swt2Iswt2Threads(benchmark::State& state) {
  korvane_set_threads(static_cast<int>(state.range(0)));
  round_trip<swt2, iswt2>(state, "swt");
  korvane_set_threads(1);
}

auto analysis_step(const wave_rec* w) {
  const std::size_t L = static_cast<std::size_t>(w->filter_length);
  std::span<const double> lo{w->dec_lo, L}, hi{w->dec_hi, L};
  return [lo, hi](std::span<const double> in, std::span<double> b0, std::span<double> b1,
                  std::vector<double>& s) { dwt_step(in, lo, hi, Extension::sym, b0, b1, s); };
}

auto synthesis_step(const wave_rec* w) {
  const std::size_t L = static_cast<std::size_t>(w->filter_length);
  std::span<const double> lo{w->rec_lo, L}, hi{w->rec_hi, L};
  return [lo, hi](std::span<const double> b0, std::span<const double> b1, std::span<double> out,
                  std::vector<double>& s) { idwt_step(b0, b1, lo, hi, Extension::sym, out, s); };
}

// One decimated level of the db4 filters, "sym", split as dwt2 splits it:
// the row pass takes the grid (2048 x 2048) to two row bands (2048 x 1027),
// the column pass takes both row bands to the four blocks (1027 x 1027).
// Both move the same amount of data through the same kernel.
struct Level {
  wave_rec* w = wave_init("db4");
  int L = w->filter_length;
  int nb = dwt_band_length(kSide, L, Extension::sym);
  std::size_t band = static_cast<std::size_t>(kSide) * static_cast<std::size_t>(nb);
  std::size_t block = static_cast<std::size_t>(nb) * static_cast<std::size_t>(nb);
  std::vector<double> x = grid(kSide, kSide);
  std::vector<double> low = std::vector<double>(band), high = low;
  std::vector<double> a = std::vector<double>(block), h = a, v = a, d = a;
  PassScratch scratch;

  Level() {
    rows_analysis(x.data(), kSide, kSide, low.data(), high.data(), nb, analysis_step(w), scratch);
    columns_analysis(low.data(), kSide, nb, a.data(), h.data(), nb, analysis_step(w), scratch);
    columns_analysis(high.data(), kSide, nb, v.data(), d.data(), nb, analysis_step(w), scratch);
  }
  ~Level() { wave_free(w); }
  auto analysis() const { return analysis_step(w); }
  auto synthesis() const { return synthesis_step(w); }
};

void BM_RowPass(benchmark::State& state) {
  Level l;
  for (auto _ : state) {
    rows_analysis(l.x.data(), kSide, kSide, l.low.data(), l.high.data(), l.nb, l.analysis(), l.scratch);
    benchmark::DoNotOptimize(l.low.data());
  }
}

// The column pass dwt2 runs: the decimated step on all columns at once.
void BM_ColumnPass(benchmark::State& state) {
  Level l;
  const std::span<const double> lo(l.w->dec_lo, l.L), hi(l.w->dec_hi, l.L);
  for (auto _ : state) {
    dwt_step_lanes(l.low.data(), l.nb, kSide, l.nb, lo, hi, Extension::sym, l.a.data(), l.h.data(), l.nb);
    dwt_step_lanes(l.high.data(), l.nb, kSide, l.nb, lo, hi, Extension::sym, l.v.data(), l.d.data(), l.nb);
    benchmark::DoNotOptimize(l.a.data());
  }
}

// For comparison: the tiled column pass of the undecimated transforms (tiles
// of columns copied into lines for the one-line step, and back).
void BM_ColumnPassTiled(benchmark::State& state) {
  Level l;
  for (auto _ : state) {
    columns_analysis(l.low.data(), kSide, l.nb, l.a.data(), l.h.data(), l.nb, l.analysis(), l.scratch);
    columns_analysis(l.high.data(), kSide, l.nb, l.v.data(), l.d.data(), l.nb, l.analysis(), l.scratch);
    benchmark::DoNotOptimize(l.a.data());
  }
}

// For comparison: one column at a time, gathered and scattered with a stride
// of one row per sample.
void BM_ColumnPassOneAtATime(benchmark::State& state) {
  Level l;
  std::vector<double> line(kSide), b0(static_cast<std::size_t>(l.nb)), b1(b0.size()), s;
  auto step = l.analysis();
  auto one_band = [&](const std::vector<double>& in, std::vector<double>& out0, std::vector<double>& out1) {
    for (int k = 0; k < l.nb; ++k) {
      for (int i = 0; i < kSide; ++i) line[static_cast<std::size_t>(i)] = in[static_cast<std::size_t>(i) * l.nb + k];
      step(line, b0, b1, s);
      for (int i = 0; i < l.nb; ++i) {
        out0[static_cast<std::size_t>(i) * l.nb + k] = b0[static_cast<std::size_t>(i)];
        out1[static_cast<std::size_t>(i) * l.nb + k] = b1[static_cast<std::size_t>(i)];
      }
    }
  };
  for (auto _ : state) {
    one_band(l.low, l.a, l.h);
    one_band(l.high, l.v, l.d);
    benchmark::DoNotOptimize(l.a.data());
  }
}

// The inverse level: the column pass rebuilds both row bands from the four
// blocks, the row pass rebuilds the grid from the row bands.
void BM_ColumnSynthesisPass(benchmark::State& state) {
  Level l;
  const std::span<const double> lo(l.w->rec_lo, l.L), hi(l.w->rec_hi, l.L);
  for (auto _ : state) {
    idwt_step_lanes(l.a.data(), l.h.data(), l.nb, l.nb, l.nb, lo, hi, Extension::sym, l.low.data(), l.nb, kSide);
    idwt_step_lanes(l.v.data(), l.d.data(), l.nb, l.nb, l.nb, lo, hi, Extension::sym, l.high.data(), l.nb, kSide);
    benchmark::DoNotOptimize(l.low.data());
  }
}

void BM_ColumnSynthesisPassTiled(benchmark::State& state) {
  Level l;
  for (auto _ : state) {
    columns_synthesis(l.a.data(), l.h.data(), l.nb, l.nb, l.low.data(), kSide, l.synthesis(), l.scratch);
    columns_synthesis(l.v.data(), l.d.data(), l.nb, l.nb, l.high.data(), kSide, l.synthesis(), l.scratch);
    benchmark::DoNotOptimize(l.low.data());
  }
}

void BM_RowSynthesisPass(benchmark::State& state) {
  Level l;
  for (auto _ : state) {
    rows_synthesis(l.low.data(), l.high.data(), kSide, l.nb, l.x.data(), kSide, l.synthesis(), l.scratch);
    benchmark::DoNotOptimize(l.x.data());
  }
}

}  // namespace

BENCHMARK(BM_Dwt2Idwt2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Swt2Iswt2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Modwt2Imodwt2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Swt2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iswt2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Modwt2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Imodwt2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Swt2Iswt2Threads)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnPassTiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnPassOneAtATime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowSynthesisPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnSynthesisPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnSynthesisPassTiled)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
