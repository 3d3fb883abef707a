#include "kernels/conv_kernels.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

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

// dst[i] = x[(start + i) mod n] for i < count: whole runs copied at a time.
void fill_circular(const double* x, int n, long long start, double* dst, std::size_t count) {
  std::size_t idx = static_cast<std::size_t>(floor_mod(start, n));
  while (count > 0) {
    const std::size_t run = std::min<std::size_t>(count, static_cast<std::size_t>(n) - idx);
    std::memcpy(dst, x + idx, run * sizeof(double));
    dst += run;
    count -= run;
    idx = 0;
  }
}

// Calls f.template operator()<N>() with N = n when n is one of Ns (the
// lengths unrolled at compile time), and with N = 0 (taken at run time)
// otherwise.
template <int... Ns, class F>
void with_fixed(int n, F&& f) {
  const bool fixed = ((n == Ns ? (f.template operator()<Ns>(), true) : false) || ...);
  if (!fixed) f.template operator()<0>();
}

// ---- the two formulas, each written once ------------------------------------
//
// Both read their inputs through an accessor: value m of the output being
// formed is x(m). A contiguous step reads the window of the output in place
// (p[m]), the lane steps the m-th input row of a grid at the output's column
// (rows[m][c]); the loops around them differ, the sums do not. The formulas
// are inlined before the loops over the outputs are vectorised; left to the
// compiler's judgement, the lane loops stay scalar and take twice the time.

// sa = sum_m rlo[m] x(m), sd likewise with rhi (the reversed filters, so a
// window is read forwards).
template <int FIXED, class X>
[[gnu::always_inline]] inline void analysis_sums(const double* rlo, const double* rhi, int taps, X x, double& sa,
                                                 double& sd) {
  const int L = FIXED > 0 ? FIXED : taps;
  double a = 0.0, d = 0.0;
  for (int m = 0; m < L; ++m) {
    a += rlo[m] * x(m);
    d += rhi[m] * x(m);
  }
  sa = a;
  sd = d;
}

// (The contiguous kernels leave their outputs unqualified: with restrict the
// compiler vectorises them with strided accesses that cost more than they
// save.)

// The synthesis sum of one output of phase e, from the band values a(m),
// d(m) of band index r - m, m < H: sum_m lo[2m + e] a(m) + hi[2m + e] d(m).
// With one band (TWO false) the second term is left out.
template <int FIXED, bool TWO, class A, class D>
[[gnu::always_inline]] inline double synthesis_sum(const double* lo, const double* hi, int half, int e, A a, D d) {
  const int H = FIXED > 0 ? FIXED : half;
  double s = 0.0;
  for (int m = 0; m < H; ++m) {
    if constexpr (TWO)
      s += lo[2 * m + e] * a(m) + hi[2 * m + e] * d(m);
    else
      s += lo[2 * m + e] * a(m);
  }
  return s;
}

// The filters of an analysis step, reversed, so a window is read forwards:
// rev[m] = lo[L - 1 - m], rev[L + m] = hi[L - 1 - m].
void reversed_taps(std::span<const double> lo, std::span<const double> hi, double* rev) {
  const int L = static_cast<int>(lo.size());
  for (int m = 0; m < L; ++m) {
    rev[m] = lo[L - 1 - m];
    rev[L + m] = hi[L - 1 - m];
  }
}

// ---- contiguous kernels -------------------------------------------------------

// a[k], d[k] for k < nb from the windows xe[2k .. 2k + L - 1].
template <int FIXED>
void analysis_kernel(const double* xe, const double* rlo, const double* rhi, int L, int nb, double* a, double* d) {
  for (int k = 0; k < nb; ++k) {
    const double* p = xe + 2 * k;
    analysis_sums<FIXED>(rlo, rhi, L, [p](int m) { return p[m]; }, a[k], d[k]);
  }
}

void analysis(const double* xe, const double* rlo, const double* rhi, int L, int nb, double* a, double* d) {
  with_fixed<2, 4, 6, 8, 10, 12, 14, 16, 18, 20>(
      L, [&]<int FIXED>() { analysis_kernel<FIXED>(xe, rlo, rhi, L, nb, a, d); });
}

// out[2p] = synthesis sum of phase e at band index r0 + p, for p < count.
template <int FIXED, bool TWO>
void synthesis_phase_kernel(const double* a, const double* d, const double* lo, const double* hi, int H, int e,
                            long long r0, int count, double* out) {
  for (int p = 0; p < count; ++p) {
    const double* ap = a + r0 + p;
    const double* dp = TWO ? d + r0 + p : nullptr;
    out[2 * p] = synthesis_sum<FIXED, TWO>(lo, hi, H, e, [ap](int m) { return ap[-m]; },
                                           [dp](int m) { return dp[-m]; });
  }
}

