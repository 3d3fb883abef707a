// Single-branch reconstruction against the library's full inverse on the
// same decomposition: a detail branch of level 1 (one pass), the
// approximation branch of level J (J passes), and idwt (all branches).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <korvane/signal_aux.h>

namespace {

// Each benchmark builds one Decomposition ahead of its timed loop, so the forward transform and
// the copies of its coefficients stay out of the measured time. The loops then read those
// coefficients and overwrite the preallocated out in every iteration. The range argument picks the
// border extension, 0 for per and 1 for sym, and the same name has to reach both the decomposition
// and the reconstruction.
struct Decomposition {
  wave_rec* w;
  wt_rec* wt;
  std::vector<double> appx, detail1, out;
  Decomposition(const char* name, const char* ext, int N, int J) {
    w = wave_init(name);
    wt = wt_init(w, "dwt", N, J);
    setDWTExtension(wt, ext);
    // The fixed seed gives every benchmark the same samples, so the times differ by the work
    // alone.
    std::mt19937 gen(1);
    std::normal_distribution<double> dist;
    std::vector<double> x(static_cast<std::size_t>(N));
    for (auto& v : x) v = dist(gen);
    dwt(wt, x.data());
    appx.resize(static_cast<std::size_t>(wt->level_lengths[0]));
    getDWTAppx(wt, appx.data(), wt->level_lengths[0]);
    // level_lengths runs from coarse to fine: entry 0 is the approximation's length, entry J that
    // of the level 1 detail.
    detail1.resize(static_cast<std::size_t>(wt->level_lengths[J]));
    getDWTDetail(wt, detail1.data(), wt->level_lengths[J], 1);
    out.resize(static_cast<std::size_t>(N));
  }
  ~Decomposition() {
    wave_free(w);
    wt_free(wt);
  }
};

const char* ext_of(const benchmark::State& s) { return s.range(0) ? "sym" : "per"; }
constexpr int kN = 1 << 16, kJ = 5;

void BM_DetailLevel1(benchmark::State& s) {
  Decomposition d("db4", ext_of(s), kN, kJ);
  for (auto _ : s) {
    getDWTRecCoeff(d.detail1.data(), d.wt->level_lengths, "det", ext_of(s), 1, kJ, d.w->rec_lo,
                   d.w->rec_hi, d.w->filter_length, kN, d.out.data());
    benchmark::DoNotOptimize(d.out.data());
  }
  // Counts output samples, 65536 per iteration, so the rates of the three benchmarks compare
  // directly although their inputs differ in length.
  s.SetItemsProcessed(s.iterations() * kN);
}

void BM_ApproximationLevelJ(benchmark::State& s) {
  Decomposition d("db4", ext_of(s), kN, kJ);
  for (auto _ : s) {
    getDWTRecCoeff(d.appx.data(), d.wt->level_lengths, "appx", ext_of(s), kJ, kJ, d.w->rec_lo,
                   d.w->rec_hi, d.w->filter_length, kN, d.out.data());
    benchmark::DoNotOptimize(d.out.data());
  }
  s.SetItemsProcessed(s.iterations() * kN);
}

void BM_FullInverse(benchmark::State& s) {
  Decomposition d("db4", ext_of(s), kN, kJ);
  for (auto _ : s) {
    idwt(d.wt, d.out.data());
    benchmark::DoNotOptimize(d.out.data());
  }
  s.SetItemsProcessed(s.iterations() * kN);
}

BENCHMARK(BM_DetailLevel1)->ArgName("sym")->Arg(0)->Arg(1);
BENCHMARK(BM_ApproximationLevelJ)->ArgName("sym")->Arg(0)->Arg(1);
BENCHMARK(BM_FullInverse)->ArgName("sym")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
