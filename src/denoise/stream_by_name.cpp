// The stream denoiser of a wavelet named in the filter table. Kept apart from
// the stream itself, which only ever sees filters.
#include <string_view>

#include "denoise/stream_denoiser.hpp"
#include "denoise/stream_refusal.hpp"
#include "wavelets/wavelet_table.hpp"

namespace korvane::shrinkage {

StreamDenoiser make_stream_denoiser(const char* wavelet, const StreamSettings& settings) {
  if (wavelet != nullptr)
    for (const auto& e : detail::wavelet_table())
      if (std::string_view(wavelet) == e.name) {
        const auto n = static_cast<std::size_t>(e.length);
        return StreamDenoiser({e.dec_lo, n}, {e.dec_hi, n}, {e.rec_lo, n}, {e.rec_hi, n}, settings);
      }
  stream_refuse(stream_text::unknown_wavelet(wavelet));
}

}  // namespace korvane::shrinkage
