#include "transforms/transform_steps.hpp"

#include <algorithm>
#include <cmath>

#include "core/parallel.hpp"

namespace korvane::detail {

// ---- decimated -----------------------------------------------------------

void dwt_forward_levels(std::span<const double> x, const FilterBank& fb, Extension ext,
                        std::span<const int> lengths, int J, std::span<double> coeffs, Workspace& work) {
  // Detail blocks sit from the end of the vector backwards: D_1 last. The
  // approximation of the last level is written straight into its block.
  std::size_t end = coeffs.size();
  std::span<const double> cur = x;
  for (int j = 1; j <= J; ++j) {
    const std::size_t nb = static_cast<std::size_t>(lengths[static_cast<std::size_t>(block_of_level(J, j))]);
    end -= nb;
    BlockVector<double>& next = (j % 2 == 1) ? work.a : work.b;
    if (next.size() < nb) next.resize(nb);
    const std::span<double> approx =
        j == J ? coeffs.first(nb) : std::span<double>(next).first(nb);
    dwt_step(cur, fb.dec_lo, fb.dec_hi, ext, approx, coeffs.subspan(end, nb), work.scratch);
    cur = approx;
  }
}

namespace {

// Outputs of the first level per round of the cascade, and the fewest
// outputs a level may get per round to take part in it.
constexpr long long kCascadeRound = 8192;
constexpr long long kCascadeLeast = 128;

}  // namespace

void dwt_forward(std::span<const double> x, const FilterBank& fb, Extension ext,
                 std::span<const int> lengths, int J, std::span<double> coeffs, Workspace& work) {
  // The long levels run as one cascade: each round computes a run of the
  // first level's outputs, then at once whatever of every next level those
  // make available, while its inputs are still in cache. The outputs a
  // round cannot reach (the starts, the ends and the extensions) follow,
  // level by level, once each level's input is whole. Every output is the
  // one dwt_step gives; with more than one thread the levels run one after
  // another, each split over the threads.
  int K = 0;
  while (K < J && (kCascadeRound >> K) >= kCascadeLeast) ++K;
  if (K < 2 || thread_count() > 1 || static_cast<long long>(x.size()) < 4 * kCascadeRound) {
    dwt_forward_levels(x, fb, ext, lengths, J, coeffs, work);
    return;
  }
  // Level j of the cascade: its input in[j] (n[j] values), bands a[j], d[j].
  std::vector<DwtLevel> level;
  std::vector<const double*> in(static_cast<std::size_t>(K) + 1);
  std::vector<double*> a(static_cast<std::size_t>(K) + 1), d(a.size());
  std::vector<long long> start(a.size()), done(a.size());
  std::size_t room = 0;
  for (int j = 1; j <= K; ++j) room += static_cast<std::size_t>(lengths[static_cast<std::size_t>(block_of_level(J, j))]);
  if (work.a.size() < room) work.a.resize(room);
  std::size_t end = coeffs.size(), slot = 0;
  int n = static_cast<int>(x.size());
  in[1] = x.data();
  level.reserve(static_cast<std::size_t>(K) + 1);
  level.emplace_back(fb.dec_lo, fb.dec_hi, ext, 1);  // unused: levels count from 1
  for (int j = 1; j <= K; ++j) {
    level.emplace_back(fb.dec_lo, fb.dec_hi, ext, n);
    const auto nb = static_cast<std::size_t>(level[static_cast<std::size_t>(j)].band_length());
    end -= nb;
    d[static_cast<std::size_t>(j)] = coeffs.data() + end;
    a[static_cast<std::size_t>(j)] = j == J ? coeffs.data() : work.a.data() + slot;
    slot += nb;
    if (j < K) in[static_cast<std::size_t>(j) + 1] = a[static_cast<std::size_t>(j)];
    n = static_cast<int>(nb);
  }
  // The first output of each level the rounds compute: inside its interior,
  // reading only what the rounds computed of the level before.
  for (int j = 1; j <= K; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const DwtLevel& lv = level[u];
    long long s0 = lv.interior_begin();
    if (j > 1)
      while (lv.first_input(s0) < start[u - 1]) ++s0;
    start[u] = done[u] = std::min<long long>(s0, lv.interior_end());
  }
  while (done[1] < level[1].interior_end()) {
    const long long stop = std::min(level[1].interior_end(), done[1] + kCascadeRound);
    level[1].compute(in[1], done[1], stop, a[1], d[1]);
    done[1] = stop;
    for (int j = 2; j <= K; ++j) {
      const auto u = static_cast<std::size_t>(j);
      DwtLevel& lv = level[u];
      // The outputs whose windows end before what the level before has done.
      const long long reach = done[u - 1] - lv.taps() - lv.first_input(0);
      const long long limit = std::min(lv.interior_end(), reach >= 0 ? reach / 2 + 1 : 0);
      if (limit <= done[u]) break;
      lv.compute(in[u], done[u], limit, a[u], d[u]);
      done[u] = limit;
    }
  }
  for (int j = 1; j <= K; ++j) {
    const auto u = static_cast<std::size_t>(j);
    DwtLevel& lv = level[u];
    lv.compute(in[u], 0, start[u], a[u], d[u]);
    lv.compute(in[u], done[u], lv.band_length(), a[u], d[u]);
  }
  if (K == J) return;
  // The short levels after the cascade, one by one, from its last approximation.
  std::span<const double> cur(a[static_cast<std::size_t>(K)], static_cast<std::size_t>(n));
  for (int j = K + 1; j <= J; ++j) {
    const std::size_t nb = static_cast<std::size_t>(lengths[static_cast<std::size_t>(block_of_level(J, j))]);
    end -= nb;
    BlockVector<double>& next = (j % 2 == 1) ? work.b : work.scratch_b;
    if (next.size() < nb) next.resize(nb);
    const std::span<double> approx = j == J ? coeffs.first(nb) : std::span<double>(next).first(nb);
    dwt_step(cur, fb.dec_lo, fb.dec_hi, ext, approx, coeffs.subspan(end, nb), work.scratch);
    cur = approx;
  }
}

void dwt_inverse(std::span<const double> coeffs, const FilterBank& fb, Extension ext,
                 std::span<const int> lengths, int J, std::span<double> out, Workspace& work) {
  std::span<const double> cur = coeffs.first(static_cast<std::size_t>(lengths[0]));
  std::size_t offset = static_cast<std::size_t>(lengths[0]);
  for (int j = J; j >= 1; --j) {
    const std::size_t nb = static_cast<std::size_t>(lengths[static_cast<std::size_t>(block_of_level(J, j))]);
    // The approximation a step rebuilds can be one value longer than the
    // band of the next level; that level uses the first nb values. The last
    // step writes straight into out.
    const std::size_t want = static_cast<std::size_t>(lengths[static_cast<std::size_t>(block_of_level(J, j - 1))]);
    // A_(j-1) goes where the forward transform kept it, so the buffers the
    // forward transform sized serve the inverse as they are.
    BlockVector<double>& next = ((j - 1) % 2 == 1) ? work.a : work.b;
    if (next.size() < want) next.resize(want);
    const std::span<double> dst = j == 1 ? out : std::span<double>(next).first(want);
    idwt_step(cur.first(nb), coeffs.subspan(offset, nb), fb.rec_lo, fb.rec_hi, ext, dst,
              work.scratch);
    offset += nb;
    cur = dst;
  }
}

// ---- undecimated ---------------------------------------------------------

namespace {
std::vector<double> scaled(const std::vector<double>& f, double s) {
  std::vector<double> out(f.size());
  for (std::size_t i = 0; i < f.size(); ++i) out[i] = f[i] * s;
  return out;
}
constexpr double kInvSqrt2 = 0.70710678118654752440;
int dilation(int level) { return 1 << (level - 1); }
}  // namespace

UndecimatedFilters::UndecimatedFilters(const FilterBank& fb)
    : L(fb.length()),
      swt_lo(fb.dec_lo),
      swt_hi(fb.dec_hi),
      swt_inv_lo(scaled(fb.rec_lo, 0.5)),
      swt_inv_hi(scaled(fb.rec_hi, 0.5)),
      modwt_lo(scaled(fb.rec_lo, kInvSqrt2)),
      modwt_hi(scaled(fb.rec_hi, kInvSqrt2)),
      modwt_inv_lo(scaled(fb.dec_lo, kInvSqrt2)),
      modwt_inv_hi(scaled(fb.dec_hi, kInvSqrt2)) {}

CircularStep swt_analysis(const UndecimatedFilters& f, int level) {
  const int D = dilation(level);
  return {f.swt_lo, f.swt_hi, D, static_cast<long long>(D) * f.L / 2};
}
CircularStep swt_synthesis(const UndecimatedFilters& f, int level) {
  const int D = dilation(level);
  return {f.swt_inv_lo, f.swt_inv_hi, D, static_cast<long long>(D) * (f.L / 2 - 1)};
}
CircularStep modwt_analysis(const UndecimatedFilters& f, int level) {
  return {f.modwt_lo, f.modwt_hi, dilation(level), 0};
}
CircularStep modwt_synthesis(const UndecimatedFilters& f, int level) {
  const int D = dilation(level);
  return {f.modwt_inv_lo, f.modwt_inv_hi, D, static_cast<long long>(D) * (f.L - 1)};
}

namespace {
void analysis_step(const CircularStep& c, std::span<const double> x, std::span<double> a, std::span<double> d,
                   std::vector<double>& scratch) {
  circular_analysis(x, c.f0, c.f1, c.D, c.shift, a, d, scratch);
}
void synthesis_step(const CircularStep& c, std::span<const double> a, std::span<const double> d,
                    std::span<double> out, std::vector<double>& scratch) {
  circular_synthesis(a, c.f0, d, c.f1, c.D, c.shift, out, scratch);
}
}  // namespace

void swt_step(std::span<const double> x, const UndecimatedFilters& f, int level,
              std::span<double> a, std::span<double> d, std::vector<double>& scratch) {
  analysis_step(swt_analysis(f, level), x, a, d, scratch);
}

void iswt_step(std::span<const double> a, std::span<const double> d, const UndecimatedFilters& f,
               int level, std::span<double> out, std::vector<double>& scratch) {
  synthesis_step(swt_synthesis(f, level), a, d, out, scratch);
}

void modwt_step(std::span<const double> x, const UndecimatedFilters& f, int level,
                std::span<double> v, std::span<double> w, std::vector<double>& scratch) {
  analysis_step(modwt_analysis(f, level), x, v, w, scratch);
}

void imodwt_step(std::span<const double> v, std::span<const double> w, const UndecimatedFilters& f,
                 int level, std::span<double> out, std::vector<double>& scratch) {
  synthesis_step(modwt_synthesis(f, level), v, w, out, scratch);
}

namespace {

using Step = void (*)(std::span<const double>, const UndecimatedFilters&, int, std::span<double>,
                      std::span<double>, std::vector<double>&);
using InverseStep = void (*)(std::span<const double>, std::span<const double>,
                             const UndecimatedFilters&, int, std::span<double>,
                             std::vector<double>&);

void undecimated_forward(Step step, std::span<const double> x, const UndecimatedFilters& f, int J,
                         std::span<double> coeffs, Workspace& work, std::span<double> kept) {
  const std::size_t n = x.size();
  std::span<const double> cur = x;
  for (int j = 1; j <= J; ++j) {
    BlockVector<double>& next = (j % 2 == 1) ? work.a : work.b;
    if (next.size() < n) next.resize(n);
    const std::span<double> approx = j == J        ? coeffs.first(n)
                                     : kept.empty() ? std::span<double>(next).first(n)
                                                    : kept.subspan(static_cast<std::size_t>(j - 1) * n, n);
    step(cur, f, j, approx, coeffs.subspan(static_cast<std::size_t>(block_of_level(J, j)) * n, n), work.scratch);
    cur = approx;
  }
}

void undecimated_inverse(InverseStep step, std::span<const double> coeffs,
                         const UndecimatedFilters& f, int J, std::span<double> out, Workspace& work) {
  const std::size_t n = coeffs.size() / static_cast<std::size_t>(J + 1);
  std::span<const double> cur = coeffs.first(n);
  for (int j = J; j >= 1; --j) {
    BlockVector<double>& next = (j % 2 == 1) ? work.a : work.b;
    if (next.size() < n) next.resize(n);
    const std::span<double> dst = std::span<double>(next).first(n);
    step(cur, coeffs.subspan(static_cast<std::size_t>(block_of_level(J, j)) * n, n), f, j, dst, work.scratch);
    cur = dst;
  }
  std::copy_n(cur.begin(), out.size(), out.begin());
}

}  // namespace

void swt_forward(std::span<const double> x, const UndecimatedFilters& f, int J,
                 std::span<double> coeffs, Workspace& work, std::span<double> approximations) {
  undecimated_forward(swt_step, x, f, J, coeffs, work, approximations);
}
void swt_inverse(std::span<const double> coeffs, const UndecimatedFilters& f, int J,
                 std::span<double> out, Workspace& work) {
  undecimated_inverse(iswt_step, coeffs, f, J, out, work);
}
void modwt_forward_direct(std::span<const double> x, const UndecimatedFilters& f, int J,
                          std::span<double> coeffs, Workspace& work, std::span<double> approximations) {
  undecimated_forward(modwt_step, x, f, J, coeffs, work, approximations);
}
void modwt_inverse_direct(std::span<const double> coeffs, const UndecimatedFilters& f, int J,
                          std::span<double> out, Workspace& work) {
  undecimated_inverse(imodwt_step, coeffs, f, J, out, work);
}

// ---- maximal overlap through FFTW ----------------------------------------

namespace {

// The responses of a filter, given by its half spectrum, at the bins D k
// mod M for k = 0, 1, ...: the index advances by D, wrapping at M, and bins
// above M / 2 are the conjugates of their mirror images.
class Responses {
 public:
  Responses(const BlockVector<std::complex<double>>& half, long long M, long long D) : half_(half), M_(M), D_(D) {}
  std::complex<double> next() {
    const std::complex<double> r =
        idx_ <= M_ / 2 ? half_[static_cast<std::size_t>(idx_)] : std::conj(half_[static_cast<std::size_t>(M_ - idx_)]);
    idx_ += D_;
    if (idx_ >= M_) idx_ -= M_;
    return r;
  }

