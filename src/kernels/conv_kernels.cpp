#include "kernels/conv_kernels.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/parallel.hpp"
#include "kernels/tap_kernels.hpp"

namespace korvane::detail {
namespace {

long long floor_mod(long long a, long long n) {
  long long r = a % n;
  return r < 0 ? r + n : r;
}

// Index of x~[p] in x for the half-sample symmetric extension (period 2n).
int symmetric_index(long long p, int n) {
  long long q = floor_mod(p, 2LL * n);
  return static_cast<int>(q < n ? q : 2LL * n - 1 - q);
}

// Index of x~[p] in x for the periodic extension of x padded to even length.
int periodic_index(long long p, int n) {
  const int padded = n + (n & 1);
  long long q = floor_mod(p, padded);
  return static_cast<int>(q < n ? q : n - 1);
}

int extended_index(long long p, int n, Extension ext) {
  return ext == Extension::sym ? symmetric_index(p, n) : periodic_index(p, n);
}

// A short array: on the stack up to Inline entries, on the heap beyond.
template <class T, std::size_t Inline = 128>
class Small {
 public:
  explicit Small(std::size_t n) {
    if (n > Inline) heap_.resize(n);
    p_ = n > Inline ? heap_.data() : local_;
  }
  Small(const Small&) = delete;
  Small& operator=(const Small&) = delete;
  T& operator[](std::size_t i) { return p_[i]; }
  T* data() { return p_; }

 private:
  T local_[Inline];
  std::vector<T> heap_;
  T* p_;
};

// Outputs per call of a tap kernel: its inputs and partial sums stay in the
// first-level cache.
constexpr int kChunk = 256;

// Work of one thread's range, in outputs: enough multiply-adds (about 2^18)
// that waking a thread is worth it.
std::size_t grain(int taps) { return std::max<std::size_t>(2048, (std::size_t{1} << 18) / static_cast<std::size_t>(std::max(taps, 1))); }

// The filters of an analysis step, reversed, so a window is read forwards:
// rev[m] = lo[L - 1 - m], rev[L + m] = hi[L - 1 - m].
void reversed_taps(std::span<const double> lo, std::span<const double> hi, double* rev) {
  const int L = static_cast<int>(lo.size());
  for (int m = 0; m < L; ++m) {
    rev[m] = lo[L - 1 - m];
    rev[L + m] = hi[L - 1 - m];
  }
}

// ---- decimated analysis -------------------------------------------------------

// a[k], d[k] for k < count from the windows xe[2k .. 2k + L - 1]:
//   a[k] = sum_m rlo[m] xe[2k + m].
// Each chunk of outputs splits its window into even and odd samples, so that
// tap m reads a contiguous run: xe[2k + m] is even[k + m / 2] for even m and
// odd[k + m / 2] for odd m.
void analysis(const double* xe, const double* rlo, const double* rhi, int L, long long count, double* a,
              double* d) {
  const TapKernels& tk = tap_kernels();
  const std::size_t room = kChunk + static_cast<std::size_t>(L) / 2 + 1;
  Small<double, 2 * (kChunk + 64)> buffers(2 * room);
  double* even = buffers.data();
  double* odd = even + room;
  Small<const double*> src(static_cast<std::size_t>(L));
  for (int m = 0; m < L; ++m) src[static_cast<std::size_t>(m)] = (m % 2 == 0 ? even : odd) + m / 2;
  for (long long k0 = 0; k0 < count; k0 += kChunk) {
    const int cnt = static_cast<int>(std::min<long long>(kChunk, count - k0));
    const double* w = xe + 2 * k0;
    // A chunk reads one page of input; the hardware's stream prefetch stops
    // at page boundaries, so the page two chunks on is requested now, while
    // this one computes (measured: about a tenth off a full pyramid of 2^20).
    if (k0 + 3 * kChunk <= count)
      for (int i = 0; i < 2 * kChunk; i += 8) __builtin_prefetch(w + 4 * kChunk + i);
    const std::size_t window = 2 * static_cast<std::size_t>(cnt - 1) + static_cast<std::size_t>(L);
    const std::size_t pairs = window / 2;
    tk.deinterleave(w, pairs, even, odd);
    if (window % 2 == 1) even[pairs] = w[window - 1];
    tk.analysis(src.data(), rlo, rhi, L, static_cast<std::size_t>(cnt), a + k0, d + k0);
  }
}

// ---- decimated synthesis ------------------------------------------------------

// Output i of a synthesis step: q = i + c, phase e = q & 1, centre r = q >> 1;
//   out[i] = sum_{m < H} lo[2m + e] a[r - m] + hi[2m + e] d[r - m].
// Outputs 2p and 2p + 1 form pair p; both phases run along p with centres
// p + c0 and p + c1.
struct SynthesisPlan {
  int H, c;
  int e0, e1;
  long long c0, c1;
  std::vector<double> k;  // lo[2m + e0], hi[2m + e0], lo[2m + e1], hi[2m + e1], H values each

