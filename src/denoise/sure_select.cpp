#include "denoise/sure_select.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/parallel.hpp"
#include "core/refusal.hpp"
#include "denoise/noise_level.hpp"
#include "denoise/noise_scale.hpp"
#include "denoise/shrinkage.hpp"
#include "kernels/shrinkage_kernels.hpp"

namespace korvane::detail {

namespace {

constexpr const char* wavelet_list[] = {"haar", "db2", "sym4", "sym6", "sym8", "sym12"};

// The level spectra and pair kernels of the candidates are kept between runs
// while all kept together take at most this many bytes; the others (long
// signals, many levels) are made again on every run, one pair at a time.
constexpr double kept_bytes = 128.0 * 1024 * 1024;

// The exponent of the smooth hard rule: u = (|z| / T)^8 in three squarings.
inline double eighth_power(double r) {
  const double r2 = r * r;
  const double r4 = r2 * r2;
  return r4 * r4;
}

}  // namespace

std::span<const char* const> select_wavelets() { return wavelet_list; }

std::vector<SelectCandidate> select_candidates(int N, std::optional<int> levels) {
  // haar (2 taps) has the largest limit, floor(log2 N).
  const int J = levels ? *levels : std::max(N >= 1 ? floor_log2(N) - 3 : 0, 1);
  check_level_count(N, 2, J);
  std::vector<SelectCandidate> out;
  for (const char* name : wavelet_list) {
    const int L = static_cast<int>(find_wavelet(name).length);
    const int limit = shrink_level_limit(N, L);
    if (limit >= 1) out.push_back({name, std::min(J, limit)});
  }
  return out;
}

double select_noise_level(std::span<const double> y) {
  const FilterBank fb(find_wavelet("sym4"));
  const std::size_t N = y.size(), half = N / 2, L = fb.dec_hi.size();
  std::vector<double> d(half), work(half);
  for (std::size_t k = 0; k < half; ++k) {
    double s = 0.0;
    for (std::size_t i = 0; i < L; ++i) {
      // (2k + 1 - i) mod N, with i possibly beyond N.
      const long long idx = static_cast<long long>(2 * k + 1) - static_cast<long long>(i);
      const long long n = static_cast<long long>(N);
      s += fb.dec_hi[i] * y[static_cast<std::size_t>(((idx % n) + n) % n)];
    }
    d[k] = s;
  }
  return robust_scale(d, work);
}

struct SureSelect::Prepared {
  FilterBank fb;
  LevelSpectra spectra;
  std::vector<double> kappa;       // sum_tau r_(j,V)(tau)^2 by level
  std::vector<Spectrum> kernels;   // DFT of r_(j,j')^2 for j <= j', row by row; empty when not kept
  Prepared(const SelectCandidate& c, RealFft& fft)
      : fb(find_wavelet(c.wavelet)), spectra(fb, c.levels, fft) {
    const int J = c.levels, B = spectra.bins();
    kappa.resize(static_cast<std::size_t>(J));
    std::vector<std::complex<double>> power(static_cast<std::size_t>(B));
    const auto G = spectra.scaling();
    for (int j = 1; j <= J; ++j) {
      const auto H = spectra.detail(j);
      for (int k = 0; k < B; ++k)
        power[static_cast<std::size_t>(k)] = std::norm(H[static_cast<std::size_t>(k)] * G[static_cast<std::size_t>(k)]);
      kappa[static_cast<std::size_t>(j - 1)] = full_sum(power, spectra.size()) / spectra.size();
    }
  }
  // Bytes of the spectra and of the kernels once made.
  double bytes() const {
    const double J = spectra.levels();
    return (J + 1 + J * (J + 1) / 2) * spectra.bins() * sizeof(std::complex<double>);
  }
  bool kept = false;  // kept between runs, kernels included
};

namespace {

using Complex = std::complex<double>;

// Products without the NaN recovery of std::complex's operator*.
inline Complex mul(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline Complex mul_conj(Complex a, Complex b) {  // a conj(b)
  return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}

// The weight of half-spectrum bin k in a sum over all N bins: 1 for bin 0
// and (N even) bin N/2, 2 for the bins that have a mirror.
inline double bin_weight(std::size_t k, int N) {
  return k == 0 || (N % 2 == 0 && k == static_cast<std::size_t>(N / 2)) ? 1.0 : 2.0;
}

}  // namespace

SureSelect::SureSelect(int N, std::vector<SelectCandidate> candidates, Stages stages, bool keep)
    : N_(N), candidates_(std::move(candidates)), stages_(stages), keep_(keep), fft_(N), prepared_(candidates_.size()) {}

SureSelect::~SureSelect() = default;

SureSelect::Prepared& SureSelect::prepare(std::size_t c) {
  if (!prepared_[c]) {
    prepared_[c] = std::make_unique<Prepared>(candidates_[c], fft_);
    // Kept in candidate order while the budget lasts.
    if (keep_ && kept_bytes_ + prepared_[c]->bytes() <= kept_bytes) {
      prepared_[c]->kept = true;
      kept_bytes_ += prepared_[c]->bytes();
    }
  }
  return *prepared_[c];
}

SelectChoice SureSelect::run(std::span<const double> y, std::optional<double> known_sigma, std::span<double> out) {
  const auto n = static_cast<std::size_t>(N_);
  SelectChoice choice;
  choice.sigma = known_sigma ? *known_sigma : noise_ == NoiseMode::first ? select_noise_level(y) : robust_noise_level(y);
  risks_.assign(2 * candidates_.size(), std::numeric_limits<double>::quiet_NaN());
  pair_risks_.assign(candidates_.size(), std::numeric_limits<double>::quiet_NaN());
  input_risk_ = std::numeric_limits<double>::quiet_NaN();
  // The method is scale equivariant, so it runs on y 2^-e, e the exponent of
  // sigma, and scales back: exact in binary arithmetic, and it keeps the
  // squares of the work in range for subnormal and huge signals alike. A
  // noise level of 0, or below 2^-480 of the largest sample (where the
  // estimate is y to far below its own rounding), returns y.
  double peak = 0.0;
  for (const double v : y) peak = std::max(peak, std::fabs(v));
  if (choice.sigma == 0.0 || (std::isfinite(peak) && choice.sigma < std::ldexp(peak, -480))) {
    std::copy(y.begin(), y.end(), out.begin());
    return choice;
  }
  const int exponent = std::isfinite(choice.sigma) ? std::ilogb(choice.sigma) : 0;
  Work& w = work_;
  // With progress (and so a possible cancel) the output waits in a buffer.
  const std::span<double> final_out = out;
  if (progress_) {
    held_out_.resize(n);
    out = held_out_;
  }
  w.scaled.resize(n);
  for (std::size_t t = 0; t < n; ++t) w.scaled[t] = std::ldexp(y[t], -exponent);
  // A known sigma is the level of white noise.
  const bool per_level = !known_sigma && (noise_ == NoiseMode::all || !given_scales_.empty());
  scaled_given_.clear();
  if (!known_sigma && !given_scales_.empty()) {
    int most = 0;
    for (const SelectCandidate& cand : candidates_) most = std::max(most, cand.levels);
    const int given = static_cast<int>(given_scales_.size());
    for (int j = 1; j <= most; ++j) {
      const double s = j <= given ? given_scales_[static_cast<std::size_t>(j - 1)]
                                  : given_scales_.back() * std::sqrt(std::ldexp(1.0, given - j));
      // A band that read no noise at all takes the white level's share.
      scaled_given_.push_back(std::ldexp(s > 0.0 && std::isfinite(s) ? s : choice.sigma * modwt_level_scale(j), -exponent));
    }
  }
  const SelectChoice c = run_scaled(w.scaled, std::ldexp(choice.sigma, -exponent), per_level, out);
  for (std::size_t t = 0; t < n; ++t) out[t] = std::ldexp(out[t], exponent);
  for (double& r : risks_) r = std::ldexp(r, 2 * exponent);
  input_risk_ = std::ldexp(input_risk_, 2 * exponent);
  for (double& r : pair_risks_) r = std::ldexp(r, 2 * exponent);
  if (progress_) std::copy(out.begin(), out.end(), final_out.begin());
  choice.candidate = c.candidate;
  choice.two_stage = c.two_stage;
  choice.input_kept = c.input_kept;
  choice.sure = std::ldexp(c.sure, 2 * exponent);
  return choice;
}

namespace {

inline std::span<double> level_of(std::vector<double>& v, int j, std::size_t n) {
  return std::span<double>(v).subspan(static_cast<std::size_t>(j - 1) * n, n);
}
inline std::span<Complex> spectrum_of(std::vector<Complex>& v, int j, std::size_t bins) {
  return std::span<Complex>(v).subspan(static_cast<std::size_t>(j - 1) * bins, bins);
}

}  // namespace

void SureSelect::step(double count) {
  done_ += count;
  if (progress_ && !progress_(std::min(done_ / units_, 1.0))) throw Cancelled{};
}

// Runs body(f, j, held, share, add) for j = 1 .. J, each level's share of
// the estimate ending up added to acc in level order. On request the levels
// run on several threads, each range with an FFT and a working array of its
// own, the shares kept apart and added afterwards in the same order: the
// same doubles as one thread.
template <class Body>
void SureSelect::every_level(int J, Spectrum& acc, Body&& body) {
  const auto n = static_cast<std::size_t>(N_), bins = static_cast<std::size_t>(N_ / 2 + 1);
  Work& w = work_;
  if (range_count(static_cast<std::size_t>(J), 1) <= 1) {
    for (int j = 1; j <= J; ++j) {
      body(fft_, j, std::span<double>(w.held), std::span<Complex>(acc), true);
      step(1.0);
    }
    return;
  }
  w.shares.resize(static_cast<std::size_t>(J) * bins);
  parallel_ranges(static_cast<std::size_t>(J), 1, 1, [&](std::size_t begin, std::size_t end) {
    RealFft f(N_);
    std::vector<double> own(n);
    for (std::size_t l = begin; l < end; ++l) {
      const int j = static_cast<int>(l) + 1;
      body(f, j, std::span<double>(own), spectrum_of(w.shares, j, bins), false);
    }
  });
  for (int j = 1; j <= J; ++j) {
    const auto share = spectrum_of(w.shares, j, bins);
    for (std::size_t k = 0; k < bins; ++k) acc[k] += share[k];
  }
  step(J);
}

namespace {

// The scaling band is kept: its share of every estimate is X |G_J|^2.
void keep_scaling(const Spectrum& X, std::span<const Complex> G, Spectrum& acc) {
  for (std::size_t k = 0; k < acc.size(); ++k) acc[k] = X[k] * std::norm(G[k]);
}
// IDFT(from H_j) into f's real buffer, unscaled.
void analyse(RealFft& f, const Spectrum& from, std::span<const Complex> H) {
  Complex* fs = f.spectrum();
  for (std::size_t k = 0; k < from.size(); ++k) fs[k] = mul(from[k], H[k]);
  f.inverse();
}
// share = conj(H_j) DFT(f's real buffer), or share += that.
void synthesise(RealFft& f, std::span<const Complex> H, std::span<Complex> share, bool add) {
  f.forward();
  const Complex* fs = f.spectrum();
  if (add)
    for (std::size_t k = 0; k < share.size(); ++k) share[k] += mul_conj(fs[k], H[k]);
  else
    for (std::size_t k = 0; k < share.size(); ++k) share[k] = mul_conj(fs[k], H[k]);
}
// The spectrum of v into `to`, through f.
void keep_spectrum(RealFft& f, std::span<const double> v, std::span<Complex> to) {
  std::copy(v.begin(), v.end(), f.real());
  f.forward();
  std::copy_n(f.spectrum(), to.size(), to.begin());
}

}  // namespace

double SureSelect::pilot_stage(Prepared& prep, double sigma, bool per_level) {
  const int N = N_;
  const auto n = static_cast<std::size_t>(N), bins = static_cast<std::size_t>(N / 2 + 1);
  const double inv_n = 1.0 / N;
  const double T = std::sqrt(2.0 * std::log(threshold_length_ > 0 ? threshold_length_ : static_cast<double>(N)));
  const LevelSpectra& sp = prep.spectra;
  const int J = sp.levels();
  Work& w = work_;
  keep_scaling(w.X, sp.scaling(), w.S);
  every_level(J, w.S, [&](RealFft& f, int j, std::span<double> hold, std::span<Complex> share, bool add) {
    const auto H = sp.detail(j);
    analyse(f, w.X, H);
    double* fr = f.real();
    const std::span<double> Wj = level_of(w.W, j, n);
    for (std::size_t t = 0; t < n; ++t) Wj[t] = fr[t] * inv_n;
    // White noise: sigma 2^(-j/2); coloured: the level's own.
    // Given scales: at most the level's own median's, which signal sparse
    // in time (spikes, jumps) leaves where it raises a band's floor.
    const double s = !scaled_given_.empty() ? std::min(scaled_given_[static_cast<std::size_t>(j - 1)], robust_scale(Wj, hold))
                     : per_level            ? robust_scale(Wj, hold)
                                            : sigma * modwt_level_scale(j);
    w.level_scale[static_cast<std::size_t>(j - 1)] = s;
    double dsum = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      const double z = Wj[t] / s;
      const double u = eighth_power(std::fabs(z) / T);
      const double e = u > 746.0 ? 0.0 : std::exp(-u);  // exp(-u) is 0 there
      fr[t] = s * (z * (1.0 - e));
      const double d = e == 0.0 ? 1.0 : 1.0 - e + 8.0 * u * e;  // u may be infinite
      hold[t] = d;
      dsum += d;
    }
    synthesise(f, H, share, add);
    keep_spectrum(f, hold, spectrum_of(w.FD, j, bins));
    w.level_sums[2 * static_cast<std::size_t>(j - 1)] = dsum;
  });
  // Each level's noise variance relative to sigma^2 (exactly 1 for white
  // noise), the scaling band's taken as the coarsest level's.
  const double sigma2 = sigma * sigma;
  w.rel.resize(static_cast<std::size_t>(J));
  for (int j = 1; j <= J; ++j) {
    const double s = w.level_scale[static_cast<std::size_t>(j - 1)];
    w.rel[static_cast<std::size_t>(j - 1)] = per_level ? (s * s * std::ldexp(1.0, j)) / sigma2 : 1.0;
  }
  double div_p = N * sp.scaling_energy() * w.rel[static_cast<std::size_t>(J - 1)];
  for (int j = 1; j <= J; ++j)
    div_p += sp.detail_energy(j) * w.level_sums[2 * static_cast<std::size_t>(j - 1)] * w.rel[static_cast<std::size_t>(j - 1)];
  real_signal(w.S, fft_, w.est);
  return div_p;
}

double SureSelect::wiener_stage(Prepared& prep) {
  const int N = N_;
  const auto n = static_cast<std::size_t>(N), bins = static_cast<std::size_t>(N / 2 + 1);
  const double inv_n = 1.0 / N;
  const LevelSpectra& sp = prep.spectra;
  const int J = sp.levels();
  Work& w = work_;
  half_spectrum(w.est, fft_, w.PX);
  keep_scaling(w.X, sp.scaling(), w.S);
  every_level(J, w.S, [&](RealFft& f, int j, std::span<double> hold, std::span<Complex> share, bool add) {
    const double s = w.level_scale[static_cast<std::size_t>(j - 1)];
    const double s2 = s * s;
    const auto H = sp.detail(j);
    analyse(f, w.PX, H);
    double* fr = f.real();
    const std::span<const double> Wj = level_of(w.W, j, n);
    double gsum = 0.0, asum = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      const double p = fr[t] * inv_n;
      const double p2 = p * p;
      const double den = p2 + s2;
      const double g = p2 / den;
      const double a = Wj[t] * (2.0 * p * s2 / (den * den));
      fr[t] = g * Wj[t];
      hold[t] = a;
      gsum += g;
      asum += a;
    }
    synthesise(f, H, share, add);
    keep_spectrum(f, hold, spectrum_of(w.A, j, bins));
    w.level_sums[2 * static_cast<std::size_t>(j - 1)] = gsum;
    w.level_sums[2 * static_cast<std::size_t>(j - 1) + 1] = asum;
  });
  double div_f = N * sp.scaling_energy() * w.rel[static_cast<std::size_t>(J - 1)];
  for (int j = 1; j <= J; ++j) {
    const auto l = static_cast<std::size_t>(j - 1);
    div_f += (sp.detail_energy(j) * w.level_sums[2 * l] + prep.kappa[l] * w.level_sums[2 * l + 1]) * w.rel[l];
  }
  real_signal(w.S, fft_, w.est);
  return div_f;
}

