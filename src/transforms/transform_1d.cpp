/*
 * Runs one transform at a time over a single coefficient vector whose block lengths are fixed by
 * the method, the extension and the level count. Every change of extension goes through lay_out,
 * which recomputes the lengths and resizes the vector; forward then fills it and inverse reads it
 * with the settings current at that moment. An extension set between the two therefore discards
 * the coefficients, while switching the fft flag leaves them in place. Working arrays and the FFT
 * engine are kept between calls to save allocations.
 */
#include "transforms/transform_1d.hpp"

#include <algorithm>
#include <climits>

#include "core/layout.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "kernels/axis_pass.hpp"

namespace korvane::detail {

// undecimated_ is built from the member bank_, which is declared before it and so already exists.
// mode_ is derived from ext_ only after the layout has been accepted.
Transform1D::Transform1D(const FilterBank& fb, Method m, int N, int J, bool zeroed)
    : bank_(fb), undecimated_(bank_), method_(m), ext_(m == Method::dwt ? Extension::sym : Extension::per),
      N_(N), J_(J), zeroed_(zeroed) {
  if (N < 1) refuse(msg::signal_length, N);
  const int limit = max_level(N);
  if (J < 1 || J > limit) refuse(msg::wt_levels, name_of(m), N, limit, J);
  lay_out();
  mode_ = ext_ == Extension::sym ? Mode::symmetric : Mode::periodization;
}

// Reads ext_, so callers set it first. The lengths are worked out in a local and lengths_ is
// replaced last, so a refusal leaves the former layout and coefficients as they were.
void Transform1D::lay_out() {
  std::vector<int> lengths;
  if (method_ == Method::dwt) {
    lengths = decimated_lengths(N_, bank_.length(), ext_, J_);
  } else {
    const long long block = series_length();
    // Undecimated blocks all have the same length, J details and one approximation: N = 1000 with
    // "sym" modwt and J = 3 needs 2000 * 4 = 8000 values.
    if (block * (J_ + 1LL) > INT_MAX) refuse(msg::vector_too_large, J_, N_);
    lengths = undecimated_lengths(static_cast<int>(block), N_, J_);
  }
  const long long total = coefficient_total(lengths, J_);
  if (total > INT_MAX) refuse(msg::vector_too_large, J_, N_);
  // In the vector's own storage where it is large enough: a new extension
  // or the default one set again costs no new allocation.
  if (zeroed_)
    coefficients_.assign(static_cast<std::size_t>(total), 0.0);
  else
    coefficients_.resize(static_cast<std::size_t>(total));
  lengths_ = std::move(lengths);
  // Approximations kept earlier belong to the former layout, so reading them is refused until
  // another forward keeps new ones.
  approximations_kept_ = false;
}

void Transform1D::set_extension(Extension e) {
  if (method_ == Method::swt && e != Extension::per) refuse(msg::swt_periodic);
  const Extension before = ext_;
  ext_ = e;
  try {
    lay_out();
  } catch (...) {
    // The extension goes back to the one the surviving layout was made for; otherwise later calls
    // would pair ext_ with the wrong lengths.
    ext_ = before;
    throw;
  }
  mode_ = e == Extension::sym ? Mode::symmetric : Mode::periodization;
}

void Transform1D::set_mode(Mode m) {
  if (m == Mode::symmetric || m == Mode::periodization) {
    set_extension(m == Mode::symmetric ? Extension::sym : Extension::per);
    return;
  }
  if (method_ == Method::swt) refuse(msg::swt_periodic);
  if (method_ != Method::dwt) refuse(msg::mode_dwt_only, name_of(m), name_of(method_));
  // set_extension resets mode_ to symmetric, so the requested mode has to be stored after it.
  set_extension(Extension::sym);
  mode_ = m;
}

// The coefficient layout does not depend on this flag, so nothing is laid out again.
void Transform1D::set_fft(bool fft) {
  if (fft && method_ != Method::modwt) refuse(msg::fft_modwt_only);
  fft_ = fft;
}

int Transform1D::modwt_length() const { return method_ == Method::modwt ? series_length() : 0; }

std::span<double> Transform1D::detail(int level) {
  return std::span<double>(coefficients_)
      .subspan(detail_offset_by_level(lengths_, J_, level),
               static_cast<std::size_t>(lengths_[static_cast<std::size_t>(block_of_level(J_, level))]));
}

std::span<double> Transform1D::approximation() {
  return std::span<double>(coefficients_).first(static_cast<std::size_t>(lengths_[0]));
}

std::span<const double> Transform1D::approximation(int level) const {
  if (level < 1 || level > J_) refuse(msg::level_outside, level, J_);
  const auto n = static_cast<std::size_t>(lengths_[0]);
  // A_J lies in the coefficient vector itself and can be read without kept approximations. Lower
  // levels come from the separate array, level 2 of blocks of 8 starting at 8.
  if (level == J_) return std::span<const double>(coefficients_).first(n);
  if (!approximations_kept_) refuse(msg::approximations_not_kept, level);
  return std::span<const double>(approximations_).subspan(static_cast<std::size_t>(level - 1) * n, n);
}

const char* Transform1D::forward_name() const {
  return method_ == Method::dwt ? "dwt" : method_ == Method::swt ? "swt" : "modwt";
}

const char* Transform1D::inverse_name() const {
  return method_ == Method::dwt ? "idwt" : method_ == Method::swt ? "iswt" : "imodwt";
}

void Transform1D::forward(const double* x, bool keep_approximations) {
  const std::span<const double> signal{x, static_cast<std::size_t>(N_)};
  if (keep_approximations && method_ == Method::dwt) refuse(msg::approximations_undecimated);
  if (method_ == Method::modwt && ext_ == Extension::sym && !fft_) refuse(msg::sym_needs_fft);
  const int M = series_length();
  std::span<double> kept;
  // Cleared before any work and set again only after the transform has returned, so a failure
  // midway never leaves half-written approximations readable.
  approximations_kept_ = false;
  if (keep_approximations) {
    approximations_.resize(static_cast<std::size_t>(J_ - 1) * static_cast<std::size_t>(M));
    kept = approximations_;
  }
  switch (method_) {
    case Method::dwt:
      if (mode_ == Mode::symmetric || mode_ == Mode::periodization)
        dwt_forward(signal, bank_, ext_, lengths_, J_, coefficients_, work_);
      else
        dwt_forward_mode(signal);
      return;
    case Method::swt:
      swt_forward(signal, undecimated_, J_, coefficients_, work_, kept);
      approximations_kept_ = keep_approximations;
      return;
    case Method::modwt:
      break;
  }
  // "sym" analyses the series followed by its mirror image.
  std::span<const double> series = signal;
  // Only modwt with "sym" gets here with M = 2N: the samples 1 2 3 become 1 2 3 3 2 1.
  if (M > N_) {
    series_.resize(static_cast<std::size_t>(M));
    std::copy_n(x, N_, series_.begin());
    std::reverse_copy(x, x + N_, series_.begin() + N_);
    series = series_;
  }
  if (fft_) {
    // The engine is tied to one series length; switching between "per" and "sym" changes M and
    // forces a new one.
    if (!fft_engine_ || fft_engine_->size() != M) fft_engine_ = std::make_unique<ModwtFft>(undecimated_, M);
    fft_engine_->forward(series, J_, coefficients_, kept);
  } else {
    modwt_forward_direct(series, undecimated_, J_, coefficients_, work_, kept);
  }
  approximations_kept_ = keep_approximations;
}

void Transform1D::dwt_forward_mode(std::span<const double> signal) {
  // level by level along the approximation: D_j into its block, A_j into
  // one of two working arrays for the next level (A_J into its block)
  const std::size_t first = static_cast<std::size_t>(lengths_[static_cast<std::size_t>(block_of_level(J_, 1))]);
  if (work_.a.size() < first) work_.a.resize(first);
  if (work_.b.size() < first) work_.b.resize(first);
  const double* in = signal.data();
  std::ptrdiff_t n = static_cast<std::ptrdiff_t>(signal.size());
  double* buffers[2] = {work_.a.data(), work_.b.data()};
  for (int j = 1; j <= J_; ++j) {
    const std::span<double> d = detail(j);
    const auto nb = static_cast<std::ptrdiff_t>(d.size());
    // Input and output of a step must not share an array, so the levels alternate: with J = 3,
    // level 1 writes b, level 2 reads b and writes a, and level 3 reads a and writes the
    // approximation block.
    double* a = j == J_ ? approximation().data() : buffers[j & 1];
    axis_dwt(ConstStrided{in, {n}, {1}}, 0, bank_.dec_lo, bank_.dec_hi, mode_, Strided{a, {nb}, {1}},
             Strided{d.data(), {nb}, {1}});
    in = a;
    // The next level analyses only the nb values just written, not the whole working array.
    n = nb;
  }
}

// Only ext_ is consulted, not mode_: coefficients made in one of the further dwt modes are
// inverted as "sym".
void Transform1D::inverse(double* out) {
  const std::span<double> dst{out, static_cast<std::size_t>(N_)};
  switch (method_) {
    case Method::dwt:
      dwt_inverse(coefficients_, bank_, ext_, lengths_, J_, dst, work_);
      return;
    case Method::swt:
      swt_inverse(coefficients_, undecimated_, J_, dst, work_);
      return;
    case Method::modwt:
      break;
  }
  if (ext_ == Extension::sym && !fft_) refuse(msg::sym_needs_fft);
  if (fft_) {
    const int M = series_length();
    // inverse may be called before any forward has built an engine, for example on coefficients
    // filled in by the caller.
    if (!fft_engine_ || fft_engine_->size() != M) fft_engine_ = std::make_unique<ModwtFft>(undecimated_, M);
    fft_engine_->inverse(coefficients_, J_, dst);
  } else {
    modwt_inverse_direct(coefficients_, undecimated_, J_, dst, work_);
  }
}

}  // namespace korvane::detail
