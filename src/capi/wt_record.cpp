// wt_rec: the one-dimensional transform record and its C entry points.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <korvane/korvane.h>
#include "core/refusal.hpp"
#include "transforms/transform_steps.hpp"

using namespace korvane::detail;

namespace {
enum class Method { dwt, swt, modwt, unknown };

Method parse_method(std::string_view m) {
  if (m == "dwt") return Method::dwt;
  if (m == "swt") return Method::swt;
  if (m == "modwt") return Method::modwt;
  return Method::unknown;
}

int floor_log2(int n) {
  int j = 0;
  while ((n >> (j + 1)) > 0) ++j;
  return j;
}
}  // namespace

struct korvane_wt_state {
  FilterBank bank;
  UndecimatedFilters undecimated;
  Method method;
  Extension ext;
  bool fft = false;
  std::vector<int> lengths;
  std::vector<double> coefficients;
  Workspace work;
  std::vector<double> series;  // the analysed series of modwt (the signal, mirrored for "sym")
  std::unique_ptr<ModwtFft> fft_engine;  // made on the first "fft" transform

  int series_length(int N) const { return method == Method::modwt && ext == Extension::sym ? 2 * N : N; }
  ModwtFft& engine(int M) {
    if (!fft_engine || fft_engine->size() != M) fft_engine = std::make_unique<ModwtFft>(undecimated, M);
    return *fft_engine;
  }

  korvane_wt_state(const wave_rec& w, Method m)
      : bank(w), undecimated(bank), method(m), ext(m == Method::dwt ? Extension::sym : Extension::per) {}
};

namespace {

// Lays out the coefficient vector for the record's method, extension, N and J.
void refresh_layout(wt_rec* wt) {
  auto& s = *wt->state;
  const int N = wt->signal_length, J = wt->levels;
  long long block = 0, total = 0;
  if (s.method == Method::dwt) {
    s.lengths = decimated_lengths(N, s.bank.length(), s.ext, J);
    for (int i = 0; i <= J; ++i) total += s.lengths[static_cast<std::size_t>(i)];
  } else {
    block = (s.method == Method::modwt && s.ext == Extension::sym) ? 2LL * N : N;
    total = block * (J + 1);
    if (block > INT_MAX || total > INT_MAX)
      refuse("wt_init: %d levels of %d samples do not fit one coefficient vector", J, N);
    s.lengths.assign(static_cast<std::size_t>(J) + 2, static_cast<int>(block));
    s.lengths[static_cast<std::size_t>(J) + 1] = N;
  }
  if (total > INT_MAX) refuse("wt_init: %d levels of %d samples do not fit one coefficient vector", J, N);
  s.coefficients.assign(static_cast<std::size_t>(total), 0.0);
  wt->output_length = static_cast<int>(total);
  wt->modwt_length = s.method == Method::modwt ? s.series_length(N) : 0;
  wt->level_lengths = s.lengths.data();
  wt->coefficients = s.coefficients.data();
  std::snprintf(wt->extension, sizeof wt->extension, "%s", s.ext == Extension::sym ? "sym" : "per");
  std::snprintf(wt->convolution, sizeof wt->convolution, "%s", s.fft ? "fft" : "direct");
}

korvane_wt_state& expect_method(wt_rec* wt, Method m, const char* function) {
  auto& s = *wt->state;
  if (s.method != m)
    refuse("%s: the transform record was made for method \"%s\"", function, wt->method);
  return s;
}

}  // namespace

extern "C" int wt_max_level(const char* method, int N) {
  if (method == nullptr || parse_method(method) == Method::unknown || N < 1) return 0;
  return N < 2 ? 1 : floor_log2(N);
}

extern "C" wt_rec* wt_init(const wave_rec* wave, const char* method, int N, int J) {
  return c_entry("wt_init", [&]() -> wt_rec* {
    if (wave == nullptr) refuse("wt_init: no wavelet");
    if (method == nullptr) method = "";
    if (N < 1) refuse("wt_init: the signal length must be at least 1, got %d", N);
    const Method m = parse_method(method);
    // An unknown method is kept as given and refused when a transform runs,
    // so that callers can test the name after the record exists.
    if (m != Method::unknown) {
      const int limit = wt_max_level(method, N);
      if (J < 1 || J > limit)
        refuse("wt_init: %s of %d samples takes 1 to %d levels, got %d", method, N, limit, J);
    } else if (J < 1) {
      refuse("wt_init: the number of levels must be at least 1, got %d", J);
    }
    auto* wt = new wt_rec{};
    wt->signal_length = N;
    wt->levels = J;
    std::snprintf(wt->wavelet, sizeof wt->wavelet, "%s", wave->name);
    std::snprintf(wt->method, sizeof wt->method, "%s", method);
    wt->state = new korvane_wt_state(*wave, m);
    if (m != Method::unknown) {
      refresh_layout(wt);
    } else {
      std::snprintf(wt->extension, sizeof wt->extension, "per");
      std::snprintf(wt->convolution, sizeof wt->convolution, "direct");
    }
    return wt;
  });
}