// The pilot's dependence on y through p: over every pair of levels,
// <a_j, r_(j,j')^2 (*) eta'_j'> (and the same with j and j' swapped, whose
// kernel is the conjugate), r the circular cross-correlation of the two
// level filters; the kernels are the DFTs of r^2.
double SureSelect::pair_divergence(Prepared& prep) {
  const int N = N_;
  const auto n = static_cast<std::size_t>(N), bins = static_cast<std::size_t>(N / 2 + 1);
  const double inv_n = 1.0 / N;
  const LevelSpectra& sp = prep.spectra;
  const int J = sp.levels();
  Work& w = work_;
  const bool keep = prep.kept;
  const bool have = keep && !prep.kernels.empty();
  const auto pair_count = static_cast<std::size_t>(J * (J + 1) / 2);
  if (keep && !have) prep.kernels.resize(pair_count);
  // The level pair of each index, rows j = 1 .. J of j2 = j .. J.
  std::vector<std::pair<int, int>> pair_levels;
  pair_levels.reserve(pair_count);
  for (int j = 1; j <= J; ++j)
    for (int j2 = j; j2 <= J; ++j2) pair_levels.emplace_back(j, j2);
  w.pair_sums.assign(pair_count, 0.0);
  // The pairs [begin, end), their kernels made (when not kept) with `f`.
  auto pair_range = [&](std::size_t begin, std::size_t end, RealFft* f) {
    for (std::size_t index = begin; index < end; ++index) {
      const auto [j, j2] = pair_levels[index];
      const Complex* K = nullptr;
      if (have) {
        K = prep.kernels[index].data();
      } else {
        Complex* fs = f->spectrum();
        double* fr = f->real();
        const auto a = sp.detail(j), b = sp.detail(j2);
        for (std::size_t k = 0; k < bins; ++k) fs[k] = mul_conj(a[k], b[k]);
        f->inverse();
        const double scale = inv_n * inv_n;
        for (std::size_t t = 0; t < n; ++t) fr[t] = fr[t] * fr[t] * scale;
        f->forward();
        if (keep) prep.kernels[index].assign(fs, fs + bins);
        K = fs;
      }
      const auto a1 = spectrum_of(w.A, j, bins), d2 = spectrum_of(w.FD, j2, bins);
      double sum = 0.0;
      if (j2 == j) {
        for (std::size_t k = 0; k < bins; ++k) {
          const Complex kd = mul(K[k], d2[k]);
          sum += bin_weight(k, N) * (a1[k].real() * kd.real() + a1[k].imag() * kd.imag());
        }
      } else {
        const auto a2 = spectrum_of(w.A, j2, bins), d1 = spectrum_of(w.FD, j, bins);
        for (std::size_t k = 0; k < bins; ++k) {
          const Complex kd = mul(K[k], d2[k]);       // K d_j'
          const Complex kc = mul_conj(d1[k], K[k]);  // conj(K) d_j
          sum += bin_weight(k, N) * (a1[k].real() * kd.real() + a1[k].imag() * kd.imag() +
                                     a2[k].real() * kc.real() + a2[k].imag() * kc.imag());
        }
      }
      w.pair_sums[index] = sum;
    }
  };
  // On request the pairs run on several threads, each range making its
  // kernels with an FFT of its own; every pair's sum is the same whichever
  // range computes it, and they are added in one order.
  if (range_count(pair_count, 1) <= 1) {
    // Row by row of the pairs, progress after each.
    std::size_t index = 0;
    for (int j = 1; j <= J; ++j) {
      const std::size_t row = static_cast<std::size_t>(J - j + 1);
      pair_range(index, index + row, &fft_);
      index += row;
      step(static_cast<double>(row));
    }
  } else {
    parallel_ranges(pair_count, 1, 1, [&](std::size_t begin, std::size_t end) {
      std::unique_ptr<RealFft> own = have ? nullptr : std::make_unique<RealFft>(N);
      pair_range(begin, end, own.get());
    });
    step(static_cast<double>(pair_count));
  }
  double pairs = 0.0;
  for (std::size_t index = 0; index < pair_count; ++index) {
    const auto [j, j2] = pair_levels[index];
    pairs += w.pair_sums[index] * std::sqrt(w.rel[static_cast<std::size_t>(j - 1)] * w.rel[static_cast<std::size_t>(j2 - 1)]);
  }
  return pairs / N;
}