template <bool TWO>
void synthesis_phase(const double* a, const double* d, const double* lo, const double* hi, int H, int e,
                     long long r0, int count, double* out) {
  with_fixed<1, 2, 3, 4, 5, 6, 7, 8, 9, 10>(
      H, [&]<int FIXED>() { synthesis_phase_kernel<FIXED, TWO>(a, d, lo, hi, H, e, r0, count, out); });
}

// ---- lane kernels (many lines, one output row at a time) ----------------------

// Columns handled per sweep of the lane kernels: the L rows an output row
// reads stay in the first-level cache.
constexpr int kLaneChunk = 256;

// a[c], d[c] for c < width from the rows rows[0 .. L - 1].
template <int FIXED>
void analysis_lanes_kernel(const double* const* rows, const double* rlo, const double* rhi, int L, int width,
                           double* __restrict a, double* __restrict d) {
  for (int c = 0; c < width; ++c)
    analysis_sums<FIXED>(rlo, rhi, L, [rows, c](int m) { return rows[m][c]; }, a[c], d[c]);
}

void analysis_lanes(const double* const* rows, const double* rlo, const double* rhi, int L, int width, double* a,
                    double* d) {
  with_fixed<2, 4, 6, 8, 10, 12>(L, [&]<int FIXED>() { analysis_lanes_kernel<FIXED>(rows, rlo, rhi, L, width, a, d); });
}

// out[c] for c < width from band rows a_rows[m], d_rows[m] (band row r - m).
template <int FIXED>
void synthesis_lanes_kernel(const double* const* a_rows, const double* const* d_rows, const double* lo,
                            const double* hi, int H, int e, int width, double* __restrict out) {
  for (int c = 0; c < width; ++c)
    out[c] = synthesis_sum<FIXED, true>(lo, hi, H, e, [a_rows, c](int m) { return a_rows[m][c]; },
                                        [d_rows, c](int m) { return d_rows[m][c]; });
}

void synthesis_lanes(const double* const* a_rows, const double* const* d_rows, const double* lo, const double* hi,
                     int H, int e, int width, double* out) {
  with_fixed<1, 2, 3, 4, 5, 6>(
      H, [&]<int FIXED>() { synthesis_lanes_kernel<FIXED>(a_rows, d_rows, lo, hi, H, e, width, out); });
}

constexpr int kBlock = 256;

}  // namespace

void dwt_step(std::span<const double> x, std::span<const double> lo, std::span<const double> hi,
              Extension ext, std::span<double> a, std::span<double> d,
              std::vector<double>& scratch) {
  const int n = static_cast<int>(x.size());
  const int L = static_cast<int>(lo.size());
  const int nb = dwt_band_length(n, L, ext);
  assert(n >= 1 && static_cast<int>(a.size()) >= nb && static_cast<int>(d.size()) >= nb);
  // Window of output k: x~[2k + base .. 2k + base + L - 1].
  const long long base = analysis_offset(L, ext) - (L - 1);

  // Interior outputs [k_lo, k_end) read x in place; the edges read short
  // extended copies.
  const long long k_lo = std::max<long long>(0, (-base + 1) / 2);
  const long long k_end = std::min<long long>(nb, (n - L - base) >= 0 ? (n - L - base) / 2 + 1 : 0);

  const bool has_interior = k_end > k_lo;
  // Inputs read by the outputs [k0, k1): 2 (k1 - k0 - 1) + L values.
  auto window = [L](long long k0, long long k1) {
    return k1 > k0 ? static_cast<std::size_t>(2 * (k1 - k0 - 1) + L) : std::size_t{0};
  };
  const std::size_t edge_len =
      has_interior ? std::max(window(0, k_lo), window(k_end, nb)) : window(0, nb);

  // scratch: the reversed filters, then room for one extended edge.
  scratch.resize(2 * static_cast<std::size_t>(L) + edge_len);
  double* rlo = scratch.data();
  double* rhi = rlo + L;
  double* edge = rhi + L;
  reversed_taps(lo, hi, rlo);
  auto extended_run = [&](long long k0, long long k1) {
    if (k1 <= k0) return;
    const long long first = 2 * k0 + base;
    const std::size_t len = window(k0, k1);
    for (std::size_t i = 0; i < len; ++i) edge[i] = x[extended_index(first + static_cast<long long>(i), n, ext)];
    analysis(edge, rlo, rhi, L, static_cast<int>(k1 - k0), a.data() + k0, d.data() + k0);
  };

  if (!has_interior) {
    extended_run(0, nb);
    return;
  }
  extended_run(0, k_lo);
  analysis(x.data() + 2 * k_lo + base, rlo, rhi, L, static_cast<int>(k_end - k_lo), a.data() + k_lo,
           d.data() + k_lo);
  extended_run(k_end, nb);
}

