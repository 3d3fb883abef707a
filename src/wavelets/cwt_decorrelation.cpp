// The decorrelation factors of a continuous wavelet, from the second moments
// of its transform of white noise (see derived_decorrelation).
#include <cmath>
#include <complex>
#include <map>
#include <mutex>
#include <numbers>
#include <span>
#include <tuple>
#include <vector>

#include "wavelets/cwt_wavelets.hpp"

namespace korvane::detail {

namespace {

constexpr double pi = std::numbers::pi;

// The time fit: an e-folding time of 32 samples (dt = 1) on a periodic grid
// far longer than the wavelet, n up to 3 sqrt(2) e-folding times.
constexpr int time_grid = 4096;
constexpr double efolding_samples = 32.0;
// The scale fit: 13 scales a quarter octave apart, from a period of 16 samples.
constexpr int scale_grid = 8192;
constexpr double scale_step = 0.25;
constexpr int scale_count = 13;
constexpr double first_period = 16.0;

// The width g > 0 whose sqrt(1 + (x / g)^2) fits y best in least squares:
// a scan of log g, then golden sections about the best point.
double fit_width(std::span<const double> x, std::span<const double> y) {
  const auto cost = [&](double log_g) {
    const double g = std::exp(log_g);
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double r = y[i] - std::sqrt(1.0 + (x[i] / g) * (x[i] / g));
      sum += r * r;
    }
    return sum;
  };
  constexpr double step = 0.05;
  double best = -8.0, best_cost = cost(best);
  for (double lg = -8.0 + step; lg <= 8.0; lg += step) {
    const double c = cost(lg);
    if (c < best_cost) {
      best = lg;
      best_cost = c;
    }
  }
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = best - step, b = best + step;
  double c = b - ratio * (b - a), d = a + ratio * (b - a);
  double fc = cost(c), fd = cost(d);
  for (int i = 0; i < 80; ++i) {
    if (fc < fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - ratio * (b - a);
      fc = cost(c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + ratio * (b - a);
      fd = cost(d);
    }
  }
  return std::exp(0.5 * (a + b));
}

double angular(int k, int M) { return 2.0 * pi * (k <= M / 2 ? k : k - M) / M; }

double time_decorrelation(const CwtWavelet& w) {
  const double s = efolding_samples / w.efolding_factor;
  const int lags = static_cast<int>(std::lround(3.0 * std::numbers::sqrt2 * efolding_samples));
  // R(t) = E[W_n W*_{n+t}] and P(t) = E[W_n W_{n+t}] of unit white noise, up
  // to a common factor: sums over the spectrum of f(s w) f(+-s w) e^{i w t}.
  std::vector<std::complex<double>> R(static_cast<std::size_t>(lags)), P(R.size());
  for (int k = 0; k < time_grid; ++k) {
    const double omega = angular(k, time_grid);
    const double a = w.f(s * omega), b = w.analytic ? 0.0 : w.f(-s * omega);
    if (a == 0.0) continue;
    const std::complex<double> z = std::polar(1.0, omega);
    std::complex<double> zt = 1.0;
    for (std::size_t t = 0; t < R.size(); ++t) {
      R[t] += a * a * zt;
      P[t] += a * b * zt;
      zt *= z;
    }
  }
  std::vector<double> c(R.size());
  for (std::size_t t = 0; t < R.size(); ++t) c[t] = std::norm(R[t]) + std::norm(P[t]);
  // Var of the mean of n samples: (n c_0 + 2 sum_{t<n} (n - t) c_t) / n^2.
  std::vector<double> x, y;
  double nu1 = 0.0, tail = 0.0, weighted = 0.0;  // sum_{t<n} c_t and sum_{t<n} t c_t
  for (int n = 1; n <= lags; ++n) {
    if (n > 1) {
      tail += c[static_cast<std::size_t>(n - 1)];
      weighted += (n - 1) * c[static_cast<std::size_t>(n - 1)];
    }
    const double var = (n * c[0] + 2.0 * (n * tail - weighted)) / (static_cast<double>(n) * n);
    const double nu = 2.0 * std::norm(R[0]) / var;
    if (n == 1) nu1 = nu;
    x.push_back(n / s);
    y.push_back(nu / nu1);
  }
  return fit_width(x, y);
}

double scale_decorrelation(const CwtWavelet& w) {
  std::vector<double> s(scale_count);
  for (int j = 0; j < scale_count; ++j) s[j] = first_period / w.fourier_factor * std::exp2(j * scale_step);
  // f(s_j w_k) and f(-s_j w_k) on the grid.
  std::vector<std::vector<double>> a(scale_count, std::vector<double>(scale_grid)), b = a;
  for (int j = 0; j < scale_count; ++j)
    for (int k = 0; k < scale_grid; ++k) {
      const double omega = angular(k, scale_grid);
      a[j][k] = w.f(s[j] * omega);
      b[j][k] = w.analytic ? 0.0 : w.f(-s[j] * omega);
    }
  // C_ij = E[W(s_i) W*(s_j)], Q_ij = E[W(s_i) W(s_j)] at one sample (unit
  // white noise), up to the grid's common factor 2 pi / M.
  std::vector<std::vector<double>> C(scale_count, std::vector<double>(scale_count)), Q = C;
  for (int i = 0; i < scale_count; ++i)
    for (int j = 0; j < scale_count; ++j) {
      double cij = 0.0, qij = 0.0;
      for (int k = 0; k < scale_grid; ++k) {
        cij += a[i][k] * a[j][k];
        qij += a[i][k] * b[j][k];
      }
      C[i][j] = cij * std::sqrt(s[i] * s[j]);
      Q[i][j] = qij * std::sqrt(s[i] * s[j]);
    }
  std::vector<double> x, y;
  double nu1 = 0.0;
  for (int n = 1; n <= scale_count; ++n) {
    double mean = 0.0, var = 0.0, inverse_sum = 0.0;
    for (int i = 0; i < n; ++i) {
      mean += C[i][i] / s[i];
      inverse_sum += 1.0 / s[i];
      for (int j = 0; j < n; ++j) var += (C[i][j] * C[i][j] + Q[i][j] * Q[i][j]) / (s[i] * s[j]);
    }
    const double nu = 2.0 * mean * mean / var;
    if (n == 1) nu1 = nu;
    const double s_avg = 1.0 / inverse_sum, s_mid = std::sqrt(s[0] * s[n - 1]);
    x.push_back(n * scale_step);
    y.push_back(nu / (nu1 * n * s_avg / s_mid));
  }
  return fit_width(x, y);
}

}  // namespace

CwtWavelet::Decorrelation derived_decorrelation(const CwtWavelet& w) {
  return {time_decorrelation(w), scale_decorrelation(w)};
}

CwtWavelet::Decorrelation CwtWavelet::decorrelation() const {
  const Decorrelation t = tabulated_decorrelation();
  if (t.gamma != 0.0 || family != CwtFamily::morse) return t;
  // Each (gamma, beta) once per process.
  static std::mutex lock;
  static std::map<std::pair<double, double>, Decorrelation> made;
  const std::lock_guard<std::mutex> hold(lock);
  const auto key = std::pair{gamma, parameter};
  const auto it = made.find(key);
  if (it != made.end()) return it->second;
  return made.emplace(key, derived_decorrelation(*this)).first->second;
}

}  // namespace korvane::detail
