#include "denoise/sure_select.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "denoise/shrinkage.hpp"
#include "kernels/shrinkage_kernels.hpp"

namespace korvane::detail {

namespace {

constexpr const char* wavelet_list[] = {"haar", "db2", "sym4", "sym6", "sym8", "sym12"};

// The pair kernels of a candidate are kept between runs while they take at
// most this many bytes; beyond it (long signals, many levels) they are made
// again on every run, one pair at a time.
constexpr double kept_bytes = 32.0 * 1024 * 1024;

// The exponent of the smooth hard rule: u = (|z| / T)^8 in three squarings.
inline double eighth_power(double r) {
  const double r2 = r * r;
  const double r4 = r2 * r2;
  return r4 * r4;
}

}  // namespace

std::span<const char* const> select_wavelets() { return wavelet_list; }

std::vector<SelectCandidate> select_candidates(const char* function, int N, std::optional<int> levels) {
  // haar (2 taps) has the largest limit, floor(log2 N).
  const int J = levels ? *levels : std::max(N >= 1 ? floor_log2(N) - 3 : 0, 1);
  check_level_count(function, N, 2, J);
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
  return median_magnitude(d, work) / 0.6745;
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
  bool keeps_kernels() const {
    const double J = spectra.levels();
    return J * (J + 1) / 2 * spectra.bins() * sizeof(std::complex<double>) <= kept_bytes;
  }
};

namespace {

// DFT of r^2, r = IDFT(H_j conj(H_j')) the circular cross-correlation of two
// level filters.
void pair_kernel(const LevelSpectra& s, int j, int j2, RealFft& fft, std::span<double> r,
                 std::span<std::complex<double>> out) {
  const auto a = s.detail(j), b = s.detail(j2);
  const int B = s.bins();
  for (int k = 0; k < B; ++k)
    out[static_cast<std::size_t>(k)] = a[static_cast<std::size_t>(k)] * std::conj(b[static_cast<std::size_t>(k)]);
  real_signal(out, fft, r);
  for (double& v : r) v *= v;
  half_spectrum(r, fft, out);
}

}  // namespace

SureSelect::SureSelect(int N, std::vector<SelectCandidate> candidates)
    : N_(N), candidates_(std::move(candidates)), fft_(N), prepared_(candidates_.size()) {}

SureSelect::~SureSelect() = default;

SureSelect::Prepared& SureSelect::prepare(std::size_t c) {
  if (!prepared_[c]) prepared_[c] = std::make_unique<Prepared>(candidates_[c], fft_);
  return *prepared_[c];
}

SelectChoice SureSelect::run(std::span<const double> y, std::optional<double> known_sigma, std::span<double> out) {
  const int N = N_, B = N / 2 + 1;
  const auto n = static_cast<std::size_t>(N), bins = static_cast<std::size_t>(B);
  SelectChoice choice;
  choice.sigma = known_sigma ? *known_sigma : select_noise_level(y);
  risks_.assign(2 * candidates_.size(), std::numeric_limits<double>::quiet_NaN());
  if (choice.sigma == 0.0) {
    std::copy(y.begin(), y.end(), out.begin());
    return choice;
  }
  const double sigma = choice.sigma, sigma2 = sigma * sigma;
  const double T = std::sqrt(2.0 * std::log(static_cast<double>(N)));

  Spectrum X(bins), S(bins), E(bins), PX(bins);
  std::vector<double> W(n), p(n), buf(n), buf2(n), est(n);
  half_spectrum(y, fft_, X);
  auto risk_of = [&](std::span<const double> e, double divergence) {
    double ss = 0.0;
    for (std::size_t t = 0; t < n; ++t) ss += (e[t] - y[t]) * (e[t] - y[t]);
    return ss / N - sigma2 + 2.0 * sigma2 * divergence / N;
  };
  double best = std::numeric_limits<double>::infinity();
  // The first estimate, then any with a smaller risk (a number beats NaN).
  auto offer = [&](double risk, int c, bool two_stage) {
    risks_[2 * static_cast<std::size_t>(c) + (two_stage ? 1 : 0)] = risk;
    if (choice.candidate >= 0 && !(risk < best) && !(std::isnan(best) && !std::isnan(risk))) return;
    best = risk;
    choice.candidate = c;
    choice.two_stage = two_stage;
    choice.sure = risk;
    std::copy(est.begin(), est.end(), out.begin());
  };

  std::vector<Spectrum> FD, A;
  for (std::size_t c = 0; c < candidates_.size(); ++c) {
    Prepared& prep = prepare(c);
    const LevelSpectra& sp = prep.spectra;
    const int J = sp.levels();
    const auto G = sp.scaling();
    FD.assign(static_cast<std::size_t>(J), Spectrum(bins));
    A.assign(static_cast<std::size_t>(J), Spectrum(bins));

    // The scaling band is kept: its share of every estimate is X |G_J|^2.
    auto keep_scaling = [&](Spectrum& acc) {
      for (std::size_t k = 0; k < bins; ++k) acc[k] = X[k] * std::norm(G[k]);
    };
    auto level_of = [&](const Spectrum& spectrum, int j, std::span<double> dst) {
      const auto H = sp.detail(j);
      for (std::size_t k = 0; k < bins; ++k) E[k] = spectrum[k] * H[k];
      real_signal(E, fft_, dst);
    };
    auto add_synthesis = [&](std::span<const double> coefficients, int j, Spectrum& acc) {
      half_spectrum(coefficients, fft_, E);
      const auto H = sp.detail(j);
      for (std::size_t k = 0; k < bins; ++k) acc[k] += std::conj(H[k]) * E[k];
    };

    // ---- pilot: smooth hard threshold ----
    keep_scaling(S);
    double div_p = N * sp.scaling_energy();
    for (int j = 1; j <= J; ++j) {
      const double s = sigma * std::pow(2.0, -j / 2.0);
      level_of(X, j, W);
      double dsum = 0.0;
      for (std::size_t t = 0; t < n; ++t) {
        const double z = W[t] / s;
        const double u = eighth_power(std::fabs(z) / T);
        const double e = std::exp(-u);
        buf[t] = s * (z * (1.0 - e));
        const double d = 1.0 - e + 8.0 * u * e;
        buf2[t] = d;
        dsum += d;
      }
      add_synthesis(buf, j, S);
      half_spectrum(buf2, fft_, FD[static_cast<std::size_t>(j - 1)]);
      div_p += sp.detail_energy(j) * dsum;
    }
    real_signal(S, fft_, est);
    offer(risk_of(est, div_p), static_cast<int>(c), false);

    // ---- two-stage: the pilot's empirical Wiener gain ----
    half_spectrum(est, fft_, PX);
    keep_scaling(S);
    double div_f = N * sp.scaling_energy();
    for (int j = 1; j <= J; ++j) {
      const double s = sigma * std::pow(2.0, -j / 2.0);
      const double s2 = s * s;
      level_of(PX, j, p);
      level_of(X, j, W);
      double gsum = 0.0, asum = 0.0;
      for (std::size_t t = 0; t < n; ++t) {
        const double p2 = p[t] * p[t];
        const double den = p2 + s2;
        const double g = p2 / den;
        const double a = W[t] * (2.0 * p[t] * s2 / (den * den));
        buf[t] = g * W[t];
        buf2[t] = a;
        gsum += g;
        asum += a;
      }
      add_synthesis(buf, j, S);
      half_spectrum(buf2, fft_, A[static_cast<std::size_t>(j - 1)]);
      div_f += sp.detail_energy(j) * gsum + prep.kappa[static_cast<std::size_t>(j - 1)] * asum;
    }
    real_signal(S, fft_, est);

    // The pilot's dependence on y through p: sum over pairs of levels of
    // <a_j, r_(j,j')^2 (*) eta'_j'>, each unordered pair's kernel serving both orders.
    const bool keep = prep.keeps_kernels();
    const bool have = keep && !prep.kernels.empty();
    if (keep && !have) prep.kernels.reserve(static_cast<std::size_t>(J * (J + 1) / 2));
    std::size_t index = 0;
    Spectrum K(bins);
    for (int j = 1; j <= J; ++j) {
      for (int j2 = j; j2 <= J; ++j2, ++index) {
        const Spectrum* kernel = &K;
        if (have) {
          kernel = &prep.kernels[index];
        } else {
          pair_kernel(sp, j, j2, fft_, buf, K);
          if (keep) prep.kernels.push_back(K);
        }
        const Spectrum& a1 = A[static_cast<std::size_t>(j - 1)];
        const Spectrum& d2 = FD[static_cast<std::size_t>(j2 - 1)];
        for (std::size_t k = 0; k < bins; ++k) E[k] = std::conj(a1[k]) * (*kernel)[k] * d2[k];
        div_f += full_sum(E, N) / N;
        if (j2 != j) {
          const Spectrum& a2 = A[static_cast<std::size_t>(j2 - 1)];
          const Spectrum& d1 = FD[static_cast<std::size_t>(j - 1)];
          for (std::size_t k = 0; k < bins; ++k) E[k] = std::conj(a2[k] * (*kernel)[k]) * d1[k];
          div_f += full_sum(E, N) / N;
        }
      }
    }
    offer(risk_of(est, div_f), static_cast<int>(c), true);
    // Long signals: the candidate's spectra go before the next one's are made.
    if (!keep) prepared_[c].reset();
  }
  return choice;
}

}  // namespace korvane::detail
