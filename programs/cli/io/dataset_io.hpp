// dataset_io.hpp - reading a signal file into a dataset and writing results
// in the form of the input (or another form the output's name asks for).
//
// Every reader works on the whole file in memory and throws kcli::failure
// (status 1, the message without the file's name) for a file it cannot
// read. Values that are missing or not finite do not stop a reader: they are
// NaN in the dataset and counted in dataset::missing (see missing.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dataset.hpp"

namespace kcli {

struct read_options {
  std::optional<format> fmt;          // by default from the name, then the content
  std::vector<std::string> columns;   // tables: names or 1-based numbers; empty = every column
  std::vector<int> channels;          // audio: 1-based channel numbers; empty = every channel
  bool decimal_comma = false;         // tables: numbers with a decimal comma (--decimal ,)
};

// The format a file is read as: the option, else its extension, else its bytes.
format input_format(const std::string& name, std::string_view bytes, const read_options& options);

dataset read_dataset(const std::string& name, std::string_view bytes, const read_options& options);

// The readers of each form (they fill d.channels, d.missing and the layout).
void read_text(std::string_view bytes, dataset& d);
void read_table(std::string_view bytes, char delimiter, const std::vector<std::string>& columns, dataset& d);
// (At most max_samples samples over all channels.)
void read_audio(std::string_view bytes, dataset& d, std::size_t max_samples = std::size_t{1} << 28);
void read_png(std::string_view bytes, dataset& d);
void read_pgm(std::string_view bytes, dataset& d);
void read_jpeg(std::string_view bytes, dataset& d);
void read_tiff(std::string_view bytes, dataset& d);

// The bytes of a file of format `out` that holds `channels` (each as long as
// the input's) in the form of the input `in`: a table keeps its other
// columns, header and comments; audio keeps rate, channel count and sample
// format (clipped to its range); an image keeps its size and bit depth
// (rounded and clamped). Refuses (status 2) a form that cannot hold them.
std::string encode_dataset(const dataset& in, const std::vector<std::vector<double>>& channels, format out);

// Refuses (status 2) what encode_dataset would refuse for the form alone.
void check_writable(const dataset& in, std::size_t channels, format out);

// The writers of each form, as encode_dataset calls them.
std::string encode_table(const dataset& in, const std::vector<std::vector<double>>& channels, format out);
std::string encode_audio(const dataset& in, const std::vector<std::vector<double>>& channels, format out);
// An image's channels are the grids of d.channels, in the order of image_layout.
std::string encode_png(const image_layout& image, const std::vector<std::vector<double>>& channels);
std::string encode_pgm(const image_layout& image, const std::vector<double>& grid);
std::string encode_jpeg(const image_layout& image, const std::vector<std::vector<double>>& channels);
std::string encode_tiff(const image_layout& image, const std::vector<std::vector<double>>& channels);

// One series as text, one value per line.
std::string encode_text(const std::vector<double>& values);

// The field separator of a table format.
char table_delimiter(format f, std::string_view bytes) noexcept;

}  // namespace kcli
