// Two series on one time grid: the cross-wavelet transform and its test
// against two red-noise backgrounds (Torrence and Compo 1998, section 6,
// eq. 30), and the wavelet coherence with its phase (Torrence and Webster
// 1999; Grinsted, Moore and Jevrejeva 2004) with a Monte Carlo test over
// pairs of AR(1) surrogates.
//
// Coherence at scale s and sample n:
//   R^2 = |S(W_xy / s)|^2 / (S(|W_x|^2 / s) S(|W_y|^2 / s)),
// S = S_scale(S_time(.)): a Gaussian in time of standard deviation s
// (exp(-t^2 / (2 s^2)), cut where it falls below 1e-17 of its peak, unit
// sum; for morse s times its e-folding factor / sqrt(2), its envelope's
// width as s is morlet's) and, across the rows, a boxcar of width dj0 (the wavelet's
// decorrelation length in octaves) sampled at the rows' centres. Outside
// the series the rows count as zero. The phase is arg S(W_xy / s): 0 when
// the two are in phase, +pi/2 when x leads y by a quarter period.
//
// Coefficients are J rows of N complex values, row j first at j N.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "transforms/continuous.hpp"
#include "transforms/cwt_significance.hpp"

namespace korvane::detail {

// Z_v(p): the p-quantile of sqrt(a b) for two independent chi-square
// variables a and b of v degrees of freedom (v = 1 or 2). Z_2(0.95) = 3.999.
double product_quantile(double probability, int dof);

// Refuses two transforms that are not of the same wavelet, length, step and
// scales; `function` is the name the text gives.
void check_same_grid(const Cwt& x, const Cwt& y);

// out = W_x conj(W_y), J N values.
void cross_transform(const Cwt& x, const Cwt& y, std::span<std::complex<double>> out);

// eq. 30: the level |W_xy| stays below with probability `level` at each
// scale when x and y are independent red noises of these lag-1
// autocorrelations and variances: sqrt(var_x var_y) Z_v(level) / v
// sqrt(P_x(j) P_y(j)). Refused: lag-1 outside [0, 1), level outside (0, 1).
void cross_significance(const Cwt& t, double var_x, double var_y, double lag1_x,
                        double lag1_y, double level, std::span<double> out);

// The smoothing of the coherence for one grid: a wavelet, N samples of step
// dt and J "pow" scales spaced `octaves` apart. Read-only once made; every
// thread brings its own Workspace.
class CoherenceSmoother {
 public:
  // With `sampled` the rows whose Gaussian reaches beyond the direct taps
  // give their coherence only at every sample_step(j)-th sample (a power of
  // 2 up to an eighth of the Gaussian's standard deviation), exactly: the
  // smoothed rows are transformed back at those samples alone. The Monte
  // Carlo test counts those values. Refused: a wavelet without a tabulated
  // decorrelation length.
  CoherenceSmoother(const CwtWavelet& w, int N, double dt, std::span<const double> scales,
                    double octaves, bool sampled);
  ~CoherenceSmoother();
  CoherenceSmoother(const CoherenceSmoother&) = delete;
  CoherenceSmoother& operator=(const CoherenceSmoother&) = delete;

  struct Workspace;
  struct WorkspaceRelease {
    void operator()(Workspace* w) const noexcept;
  };
  using WorkspacePtr = std::unique_ptr<Workspace, WorkspaceRelease>;
  WorkspacePtr workspace() const;

  // Row j of the two transforms (N values each) into the time-smoothed
  // rows the workspace keeps for the scale pass.
  void smooth_row(Workspace& ws, int j, const std::complex<double>* wx, const std::complex<double>* wy) const;
  // After every row: R^2 (and, when phase is not empty, the phase) at every
  // (j, n), J N values each.
  void finish(Workspace& ws, std::span<double> coherence, std::span<double> phase) const;
  // After every row: R^2 of row j at its samples 0, D, 2D, ... (D =
  // sample_step(j)) into out; returns their count.
  std::size_t finish_row(const Workspace& ws, int j, double* out) const;
  int sample_step(int j) const;

  int signal_length() const { return N_; }
  int scale_count() const { return J_; }

 private:
  int N_, J_;
  double dt_;
  std::vector<double> scales_;
  std::vector<int> half_width_;            // taps of the Gaussian each side
  std::vector<int> fft_length_;            // 0: direct convolution
  std::vector<std::vector<double>> taps_;  // the Gaussian of a direct row, taps 0 .. half
  std::vector<std::vector<double>> gain_;  // its DFT for an fft row (real, even)
  std::vector<int> out_step_;              // D_j: the samples row j's coherence is given at
  std::vector<int> grid_;                  // E_j: the samples row j is smoothed at (divides D of its neighbours)
  std::vector<double> box_;                // boxcar weights for offsets -r .. r
  int box_radius_ = 0;
  bool sampled_ = false;                   // also: power-of-two FFTs run the shared plans
};

// The coherence and phase of two transforms of one grid (check_same_grid);
// phase may be empty. Refused also: "lin" scales.
void wavelet_coherence(const Cwt& x, const Cwt& y, std::span<double> coherence,
                       std::span<double> phase);

// Monte Carlo levels of the coherence: for `count` pairs of AR(1) series
// (lag-1 autocorrelations lag1_x and lag1_y, unit innovations, started in
// their stationary law) of the transform's grid, the coherence is computed
// as for the data and, scale by scale, the `level` quantile of its values
// inside the cone of influence (all values of a scale that has none there)
// goes to out (J values). At the longer scales the values are those of
// every D-th sample (CoherenceSmoother's sample_step, at most an eighth of
// the smoothing's width apart, where neighbouring values hardly differ). Pair i draws from a generator seeded by (seed, i)
// alone, and the pairs' values are counted in histograms of 2^14 bins per
// scale, so the levels do not depend on `threads` (the threads this call
// uses). Results are kept per (wavelet, grid, lag-1 pair, count, seed,
// level) for the process's life.
// Refused: count outside 1 to max_surrogates, threads outside 1 to
// kMaxThreads, lag-1 outside [0, 1), level outside (0, 1), "lin" scales.
inline constexpr int max_surrogates = 100000;
void coherence_montecarlo(const Cwt& t, double lag1_x, double lag1_y, int count,
                          std::uint64_t seed, int threads, double level, std::span<double> out);

// Forgets the levels kept by coherence_montecarlo.
void clear_coherence_levels();

// The mean direction of the phases at the samples n1 .. n2 - 1 of the rows
// whose periods lie in [p1, p2], weighted equally (only where mask is
// nonzero when a mask of J N values is given), and the mean resultant
// length in [0, 1]. Refused: an empty band, n1 >= n2 or outside the series.
struct CircularMean {
  double angle, resultant;
  std::size_t count;
};
CircularMean phase_mean(std::span<const double> phase, std::span<const double> periods,
                        std::size_t N, double p1, double p2, std::size_t n1, std::size_t n2,
                        std::span<const unsigned char> mask);

// The pair of AR(1) surrogates of index `index` of a Monte Carlo run (x
// first, then y, from one generator).
void ar1_surrogate(std::uint64_t seed, std::uint64_t index, double lag1_x, double lag1_y, std::span<double> x,
                   std::span<double> y);

}  // namespace korvane::detail