void idwt_step(std::span<const double> a, std::span<const double> d, std::span<const double> lo,
               std::span<const double> hi, Extension ext, std::span<double> out,
               std::vector<double>& scratch) {
  const int nb = static_cast<int>(a.size());
  const int L = static_cast<int>(lo.size());
  const int H = L / 2;
  const bool two = !d.empty();
  assert(nb >= 1 && (!two || static_cast<int>(d.size()) == nb));
  const int nout = std::min<int>(static_cast<int>(out.size()), idwt_output_length(nb, L, ext));
  if (nout <= 0) return;
  auto phase = [two](const double* pa, const double* pd, const double* f0, const double* f1, int h, int e,
                     long long r0, int count, double* o) {
    if (two)
      synthesis_phase<true>(pa, pd, f0, f1, h, e, r0, count, o);
    else
      synthesis_phase<false>(pa, pd, f0, f1, h, e, r0, count, o);
  };
  // Output i uses q = i + c: phase e = q & 1, centre r = q >> 1, and reads
  // band values r - H + 1 .. r.
  const int c = synthesis_offset(L, ext);
  for (int i0 = 0; i0 < 2 && i0 < nout; ++i0) {
    const long long q = i0 + c;
    const int e = static_cast<int>(q & 1);
    const long long r0 = q >> 1;
    const int count = (nout - i0 + 1) / 2;
    double* o = out.data() + i0;
    if (ext == Extension::sym) {  // every index lies inside the bands
      phase(a.data(), d.data(), lo.data(), hi.data(), H, e, r0, count, o);
      continue;
    }
    // Periodic: outputs [p_lo, p_end) read the bands in place; the others
    // read short periodic copies.
    const long long p_lo = std::min<long long>(count, std::max<long long>(0, H - 1 - r0));
    const long long p_end = std::max<long long>(p_lo, std::min<long long>(count, nb - r0));
    auto wrapped_run = [&](long long p0, long long p1) {
      if (p1 <= p0) return;
      const long long first = r0 + p0 - (H - 1);  // lowest band index read
      const std::size_t len = static_cast<std::size_t>(p1 - p0 + H - 1);
      scratch.resize(2 * len);
      fill_circular(a.data(), nb, first, scratch.data(), len);
      if (two) fill_circular(d.data(), nb, first, scratch.data() + len, len);
      phase(scratch.data(), scratch.data() + len, lo.data(), hi.data(), H, e, H - 1,
            static_cast<int>(p1 - p0), o + 2 * p0);
    };
    wrapped_run(0, p_lo);
    if (p_end > p_lo)
      phase(a.data(), d.data(), lo.data(), hi.data(), H, e, r0 + p_lo, static_cast<int>(p_end - p_lo),
            o + 2 * p_lo);
    wrapped_run(p_end, count);
  }
}

void dwt_step_lanes(const double* x, long long ldx, int n, int width, std::span<const double> lo,
                    std::span<const double> hi, Extension ext, double* a, double* d, long long ldo) {
  const int L = static_cast<int>(lo.size());
  const int nb = dwt_band_length(n, L, ext);
  const long long base = analysis_offset(L, ext) - (L - 1);
  std::vector<double> rev(2 * static_cast<std::size_t>(L));
  reversed_taps(lo, hi, rev.data());
  // Output row k reads input rows x~[2k + base + m], m < L, as dwt_step reads samples.
  std::vector<const double*> rows(static_cast<std::size_t>(L)), shifted(rows.size());
  for (int k = 0; k < nb; ++k) {
    for (int m = 0; m < L; ++m) {
      const long long p = 2LL * k + base + m;
      const int i = (p >= 0 && p < n) ? static_cast<int>(p) : extended_index(p, n, ext);
      rows[static_cast<std::size_t>(m)] = x + i * ldx;
    }
    for (int c0 = 0; c0 < width; c0 += kLaneChunk) {
      const int w = std::min(kLaneChunk, width - c0);
      for (std::size_t m = 0; m < rows.size(); ++m) shifted[m] = rows[m] + c0;
      analysis_lanes(shifted.data(), rev.data(), rev.data() + L, L, w, a + k * ldo + c0,
                     d + k * ldo + c0);
    }
  }
}

