// dataset.hpp - a signal file as the tool holds it: the numbers, and what is
// needed to write a result back in the same form.
//
// channels: the series of the file, each of the same length: one for a text
// file, one per chosen column of a table, one per audio channel, and one grid
// (rows * cols values, row order) for an image. Values that were missing,
// not a number or not finite are NaN here; `missing` says where the first one
// was and how many there were, for the --nan policy (missing.hpp).
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats.hpp"

namespace kcli {

struct audio_layout {
  int samplerate = 0;
  int sf_format = 0;      // libsndfile's container | sample format | byte order
};

struct png_chunks;   // the ancillary chunks of a PNG, kept to be written back (image_io.cpp)
struct jpeg_extras;  // a JPEG's colour space, sampling, mode and markers (jpeg_io.cpp)
struct tiff_extras;  // a TIFF's compression, layout and text tags (tiff_io.cpp)

struct image_layout {
  int rows = 0, cols = 0;
  int maxval = 255;       // 255 or 65535 for PNG; the PGM's own maximum
  int bit_depth = 8;      // 8 or 16
  // The channels of the pixels as the tool holds them: 1 grey, 2 grey +
  // alpha, 3 RGB, 4 RGBA (a palette image expanded to RGB, or RGBA with a
  // transparency table). The colour channels come first; alpha is last.
  int channels = 1;
  // PNG: the colour type and bit depth as stored (1, 2, 4, 8 or 16; a
  // palette's index depth), the palette (RGB triples) and what else the
  // file carried; maxval is then 2^depth - 1 for grey, 255 for a palette.
  int png_color_type = -1;
  std::vector<unsigned char> palette;
  std::shared_ptr<const png_chunks> png;
  // JPEG: the quality its tables were estimated to come from (0: none),
  // and what else it is written back with.
  int jpeg_quality = 0;
  std::shared_ptr<const jpeg_extras> jpeg;
  // TIFF: pages of one size and kind (a stack: each channel holds pages x
  // rows x cols values); maxval 0 for 32-bit float samples, whose values
  // lie in [float_low, float_high].
  int pages = 1;
  double float_low = 0.0, float_high = 0.0;
  std::shared_ptr<const tiff_extras> tiff;

  bool has_alpha() const { return channels == 2 || channels == 4; }
  int colours() const { return channels >= 3 ? 3 : 1; }
};

// A delimited table, kept cell for cell so that the columns not processed,
// the header and the comment lines are written back as they were.
struct table_layout {
  char delimiter = ',';
  bool header = false;
  std::string line_end = "\n";
  std::vector<std::string> names;          // one per column ("" without a header)
  struct line {
    std::size_t number = 0;                // 1-based line of the file where it starts
    std::size_t first = 0;                 // its first cell in `ends`
    std::uint32_t count = 0;               // its cells
    bool comment = false;                  // a '#' or blank line, kept as its one cell
  };
  std::vector<line> lines;                 // the header (if any) first, then data and comments
  // The cells as written (quotes included), one after another in `text`;
  // cell k ends at ends[k] (about 8 bytes a cell and 24 a line besides the
  // cells' own bytes).
  std::string text;
  std::vector<std::size_t> ends;
  std::string_view cell(const line& l, std::size_t c) const {
    const std::size_t k = l.first + c;
    const std::size_t a = k == 0 ? 0 : ends[k - 1];
    return std::string_view(text).substr(a, ends[k] - a);
  }
  std::vector<int> columns;                // the 0-based columns the channels came from
  bool decimal_comma = false;              // numbers written 3,14 (--decimal ,): read and written so
};

struct missing_report {
  std::size_t count = 0;                   // values that were missing or not finite
  std::string first;                       // where the first was, and what it was
};

struct dataset {
  format fmt = format::text;
  std::string name;                        // the input as given ("-" for standard input)
  std::vector<std::vector<double>> channels;
  std::vector<std::string> channel_names;  // for messages and plots
  audio_layout audio;
  image_layout image;
  table_layout table;
  missing_report missing;
  bool bom = false;                        // text that began with a UTF-8 byte-order mark (written back with it)

  std::size_t length() const { return channels.empty() ? 0 : channels.front().size(); }
  bool is_image() const { return kcli::is_image(fmt); }
  bool is_audio() const { return kcli::is_audio(fmt); }
};

// The file's name as messages show it.
inline std::string display_name(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

// The file's name as a picture's title shows it: without its folders, which
// would push a long title off the picture.
inline std::string title_name(const std::string& path) {
  if (path == "-") return "standard input";
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

}  // namespace kcli