SelectChoice SureSelect::run_scaled(std::span<const double> y, double sigma, bool per_level, std::span<double> out) {
  const int N = N_;
  const auto n = static_cast<std::size_t>(N), bins = static_cast<std::size_t>(N / 2 + 1);
  SelectChoice choice;
  choice.sigma = sigma;
  const double sigma2 = sigma * sigma;

  int most = 0;
  for (const SelectCandidate& c : candidates_) most = std::max(most, c.levels);
  // Per level: the signal's coefficients W_j, and the spectra of eta'_j and
  // of a_j = W_j g'_j for the divergence; made once for the runs to come.
  Work& w = work_;
  w.X.resize(bins);
  w.S.resize(bins);
  w.PX.resize(bins);
  w.held.resize(n);
  w.est.resize(n);
  w.W.resize(static_cast<std::size_t>(most) * n);
  w.FD.resize(static_cast<std::size_t>(most) * bins);
  w.A.resize(static_cast<std::size_t>(most) * bins);
  w.level_scale.resize(static_cast<std::size_t>(most));
  half_spectrum(y, fft_, w.X);

  // divergence: weighted by the levels' noise variances relative to
  // sigma^2; noise_var: the signal's.
  auto risk_of = [&](std::span<const double> e, double divergence, double noise_var) {
    double ss = 0.0;
    for (std::size_t t = 0; t < n; ++t) ss += (e[t] - y[t]) * (e[t] - y[t]);
    return ss / N - noise_var + 2.0 * sigma2 * divergence / N;
  };
  // The noisy input's risk: its noise variance (the least over the
  // candidates' estimates of it).
  double identity_risk = std::numeric_limits<double>::infinity();
  double best = std::numeric_limits<double>::infinity();
  // The first estimate, then any with a smaller risk (a number beats NaN).
  auto offer = [&](double risk, int c, bool two_stage) {
    risks_[2 * static_cast<std::size_t>(c) + (two_stage ? 1 : 0)] = risk;
    if (stages_ == (two_stage ? Stages::pilot : Stages::two_stage)) return;
    if (choice.candidate >= 0 && !(risk < best) && !(std::isnan(best) && !std::isnan(risk))) return;
    best = risk;
    choice.candidate = c;
    choice.two_stage = two_stage;
    choice.sure = risk;
    std::copy(w.est.begin(), w.est.end(), out.begin());
  };

  // Progress: units of work, one per level of each stage and per level pair.
  units_ = 0.0;
  done_ = 0.0;
  for (const SelectCandidate& c : candidates_) units_ += 2.0 * c.levels + c.levels * (c.levels + 1) / 2.0;
  if (progress_ && !progress_(0.0)) throw Cancelled{};
  for (std::size_t c = 0; c < candidates_.size(); ++c) {
    Prepared& prep = prepare(c);
    const int J = prep.spectra.levels();
    w.level_sums.assign(2 * static_cast<std::size_t>(J), 0.0);

    const double div_p = pilot_stage(prep, sigma, per_level);
    // The noise variance of the signal the levels add up to.
    double noise_var = 0.0;
    for (int j = 1; j <= J; ++j) noise_var += std::ldexp(w.rel[static_cast<std::size_t>(j - 1)], -j);
    noise_var = (noise_var + std::ldexp(w.rel[static_cast<std::size_t>(J - 1)], -J)) * sigma2;
    identity_risk = std::min(identity_risk, noise_var);
    offer(risk_of(w.est, div_p, noise_var), static_cast<int>(c), false);

    double div_f = wiener_stage(prep);
    const double pairs = pair_divergence(prep);
    div_f += pairs;
    pair_risks_[c] = 2.0 * sigma2 * pairs / N;
    offer(risk_of(w.est, div_f, noise_var), static_cast<int>(c), true);
    // Long signals: the candidate's spectra go before the next one's are made.
    if (!prep.kept) prepared_[c].reset();
  }
  input_risk_ = identity_risk;
  // The guard: no estimate whose risk is not clearly below the noisy
  // input's. The margin, 5%, covers the spread of the risk estimate and of
  // the noise level it rests on (an estimate that wins by less gains little).
  if (guard_ && choice.candidate >= 0 && !(choice.sure < 0.95 * identity_risk) && std::isfinite(identity_risk)) {
    choice.input_kept = true;
    choice.sure = identity_risk;
    std::copy(y.begin(), y.end(), out.begin());
  }
  return choice;
}

}  // namespace korvane::detail