void idwt_step_lanes(const double* a, const double* d, long long ldi, int nb, int width,
                     std::span<const double> lo, std::span<const double> hi, Extension ext,
                     double* out, long long ldo, int nout) {
  const int L = static_cast<int>(lo.size());
  const int H = L / 2;
  nout = std::min(nout, idwt_output_length(nb, L, ext));
  const int cc = synthesis_offset(L, ext);
  std::vector<const double*> arows(static_cast<std::size_t>(H)), drows(static_cast<std::size_t>(H));
  std::vector<const double*> ashift(static_cast<std::size_t>(H)), dshift(static_cast<std::size_t>(H));
  for (int i = 0; i < nout; ++i) {
    const long long q = i + cc;
    const int e = static_cast<int>(q & 1);
    const long long r = q >> 1;
    // Band rows r - m, m < H: inside the bands for "sym", modulo nb for "per".
    for (int m = 0; m < H; ++m) {
      const long long u = r - m;
      const long long row = ext == Extension::sym ? u : floor_mod(u, nb);
      arows[static_cast<std::size_t>(m)] = a + row * ldi;
      drows[static_cast<std::size_t>(m)] = d + row * ldi;
    }
    for (int c0 = 0; c0 < width; c0 += kLaneChunk) {
      const int w = std::min(kLaneChunk, width - c0);
      for (int m = 0; m < H; ++m) {
        ashift[static_cast<std::size_t>(m)] = arows[static_cast<std::size_t>(m)] + c0;
        dshift[static_cast<std::size_t>(m)] = drows[static_cast<std::size_t>(m)] + c0;
      }
      synthesis_lanes(ashift.data(), dshift.data(), lo.data(), hi.data(), H, e, w, out + i * ldo + c0);
    }
  }
}

void circular_analysis(std::span<const double> x, std::span<const double> f0,
                       std::span<const double> f1, int D, long long shift, std::span<double> out0,
                       std::span<double> out1, std::vector<double>& scratch) {
  const int n = static_cast<int>(x.size());
  const int L = static_cast<int>(f0.size());
  const bool two = !out1.empty();
  const long long span_len = static_cast<long long>(D) * (L - 1);
  const std::size_t ext_len = static_cast<std::size_t>(n + span_len);
  scratch.resize(ext_len);
  double* xe = scratch.data();
  // xe[i] = x[(i + shift - D (L - 1)) mod n], so out[t] = sum_m f[L-1-m] xe[t + D m].
  fill_circular(x.data(), n, shift - span_len, xe, ext_len);

  double acc0[kBlock], acc1[kBlock];
  for (int t0 = 0; t0 < n; t0 += kBlock) {
    const int len = std::min(kBlock, n - t0);
    std::fill_n(acc0, len, 0.0);
    std::fill_n(acc1, len, 0.0);
    for (int m = 0; m < L; ++m) {
      const double* p = xe + t0 + static_cast<long long>(D) * m;
      const double c0 = f0[L - 1 - m];
      for (int t = 0; t < len; ++t) acc0[t] += c0 * p[t];
      if (two) {
        const double c1 = f1[L - 1 - m];
        for (int t = 0; t < len; ++t) acc1[t] += c1 * p[t];
      }
    }
    std::copy_n(acc0, len, out0.data() + t0);
    if (two) std::copy_n(acc1, len, out1.data() + t0);
  }
}

void circular_synthesis(std::span<const double> x0, std::span<const double> f0,
                        std::span<const double> x1, std::span<const double> f1, int D,
                        long long shift, std::span<double> out, std::vector<double>& scratch) {
  const int n = static_cast<int>(x0.size());
  const int L = static_cast<int>(f0.size());
  const long long span_len = static_cast<long long>(D) * (L - 1);
  const std::size_t ext_len = static_cast<std::size_t>(n + span_len);
  scratch.resize(2 * ext_len);
  double* xe0 = scratch.data();
  double* xe1 = xe0 + ext_len;
  fill_circular(x0.data(), n, shift - span_len, xe0, ext_len);
  fill_circular(x1.data(), n, shift - span_len, xe1, ext_len);

  double acc[kBlock];
  for (int t0 = 0; t0 < n; t0 += kBlock) {
    const int len = std::min(kBlock, n - t0);
    std::fill_n(acc, len, 0.0);
    for (int m = 0; m < L; ++m) {
      const long long off = t0 + static_cast<long long>(D) * m;
      const double* p0 = xe0 + off;
      const double* p1 = xe1 + off;
      const double c0 = f0[L - 1 - m];
      const double c1 = f1[L - 1 - m];
      for (int t = 0; t < len; ++t) acc[t] += c0 * p0[t] + c1 * p1[t];
    }
    std::copy_n(acc, len, out.data() + t0);
  }
}

}  // namespace korvane::detail
