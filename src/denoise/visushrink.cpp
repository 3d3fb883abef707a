// visushrink: every detail block shrunk against the universal threshold
// sqrt(2 ln M) * sigma_b, M the length of the whole coefficient vector.
#include <cmath>

#include <korvane/denoise.h>
#include "denoise/exit_message.hpp"
#include "denoise/shrinkage_common.hpp"

using namespace korvane::shrinkage;

extern "C" void visushrink(const double* signal, int N, int J, const char* wavelet_name, const char* method,
                           const char* extension, const char* threshold_rule_name, const char* noise_level,
                           double* denoised) {
  entry("visushrink", [&] {
    WaveOwner wave{wave_init(wavelet_name)};
    // The filter length comes from the wavelet, so that is made first; the check runs before the
    // transform is built from the same N and J.
    check_level_count("visushrink", N, wave->filter_length, J);
    WtOwner wt{wt_init(wave.get(), method, N, J)};
    const Frame frame = forward_dwt_or_swt(wt.get(), method, extension, signal);

    std::vector<double> sigma = scratch(J);
    // The finest detail block is the longest, so one array of its length serves every level.
    std::vector<double> work = scratch(wt->level_lengths[J]);
    estimate_level_noise(*wt, J, noise_level, work, sigma);

    const double ln_m = std::log(static_cast<double>(wt->output_length));
    // M = 1024 gives ln M = 6.93 and a root of about 3.72, shared by all levels; only sigma
    // varies.
    const double root = std::sqrt(ln_m + ln_m);
    const Rule rule = threshold_rule(threshold_rule_name);
    for (int b = 1; b <= J; ++b)
      apply_threshold(detail_block(*wt, b), root * sigma[static_cast<std::size_t>(b - 1)], rule);

    // Rebuilds from the coefficients the loop shrank inside wt, so it must follow the last level.
    inverse(frame, wt.get(), denoised);
    release(work);
    release(sigma);
    wave.reset();
    wt.reset();
  });
}
