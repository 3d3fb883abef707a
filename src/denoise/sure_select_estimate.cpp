#include "denoise/sure_select_estimate.hpp"

#include <algorithm>
#include <cmath>

#include "denoise/noise_scale.hpp"

namespace korvane::detail {

namespace {

using Complex = std::complex<double>;

inline Complex mul(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline Complex mul_conj(Complex a, Complex b) {  // a conj(b)
  return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}

inline double eighth_power(double r) {
  const double r2 = r * r;
  const double r4 = r2 * r2;
  return r4 * r4;
}

// The half spectrum of a filter wrapped onto N points (as LevelSpectra makes it).
Spectrum filter_spectrum(const std::vector<double>& f, double scale, RealFft& fft) {
  const int N = fft.size();
  std::fill_n(fft.real(), N, 0.0);
  for (std::size_t l = 0; l < f.size(); ++l) fft.real()[l % static_cast<std::size_t>(N)] += f[l] * scale;
  fft.forward();
  return Spectrum(fft.spectrum(), fft.spectrum() + fft.bins());
}

// The powers of two from 2^17 up, where FFTW's estimated in-place plans
// are the faster ones (twice as fast to 2^19, about 1.1x beyond); the other
// lengths keep the out-of-place plans of the exact method, and with them
// its output to the bit.
bool in_place_pays(int N) { return N >= (1 << 17) && (N & (N - 1)) == 0; }

inline Complex at_bin(const Spectrum& half, long long k, long long N) {
  return k <= N / 2 ? half[static_cast<std::size_t>(k)] : std::conj(half[static_cast<std::size_t>(N - k)]);
}

}  // namespace

SelectEstimate::SelectEstimate(int N, const SelectCandidate& candidate)
    : N_(N), fb_(find_wavelet(candidate.wavelet)), J_(candidate.levels), fft_(N, in_place_pays(N)) {
  const double r = 1.0 / std::sqrt(2.0);
  G_ = filter_spectrum(fb_.dec_lo, r, fft_);
  H_ = filter_spectrum(fb_.dec_hi, r, fft_);
  const auto bins = static_cast<std::size_t>(N / 2 + 1);
  X_.resize(bins);
  S_.resize(bins);
  PX_.resize(bins);
  acc_.resize(bins);
  Hj_.resize(bins);
  Spectrum GJ(bins, Complex(1.0, 0.0));
  const long long n = N;
  for (int j = 1; j <= J_; ++j) {
    const long long d = (1LL << (j - 1)) % n;
    long long nu = 0;  // d k mod N
    for (std::size_t k = 0; k < bins; ++k) {
      GJ[k] = GJ[k] * at_bin(G_, nu, n);
      nu += d;
      if (nu >= n) nu -= n;
    }
  }
  scaling_power_.resize(bins);
  for (std::size_t k = 0; k < bins; ++k) scaling_power_[k] = std::norm(GJ[k]);
  p_.resize(static_cast<std::size_t>(N));
  scale_.resize(static_cast<std::size_t>(J_));
  for (auto* v : {&energy_, &kappa_, &div_, &gdiv_, &adiv_}) v->resize(static_cast<std::size_t>(J_));
}

void SelectEstimate::run(std::span<const double> y, double sigma, bool per_level, bool two_stage, std::span<double> out,
                         const std::function<void(double)>& step) {
  const int N = N_;
  const auto n = static_cast<std::size_t>(N), bins = static_cast<std::size_t>(N / 2 + 1);
  const long long nl = N;
  const double inv_n = 1.0 / N;
  const double T = std::sqrt(2.0 * std::log(threshold_length_ > 0 ? threshold_length_ : static_cast<double>(N)));
  const double units = two_stage ? 2.0 * J_ : J_;
  double done = 0.0;
  auto progress = [&] {
    done += 1.0;
    if (step) step(std::min(done / units, 1.0));
  };
  std::copy(y.begin(), y.end(), fft_.real());
  fft_.forward();
  std::copy_n(fft_.spectrum(), bins, X_.begin());

  // H_j of the next level, j = 1 .. J in turn, from the running product of
  // the coarser low-pass spectra.
  int next = 1;
  auto restart = [&] {
    std::fill(acc_.begin(), acc_.end(), Complex(1.0, 0.0));
    next = 1;
  };
  auto advance = [&] {
    const long long d = (1LL << (next - 1)) % nl;
    long long nu = 0;
    for (std::size_t k = 0; k < bins; ++k) {
      Complex& a = acc_[k];
      Hj_[k] = a * at_bin(H_, nu, nl);
      a = a * at_bin(G_, nu, nl);
      nu += d;
      if (nu >= nl) nu -= nl;
    }
    ++next;
  };
  // The scaling band is kept: its share of every estimate is X |G_J|^2.
  auto keep_scaling = [&] {
    for (std::size_t k = 0; k < bins; ++k) S_[k] = X_[k] * scaling_power_[k];
  };
  // fft real <- IDFT(from H_j), unscaled (times N).
  auto analyse = [&](const Spectrum& from) {
    Complex* fs = fft_.spectrum();
    for (std::size_t k = 0; k < bins; ++k) fs[k] = mul(from[k], Hj_[k]);
    fft_.inverse();
  };
  auto synthesise = [&] {
    fft_.forward();
    const Complex* fs = fft_.spectrum();
    for (std::size_t k = 0; k < bins; ++k) S_[k] += mul_conj(fs[k], Hj_[k]);
  };
  auto estimate = [&](std::span<double> to) {
    std::copy_n(S_.begin(), bins, fft_.spectrum());
    fft_.inverse();
    const double* fr = fft_.real();
    for (std::size_t t = 0; t < n; ++t) to[t] = fr[t] * inv_n;
  };

  // The pilot: a smooth hard threshold of every level's coefficients.
  keep_scaling();
  restart();
  for (int j = 1; j <= J_; ++j) {
    advance();
    analyse(X_);
    double* fr = fft_.real();
    for (std::size_t t = 0; t < n; ++t) fr[t] *= inv_n;
    const double s = per_level ? robust_scale(std::span<const double>(fr, n), p_) : sigma * modwt_level_scale(j);
    scale_[static_cast<std::size_t>(j - 1)] = s;
    double dsum = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      const double z = fr[t] / s;
      const double u = eighth_power(std::fabs(z) / T);
      const double e = u > 746.0 ? 0.0 : std::exp(-u);  // exp(-u) is 0 there
      fr[t] = s * (z * (1.0 - e));
      dsum += e == 0.0 ? 1.0 : 1.0 - e + 8.0 * u * e;
    }
    // The level filter's squared norm and its cross-correlation's with the
    // scaling band: (1/N) sum over all bins of |H_j|^2 and |H_j G_J|^2.
    double energy = 0.0, kappa = 0.0;
    for (std::size_t k = 0; k < bins; ++k) {
      const double w = (k == 0 || (N % 2 == 0 && k == bins - 1)) ? 1.0 : 2.0;
      const double h2 = std::norm(Hj_[k]);
      energy += w * h2;
      kappa += w * h2 * scaling_power_[k];
    }
    energy_[static_cast<std::size_t>(j - 1)] = energy / N;
    kappa_[static_cast<std::size_t>(j - 1)] = kappa / N;
    div_[static_cast<std::size_t>(j - 1)] = dsum;
    synthesise();
    progress();
  }
  estimate(out);
  // Each level's noise variance relative to sigma^2, the scaling band's the
  // coarsest level's, and the risk estimate.
  double scaling_energy = 0.0;
  for (std::size_t k = 0; k < bins; ++k)
    scaling_energy += ((k == 0 || (N % 2 == 0 && k == bins - 1)) ? 1.0 : 2.0) * scaling_power_[k];
  scaling_energy /= N;
  const double sigma2 = sigma * sigma;
  std::vector<double> rel(static_cast<std::size_t>(J_));
  double noise = 0.0;
  for (int j = 1; j <= J_; ++j) {
    const double s = scale_[static_cast<std::size_t>(j - 1)];
    rel[static_cast<std::size_t>(j - 1)] = per_level ? (s * s * std::ldexp(1.0, j)) / sigma2 : 1.0;
    noise += std::ldexp(rel[static_cast<std::size_t>(j - 1)], -j);
  }
  noise_var_ = (noise + std::ldexp(rel[static_cast<std::size_t>(J_ - 1)], -J_)) * sigma2;
  auto risk_of = [&](std::span<const double> e, double divergence) {
    double ss = 0.0;
    for (std::size_t t = 0; t < n; ++t) ss += (e[t] - y[t]) * (e[t] - y[t]);
    return ss / N - noise_var_ + 2.0 * sigma2 * divergence / N;
  };
  double div = N * scaling_energy * rel[static_cast<std::size_t>(J_ - 1)];
  for (int j = 1; j <= J_; ++j)
    div += energy_[static_cast<std::size_t>(j - 1)] * div_[static_cast<std::size_t>(j - 1)] * rel[static_cast<std::size_t>(j - 1)];
  risk_ = risk_of(out, div);
  if (!two_stage) return;

