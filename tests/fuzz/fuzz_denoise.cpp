// The shrinkage rules and the other denoising methods on fuzzer-chosen signals (NaN, infinities, constants,
// zeros, subnormals, anything eight bytes can hold) with settings inside the
// accepted keywords and the level-count check: no call may crash or draw a
// sanitizer report, every one of the N output values is written, the input
// is left as it was, and a signal of finite, moderate samples gives a finite
// result. A threshold rule outside soft and hard is refused (with a refusal
// handler installed, so the process goes on) and leaves the output as it was.
//
// Input: byte 0 picks the rule with its transform (or convolution and
// extension; the methods without a direct C function always go through the
// record), byte 1 the wavelet, byte 2 the extension (bit 0), the threshold
// rule (bits 1-2: soft, hard, or a name that is neither), the noise mode
// (bit 3), whether the call goes through the settings record and denoise
// (bit 4) and how the samples are made (bits 5-7); byte 3 a bound 2^b
// (b = 0 to 12) and bytes 4-5 the length N, at least 2 (L - 1) for a
// wavelet of L taps so that one level passes the check; byte 6 the levels J
// (1 to the limit of the check). The rest are the samples, eight bytes each,
// repeated to N values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.h>
#include <korvane/korvane.hpp>
#include "same_bits.hpp"

namespace {

const char* const wavelet_names[] = {
#include "wavelet_names.inc"
};
constexpr int wavelet_count = sizeof wavelet_names / sizeof wavelet_names[0];

struct Call {
  const char* rule;       // a method of the settings record
  const char* transform;  // "dwt", "swt" or "modwt"; the convolution for modwtshrink and modwtsure
  const char* extension;  // fixed for the rules over modwt, nullptr: chosen by byte 2
  bool direct = true;     // a direct C function exists (and the record is used when bit 4 says so)
};
constexpr Call calls[] = {
    {"visushrink", "dwt", nullptr},   {"visushrink", "swt", nullptr},    {"sureshrink", "dwt", nullptr},
    {"sureshrink", "swt", nullptr},   {"modwtshrink", "fft", "sym"},     {"modwtshrink", "fft", "per"},
    {"modwtshrink", "direct", "per"}, {"bayesshrink", "dwt", nullptr},   {"bayesshrink", "swt", nullptr},
    {"bayesshrink", "modwt", "per"},  {"modwtsure", "fft", "sym"},       {"modwtsure", "direct", "per"},
    {"empbayes", "dwt", nullptr, false}, {"empbayes", "modwt", "per", false}, {"neighcoeff", "dwt", nullptr, false},
    {"neighcoeff", "swt", nullptr, false}, {"neighblock", "dwt", nullptr, false},
    {"neighblock", "modwt", "per", false}, {"sureselect", "dwt", nullptr},
};
constexpr int call_count = sizeof calls / sizeof calls[0];

const char* const threshold_rules[] = {"soft", "hard", "medium", "Soft"};

struct Settings {
  const Call* call;
  const char* wavelet;
  const char* extension;
  const char* threshold;
  const char* mode;
  bool through_record;
  int N, J;
};

[[noreturn]] void fail(const char* what, const Settings& s) {
  std::fprintf(stderr, "fuzz_denoise: %s (%s %s %s ext=%s %s %s record=%d N=%d J=%d)\n", what, s.call->rule,
               s.call->transform, s.wavelet, s.extension, s.threshold, s.mode, s.through_record ? 1 : 0, s.N,
               s.J);
  std::abort();
}

// Samples: raw bytes (bits 5-7 = 0, 1), finite ones below 2^256 in
// magnitude (2, 3), one constant (4), zeros (5), subnormals (6), raw bytes
// with every third sample NaN or an infinity (7).
enum class Kind { raw, tame, constant, zeros, subnormal, sprinkled };
Kind kind_of(int bits) {
  static constexpr Kind kinds[] = {Kind::raw,   Kind::raw,       Kind::tame,     Kind::tame,
                                   Kind::constant, Kind::zeros, Kind::subnormal, Kind::sprinkled};
  return kinds[bits & 7];
}

double tame(double v) {
  if (!std::isfinite(v)) return 0.0;
  if (v == 0.0 || std::fpclassify(v) == FP_SUBNORMAL) return v;
  int e = 0;
  const double m = std::frexp(v, &e);
  return std::ldexp(m, e % 256);
}

double make_sample(Kind kind, const uint8_t* data, size_t samples, int i) {
  double v = 0.0;
  if (samples > 0) {
    const size_t at = kind == Kind::constant ? 0 : static_cast<size_t>(i) % samples;
    std::memcpy(&v, data + 8 * at, sizeof v);
  } else {
    v = i % 5 - 2.0;
  }
  switch (kind) {
    case Kind::raw: return v;
    case Kind::tame: return tame(v);
    case Kind::constant: return v;
    case Kind::zeros: return i % 2 ? -0.0 : 0.0;
    case Kind::subnormal: {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      bits &= 0x800fffffffffffffULL;  // exponent field 0
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    case Kind::sprinkled:
      if (i % 3 == 0) {
        static constexpr double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity()};
        return specials[(i / 3) % 3];
      }
      return v;
  }
  return v;
}

bool is(const Call& c, const char* rule) { return std::strcmp(c.rule, rule) == 0; }

void run(const Settings& s, const double* x, double* out) {
  const Call& c = *s.call;
  if (s.through_record) {
    denoise_rec* obj = denoise_init(s.N, s.J, s.wavelet);
    setDenoiseMethod(obj, c.rule);
    const bool overlap = is(c, "modwtshrink") || is(c, "modwtsure") || std::strcmp(c.transform, "modwt") == 0;
    // The record's convolution stays "direct", so the rules over modwt go with "per".
    setDenoiseWTMethod(obj, overlap ? "modwt" : c.transform);
    setDenoiseWTExtension(obj, overlap ? "per" : s.extension);
    if (s.mode[0] == 'f') setDenoisePrior(obj, "cauchy");
    if (s.J % 3 == 0 && !overlap) setDenoiseShifts(obj, 1 + s.J % 5);
    if (std::strcmp(s.threshold, "soft") == 0 || std::strcmp(s.threshold, "hard") == 0)
      setDenoiseParameters(obj, s.threshold, s.mode);
    denoise(obj, x, out);
    denoise_free(obj);
  } else if (is(c, "visushrink")) {
    visushrink(x, s.N, s.J, s.wavelet, c.transform, s.extension, s.threshold, s.mode, out);
  } else if (is(c, "sureshrink")) {
    sureshrink(x, s.N, s.J, s.wavelet, c.transform, s.extension, s.threshold, s.mode, out);
  } else if (is(c, "bayesshrink")) {
    bayesshrink(x, s.N, s.J, s.wavelet, c.transform, s.extension, s.threshold, s.mode, out);
  } else if (is(c, "modwtsure")) {
    modwtsure(x, s.N, s.J, s.wavelet, c.transform, s.extension, s.threshold, s.mode, out);
  } else if (is(c, "sureselect")) {
    sureselect(x, s.N, out);
  } else {
    modwtshrink(x, s.N, s.J, s.wavelet, c.transform, s.extension, s.threshold, out);
  }
}

using korvane_test::same_bits;

}  // namespace

