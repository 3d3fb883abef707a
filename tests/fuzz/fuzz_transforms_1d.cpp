// Forward and inverse of every one-dimensional method on a fuzzer-chosen
// wavelet, extension, convolution, length and number of levels.
//
// Input: byte 0 picks the wavelet, byte 1 the method with its settings,
// byte 2 a bound 2^b (b = 0 to 12) and bytes 3-4 the length N (1 to 2^b, so
// that short signals, where the edge cases are, come often), byte 5 the
// levels J (1 to wt_max_level); the rest are the samples, eight bytes each,
// repeated to N values. Non-finite samples become 0 and magnitudes are kept
// below 2^256, so that no sum of products can overflow. The reconstruction
// must lie within 1e-8 of the input relative to its largest sample (dmey:
// 0.1, see below), and the coefficient layout must hold.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <korvane/korvane.h>

namespace {

const char* const wavelet_names[] = {
#include "wavelet_names.inc"
};
constexpr int wavelet_count = sizeof wavelet_names / sizeof wavelet_names[0];

// The settings a caller may pass before the forward transform.
struct Setting {
  const char* method;
  const char* convolution;  // nullptr: not called
  const char* extension;    // nullptr: not called
};
constexpr Setting settings[] = {
    {"dwt", "direct", "sym"}, {"dwt", "direct", "per"}, {"swt", "direct", nullptr},
    {"modwt", "direct", "per"}, {"modwt", "fft", "per"}, {"modwt", "fft", "sym"},
};
constexpr int setting_count = sizeof settings / sizeof settings[0];

[[noreturn]] void fail(const char* what, const char* wavelet, const Setting& s, int N, int J,
                       double detail) {
  std::fprintf(stderr, "fuzz_transforms_1d: %s (%s %s conv=%s ext=%s N=%d J=%d: %g)\n", what, wavelet,
               s.method, s.convolution ? s.convolution : "-", s.extension ? s.extension : "-", N, J,
               detail);
  std::abort();
}

double tame(double v) {
  if (!std::isfinite(v)) return 0.0;
  if (std::fpclassify(v) == FP_SUBNORMAL || v == 0.0) return v;
  int e = 0;
  const double m = std::frexp(v, &e);
  return std::ldexp(m, e % 256);
}

double max_abs(const double* a, int n) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i]));
  return m;
}

wt_rec* make(const wave_rec* w, const Setting& s, int N, int J, const char* convolution) {
  wt_rec* wt = wt_init(w, s.method, N, J);
  if (convolution) setWTConv(wt, convolution);
  if (s.extension) setDWTExtension(wt, s.extension);
  return wt;
}

void forward(wt_rec* wt, std::string_view method, const double* x) {
  if (method == "dwt") dwt(wt, x);
  else if (method == "swt") swt(wt, x);
  else modwt(wt, x);
}

void inverse(wt_rec* wt, std::string_view method, double* out) {
  if (method == "dwt") idwt(wt, out);
  else if (method == "swt") iswt(wt, out);
  else imodwt(wt, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const char* name = wavelet_names[data[0] % wavelet_count];
  const Setting& s = settings[data[1] % setting_count];
  const int N = 1 + (data[3] | (data[4] << 8)) % (1 << (data[2] % 13));
  const int J = 1 + data[5] % wt_max_level(s.method, N);
  data += 6;
  size -= 6;

  std::vector<double> x(static_cast<size_t>(N));
  const size_t samples = size / 8;
  for (int i = 0; i < N; ++i) {
    double v;
    if (samples == 0) {
      v = i % 7 - 3.0;
    } else {
      std::memcpy(&v, data + 8 * (static_cast<size_t>(i) % samples), sizeof v);
      v = tame(v);
    }
    x[static_cast<size_t>(i)] = v;
  }
  const std::vector<double> input = x;

  wave_rec* w = wave_init(name);
  const int w_length = w->filter_length;
  wt_rec* wt = make(w, s, N, J, s.convolution);
  wave_free(w);  // the transform keeps its own filters

  forward(wt, s.method, x.data());
  if (x != input) fail("the forward transform changed its input", name, s, N, J, 0);

  // The coefficient layout: J + 1 blocks filling output_length and the
  // signal length last; no block longer than the finest detail block. With
  // the symmetric extension a decimated level of fewer than L - 1 values
  // grows, so that holds while every approximation but the last keeps at
  // least L - 1 values (always within the denoising level-count check).
  const int* len = wt->level_lengths;
  const std::string_view method = s.method;
  const bool blocks_shrink = !(method == "dwt" && std::string_view(s.extension) == "sym") ||
                             (N >> (J - 1)) >= w_length - 1;
  long long total = 0;
  for (int i = 0; i <= J; ++i) {
    if (len[i] < 1) fail("an empty block", name, s, N, J, len[i]);
    if (blocks_shrink && len[i] > len[J]) fail("a block longer than the finest", name, s, N, J, len[i]);
    total += len[i];
  }
  if (total != wt->output_length || len[J + 1] != N || wt->signal_length != N || wt->levels != J)
    fail("level lengths do not add up", name, s, N, J, static_cast<double>(total));
  if (method == "modwt") {
    const int M = std::string_view(s.extension) == "sym" ? 2 * N : N;
    if (wt->modwt_length != M) fail("wrong modwt_length", name, s, N, J, wt->modwt_length);
  }

  const double scale = max_abs(input.data(), N);
  for (int i = 0; i < wt->output_length; ++i)
    if (!std::isfinite(wt->coefficients[i])) fail("a coefficient is not finite", name, s, N, J, i);

  // Direct and fft convolution give the same periodic maximal-overlap transform.
  if (method == "modwt" && std::string_view(s.extension) == "per") {
    wave_rec* w2 = wave_init(name);
    const bool fft = std::string_view(s.convolution) == "fft";
    wt_rec* other = make(w2, s, N, J, fft ? "direct" : "fft");
    wave_free(w2);
    modwt(other, input.data());
    const double cscale = std::max(scale, max_abs(wt->coefficients, wt->output_length));
    double diff = 0.0;
    for (int i = 0; i < wt->output_length && !std::isnan(diff); ++i) {
      const double d = std::fabs(wt->coefficients[i] - other->coefficients[i]);
      if (std::isnan(d) || d > diff) diff = d;
    }
    if (!(diff <= 1e-9 * cscale + 1e-290)) fail("direct and fft disagree", name, s, N, J, diff / cscale);
    wt_free(other);
  }

  std::vector<double> out(static_cast<size_t>(N), std::nan(""));
  inverse(wt, s.method, out.data());
  // dmey's published taps are orthonormal only to about 2.5e-3, and the
  // defect adds up over the levels: from the impulse responses, the largest
  // round-trip error of any input relative to its largest sample is 6.7e-3 for
  // one level and 7.2e-2 at most for N <= 4096 (dwt "sym", N = 4096, J = 12).
  const double tolerance = std::string_view(name) == "dmey" ? 0.1 : 1e-8;
  double err = 0.0;
  for (int i = 0; i < N && !std::isnan(err); ++i) {
    const double d = std::fabs(out[static_cast<size_t>(i)] - input[static_cast<size_t>(i)]);
    if (std::isnan(d) || d > err) err = d;
  }
  if (!(err <= tolerance * scale + 1e-290))
    fail("reconstruction error above the tolerance", name, s, N, J, scale > 0 ? err / scale : err);

  wt_free(wt);
  return 0;
}
