// The stream denoiser of a wavelet named in the filter table. Kept apart from
// the stream itself, which only ever sees filters.
#include "denoise/stream_denoiser.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane::detail {

StreamDenoiser make_stream_denoiser(std::string_view wavelet, const StreamSettings& settings) {
  const WaveletEntry& e = find_wavelet(wavelet);
  const auto n = static_cast<std::size_t>(e.length);
  return StreamDenoiser({e.dec_lo, n}, {e.dec_hi, n}, {e.rec_lo, n}, {e.rec_hi, n}, settings);
}

}  // namespace korvane::detail
