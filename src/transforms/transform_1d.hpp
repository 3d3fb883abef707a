// One one-dimensional transform (dwt, swt or modwt) of N samples to J
// levels: its filters, settings, coefficient layout and working arrays. The
// C record wt_rec and the C++ korvane::transform both hold one; every check
// refuses with the C interface's text (the names in it are the C
// functions': wt_init, setDWTExtension, setWTConv, dwt, idwt, ...).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "core/types.hpp"
#include "transforms/transform_steps.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

class Transform1D {
 public:
  // Refuses N < 1, J outside 1 .. max_level(N), and coefficient vectors
  // beyond int, as wt_init. The coefficients start at zero, or, with zeroed
  // false (for callers that run the forward transform before reading them),
  // unset.
  Transform1D(const FilterBank& fb, Method m, int N, int J, bool zeroed = true);

  // "sym" or "per" for the next transform (swt takes per only); lays the
  // coefficients out again, zeroed.
  void set_extension(Extension e);
  // "fft" (modwt only) or "direct" for the next transform.
  void set_fft(bool fft);
  // Any extension mode of the decimated transform (dwt only; symmetric and
  // periodization are "sym" and "per", the others lay the coefficients out
  // as "sym" does and invert as it does, the inverse being the same).
  void set_mode(Mode m);
  Mode mode() const { return mode_; }

  // The forward transform of the method, N samples into coefficients().
  // keep_approximations (swt and modwt only; dwt is refused) also keeps the
  // approximation of every level before J, which the levels compute anyway.
  void forward(const double* x, bool keep_approximations = false);
  // The inverse into out (N values).
  void inverse(double* out);

  Method method() const { return method_; }
  Extension extension() const { return ext_; }
  bool fft() const { return fft_; }
  int signal_length() const { return N_; }
  int levels() const { return J_; }
  // Samples the maximal-overlap transform works on (N, 2N for sym); 0 for the others.
  int modwt_length() const;
  int output_length() const { return static_cast<int>(coefficients_.size()); }
  std::span<const int> lengths() const { return lengths_; }
  std::span<double> coefficients() { return coefficients_; }
  std::span<const double> coefficients() const { return coefficients_; }
  // Detail block of level l (1 = finest .. J) and the approximation A_J.
  std::span<double> detail(int level);
  std::span<double> approximation();
  // The approximation of level 1 .. J (modwt_length() or N values) of the
  // last forward transform, which must have kept them for a level below J;
  // `function` names the refuser.
  std::span<const double> approximation(int level) const;
  const FilterBank& bank() const { return bank_; }
  // The C names of the method's forward and inverse transforms.
  const char* forward_name() const;
  const char* inverse_name() const;

 private:
  void lay_out();
  void dwt_forward_mode(std::span<const double> signal);
  int series_length() const { return method_ == Method::modwt && ext_ == Extension::sym ? 2 * N_ : N_; }

  FilterBank bank_;
  UndecimatedFilters undecimated_;
  Method method_;
  Extension ext_;
  Mode mode_ = Mode::symmetric;
  bool fft_ = false;
  int N_, J_;
  std::vector<int> lengths_;
  bool zeroed_;
  BlockVector<double> coefficients_;
  Workspace work_;
  BlockVector<double> series_;              // the analysed series of modwt "sym": the signal and its mirror
  BlockVector<double> approximations_;      // A_1 .. A_(J-1) of the last forward that kept them
  bool approximations_kept_ = false;
  std::unique_ptr<ModwtFft> fft_engine_;    // made on the first "fft" transform
};

}  // namespace korvane::detail