  SynthesisPlan(std::span<const double> lo, std::span<const double> hi, Extension ext)
      : H(static_cast<int>(lo.size()) / 2), c(synthesis_offset(static_cast<int>(lo.size()), ext)),
        e0(c & 1), e1((c + 1) & 1), c0(c >> 1), c1((c + 1) >> 1), k(4 * static_cast<std::size_t>(H)) {
    for (int m = 0; m < H; ++m) {
      const auto u = static_cast<std::size_t>(m), h = static_cast<std::size_t>(H);
      k[u] = lo[static_cast<std::size_t>(2 * m + e0)];
      k[2 * h + u] = lo[static_cast<std::size_t>(2 * m + e1)];
      if (hi.empty()) continue;  // one band: the single-branch reconstruction
      k[h + u] = hi[static_cast<std::size_t>(2 * m + e0)];
      k[3 * h + u] = hi[static_cast<std::size_t>(2 * m + e1)];
    }
  }
  const double* lo_of(int phase) const { return k.data() + (phase == e0 ? 0 : 2) * static_cast<std::size_t>(H); }
  const double* hi_of(int phase) const { return lo_of(phase) + H; }
};

// One output, its band indices taken modulo nb for "per".
double synthesis_one(const double* a, const double* d, int nb, const SynthesisPlan& s, Extension ext,
                     long long i) {
  const long long q = i + s.c;
  const int e = static_cast<int>(q & 1);
  const long long r = q >> 1;
  const double* kl = s.lo_of(e);
  const double* kh = s.hi_of(e);
  double sum = 0.0;
  for (int m = 0; m < s.H; ++m) {
    long long u = r - m;
    if (ext == Extension::per) u = floor_mod(u, nb);
    const auto idx = static_cast<std::size_t>(u);
    if (d != nullptr)
      sum += kl[m] * a[idx] + kh[m] * d[idx];
    else
      sum += kl[m] * a[idx];
  }
  return sum;
}

// Pairs [p0, p0 + count) whose band indices all lie inside the bands.
void synthesis_pairs(const double* a, const double* d, const SynthesisPlan& s, long long p0, long long count,
                     double* out) {
  // Both phases in one pass, written interleaved; with c0 == c1 ("sym", and
  // "per" for odd H) they read the same inputs.
  const TapKernels& tk = tap_kernels();
  const bool two = d != nullptr;
  for (long long q = 0; q < count; q += kChunk) {
    const long long p = p0 + q;
    const auto cnt = static_cast<std::size_t>(std::min<long long>(kChunk, count - q));
    tk.synthesis_pairs(a + p + s.c0, two ? d + p + s.c0 : nullptr, a + p + s.c1, two ? d + p + s.c1 : nullptr,
                       s.lo_of(s.e0), s.hi_of(s.e0), s.lo_of(s.e1), s.hi_of(s.e1), s.H, cnt, out + 2 * p);
  }
}

// ---- circular (undecimated) ---------------------------------------------------

// Tap m of a circular step reads x[(t + start[m]) mod n] with the filter's
// tap L - 1 - m: start[m] = (shift - D (L - 1 - m)) mod n.
struct CircularPlan {
  int L;
  std::vector<long long> start;
  std::vector<double> k0, k1;

