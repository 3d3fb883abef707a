// The entry point of korvane-media.so (see media.hpp).
#include "media.hpp"

// Gives out one pointer to a table of functions, so that a single symbol is enough to reach them
// all. extern "C" keeps its name unmangled, to be looked up as written, and the visibility
// attribute exports it even in a build that hides symbols by default.
extern "C" __attribute__((visibility("default"))) const kcli::media_functions* korvane_cli_media_functions() {
  using namespace kcli;
  using grey_plot = void (*)(const std::string&, const std::string&, int, int, const std::vector<double>&,
                             const std::vector<double>&, double, plot_size);
  using colour_plot = void (*)(const std::string&, const std::string&, int, int,
                               const std::vector<std::vector<double>>&, const std::vector<std::vector<double>>&,
                               double, plot_size);
  // Static, so the pointer returned stays valid after the call. plot_image_denoise is overloaded:
  // the casts pick the version taking one grid (grey) or a vector of channels (colour), which a
  // bare address would leave open.
  static const media_functions table{
      .version = media_table_version,
      .size = sizeof(media_functions),
      .tool_version = KORVANE_CLI_VERSION,
      .read_audio = &read_audio,
      .read_png = &read_png,
      .read_pgm = &read_pgm,
      .read_jpeg = &read_jpeg,
      .read_tiff = &read_tiff,
      .encode_audio = &encode_audio,
      .encode_png = &encode_png,
      .encode_pgm = &encode_pgm,
      .encode_jpeg = &encode_jpeg,
      .encode_tiff = &encode_tiff,
      .plot_denoise = &plot_denoise,
      .plot_image_denoise_grey = static_cast<grey_plot>(&plot_image_denoise),
      .plot_image_denoise = static_cast<colour_plot>(&plot_image_denoise),
      .plot_scalogram = &plot_scalogram,
      .plot_coherence = &plot_coherence,
  };
  return &table;
}
