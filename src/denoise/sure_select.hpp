// The default one-dimensional method: SURE-selected translation-invariant
// two-stage shrinkage. For each candidate wavelet, over its periodic
// maximal-overlap transform (transforms/level_spectra.hpp, J levels):
//
//   pilot P:  a smooth hard threshold of every detail coefficient,
//             s_j eta(W_j / s_j), eta(z) = z (1 - exp(-(|z| / T)^8)),
//             T = sqrt(2 ln N), s_j = sigma 2^(-j/2); the scaling band kept;
//   two-stage F: the empirical Wiener gain p^2 / (p^2 + s_j^2) of the
//             pilot's own coefficients p (the transform of P) applied to the
//             coefficients of the signal.
//
// Both are weakly differentiable functions of the signal y, so Stein's
// unbiased estimate of their risk, ||est - y||^2 / N - sigma^2 +
// 2 sigma^2 div(est) / N, is computed with the exact divergence (the pilot's
// from the level filters' squared norms, the two-stage one with the squared
// cross-correlations of every pair of level filters as well), and the output
// is the candidate, pilot or two-stage, of any wavelet, with the smallest
// estimate (the first on a tie). sigma is the median absolute deviation of
// the finest periodic sym4 details of y divided by 0.6745 ("first"), the
// robust level of denoise/noise_level.hpp ("robust", the default), or a
// known value, one value for every candidate; or ("all", for coloured
// noise) each level's own, s_j = median(|W_j|) / 0.6745, the risk then
// weighting each level's share of the divergence by the level's noise
// variance (s_j^2 2^j, in place of sigma^2) and the pair terms by the
// geometric mean of the two levels'.
//
// The guard: the noisy input itself is the last candidate, with the risk
// estimate of the noise variance; where no estimate's risk is below 95% of
// it, the output is the input.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/types.hpp"
#include "kernels/fft.hpp"
#include "transforms/level_spectra.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

struct SelectCandidate {
  std::string wavelet;
  int levels;
};

// The default's wavelets, in the order ties are settled: haar, db2, sym4,
// sym6, sym8, sym12.
std::span<const char* const> select_wavelets();

// The default's candidates for N samples: each wavelet with
// min(J, shrink_level_limit(N, L)) levels, J = the given count or, when none
// is given, the auto rule's max(floor(log2 N) - 3, 1). A wavelet whose limit
// is below 1 is left out. J is refused beyond floor(log2 N) (the limit of
// haar), and below 1, with the shrinkage rules' level-count texts.
std::vector<SelectCandidate> select_candidates(int N, std::optional<int> levels);

// sigma of the default: median(|d_k|) / 0.6745, d_k = sum_i hi[i] y[(2k+1-i)
// mod N] for k < N / 2, hi the sym4 dec_hi.
double select_noise_level(std::span<const double> y);

struct SelectChoice {
  int candidate = -1;        // index into the candidates
  bool two_stage = false;    // F (true) or the pilot P
  double sure = 0.0;         // its risk estimate, per sample
  double sigma = 0.0;        // the noise level used
  bool input_kept = false;   // the guard: no estimate's risk was below the noisy input's
};

// The method over a fixed signal length, with the FFT plan and working
// arrays made once, and the level spectra and pair kernels of the candidates
// kept for the next signal while together they take at most 128 MB (in
// candidate order; the rest are made again on every run).
class SureSelect {
 public:
  // Which estimates compete: both stages of every candidate (the method), or
  // one stage only.
  enum class Stages { both, pilot, two_stage };
  // keep: keep spectra and kernels for the next run (within the budget);
  // false for a single run, which then holds one candidate's at a time.
  SureSelect(int N, std::vector<SelectCandidate> candidates, Stages stages = Stages::both, bool keep = true);
  ~SureSelect();

