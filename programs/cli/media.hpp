// media.hpp - the readers and writers of audio, PNG, PGM, JPEG and TIFF files
// and the pictures are a module of the tool's own, korvane-media.so (in
// korvane/ beside the library), that the tool loads the first time a command
// needs one of them: a run on text or tables never loads libsndfile, libpng,
// libjpeg, libtiff, PLplot and what they bring (about 30 libraries).
//
// The module holds io/audio_io.cpp, io/image_io.cpp, io/jpeg_io.cpp,
// io/tiff_io.cpp, plot.cpp and plot_coherence.cpp; what they call of the
// rest of the tool it takes from the tool itself. media.cpp defines the same
// functions in the tool, each passing its call on to the module's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "io/dataset_io.hpp"
#include "plot.hpp"
#include "plot_coherence.hpp"

namespace kcli {

// Changed whenever the table below changes: a module of another build is refused.
constexpr int media_table_version = 1;

struct media_functions {
  int version;
  std::size_t size;  // sizeof(media_functions) of the module's build
  const char* tool_version;
  void (*read_audio)(std::string_view, dataset&, std::size_t);
  void (*read_png)(std::string_view, dataset&);
  void (*read_pgm)(std::string_view, dataset&);
  void (*read_jpeg)(std::string_view, dataset&);
  void (*read_tiff)(std::string_view, dataset&);
  std::string (*encode_audio)(const dataset&, const std::vector<std::vector<double>>&, format);
  std::string (*encode_png)(const image_layout&, const std::vector<std::vector<double>>&);
  std::string (*encode_pgm)(const image_layout&, const std::vector<double>&);
  std::string (*encode_jpeg)(const image_layout&, const std::vector<std::vector<double>>&);
  std::string (*encode_tiff)(const image_layout&, const std::vector<std::vector<double>>&);
  void (*plot_denoise)(const std::string&, const std::string&, const time_axis&, const std::vector<denoise_panel>&,
                       plot_size);
  void (*plot_image_denoise_grey)(const std::string&, const std::string&, int, int, const std::vector<double>&,
                                  const std::vector<double>&, double, plot_size);
  void (*plot_image_denoise)(const std::string&, const std::string&, int, int,
                             const std::vector<std::vector<double>>&, const std::vector<std::vector<double>>&, double,
                             plot_size);
  void (*plot_scalogram)(const std::string&, const scalogram_picture&, plot_size);
  void (*plot_coherence)(const std::string&, const coherence_picture&, plot_size);
};

}  // namespace kcli

// The module's one entry point.
extern "C" const kcli::media_functions* korvane_cli_media_functions();