  // The two-stage estimate: the pilot's empirical Wiener gain on the
  // signal's coefficients.
  std::copy(out.begin(), out.end(), fft_.real());
  fft_.forward();
  std::copy_n(fft_.spectrum(), bins, PX_.begin());
  keep_scaling();
  restart();
  for (int j = 1; j <= J_; ++j) {
    advance();
    const double s = scale_[static_cast<std::size_t>(j - 1)];
    const double s2 = s * s;
    analyse(PX_);
    std::copy_n(fft_.real(), n, p_.begin());
    analyse(X_);
    double* fr = fft_.real();
    double gsum = 0.0, asum = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      const double p = p_[t] * inv_n;
      const double p2 = p * p;
      const double w = fr[t] * inv_n;
      const double den = p2 + s2;
      const double g = p2 / den;
      fr[t] = g * w;
      gsum += g;
      asum += w * (2.0 * p * s2 / (den * den));
    }
    gdiv_[static_cast<std::size_t>(j - 1)] = gsum;
    adiv_[static_cast<std::size_t>(j - 1)] = asum;
    synthesise();
    progress();
  }
  estimate(out);
  div = N * scaling_energy * rel[static_cast<std::size_t>(J_ - 1)];
  for (int j = 1; j <= J_; ++j) {
    const auto l = static_cast<std::size_t>(j - 1);
    div += (energy_[l] * gdiv_[l] + kappa_[l] * adiv_[l]) * rel[l];
  }
  risk_ = risk_of(out, div);
}

}  // namespace korvane::detail