  // y and out hold N values (out may not be y). sigma: a known noise level.
  // A noise level of 0, or one below 2^-480 of the largest sample, returns y
  // itself.
  SelectChoice run(std::span<const double> y, std::optional<double> sigma, std::span<double> out);

  // Every candidate's two risk estimates of the last run, pilot and
  // two-stage, in candidate order.
  std::span<const double> risks() const { return risks_; }
  // The noisy input's risk estimate of the last run (its noise variance), the
  // guard's yardstick.
  double input_risk() const { return input_risk_; }
  // Each candidate's share of its two-stage risk estimate of the last run
  // that the pairs of levels make (2 sigma^2 / N times their divergence).
  std::span<const double> pair_risks() const { return pair_risks_; }
  const std::vector<SelectCandidate>& candidates() const { return candidates_; }

  // The noise estimate of the runs to come (first, all or robust; robust
  // unless set) and whether the guard is on (on unless set).
  void set_noise(NoiseMode mode) { noise_ = mode; }
  void set_guard(bool on) { guard_ = on; }
  // Each level's noise scale (level j at j - 1, in the signal's units; a
  // level beyond the last given takes the last one's white level) for the
  // runs to come without a known sigma, in place of the noise estimate's:
  // the risk then weights the levels as for "all". Empty: none.
  void set_level_scales(std::vector<double> s) { given_scales_ = std::move(s); }
  // The pilot's threshold T = sqrt(2 ln n) of the runs to come taken for n
  // samples rather than N (a block of a longer signal judged as the whole
  // signal's estimate would treat it); 0: N.
  void set_threshold_length(double n) { threshold_length_ = n; }

  // Progress of the runs to come: called on the calling thread between
  // levels, level pairs and candidates with the share of the run done (0 to
  // 1); where it returns false the run ends by throwing Cancelled, and `out`
  // is left as it was. Empty: none.
  struct Cancelled {};
  void set_progress(std::function<bool(double)> f) { progress_ = std::move(f); }

 private:
  struct Prepared;
  Prepared& prepare(std::size_t c);
  // The run on a signal scaled to a noise level near 1.
  // per_level: each level's own noise level.
  SelectChoice run_scaled(std::span<const double> y, double sigma, bool per_level, std::span<double> out);
  // The units of a run, on work_ (X: the signal's spectrum) for one
  // candidate: the pilot into work_.est (the levels' coefficients W, their
  // noise levels and the spectra of eta' kept for the next two), returning
  // its divergence; the Wiener stage of that pilot into work_.est, returning
  // its divergence without the pair terms; and the pair terms.
  double pilot_stage(Prepared& prep, double sigma, bool per_level);
  double wiener_stage(Prepared& prep);
  double pair_divergence(Prepared& prep);
  template <class Body>
  void every_level(int J, Spectrum& acc, Body&& body);
  // Progress by count units of the run's units_; throws Cancelled.
  void step(double count);

  // The working arrays of a run, kept for the next.
  struct Work {
    Spectrum X, S, PX, FD, A, shares;  // shares: the levels' shares of an estimate, when split
    std::vector<double> held, est, W, scaled, pair_sums, level_sums, level_scale, rel;
  };

  int N_;
  std::vector<SelectCandidate> candidates_;
  Stages stages_;
  bool keep_;
  RealFft fft_;
  std::vector<std::unique_ptr<Prepared>> prepared_;
  double kept_bytes_ = 0.0;
  Work work_;
  std::vector<double> risks_;
  double input_risk_ = 0.0;
  std::vector<double> pair_risks_;
  NoiseMode noise_ = NoiseMode::robust;
  bool guard_ = true;
  double threshold_length_ = 0.0;
  std::vector<double> given_scales_;  // set_level_scales
  std::vector<double> scaled_given_;  // those of a run, on the scaled signal
  std::function<bool(double)> progress_;
  std::vector<double> held_out_;  // the output of a run with progress, until it ends
  double units_ = 1.0, done_ = 0.0;
};

}  // namespace korvane::detail