 private:
  const BlockVector<std::complex<double>>& half_;
  long long M_, D_;
  long long idx_ = 0;
};

// a b as the C++ operator computes it: (ac - bd, ad + bc), and, when both
// parts come out NaN, the operator itself (which recovers infinities).
inline std::complex<double> times(std::complex<double> a, std::complex<double> b) {
  const double x = a.real() * b.real() - a.imag() * b.imag();
  const double y = a.real() * b.imag() + a.imag() * b.real();
  if (std::isnan(x) && std::isnan(y)) [[unlikely]]
    return a * b;
  return {x, y};
}

}  // namespace

ModwtFft::ModwtFft(const UndecimatedFilters& f, int M) : fft_(M) {
  g_ = half_spectrum(f.modwt_lo);
  h_ = half_spectrum(f.modwt_hi);
  // The synthesis correlates with g^[l] = dec_lo[L-1-l] / sqrt2. For an
  // orthogonal wavelet that is g~ itself, bit for bit, and so is its
  // spectrum: it is not computed twice.
  const std::vector<double> gd(f.modwt_inv_lo.rbegin(), f.modwt_inv_lo.rend());
  const std::vector<double> hd(f.modwt_inv_hi.rbegin(), f.modwt_inv_hi.rend());
  if (gd == f.modwt_lo)
    gd_ = &g_;
  else
    gd_own_ = half_spectrum(gd);
  if (hd == f.modwt_hi)
    hd_ = &h_;
  else
    hd_own_ = half_spectrum(hd);
}

ModwtFft::Spectrum ModwtFft::half_spectrum(const std::vector<double>& filter) {
  const int M = fft_.size();
  std::fill_n(fft_.real(), M, 0.0);
  for (std::size_t l = 0; l < filter.size(); ++l) fft_.real()[l % static_cast<std::size_t>(M)] += filter[l];
  fft_.forward();
  return Spectrum(fft_.spectrum(), fft_.spectrum() + fft_.bins());
}

void ModwtFft::forward(std::span<const double> x, int J, std::span<double> coeffs,
                       std::span<double> approximations) {
  const int M = fft_.size();
  const int bins = fft_.bins();
  const double inv = 1.0 / M;
  std::copy(x.begin(), x.end(), fft_.real());
  fft_.forward();
  v_.assign(fft_.spectrum(), fft_.spectrum() + bins);
  std::complex<double>* bins_out = fft_.spectrum();
  for (int j = 1; j <= J; ++j) {
    const long long D = 1LL << (j - 1);
    Responses h(h_, M, D), g(g_, M, D);
    for (int k = 0; k < bins; ++k) {
      std::complex<double>& v = v_[static_cast<std::size_t>(k)];
      bins_out[k] = times(h.next(), v);
      v = times(v, g.next());
    }
    fft_.inverse();
    double* w = coeffs.data() + static_cast<std::size_t>(block_of_level(J, j)) * static_cast<std::size_t>(M);
    for (int t = 0; t < M; ++t) w[t] = fft_.real()[t] * inv;
    if (j < J && !approximations.empty()) {
      std::copy(v_.begin(), v_.end(), bins_out);
      fft_.inverse();
      double* a = approximations.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(M);
      for (int t = 0; t < M; ++t) a[t] = fft_.real()[t] * inv;
    }
  }
  std::copy(v_.begin(), v_.end(), bins_out);
  fft_.inverse();
  for (int t = 0; t < M; ++t) coeffs[static_cast<std::size_t>(t)] = fft_.real()[t] * inv;
}

void ModwtFft::inverse(std::span<const double> coeffs, int J, std::span<double> out) {
  const int M = fft_.size();
  const int bins = fft_.bins();
  std::copy_n(coeffs.begin(), M, fft_.real());
  fft_.forward();
  v_.assign(fft_.spectrum(), fft_.spectrum() + bins);
  for (int j = J; j >= 1; --j) {
    const long long D = 1LL << (j - 1);
    const auto w = coeffs.subspan(static_cast<std::size_t>(block_of_level(J, j)) * static_cast<std::size_t>(M),
                                  static_cast<std::size_t>(M));
    std::copy(w.begin(), w.end(), fft_.real());
    fft_.forward();
    const std::complex<double>* what = fft_.spectrum();
    Responses gd(*gd_, M, D), hd(*hd_, M, D);
    for (int k = 0; k < bins; ++k) {
      auto& v = v_[static_cast<std::size_t>(k)];
      const std::complex<double> a = std::conj(gd.next()), b = std::conj(hd.next());
      v = times(a, v) + times(b, what[k]);
    }
  }
  std::copy(v_.begin(), v_.end(), fft_.spectrum());
  fft_.inverse();
  const double inv = 1.0 / M;
  for (std::size_t t = 0; t < out.size(); ++t) out[t] = fft_.real()[t] * inv;
}

}  // namespace korvane::detail
