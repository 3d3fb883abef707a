#include "transforms/cwt_cross.hpp"

#include <boost/math/quadrature/tanh_sinh.hpp>
#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/tools/roots.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>

#include "core/block_memory.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "core/parallel.hpp"
#include "core/refusal.hpp"
#include "kernels/fft.hpp"

namespace korvane::detail {

namespace {

constexpr double pi = std::numbers::pi;
// exp(-t^2 / (2 sigma^2)) < 1e-17 beyond this many sigma.
const double gaussian_reach = std::sqrt(2.0 * std::log(1e17));
// Rows whose Gaussian has at most this many taps each side are smoothed by
// direct convolution, the others through FFTs.
constexpr int direct_half_width = 24;
constexpr int histogram_bins = 1 << 14;

void check_level(double level) {
  if (!(level > 0.0 && level < 1.0)) refuse(msg::significance_level, level);
}

void check_lag1(double a) {
  if (!(a >= 0.0 && a < 1.0)) refuse(msg::lag1_range, a);
}

// Spacing of "pow" scales in octaves; refuses "lin" ones.
double octave_spacing(const Cwt& t) {
  if (t.scale_type() != ScaleType::pow) refuse(msg::coherence_scale_type, name_of(t.scale_type()));
  return t.power() == 2 ? t.dj() : t.dj() * std::log2(static_cast<double>(t.power()));
}

// The smallest 2^a 3^b 5^c 7^d >= n.
int fast_length(int n) {
  int best = std::numeric_limits<int>::max();
  for (long long p7 = 1; p7 < 2LL * n; p7 *= 7)
    for (long long p5 = p7; p5 < 2LL * n; p5 *= 5)
      for (long long p3 = p5; p3 < 2LL * n; p3 *= 3) {
        long long v = p3;
        while (v < n) v *= 2;
        if (v < best) best = static_cast<int>(v);
      }
  return best;
}

// SplitMix64: the seed of pair i, and the generator of its normals.
std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// xoshiro256** with normals by the polar method.
class Normals {
 public:
  Normals(std::uint64_t seed, std::uint64_t index) {
    std::uint64_t st = seed;
    const std::uint64_t a = splitmix(st);
    st = a ^ (index * 0xD1B54A32D192ED03ULL);
    for (auto& v : s_) v = splitmix(st);
  }
  double next() {
    if (have_) {
      have_ = false;
      return spare_;
    }
    double u, v, q;
    do {
      u = 2.0 * uniform() - 1.0;
      v = 2.0 * uniform() - 1.0;
      q = u * u + v * v;
    } while (q >= 1.0 || q == 0.0);
    const double f = std::sqrt(-2.0 * std::log(q) / q);
    spare_ = v * f;
    have_ = true;
    return u * f;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  double uniform() {
    const std::uint64_t r = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return static_cast<double>(r >> 11) * 0x1p-53;
  }
  std::uint64_t s_[4];
  double spare_ = 0.0;
  bool have_ = false;
};

void ar1(Normals& g, double a, std::span<double> out) {
  if (out.empty()) return;
  double v = g.next() / std::sqrt(1.0 - a * a);
  out[0] = v;
  for (std::size_t i = 1; i < out.size(); ++i) {
    v = a * v + g.next();
    out[i] = v;
  }
}

}  // namespace

double product_quantile(double probability, int dof) {
  // Upper tails of sqrt(a b): z K1(z) for two chi-square(2), and for two
  // chi-square(1), |N1 N2|, whose density is K0(z) / pi on each side.
  auto tail = [dof](double z) {
    if (dof == 2) return z * boost::math::cyl_bessel_k(1, z);
    boost::math::quadrature::tanh_sinh<double> q;
    const double inner = q.integrate([](double x) { return boost::math::cyl_bessel_k(0, x); }, 0.0, z);
    return 1.0 - 2.0 / pi * inner;
  };
  const double target = 1.0 - probability;
  double lo = 1e-12, hi = 1.0;
  while (tail(hi) > target) hi *= 2.0;
  boost::math::tools::eps_tolerance<double> tol(50);
  std::uintmax_t iterations = 200;
  const auto r = boost::math::tools::toms748_solve([&](double z) { return tail(z) - target; }, lo, hi, tol,
                                                   iterations);
  return 0.5 * (r.first + r.second);
}

void check_same_grid(const Cwt& x, const Cwt& y) {
  const char* what = nullptr;
  if (x.wavelet().family != y.wavelet().family || x.wavelet().parameter != y.wavelet().parameter)
    what = "wavelet";
  else if (x.signal_length() != y.signal_length())
    what = "length";
  else if (x.dt() != y.dt())
    what = "sampling interval";
  else if (x.scale_count() != y.scale_count() || !std::equal(x.scales().begin(), x.scales().end(), y.scales().begin()))
    what = "scales";
  if (what != nullptr) refuse(msg::cross_grid, what);
}

void cross_transform(const Cwt& x, const Cwt& y, std::span<std::complex<double>> out) {
  const auto a = x.coefficients(), b = y.coefficients();
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] * std::conj(b[i]);
}

void cross_significance(const Cwt& t, double var_x, double var_y, double lag1_x,
                        double lag1_y, double level, std::span<double> out) {
  check_level(level);
  check_lag1(lag1_x);
  check_lag1(lag1_y);
  const std::size_t J = static_cast<std::size_t>(t.scale_count());
  std::vector<double> px(J), py(J);
  background_spectrum(lag1_x, t.dt(), t.periods(), px);
  background_spectrum(lag1_y, t.dt(), t.periods(), py);
  const int v = power_dof(t.wavelet());
  const double factor = std::sqrt(var_x * var_y) * product_quantile(level, v) / v;
  for (std::size_t j = 0; j < J; ++j) out[j] = factor * std::sqrt(px[j] * py[j]);
}

// ---- smoothing -------------------------------------------------------------------

struct CoherenceSmoother::Workspace {
  // Row j's time-smoothed W_xy / s and |W|^2 / s at its samples 0, E_j, 2 E_j
  // ..., from the start of the row's N slots.
  std::vector<std::complex<double>> txy;
  std::vector<double> tx, ty;
  // Two transforms of every FFT length the rows use.
  std::map<int, std::pair<std::unique_ptr<ComplexFft>, std::unique_ptr<ComplexFft>>> ffts;
  // For a sampled smoother, the process's shared plans of the power-of-two
  // lengths among them (run on the arrays of ffts).
  struct Shared {
    std::unique_ptr<SharedForwardFft> forward;
    std::unique_ptr<SharedInverseFft> inverse;
  };
  std::map<int, Shared> shared;
  void forward(std::pair<std::unique_ptr<ComplexFft>, std::unique_ptr<ComplexFft>>& p, int size) {
    const auto it = shared.find(size);
    if (it == shared.end()) {
      p.first->forward();
      p.second->forward();
    } else {
      it->second.forward->run(p.first->data());
      it->second.forward->run(p.second->data());
    }
  }
  void inverse(std::pair<std::unique_ptr<ComplexFft>, std::unique_ptr<ComplexFft>>& p, int size) {
    const auto it = shared.find(size);
    if (it == shared.end()) {
      p.first->inverse();
      p.second->inverse();
    } else {
      it->second.inverse->run(p.first->data());
      it->second.inverse->run(p.second->data());
    }
  }
  std::vector<std::complex<double>> pxy;  // one row's products, N values
  std::vector<double> px, py;
  std::vector<std::complex<double>> sxy;  // one row after the scale pass
  std::vector<double> sx, sy;
};

CoherenceSmoother::CoherenceSmoother(const CwtWavelet& w, int N, double dt,
                                     std::span<const double> scales, double octaves, bool sampled)
    : N_(N), J_(static_cast<int>(scales.size())), dt_(dt), scales_(scales.begin(), scales.end()), sampled_(sampled) {
  const auto d = w.decorrelation();
  if (d.dj0 == 0.0) refuse(msg::no_decorrelation, name_of(w.family), w.parameter);
  // The Gaussian's width in scales: 1 (Torrence and Webster's, morlet's own
  // envelope); a morse wavelet, whose scale is not morlet's, gets its own
  // envelope's width the same way, e-folding time / sqrt(2).
  const double width_in_scales = w.family == CwtFamily::morse ? w.efolding_factor / std::numbers::sqrt2 : 1.0;
  const auto J = static_cast<std::size_t>(J_);
  // The boxcar of width dj0 octaves sampled at rows `octaves` apart: row
  // offset k weighs the overlap of [k - 1/2, k + 1/2] with [-w/2, w/2].
  const double width = d.dj0 / octaves;
  box_radius_ = static_cast<int>(std::floor(width / 2.0 + 0.5));
  box_.assign(static_cast<std::size_t>(2 * box_radius_ + 1), 0.0);
  for (int k = -box_radius_; k <= box_radius_; ++k) {
    const double lo = std::max(k - 0.5, -width / 2.0), hi = std::min(k + 0.5, width / 2.0);
    box_[static_cast<std::size_t>(k + box_radius_)] = std::max(0.0, hi - lo);
  }
  half_width_.resize(J);
  fft_length_.resize(J);
  taps_.resize(J);
  gain_.resize(J);
  out_step_.assign(J, 1);
  grid_.assign(J, 1);
  for (std::size_t j = 0; j < J; ++j) {
    const double sigma = width_in_scales * scales_[j] / dt;
    half_width_[j] = static_cast<int>(std::min<double>(N - 1, std::ceil(gaussian_reach * sigma)));
    // Sampled: the coherence of row j at every D_j-th sample, the largest
    // power of 2 up to an eighth of the Gaussian's width (and of the series).
    if (sampled && half_width_[j] > direct_half_width)
      while (2 * out_step_[j] <= sigma / 8.0 && 2 * out_step_[j] <= N / 8) out_step_[j] *= 2;
  }
  // Row j is kept on the finest grid the scale pass of its neighbours reads.
  for (std::size_t j = 0; j < J; ++j) {
    const std::size_t first = j >= static_cast<std::size_t>(box_radius_) ? j - static_cast<std::size_t>(box_radius_) : 0;
    grid_[j] = out_step_[first];
  }
  std::map<int, std::unique_ptr<RealFft>> plans;
  for (std::size_t j = 0; j < J; ++j) {
    const double sigma = width_in_scales * scales_[j] / dt;
    const int h = half_width_[j];
    std::vector<double> g(static_cast<std::size_t>(h) + 1);
    double sum = 0.0;
    for (int t = 0; t <= h; ++t) {
      g[static_cast<std::size_t>(t)] = std::exp(-0.5 * (t / sigma) * (t / sigma));
      sum += t == 0 ? g[0] : 2.0 * g[static_cast<std::size_t>(t)];
    }
    for (double& v : g) v /= sum;
    if (h <= direct_half_width) {
      fft_length_[j] = 0;
      taps_[j] = std::move(g);
      continue;
    }
    const int E = grid_[j];
    int L = E * fast_length((N + h + E - 1) / E);
    // A sampled smoother takes the power of two instead where it is at most
    // half as long again: its measured plans (SharedForwardFft) run faster
    // than the estimated plans of the other lengths.
    if (sampled) {
      const int pow2 = E * static_cast<int>(std::bit_ceil(static_cast<unsigned>((N + h + E - 1) / E)));
      if (2 * pow2 <= 3 * L) L = pow2;
    }
    fft_length_[j] = L;
    auto& plan = plans[L];
    if (!plan) plan = std::make_unique<RealFft>(L);
    double* k = plan->real();
    std::fill(k, k + L, 0.0);
    k[0] = g[0];
    for (int t = 1; t <= h; ++t) k[t] = k[L - t] = g[static_cast<std::size_t>(t)];
    plan->forward();
    // The kernel is even, so its DFT is real; 1 / L of the inverse folds in.
    std::vector<double> gain(static_cast<std::size_t>(L));
    const std::complex<double>* spec = plan->spectrum();
    for (int b = 0; b <= L / 2; ++b) gain[static_cast<std::size_t>(b)] = spec[b].real() / L;
    for (int b = L / 2 + 1; b < L; ++b) gain[static_cast<std::size_t>(b)] = gain[static_cast<std::size_t>(L - b)];
    gain_[j] = std::move(gain);
  }
}

CoherenceSmoother::~CoherenceSmoother() = default;

void CoherenceSmoother::WorkspaceRelease::operator()(Workspace* w) const noexcept { delete w; }

CoherenceSmoother::WorkspacePtr CoherenceSmoother::workspace() const {
  WorkspacePtr ws(new Workspace());
  const auto n = static_cast<std::size_t>(N_), J = static_cast<std::size_t>(J_);
  ws->txy.assign(J * n, {});
  ws->tx.assign(J * n, 0.0);
  ws->ty.assign(J * n, 0.0);
  ws->pxy.resize(n);
  ws->px.resize(n);
  ws->py.resize(n);
  ws->sxy.resize(n);
  ws->sx.resize(n);
  ws->sy.resize(n);
  for (std::size_t j = 0; j < J; ++j) {
    const int L = fft_length_[j];
    if (L == 0) continue;
    for (int size : {L, L / grid_[j]}) {
      if (ws->ffts.count(size)) continue;
      ws->ffts[size] = {std::make_unique<ComplexFft>(size), std::make_unique<ComplexFft>(size)};
      if (sampled_ && (size & (size - 1)) == 0)
        ws->shared[size] = {std::make_unique<SharedForwardFft>(size), std::make_unique<SharedInverseFft>(size, 1)};
    }
  }
  return ws;
}

int CoherenceSmoother::sample_step(int j) const { return out_step_[static_cast<std::size_t>(j)]; }

void CoherenceSmoother::smooth_row(Workspace& ws, int j, const std::complex<double>* wx,
                                   const std::complex<double>* wy) const {
  const auto n = static_cast<std::size_t>(N_), jj = static_cast<std::size_t>(j);
  const double inv = 1.0 / scales_[jj];
  std::complex<double>* oxy = ws.txy.data() + jj * n;
  double* ox = ws.tx.data() + jj * n;
  double* oy = ws.ty.data() + jj * n;
  const int L = fft_length_[jj];
  if (L == 0) {
    for (std::size_t i = 0; i < n; ++i) {
      const double xr = wx[i].real(), xi = wx[i].imag(), yr = wy[i].real(), yi = -wy[i].imag();
      ws.pxy[i] = std::complex<double>{xr * yr - xi * yi, xr * yi + xi * yr} * inv;
      ws.px[i] = std::norm(wx[i]) * inv;
      ws.py[i] = std::norm(wy[i]) * inv;
    }
    const std::vector<double>& g = taps_[jj];
    const auto h = static_cast<std::ptrdiff_t>(g.size()) - 1;
    const auto N = static_cast<std::ptrdiff_t>(n);
    // Samples with the whole Gaussian inside the row, tap by tap: each
    // sum takes its terms in the order of the edge samples' loop below.
    const std::ptrdiff_t inner_lo = h, inner_hi = N - h;
    if (inner_lo < inner_hi) {
      const std::complex<double>* pxy = ws.pxy.data();
      const double* px = ws.px.data();
      const double* py = ws.py.data();
      for (std::ptrdiff_t i = inner_lo; i < inner_hi; ++i) {
        oxy[i] = pxy[i] * g[0];
        ox[i] = px[i] * g[0];
        oy[i] = py[i] * g[0];
      }
      for (std::ptrdiff_t t = 1; t <= h; ++t) {
        const double gt = g[static_cast<std::size_t>(t)];
        for (std::ptrdiff_t i = inner_lo; i < inner_hi; ++i) {
          oxy[i] += pxy[i - t] * gt;
          oxy[i] += pxy[i + t] * gt;
          ox[i] += px[i - t] * gt;
          ox[i] += px[i + t] * gt;
          oy[i] += py[i - t] * gt;
          oy[i] += py[i + t] * gt;
        }
      }
    }
    for (std::ptrdiff_t i = 0; i < N; ++i) {
      if (i == inner_lo && inner_lo < inner_hi) i = inner_hi;
      if (i >= N) break;
      std::complex<double> axy = ws.pxy[static_cast<std::size_t>(i)] * g[0];
      double ax = ws.px[static_cast<std::size_t>(i)] * g[0], ay = ws.py[static_cast<std::size_t>(i)] * g[0];
      const std::ptrdiff_t reach = std::min(h, std::max(i, N - 1 - i));
      for (std::ptrdiff_t t = 1; t <= reach; ++t) {
        const double gt = g[static_cast<std::size_t>(t)];
        if (i - t >= 0) {
          const auto k = static_cast<std::size_t>(i - t);
          axy += ws.pxy[k] * gt;
          ax += ws.px[k] * gt;
          ay += ws.py[k] * gt;
        }
        if (i + t < N) {
          const auto k = static_cast<std::size_t>(i + t);
          axy += ws.pxy[k] * gt;
          ax += ws.px[k] * gt;
          ay += ws.py[k] * gt;
        }
      }
      oxy[i] = axy;
      ox[i] = ax;
      oy[i] = ay;
    }
    return;
  }
  auto& pair = ws.ffts.at(L);
  std::complex<double>* a = pair.first->data();
  std::complex<double>* b = pair.second->data();
  for (std::size_t i = 0; i < n; ++i) {
    // wx conj(wy), as the general product of finite values gives it.
    const double xr = wx[i].real(), xi = wx[i].imag(), yr = wy[i].real(), yi = -wy[i].imag();
    a[i] = std::complex<double>{xr * yr - xi * yi, xr * yi + xi * yr} * inv;
    b[i] = {std::norm(wx[i]) * inv, std::norm(wy[i]) * inv};
  }
  std::fill(a + n, a + L, std::complex<double>{});
  std::fill(b + n, b + L, std::complex<double>{});
  ws.forward(pair, L);
  const double* gain = gain_[jj].data();
  const int E = grid_[jj];
  if (E == 1) {
    for (int k = 0; k < L; ++k) {
      a[k] *= gain[k];
      b[k] *= gain[k];
    }
    ws.inverse(pair, L);
  } else {
    // Every E-th sample of the inverse: the inverse of length L / E of the
    // spectrum folded onto L / E bins.
    const int S = L / E;
    auto& small = ws.ffts.at(S);
    std::complex<double>* fa = small.first->data();
    std::complex<double>* fb = small.second->data();
    std::fill(fa, fa + S, std::complex<double>{});
    std::fill(fb, fb + S, std::complex<double>{});
    // Bin k adds to bin k mod S, in the order of k.
    for (int base = 0; base < L; base += S) {
      const double* g = gain + base;
      const std::complex<double>* ka = a + base;
      const std::complex<double>* kb = b + base;
      for (int m = 0; m < S; ++m) {
        fa[m] += ka[m] * g[m];
        fb[m] += kb[m] * g[m];
      }
    }
    ws.inverse(small, S);
    a = fa;
    b = fb;
  }
  const std::size_t count = (n + static_cast<std::size_t>(E) - 1) / static_cast<std::size_t>(E);
  for (std::size_t i = 0; i < count; ++i) {
    oxy[i] = a[i];
    ox[i] = b[i].real();
    oy[i] = b[i].imag();
  }
}

namespace {

// The scale pass of row j at its samples 0, D, 2D, ... (count of them) into
// sxy, sx, sy; row r holds its values every grid[r] samples.
void scale_pass(const std::vector<double>& box, int radius, int J, std::size_t n, const std::vector<int>& grid,
                int D, const CoherenceSmoother::Workspace& ws, int j, std::complex<double>* sxy, double* sx,
                double* sy) {
  const std::size_t count = (n + static_cast<std::size_t>(D) - 1) / static_cast<std::size_t>(D);
  std::fill(sxy, sxy + count, std::complex<double>{});
  std::fill(sx, sx + count, 0.0);
  std::fill(sy, sy + count, 0.0);
  for (int k = -radius; k <= radius; ++k) {
    const int r = j + k;
    const double wgt = box[static_cast<std::size_t>(k + radius)];
    if (r < 0 || r >= J || wgt == 0.0) continue;
    const std::complex<double>* axy = ws.txy.data() + static_cast<std::size_t>(r) * n;
    const double* ax = ws.tx.data() + static_cast<std::size_t>(r) * n;
    const double* ay = ws.ty.data() + static_cast<std::size_t>(r) * n;
    const auto stride = static_cast<std::size_t>(D / grid[static_cast<std::size_t>(r)]);
    for (std::size_t i = 0, at = 0; i < count; ++i, at += stride) {
      sxy[i] += axy[at] * wgt;
      sx[i] += ax[at] * wgt;
      sy[i] += ay[at] * wgt;
    }
  }
}

inline double ratio(std::complex<double> sxy, double sx, double sy) {
  const double d = sx * sy;
  if (!(d > 0.0)) return 0.0;
  return std::min(1.0, std::norm(sxy) / d);
}

}  // namespace

void CoherenceSmoother::finish(Workspace& ws, std::span<double> coherence, std::span<double> phase) const {
  const auto n = static_cast<std::size_t>(N_);
  for (int j = 0; j < J_; ++j) {
    scale_pass(box_, box_radius_, J_, n, grid_, 1, ws, j, ws.sxy.data(), ws.sx.data(), ws.sy.data());
    double* c = coherence.data() + static_cast<std::size_t>(j) * n;
    for (std::size_t i = 0; i < n; ++i) c[i] = ratio(ws.sxy[i], ws.sx[i], ws.sy[i]);
    if (!phase.empty()) {
      double* p = phase.data() + static_cast<std::size_t>(j) * n;
      for (std::size_t i = 0; i < n; ++i) p[i] = std::arg(ws.sxy[i]);
    }
  }
}

std::size_t CoherenceSmoother::finish_row(const Workspace& ws, int j, double* out) const {
  const auto n = static_cast<std::size_t>(N_);
  auto& w = const_cast<Workspace&>(ws);
  const int D = out_step_[static_cast<std::size_t>(j)];
  scale_pass(box_, box_radius_, J_, n, grid_, D, ws, j, w.sxy.data(), w.sx.data(), w.sy.data());
  const std::size_t count = (n + static_cast<std::size_t>(D) - 1) / static_cast<std::size_t>(D);
  for (std::size_t i = 0; i < count; ++i) out[i] = ratio(w.sxy[i], w.sx[i], w.sy[i]);
  return count;
}

void wavelet_coherence(const Cwt& x, const Cwt& y, std::span<double> coherence,
                       std::span<double> phase) {
  check_same_grid(x, y);
  const double octaves = octave_spacing(x);
  CoherenceSmoother smoother(x.wavelet(), x.signal_length(), x.dt(), x.scales(), octaves, false);
  auto ws = smoother.workspace();
  const auto n = static_cast<std::size_t>(x.signal_length());
  const auto a = x.coefficients(), b = y.coefficients();
  for (int j = 0; j < x.scale_count(); ++j)
    smoother.smooth_row(*ws, j, a.data() + static_cast<std::size_t>(j) * n, b.data() + static_cast<std::size_t>(j) * n);
  smoother.finish(*ws, coherence, phase);
}

// ---- Monte Carlo -------------------------------------------------------------------

void ar1_surrogate(std::uint64_t seed, std::uint64_t index, double lag1_x, double lag1_y, std::span<double> x,
                   std::span<double> y) {
  Normals g(seed, index);
  ar1(g, lag1_x, x);
  ar1(g, lag1_y, y);
}

namespace {

struct CacheKey {
  std::vector<double> values;
  bool operator<(const CacheKey& o) const { return values < o.values; }
};

std::mutex cache_mutex;
std::map<CacheKey, std::vector<double>>& level_cache() {
  static std::map<CacheKey, std::vector<double>> cache;
  return cache;
}
constexpr std::size_t cache_entries = 64;

// The rows of an analytic wavelet at scale j have their spectrum in bins
// [lo, hi) of the padded length M. When hi <= M / P for a power of 2 P, the
// inverse of length M splits exactly into P inverses of length M / P:
//   w[P u + r] = sum_k (A[k] e^{2 pi i k r / M}) e^{2 pi i k u / (M / P)},
// which one batched plan computes. The factor of those bins is kept once
// for every pair.
struct SplitRows {
  struct Row {
    int parts = 1;  // P; 1: the row is made at length M
    int lo = 0, hi = 0;
    std::vector<std::complex<double>> factor;  // bins lo .. hi - 1
  };
  std::vector<Row> rows;
  // e^{2 pi i m / M} = turn_hi[m >> bits] turn_lo[m & low_mask], m < M.
  int bits = 0;
  unsigned low_mask = 0;
  std::vector<std::complex<double>> turn_hi, turn_lo;
  // Where they fit, e^{2 pi i k r / M} for every P in use, at [r M / P + k].
  std::map<int, std::vector<std::complex<double>>> turns;
};

// Rows of at least this length are split; shorter pieces than this are not made.
constexpr int split_min_length = 16;
// The factors kept for split rows: at most this many bins in all.
constexpr std::size_t split_kept_bins = std::size_t{1} << 22;

SplitRows split_rows(const Cwt& t) {
  SplitRows s;
  const int M = t.padded_length(), J = t.scale_count();
  s.rows.resize(static_cast<std::size_t>(J));
  if (!t.wavelet().analytic || (M & (M - 1)) != 0) return s;
  const std::vector<std::complex<double>> ones(static_cast<std::size_t>(M / 2 + 1), {1.0, 0.0});
  std::vector<std::complex<double>> f(static_cast<std::size_t>(M));
  std::size_t kept = 0;
  for (int j = 0; j < J; ++j) {
    cwt_scale_spectrum(t.wavelet(), ones, M, t.scales()[static_cast<std::size_t>(j)], t.dt(), f);
    int lo = 0, hi = 0;
    for (int k = 0; k <= M / 2; ++k)
      if (f[static_cast<std::size_t>(k)] != std::complex<double>{}) {
        if (hi == 0) lo = k;
        hi = k + 1;
      }
    int parts = 1;
    while (M % (2 * parts) == 0 && M / (2 * parts) >= std::max(hi, split_min_length)) parts *= 2;
    if (parts == 1 || kept + static_cast<std::size_t>(hi - lo) > split_kept_bins) continue;
    auto& row = s.rows[static_cast<std::size_t>(j)];
    row.parts = parts;
    row.lo = lo;
    row.hi = hi;
    row.factor.assign(f.begin() + lo, f.begin() + hi);
    kept += static_cast<std::size_t>(hi - lo);
  }
  if (kept > 0) {
    const int e = std::countr_zero(static_cast<unsigned>(M));
    s.bits = e / 2;
    s.low_mask = (1u << s.bits) - 1;
    for (int m = 0; m < (1 << s.bits); ++m) s.turn_lo.push_back(std::polar(1.0, 2.0 * pi * m / M));
    for (int m = 0; m < (M >> s.bits); ++m)
      s.turn_hi.push_back(std::polar(1.0, 2.0 * pi * static_cast<double>(m << s.bits) / M));
    std::size_t tables = 0;
    for (const auto& row : s.rows)
      if (row.parts > 1 && !s.turns.count(row.parts)) {
        if (tables + static_cast<std::size_t>(M) > split_kept_bins) break;
        tables += static_cast<std::size_t>(M);
        auto& table = s.turns[row.parts];
        table.resize(static_cast<std::size_t>(M));
        const int n = M / row.parts;
        for (int r = 0; r < row.parts; ++r)
          for (int k = 0; k < n; ++k) {
            const unsigned q = static_cast<unsigned>(k) * static_cast<unsigned>(r) & static_cast<unsigned>(M - 1);
            table[static_cast<std::size_t>(r * n + k)] = s.turn_hi[q >> s.bits] * s.turn_lo[q & s.low_mask];
          }
      }
  }
  return s;
}

// A working array of complex values, 64-byte aligned (block_memory.hpp).
class ComplexBlock {
 public:
  explicit ComplexBlock(std::size_t count)
      : data_(static_cast<std::complex<double>*>(allocate_block(sizeof(std::complex<double>) * count))) {}
  ~ComplexBlock() { release_block(data_); }
  ComplexBlock(const ComplexBlock&) = delete;
  ComplexBlock& operator=(const ComplexBlock&) = delete;
  std::complex<double>* data() const { return data_; }

