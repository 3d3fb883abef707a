// modwtshrink: the maximal-overlap transform, a noise estimate per level and
// a universal threshold scaled down by a power of two per level.
#include <string_view>

#include <korvane/denoise.h>
#include "denoise/exit_message.hpp"
#include "denoise/shrinkage_common.hpp"

using namespace korvane::shrinkage;

namespace {

// The accepted pairings of extension and convolution, in testing order.
void set_pairing(wt_rec* wt, const char* conv_method, const char* extension) {
  const std::string_view e = keyword(extension);
  const std::string_view c = keyword(conv_method);
  if (e == "sym" && c == "fft") {
    setWTConv(wt, "fft");
    setDWTExtension(wt, "sym");
  } else if (e == "sym" && c == "direct") {
    stop("%s", "Symmetric Extension is not available for direct method");
  } else if (e == "per" && c == "direct") {
    setWTConv(wt, "direct");
    setDWTExtension(wt, "per");
  } else if (e == "per" && c == "fft") {
    setWTConv(wt, "fft");
    setDWTExtension(wt, "per");
  } else {
    stop("%s", "Signal extension can be either per or sym");
  }
}

}  // namespace

extern "C" void modwtshrink(const double* signal, int N, int J, const char* wavelet_name,
                            const char* conv_method, const char* extension, const char* threshold_rule_name,
                            double* denoised) {
  entry("modwtshrink", [&] {
    WaveOwner wave{wave_init(wavelet_name)};
    check_level_count("modwtshrink", N, wave->filter_length, J);
    WtOwner wt{wt_init(wave.get(), "modwt", N, J)};
    set_pairing(wt.get(), conv_method, extension);
    modwt(wt.get(), signal);

    std::vector<double> sigma = scratch(J);
    std::vector<double> work = scratch(wt->level_lengths[J]);
    estimate_modwt_level_noise(*wt, J, work, sigma);

    // The thresholds replace the estimates they are made from.
    modwt_thresholds(sigma, wt->modwt_length, sigma);
    const Rule rule = threshold_rule(threshold_rule_name);
    for (int b = 1; b <= J; ++b)
      apply_threshold(detail_block(*wt, b), sigma[static_cast<std::size_t>(b - 1)], rule);

    imodwt(wt.get(), denoised);
    release(work);
    release(sigma);
    wave.reset();
    wt.reset();
  });
}