void keep_going(const char*, int) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  korvane_set_refusal_handler(keep_going);
  Settings s{};
  s.call = &calls[data[0] % call_count];
  s.wavelet = wavelet_names[data[1] % wavelet_count];
  const int flags = data[2];
  s.extension = s.call->extension ? s.call->extension : (flags & 1 ? "per" : "sym");
  s.threshold = threshold_rules[(flags >> 1) & 3];
  s.mode = flags & 8 ? "first" : "all";
  s.through_record = (flags & 16) != 0 || !s.call->direct;
  const Kind kind = kind_of(flags >> 5);

  wave_rec* w = wave_init(s.wavelet);
  const int L = w->filter_length;
  wave_free(w);
  s.N = 2 * (L - 1) + (data[4] | (data[5] << 8)) % (1 << (data[3] % 13));
  const int limit = korvane::shrink_level_limit(s.N, L);
  if (limit < 1) return 0;  // cannot happen for N >= 2 (L - 1); kept as a guard
  s.J = 1 + data[6] % limit;
  data += 7;
  size -= 7;

  std::vector<double> x(static_cast<size_t>(s.N));
  for (int i = 0; i < s.N; ++i) x[static_cast<size_t>(i)] = make_sample(kind, data, size / 8, i);
  const std::vector<double> input = x;

  // Two runs into outputs prefilled differently: a value left unwritten
  // shows as a difference (and the rules are deterministic).
  std::vector<double> a(x.size(), std::numeric_limits<double>::quiet_NaN());
  std::vector<double> b(x.size(), -1.0);
  const std::vector<double> a0 = a, b0 = b;
  // sureselect takes no threshold rule.
  const bool known_rule = std::strcmp(s.threshold, "soft") == 0 || std::strcmp(s.threshold, "hard") == 0 ||
                          is(*s.call, "sureselect");
  korvane_clear_refusal();
  run(s, x.data(), a.data());
  if (!same_bits(x, input)) fail("the input signal was changed", s);
  run(s, x.data(), b.data());
  const std::string refusal = korvane_last_refusal();
  if (!known_rule) {
    if (!s.through_record && refusal != "Thresholding Method - soft or hard") fail("an unknown rule was not refused", s);
    if (!s.through_record && !(same_bits(a, a0) && same_bits(b, b0))) fail("a refused call wrote its output", s);
    if (!s.through_record) return 0;
  }
  if (!refusal.empty()) fail("an accepted call was refused", s);
  if (!same_bits(a, b)) fail("an output value was left unwritten or differs between runs", s);

  if (kind == Kind::tame || kind == Kind::zeros || kind == Kind::subnormal) {
    for (double v : a)
      if (!std::isfinite(v)) fail("finite, moderate samples gave a non-finite result", s);
  }
  return 0;
}