 private:
  std::complex<double>* data_;
};

// One thread's share of the pairs: its own FFTs and histograms. The rows'
// inverses run the process's shared plans, so every thread computes the
// same bits.
struct MonteCarloWorker {
  MonteCarloWorker(const Cwt& t, const CoherenceSmoother& smoother)
      : sx(t.padded_length()),
        sy(t.padded_length()),
        row_fft(t.padded_length(), 1),
        row(static_cast<std::size_t>(t.padded_length())),
        ws(smoother.workspace()) {
    const auto n = static_cast<std::size_t>(t.signal_length()), J = static_cast<std::size_t>(t.scale_count());
    x.resize(n);
    y.resize(n);
    wx.resize(n);
    wy.resize(n);
    r2.resize(n);
    counts.assign(J * histogram_bins, 0);
    factor.resize(static_cast<std::size_t>(t.padded_length()));
    bins.resize(static_cast<std::size_t>(t.padded_length() / 2 + 1));
  }
  RealFft sx, sy;
  SharedInverseFft row_fft;  // length M, in place on row
  ComplexBlock row;
  CoherenceSmoother::WorkspacePtr ws;
  std::vector<std::complex<double>> factor;  // the wavelet at one scale, M bins
  std::vector<double> x, y, r2;
  std::vector<std::complex<double>> wx, wy;
  std::vector<std::uint64_t> counts;
  // The batched inverses by P, their arrays, and the bins each one's input
  // last held.
  struct Split {
    std::unique_ptr<SharedInverseFft> fft;
    std::unique_ptr<ComplexBlock> in, out;
    int lo = 0, hi = 0;
  };
  std::map<int, Split> split;
  std::vector<std::complex<double>> bins;  // a split row's spectrum, M / 2 + 1 values
};

// The product of two finite complex numbers, without the checks for
// infinite parts of the general one.
inline std::complex<double> times(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Row j of a series made by P inverses of length M / P (see SplitRows).
void split_row_of(MonteCarloWorker& w, const SplitRows& s, int j, RealFft& series,
                  std::vector<std::complex<double>>& out) {
  const auto& row = s.rows[static_cast<std::size_t>(j)];
  const int M = series.size(), P = row.parts, n = M / P;
  auto& plan = w.split[P];
  if (!plan.fft) {
    plan.fft = std::make_unique<SharedInverseFft>(n, P);
    plan.in = std::make_unique<ComplexBlock>(static_cast<std::size_t>(M));
    plan.out = std::make_unique<ComplexBlock>(static_cast<std::size_t>(M));
    std::fill_n(plan.in->data(), static_cast<std::size_t>(M), std::complex<double>{});
  }
  const std::complex<double>* spec = series.spectrum();
  const std::complex<double>* f = row.factor.data();
  std::complex<double>* in = plan.in->data();
  const auto mask = static_cast<unsigned>(M - 1);  // M is a power of 2
  // Outside [lo, hi) the input holds zeros, but for the bins the last row
  // of this P wrote.
  const int clear_lo = std::min(plan.lo, row.lo), clear_hi = std::max(plan.hi, row.hi);
  std::complex<double>* c = w.bins.data();
  for (int k = row.lo; k < row.hi; ++k) c[k - row.lo] = times(spec[k], f[k - row.lo]);
  const int width = row.hi - row.lo;
  const auto table = s.turns.find(P);
  for (int r = 0; r < P; ++r) {
    std::complex<double>* b = in + static_cast<std::ptrdiff_t>(r) * n;
    std::fill(b + clear_lo, b + row.lo, std::complex<double>{});
    if (table != s.turns.end()) {
      const std::complex<double>* tw = table->second.data() + static_cast<std::ptrdiff_t>(r) * n;
      for (int k = row.lo; k < row.hi; ++k) b[k] = times(c[k - row.lo], tw[k]);
      std::fill(b + row.hi, b + clear_hi, std::complex<double>{});
      continue;
    }
    // e^{2 pi i q / M} as turn_hi[q >> bits] * turn_lo[q & (2^bits - 1)].
    unsigned q = static_cast<unsigned>(row.lo) * static_cast<unsigned>(r) & mask;
    const unsigned step = static_cast<unsigned>(r);
    for (int i = 0; i < width; ++i, q = (q + step) & mask)
      b[row.lo + i] = times(c[i], times(s.turn_hi[q >> s.bits], s.turn_lo[q & s.low_mask]));
    std::fill(b + row.hi, b + clear_hi, std::complex<double>{});
  }
  plan.lo = row.lo;
  plan.hi = row.hi;
  plan.fft->run(in, plan.out->data());
  const std::complex<double>* o = plan.out->data();
  const std::size_t N = out.size(), parts = static_cast<std::size_t>(P), length = static_cast<std::size_t>(n);
  std::complex<double>* dst = out.data();
  for (std::size_t u = 0, at = 0; at < N; ++u)
    for (std::size_t r = 0; r < parts && at < N; ++r, ++at) dst[at] = o[r * length + u];
}

void load(RealFft& f, const std::vector<double>& v) {
  double mean = 0.0;
  for (double s : v) mean += s;
  mean /= static_cast<double>(v.size());
  double* p = f.real();
  for (std::size_t i = 0; i < v.size(); ++i) p[i] = v[i] - mean;
  std::fill(p + v.size(), p + f.size(), 0.0);
  f.forward();
}

// The wavelet's factor of every bin at scale j, once for both series: the
// kernel applied to a spectrum of ones.
void wavelet_factor(MonteCarloWorker& w, const Cwt& t, int j, const std::vector<std::complex<double>>& ones) {
  const int M = static_cast<int>(w.factor.size());
  cwt_scale_spectrum(t.wavelet(), ones, M, t.scales()[static_cast<std::size_t>(j)], t.dt(), w.factor);
}

// Row j of a series from its spectrum and the factor f (M bins), N values
// into out.
void row_of(MonteCarloWorker& w, RealFft& series, bool analytic, const std::complex<double>* f,
            std::vector<std::complex<double>>& out) {
  const int M = series.size(), half = M / 2;
  const std::complex<double>* spec = series.spectrum();
  std::complex<double>* buf = w.row.data();
  for (int k = 0; k <= half; ++k) buf[k] = spec[k] * f[k];
  if (analytic)
    std::fill(buf + half + 1, buf + M, std::complex<double>{});
  else
    for (int k = half + 1; k < M; ++k) buf[k] = std::conj(spec[M - k]) * f[k];
  w.row_fft.run(buf);
  std::copy_n(buf, out.size(), out.begin());
}

}  // namespace

void coherence_montecarlo(const Cwt& t, double lag1_x, double lag1_y, int count,
                          std::uint64_t seed, int threads, double level, std::span<double> out) {
  if (count < 1 || count > max_surrogates) refuse(msg::surrogate_count, max_surrogates, count);
  if (threads < 1 || threads > kMaxThreads) refuse(msg::surrogate_threads, kMaxThreads, threads);
  check_lag1(lag1_x);
  check_lag1(lag1_y);
  check_level(level);
  const double octaves = octave_spacing(t);
  const int N = t.signal_length(), J = t.scale_count();

  CacheKey key;
  key.values = {static_cast<double>(t.wavelet().family), t.wavelet().parameter, static_cast<double>(N), t.dt(),
                lag1_x, lag1_y, static_cast<double>(count), static_cast<double>(seed >> 32),
                static_cast<double>(seed & 0xFFFFFFFFu), level, t.wavelet().gamma};
  key.values.insert(key.values.end(), t.scales().begin(), t.scales().end());
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    auto it = level_cache().find(key);
    if (it != level_cache().end()) {
      std::copy(it->second.begin(), it->second.end(), out.begin());
      return;
    }
  }

