// One estimate of the default method, without its risk: the pilot or the
// two-stage estimate of one wavelet (sure_select.hpp) over a whole signal.
// The method for long signals chooses its candidate and stage on a few
// blocks and then runs only this over the whole signal, with the whole
// signal's level count.
//
// Per level it costs two FFTs of length N for the pilot and three more for
// the two-stage estimate (the signal's coefficients are made again rather
// than kept), and it holds about ten arrays of N, whatever J: the level
// filters' spectra are made level by level from the two filters' (as
// LevelSpectra makes them, to the same doubles) rather than kept. Its
// output is the exact method's for that candidate and stage to the bit,
// except at the powers of two from 2^17 up, whose transforms run in place
// (twice as fast to 2^19) and give it to rounding (about 1e-14 of the peak).
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "denoise/sure_select.hpp"
#include "kernels/fft.hpp"
#include "transforms/level_spectra.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

class SelectEstimate {
 public:
  SelectEstimate(int N, const SelectCandidate& candidate);

  // y: N values, of a noise level near 1 (the caller scales); sigma: the
  // noise level, or with per_level each level's own from its coefficients.
  // step: called after each level of each stage with the share done (0 to
  // 1); may throw to cancel. out may not be y.
  void run(std::span<const double> y, double sigma, bool per_level, bool two_stage, std::span<double> out,
           const std::function<void(double)>& step = {});
  // Stein's estimate of the last run's risk, per sample, less the pair terms
  // of the two-stage estimate (exact for the pilot), and the noise variance
  // it rests on (the scale of y).
  double risk_without_pairs() const { return risk_; }
  double noise_variance() const { return noise_var_; }
  // The pilot's threshold taken for n samples rather than N (0: N), as
  // SureSelect::set_threshold_length.
  void set_threshold_length(double n) { threshold_length_ = n; }

 private:
  int N_;
  FilterBank fb_;
  int J_;
  RealFft fft_;
  Spectrum G_, H_;                    // the filters' spectra wrapped onto N points
  std::vector<double> scaling_power_;  // |G_J|^2
  Spectrum X_, S_, PX_, acc_, Hj_;
  std::vector<double> p_, hold_, scale_;
  std::vector<double> energy_, kappa_, div_, gdiv_, adiv_;  // by level
  double threshold_length_ = 0.0;
  double risk_ = 0.0, noise_var_ = 0.0;
};

}  // namespace korvane::detail