  CircularPlan(int n, std::span<const double> f0, std::span<const double> f1, int D, long long shift)
      : L(static_cast<int>(f0.size())), start(static_cast<std::size_t>(L)), k0(static_cast<std::size_t>(L)),
        k1(f1.empty() ? 0 : static_cast<std::size_t>(L)) {
    for (int m = 0; m < L; ++m) {
      const auto u = static_cast<std::size_t>(m);
      start[u] = floor_mod(shift - static_cast<long long>(D) * (L - 1 - m), n);
      k0[u] = f0[static_cast<std::size_t>(L - 1 - m)];
      if (!f1.empty()) k1[u] = f1[static_cast<std::size_t>(L - 1 - m)];
    }
  }
};

// Outputs [t_begin, t_end) of a circular step on one line of n values: each
// block of outputs is cut where a tap's run wraps around the end, so every
// piece reads its inputs in place. analysis: x1 null, out1 may be null;
// synthesis: out1 null.
void circular_range(const double* x0, const double* x1, int n, const CircularPlan& p, bool synthesis,
                    long long t_begin, long long t_end, double* out0, double* out1) {
  const TapKernels& tk = tap_kernels();
  const auto L = static_cast<std::size_t>(p.L);
  Small<long long> idx(L), cuts(L + 1);
  Small<const double*> src(2 * L);
  constexpr long long kBlock = 1024;
  for (long long t0 = t_begin; t0 < t_end; t0 += kBlock) {
    const long long cnt = std::min(kBlock, t_end - t0);
    std::size_t ncuts = 0;
    for (std::size_t m = 0; m < L; ++m) {
      long long i = p.start[m] + t0;
      if (i >= n) i -= n;
      idx[m] = i;
      const long long w = n - i;  // the run of tap m wraps after w outputs
      if (w < cnt) cuts[ncuts++] = w;
    }
    std::sort(cuts.data(), cuts.data() + ncuts);
    cuts[ncuts++] = cnt;
    long long s = 0;
    for (std::size_t c = 0; c < ncuts; ++c) {
      const long long e = cuts[c];
      if (e <= s) continue;
      for (std::size_t m = 0; m < L; ++m) {
        long long i = idx[m] + s;
        if (i >= n) i -= n;
        src[m] = x0 + i;
        if (x1 != nullptr) src[L + m] = x1 + i;
      }
      const auto len = static_cast<std::size_t>(e - s);
      if (synthesis)
        tk.synthesis(src.data(), src.data() + L, p.k0.data(), p.k1.data(), p.L, len, out0 + t0 + s);
      else
        tk.analysis(src.data(), p.k0.data(), p.k1.empty() ? nullptr : p.k1.data(), p.L, len, out0 + t0 + s,
                    out1 != nullptr ? out1 + t0 + s : nullptr);
      s = e;
    }
  }
}

}  // namespace

DwtLevel::DwtLevel(std::span<const double> lo, std::span<const double> hi, Extension ext, int n)
    : n_(n), L_(static_cast<int>(lo.size())), nb_(dwt_band_length(n, L_, ext)), ext_(ext),
      base_(analysis_offset(L_, ext) - (L_ - 1)), rev_(2 * static_cast<std::size_t>(L_)) {
  // Window of output k: x~[2k + base .. 2k + base + L - 1]; the interior
  // lies inside x.
  k_lo_ = std::min<long long>(nb_, std::max<long long>(0, (-base_ + 1) / 2));
  k_end_ = std::max(k_lo_, std::min<long long>(nb_, (n - L_ - base_) >= 0 ? (n - L_ - base_) / 2 + 1 : 0));
  reversed_taps(lo, hi, rev_.data());
}

void DwtLevel::compute(const double* x, long long k0, long long k1, double* a, double* d) {
  const double* rlo = rev_.data();
  const double* rhi = rlo + L_;
  // Inputs read by the outputs [b, e): 2 (e - b - 1) + L values.
  auto window = [this](long long b, long long e) { return static_cast<std::size_t>(2 * (e - b - 1) + L_); };
  auto extended_run = [&](long long b, long long e) {
    if (e <= b) return;
    const long long first = first_input(b);
    const std::size_t len = window(b, e);
    edge_.resize(len);
    for (std::size_t i = 0; i < len; ++i) edge_[i] = x[extended_index(first + static_cast<long long>(i), n_, ext_)];
    analysis(edge_.data(), rlo, rhi, L_, e - b, a + b, d + b);
  };
  extended_run(k0, std::min(k1, k_lo_));
  const long long b = std::max(k0, k_lo_), e = std::min(k1, k_end_);
  if (e > b)
    parallel_ranges(static_cast<std::size_t>(e - b), grain(2 * L_), kChunk, [&](std::size_t r0, std::size_t r1) {
      const long long k = b + static_cast<long long>(r0);
      analysis(x + first_input(k), rlo, rhi, L_, static_cast<long long>(r1 - r0), a + k, d + k);
    });
  extended_run(std::max(k0, k_end_), k1);
}

void dwt_step(std::span<const double> x, std::span<const double> lo, std::span<const double> hi,
              Extension ext, std::span<double> a, std::span<double> d, std::vector<double>&) {
  const int n = static_cast<int>(x.size());
  DwtLevel level(lo, hi, ext, n);
  assert(n >= 1 && static_cast<int>(a.size()) >= level.band_length() &&
         static_cast<int>(d.size()) >= level.band_length());
  level.compute(x.data(), 0, level.band_length(), a.data(), d.data());
}

void idwt_step(std::span<const double> a, std::span<const double> d, std::span<const double> lo,
               std::span<const double> hi, Extension ext, std::span<double> out,
               std::vector<double>&) {
  const int nb = static_cast<int>(a.size());
  const int L = static_cast<int>(lo.size());
  const bool two = !d.empty();
  assert(nb >= 1 && (!two || static_cast<int>(d.size()) == nb));
  const int nout = std::min<int>(static_cast<int>(out.size()), idwt_output_length(nb, L, ext));
  if (nout <= 0) return;
  const SynthesisPlan s(lo, hi, ext);
  const double* pa = a.data();
  const double* pd = two ? d.data() : nullptr;
  double* o = out.data();
  // Pairs [p_lo, p_hi) read the bands in place ("sym" always does); the
  // others, and a last single output, wrap around the bands one at a time.
  const long long pairs = nout / 2;
  const long long p_lo = std::min<long long>(pairs, std::max<long long>(0, s.H - 1 - s.c0));
  const long long p_hi = std::max<long long>(p_lo, std::min<long long>(pairs, nb - s.c1));
  auto edge_pairs = [&](long long p0, long long p1) {
    for (long long p = p0; p < p1; ++p) {
      o[2 * p] = synthesis_one(pa, pd, nb, s, ext, 2 * p);
      o[2 * p + 1] = synthesis_one(pa, pd, nb, s, ext, 2 * p + 1);
    }
  };
  edge_pairs(0, p_lo);
  parallel_ranges(static_cast<std::size_t>(p_hi - p_lo), grain(4 * s.H), kChunk,
                  [&](std::size_t b, std::size_t e) {
                    synthesis_pairs(pa, pd, s, p_lo + static_cast<long long>(b), static_cast<long long>(e - b), o);
                  });
  edge_pairs(p_hi, pairs);
  if (nout % 2 == 1) o[nout - 1] = synthesis_one(pa, pd, nb, s, ext, nout - 1);
}

void dwt_step_lanes(const double* x, long long ldx, int n, int width, std::span<const double> lo,
                    std::span<const double> hi, Extension ext, double* a, double* d, long long ldo) {
  const int L = static_cast<int>(lo.size());
  const int nb = dwt_band_length(n, L, ext);
  const long long base = analysis_offset(L, ext) - (L - 1);
  std::vector<double> rev(2 * static_cast<std::size_t>(L));
  reversed_taps(lo, hi, rev.data());
  const TapKernels& tk = tap_kernels();
  // Output row k reads input rows x~[2k + base + m], m < L, as dwt_step reads samples.
  auto rows_range = [&](std::size_t k_begin, std::size_t k_end) {
    Small<const double*> src(static_cast<std::size_t>(L));
    for (auto k = static_cast<long long>(k_begin); k < static_cast<long long>(k_end); ++k) {
      for (int m = 0; m < L; ++m) {
        const long long p = 2 * k + base + m;
        const int i = (p >= 0 && p < n) ? static_cast<int>(p) : extended_index(p, n, ext);
        src[static_cast<std::size_t>(m)] = x + i * ldx;
      }
      tk.analysis(src.data(), rev.data(), rev.data() + L, L, static_cast<std::size_t>(width), a + k * ldo,
                  d + k * ldo);
    }
  };
  parallel_ranges(static_cast<std::size_t>(nb), std::max<std::size_t>(1, grain(2 * L) / static_cast<std::size_t>(std::max(width, 1))), 1,
                  rows_range);
}

void idwt_step_lanes(const double* a, const double* d, long long ldi, int nb, int width,
                     std::span<const double> lo, std::span<const double> hi, Extension ext,
                     double* out, long long ldo, int nout) {
  nout = std::min(nout, idwt_output_length(nb, static_cast<int>(lo.size()), ext));
  if (nout <= 0) return;
  const SynthesisPlan s(lo, hi, ext);
  const TapKernels& tk = tap_kernels();
  auto rows_range = [&](std::size_t i_begin, std::size_t i_end) {
    const auto H = static_cast<std::size_t>(s.H);
    Small<const double*> ptr(2 * H);
    for (auto i = static_cast<long long>(i_begin); i < static_cast<long long>(i_end); ++i) {
      const long long q = i + s.c;
      const int e = static_cast<int>(q & 1);
      const long long r = q >> 1;
      // Band rows r - m, m < H: inside the bands for "sym", modulo nb for "per".
      for (std::size_t m = 0; m < H; ++m) {
        const long long u = r - static_cast<long long>(m);
        const long long row = ext == Extension::sym ? u : floor_mod(u, nb);
        ptr[m] = a + row * ldi;
        ptr[H + m] = d + row * ldi;
      }
      tk.synthesis(ptr.data(), ptr.data() + H, s.lo_of(e), s.hi_of(e), s.H, static_cast<std::size_t>(width),
                   out + i * ldo);
    }
  };
  parallel_ranges(static_cast<std::size_t>(nout), std::max<std::size_t>(1, grain(2 * s.H) / static_cast<std::size_t>(std::max(width, 1))), 1,
                  rows_range);
}

void circular_analysis(std::span<const double> x, std::span<const double> f0,
                       std::span<const double> f1, int D, long long shift, std::span<double> out0,
                       std::span<double> out1, std::vector<double>&) {
  const int n = static_cast<int>(x.size());
  const CircularPlan p(n, f0, out1.empty() ? std::span<const double>{} : f1, D, shift);
  const int taps = p.L * (out1.empty() ? 1 : 2);
  parallel_ranges(static_cast<std::size_t>(n), grain(taps), 1024, [&](std::size_t b, std::size_t e) {
    circular_range(x.data(), nullptr, n, p, false, static_cast<long long>(b), static_cast<long long>(e),
                   out0.data(), out1.empty() ? nullptr : out1.data());
  });
}

void circular_synthesis(std::span<const double> x0, std::span<const double> f0,
                        std::span<const double> x1, std::span<const double> f1, int D,
                        long long shift, std::span<double> out, std::vector<double>&) {
  const int n = static_cast<int>(x0.size());
  const CircularPlan p(n, f0, f1, D, shift);
  parallel_ranges(static_cast<std::size_t>(n), grain(2 * p.L), 1024, [&](std::size_t b, std::size_t e) {
    circular_range(x0.data(), x1.data(), n, p, true, static_cast<long long>(b), static_cast<long long>(e),
                   out.data(), nullptr);
  });
}

void circular_analysis_lanes(const double* x, long long ldx, int n, int width, std::span<const double> f0,
                             std::span<const double> f1, int D, long long shift, double* out0, double* out1,
                             long long ldo) {
  const CircularPlan p(n, f0, f1, D, shift);
  const TapKernels& tk = tap_kernels();
  const auto L = static_cast<std::size_t>(p.L);
  parallel_ranges(static_cast<std::size_t>(n), std::max<std::size_t>(1, grain(2 * p.L) / static_cast<std::size_t>(std::max(width, 1))), 1,
                  [&](std::size_t t_begin, std::size_t t_end) {
                    Small<const double*> src(L);
                    for (auto t = static_cast<long long>(t_begin); t < static_cast<long long>(t_end); ++t) {
                      for (std::size_t m = 0; m < L; ++m) {
                        long long row = p.start[m] + t;
                        if (row >= n) row -= n;
                        src[m] = x + row * ldx;
                      }
                      tk.analysis(src.data(), p.k0.data(), p.k1.data(), p.L, static_cast<std::size_t>(width),
                                  out0 + t * ldo, out1 + t * ldo);
                    }
                  });
}

void circular_synthesis_lanes(const double* x0, const double* x1, long long ldi, int n, int width,
                              std::span<const double> f0, std::span<const double> f1, int D, long long shift,
                              double* out, long long ldo) {
  const CircularPlan p(n, f0, f1, D, shift);
  const TapKernels& tk = tap_kernels();
  const auto L = static_cast<std::size_t>(p.L);
  parallel_ranges(static_cast<std::size_t>(n), std::max<std::size_t>(1, grain(2 * p.L) / static_cast<std::size_t>(std::max(width, 1))), 1,
                  [&](std::size_t t_begin, std::size_t t_end) {
                    Small<const double*> src(2 * L);
                    for (auto t = static_cast<long long>(t_begin); t < static_cast<long long>(t_end); ++t) {
                      for (std::size_t m = 0; m < L; ++m) {
                        long long row = p.start[m] + t;
                        if (row >= n) row -= n;
                        src[m] = x0 + row * ldi;
                        src[L + m] = x1 + row * ldi;
                      }
                      tk.synthesis(src.data(), src.data() + L, p.k0.data(), p.k1.data(), p.L,
                                   static_cast<std::size_t>(width), out + t * ldo);
                    }
                  });
}

}  // namespace korvane::detail