  CoherenceSmoother smoother(t.wavelet(), N, t.dt(), t.scales(), octaves, true);
  // Which samples of each row count: inside the cone of influence, or all
  // of a row that has none there.
  const auto n = static_cast<std::size_t>(N);
  std::vector<std::size_t> first(static_cast<std::size_t>(J)), last(static_cast<std::size_t>(J));
  for (int j = 0; j < J; ++j) {
    const double p = t.periods()[static_cast<std::size_t>(j)];
    std::size_t b = n, e = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (p <= t.coi()[i]) {
        b = std::min(b, i);
        e = i + 1;
      }
    if (b >= e) {
      b = 0;
      e = n;
    }
    first[static_cast<std::size_t>(j)] = b;
    last[static_cast<std::size_t>(j)] = e;
  }

  const std::vector<std::complex<double>> ones(static_cast<std::size_t>(t.padded_length() / 2 + 1), {1.0, 0.0});
  const bool analytic = t.wavelet().analytic;
  const SplitRows split = split_rows(t);
  // The factors of the rows made at length M, once for every pair, as far
  // as they fit beside the split rows' (the others are made per pair).
  std::vector<std::vector<std::complex<double>>> whole(static_cast<std::size_t>(J));
  {
    std::size_t kept = 0;
    for (const auto& row : split.rows) kept += row.factor.size();
    const auto M = static_cast<std::size_t>(t.padded_length());
    for (int j = 0; j < J; ++j) {
      if (split.rows[static_cast<std::size_t>(j)].parts > 1 || kept + M > split_kept_bins) continue;
      auto& f = whole[static_cast<std::size_t>(j)];
      f.resize(M);
      cwt_scale_spectrum(t.wavelet(), ones, t.padded_length(), t.scales()[static_cast<std::size_t>(j)], t.dt(), f);
      kept += M;
    }
  }
  const int workers = std::min(threads, count);
  std::vector<std::unique_ptr<MonteCarloWorker>> pool(static_cast<std::size_t>(workers));
  std::atomic<int> next{0};
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(workers));
  auto run = [&](int id) {
    try {
      pool[static_cast<std::size_t>(id)] = std::make_unique<MonteCarloWorker>(t, smoother);
      MonteCarloWorker& w = *pool[static_cast<std::size_t>(id)];
      for (int i = next++; i < count; i = next++) {
        ar1_surrogate(seed, static_cast<std::uint64_t>(i), lag1_x, lag1_y, w.x, w.y);
        load(w.sx, w.x);
        load(w.sy, w.y);
        for (int j = 0; j < J; ++j) {
          if (split.rows[static_cast<std::size_t>(j)].parts > 1) {
            split_row_of(w, split, j, w.sx, w.wx);
            split_row_of(w, split, j, w.sy, w.wy);
          } else {
            const auto& kept = whole[static_cast<std::size_t>(j)];
            if (kept.empty()) wavelet_factor(w, t, j, ones);
            const std::complex<double>* f = kept.empty() ? w.factor.data() : kept.data();
            row_of(w, w.sx, analytic, f, w.wx);
            row_of(w, w.sy, analytic, f, w.wy);
          }
          smoother.smooth_row(*w.ws, j, w.wx.data(), w.wy.data());
        }
        for (int j = 0; j < J; ++j) {
          const std::size_t count = smoother.finish_row(*w.ws, j, w.r2.data());
          const auto D = static_cast<std::size_t>(smoother.sample_step(j));
          std::uint64_t* h = w.counts.data() + static_cast<std::size_t>(j) * histogram_bins;
          const std::size_t b = first[static_cast<std::size_t>(j)], e = last[static_cast<std::size_t>(j)];
          for (std::size_t m = (b + D - 1) / D; m < count && m * D < e; ++m)
            ++h[std::min(histogram_bins - 1, static_cast<int>(w.r2[m] * histogram_bins))];
        }
      }
    } catch (...) {
      errors[static_cast<std::size_t>(id)] = std::current_exception();
      next = count;
    }
  };
  {
    std::vector<std::thread> helpers;
    for (int id = 1; id < workers; ++id) helpers.emplace_back(run, id);
    run(0);
    for (auto& h : helpers) h.join();
  }
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);

  std::vector<double> levels(static_cast<std::size_t>(J));
  for (int j = 0; j < J; ++j) {
    std::vector<std::uint64_t> h(histogram_bins, 0);
    for (const auto& w : pool) {
      if (!w) continue;
      const std::uint64_t* c = w->counts.data() + static_cast<std::size_t>(j) * histogram_bins;
      for (int b = 0; b < histogram_bins; ++b) h[static_cast<std::size_t>(b)] += c[b];
    }
    std::uint64_t total = 0;
    for (auto c : h) total += c;
    const double target = level * static_cast<double>(total);
    double below = 0.0, value = 1.0;
    for (int b = 0; b < histogram_bins; ++b) {
      const double c = static_cast<double>(h[static_cast<std::size_t>(b)]);
      if (c > 0.0 && below + c >= target) {
        value = (b + (target - below) / c) / histogram_bins;
        break;
      }
      below += c;
    }
    levels[static_cast<std::size_t>(j)] = value;
  }
  std::copy(levels.begin(), levels.end(), out.begin());
  std::lock_guard<std::mutex> lock(cache_mutex);
  if (level_cache().size() >= cache_entries) level_cache().clear();
  level_cache()[key] = std::move(levels);
}

void clear_coherence_levels() {
  std::lock_guard<std::mutex> lock(cache_mutex);
  level_cache().clear();
}

CircularMean phase_mean(std::span<const double> phase, std::span<const double> periods,
                        std::size_t N, double p1, double p2, std::size_t n1, std::size_t n2,
                        std::span<const unsigned char> mask) {
  const ScaleBand band = scale_band(periods, p1, p2);
  if (!(n1 < n2 && n2 <= N)) refuse(msg::sample_range, n1, n2, N);
  double c = 0.0, s = 0.0;
  std::size_t k = 0;
  for (std::size_t j = band.first; j <= band.last; ++j)
    for (std::size_t i = n1; i < n2; ++i) {
      const std::size_t at = j * N + i;
      if (!mask.empty() && mask[at] == 0) continue;
      c += std::cos(phase[at]);
      s += std::sin(phase[at]);
      ++k;
    }
  if (k == 0) return {std::numeric_limits<double>::quiet_NaN(), 0.0, 0};
  return {std::atan2(s, c), std::hypot(c, s) / static_cast<double>(k), k};
}

}  // namespace korvane::detail
