// sureshrink: every detail block gets its own threshold, the universal one
// for a block that looks like pure noise, otherwise the smaller of the SURE
// minimiser and the universal threshold of the block.
#include <korvane/denoise.h>
#include "denoise/exit_message.hpp"
#include "denoise/shrinkage_common.hpp"

using namespace korvane::shrinkage;

extern "C" void sureshrink(const double* signal, int N, int J, const char* wavelet_name, const char* method,
                           const char* extension, const char* threshold_rule_name, const char* noise_level,
                           double* denoised) {
  entry("sureshrink", [&] {
    WaveOwner wave{wave_init(wavelet_name)};
    check_level_count("sureshrink", N, wave->filter_length, J);
    WtOwner wt{wt_init(wave.get(), method, N, J)};
    const Frame frame = forward_dwt_or_swt(wt.get(), method, extension, signal);

    // No detail block is longer than the finest one, so its length sizes
    // every per-level array; all are made once and reused level by level.
    const int longest = wt->level_lengths[J];
    std::vector<double> work = scratch(longest);
    std::vector<double> risk = scratch(longest);
    std::vector<double> cumsum = scratch(longest);
    std::vector<double> sigma = scratch(J);
    estimate_level_noise(*wt, J, noise_level, work, sigma);

    const Rule rule = threshold_rule(threshold_rule_name);
    for (int b = 1; b <= J; ++b) {
      const double s = sigma[static_cast<std::size_t>(b - 1)];
      const std::span<double> block = detail_block(*wt, b);
      const double tau = sure_threshold(block, s, work, risk, cumsum);
      apply_threshold(block, tau * s, rule);
    }

    inverse(frame, wt.get(), denoised);
    release(work);
    release(cumsum);
    release(risk);
    release(sigma);
    wave.reset();
    wt.reset();
  });
}