extern "C" void setDWTExtension(wt_rec* wt, const char* extension) {
  c_entry("setDWTExtension", [&] {
    const std::string_view e = extension ? extension : "";
    Extension ext;
    if (e == "sym") ext = Extension::sym;
    else if (e == "per") ext = Extension::per;
    else refuse("setDWTExtension: extension \"%.32s\" is not one of sym, per", extension ? extension : "");
    auto& s = *wt->state;
    if (s.method == Method::swt && ext != Extension::per)
      refuse("setDWTExtension: swt is periodic; only \"per\" is available");
    s.ext = ext;
    if (s.method != Method::unknown) refresh_layout(wt);
  });
}

extern "C" void setWTConv(wt_rec* wt, const char* convolution) {
  c_entry("setWTConv", [&] {
    const std::string_view c = convolution ? convolution : "";
    bool fft;
    if (c == "direct") fft = false;
    else if (c == "fft") fft = true;
    else refuse("setWTConv: convolution \"%.32s\" is not one of direct, fft", convolution ? convolution : "");
    auto& s = *wt->state;
    if (fft && s.method != Method::modwt)
      refuse("setWTConv: fft convolution is available for modwt only");
    s.fft = fft;
    std::snprintf(wt->convolution, sizeof wt->convolution, "%s", fft ? "fft" : "direct");
  });
}

extern "C" void dwt(wt_rec* wt, const double* signal) {
  c_entry("dwt", [&] {
    auto& s = expect_method(wt, Method::dwt, "dwt");
    dwt_forward({signal, static_cast<std::size_t>(wt->signal_length)}, s.bank, s.ext, s.lengths,
                wt->levels, s.coefficients, s.work);
  });
}

extern "C" void idwt(wt_rec* wt, double* out) {
  c_entry("idwt", [&] {
    auto& s = expect_method(wt, Method::dwt, "idwt");
    dwt_inverse(s.coefficients, s.bank, s.ext, s.lengths, wt->levels,
                {out, static_cast<std::size_t>(wt->signal_length)}, s.work);
  });
}

extern "C" void swt(wt_rec* wt, const double* signal) {
  c_entry("swt", [&] {
    auto& s = expect_method(wt, Method::swt, "swt");
    swt_forward({signal, static_cast<std::size_t>(wt->signal_length)}, s.undecimated, wt->levels,
                s.coefficients, s.work);
  });
}

extern "C" void iswt(wt_rec* wt, double* out) {
  c_entry("iswt", [&] {
    auto& s = expect_method(wt, Method::swt, "iswt");
    swt_inverse(s.coefficients, s.undecimated, wt->levels,
                {out, static_cast<std::size_t>(wt->signal_length)}, s.work);
  });
}

extern "C" void modwt(wt_rec* wt, const double* signal) {
  c_entry("modwt", [&] {
    auto& s = expect_method(wt, Method::modwt, "modwt");
    if (s.ext == Extension::sym && !s.fft)
      refuse("modwt: symmetric extension needs the fft convolution (setWTConv \"fft\")");
    const int N = wt->signal_length;
    const int M = s.series_length(N);
    // "sym" analyses the series followed by its mirror image.
    std::span<const double> series{signal, static_cast<std::size_t>(N)};
    if (M > N) {
      s.series.resize(static_cast<std::size_t>(M));
      std::copy_n(signal, N, s.series.begin());
      std::reverse_copy(signal, signal + N, s.series.begin() + N);
      series = s.series;
    }
    if (s.fft) {
      s.engine(M).forward(series, wt->levels, s.coefficients);
    } else {
      modwt_forward_direct(series, s.undecimated, wt->levels, s.coefficients, s.work);
    }
    wt->modwt_length = M;
  });
}

extern "C" void imodwt(wt_rec* wt, double* out) {
  c_entry("imodwt", [&] {
    auto& s = expect_method(wt, Method::modwt, "imodwt");
    const std::span<double> dst{out, static_cast<std::size_t>(wt->signal_length)};
    if (s.ext == Extension::sym && !s.fft)
      refuse("imodwt: symmetric extension needs the fft convolution (setWTConv \"fft\")");
    if (s.fft)
      s.engine(s.series_length(wt->signal_length)).inverse(s.coefficients, wt->levels, dst);
    else
      modwt_inverse_direct(s.coefficients, s.undecimated, wt->levels, dst, s.work);
  });
}

extern "C" void wt_summary(const wt_rec* wt) {
  const auto& s = *wt->state;
  const int J = wt->levels;
  std::printf("Wavelet transform\n");
  std::printf("  Wavelet          %s (filter length %d)\n", wt->wavelet, s.bank.length());
  std::printf("  Method           %s\n", wt->method);
  std::printf("  Extension        %s\n", wt->extension);
  std::printf("  Convolution      %s\n", wt->convolution);
  std::printf("  Signal length    %d\n", wt->signal_length);
  if (s.method == Method::modwt) std::printf("  MODWT length     %d\n", wt->modwt_length);
  std::printf("  Levels           %d\n", J);
  if (s.method != Method::unknown) {
    std::printf("  Block lengths    A%d %d", J, s.lengths[0]);
    for (int i = 1; i <= J; ++i) std::printf("  D%d %d", J + 1 - i, s.lengths[static_cast<std::size_t>(i)]);
    std::printf("\n");
  }
  std::printf("  Output length    %d\n", wt->output_length);
}

extern "C" void wt_free(wt_rec* wt) {
  if (wt == nullptr) return;
  delete wt->state;
  delete wt;
}
