/*
 * Turns the bytes of a signal file into a dataset, and turns result channels back into bytes of a
 * chosen format. Reading first settles the format, then refuses options that do not suit it, and
 * hands the bytes to that format's reader, which fills the dataset. Writing runs the refusals of
 * check_writable before it picks an encoder, and the encoders lean on the layout the reader left
 * in the dataset. Tables are rebuilt here cell by cell; the other forms are passed on to their own
 * encoders.
 */
#include "dataset_io.hpp"

#include <cmath>
#include <string>

#include "../failure.hpp"
#include "numbers.hpp"

namespace kcli {

// The first line that is neither blank nor a comment decides alone: "a;b" gives ';', while a line
// holding both separators gives ','.
char table_delimiter(format f, std::string_view bytes) noexcept {
  if (f == format::tsv) return '\t';
  // A CSV whose first line that is not a comment has semicolons and no commas
  // is semicolon-separated (as spreadsheets write it in many locales).
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t end = bytes.find('\n', i);
    // A last line without a newline ends at the end of the bytes; i then becomes size + 1, which
    // stops the loop.
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(i, end - i);
    const auto first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] != '#')
      return line.find(',') == std::string_view::npos && line.find(';') != std::string_view::npos ? ';' : ',';
    i = end + 1;
  }
  // Reached when the bytes are empty or hold nothing but blank and comment lines.
  return ',';
}

format input_format(const std::string& name, std::string_view bytes, const read_options& options) {
  if (options.fmt) return *options.fmt;
  // An image is told by its signature whatever its name: never read as a table.
  if (const format sniffed = sniff_format(bytes); sniffed == format::png || sniffed == format::jpeg || sniffed == format::tiff)
    return sniffed;
  // Standard input has no extension to go by, and an extension that is not recognised falls
  // through to the bytes as well.
  if (name != "-")
    if (const auto f = format_of_path(name)) return *f;
  return sniff_format(bytes);
}

// The UTF-8 byte-order mark some editors put before text; no binary format
// the tool reads begins with it.
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
namespace {

// Keeps the chosen audio channels (1-based), in the order given.
void select_channels(dataset& d, const std::vector<int>& chosen) {
  const std::size_t n = d.channels.size();
  std::vector<std::vector<double>> channels;
  std::vector<std::string> names;
  for (const int c : chosen) {
    // The range is checked before the subtraction and the cast, so that 0 or a negative number
    // cannot become a huge index.
    if (c < 1 || static_cast<std::size_t>(c) > n)
      throw bad_usage("--channel " + std::to_string(c) + ": the recording has " + std::to_string(n) +
                          (n == 1 ? " channel" : " channels"),
                      "channels are numbered from 1");
    // Copied, not moved: the same channel may be chosen twice, and the second copy must still find
    // its samples.
    channels.push_back(d.channels[static_cast<std::size_t>(c - 1)]);
    names.push_back(d.channel_names[static_cast<std::size_t>(c - 1)]);
  }
  // The reader counted over every channel, so its report may name one that was dropped. It has
  // also turned infinities into NaN, which is why isnan finds them all and the new message says
  // just "not finite".
  if (d.missing.count > 0) {
    // Count again what is missing in the channels kept.
    missing_report m;
    for (std::size_t j = 0; j < channels.size(); ++j)
      for (std::size_t i = 0; i < channels[j].size(); ++i)
        if (std::isnan(channels[j][i]) && m.count++ == 0)
          m.first = "sample " + std::to_string(i + 1) + " of " + names[j] + " is not finite";
    d.missing = m;
  }
  d.channels = std::move(channels);
  d.channel_names = std::move(names);
}

}  // namespace

dataset read_dataset(const std::string& name, std::string_view bytes, const read_options& options) {
  dataset d;
  d.name = name;
  // The mark is removed before the format is settled, so that neither the sniffing nor a reader
  // meets it as data. Input shorter than three bytes simply compares unequal.
  if (bytes.substr(0, utf8_bom.size()) == utf8_bom) {
    bytes.remove_prefix(utf8_bom.size());
    d.bom = true;
  }
  d.fmt = input_format(name, bytes, options);
  if (!options.columns.empty() && !is_table(d.fmt))
    throw bad_usage("--column is for tables (csv, tsv), and " + display_name(name) + " is read as " +
                        format_name(d.fmt),
                    is_audio(d.fmt) ? "choose audio channels with --channel N" : "");
  if (!options.channels.empty() && !is_audio(d.fmt))
    throw bad_usage("--channel is for audio (wav, flac, aiff), and " + display_name(name) + " is read as " +
                        format_name(d.fmt),
                    is_table(d.fmt) ? "choose table columns with --column" : "");
  switch (d.fmt) {
    case format::text: read_text(bytes, d); break;
    case format::csv:
    case format::tsv:
      d.table.decimal_comma = options.decimal_comma;
      // With ',' between cells, "3,14" could be one number or two cells, so the pair is refused
      // before the table is parsed.
      if (options.decimal_comma && table_delimiter(d.fmt, bytes) == ',')
        throw bad_usage("--decimal , needs a table whose cells are not separated by commas",
                        "a table with decimal commas separates its cells with ';' or tabs");
      read_table(bytes, table_delimiter(d.fmt, bytes), options.columns, d);
      break;
    case format::wav:
    case format::flac:
    case format::aiff: read_audio(bytes, d); break;
    case format::png: read_png(bytes, d); break;
    case format::pgm: read_pgm(bytes, d); break;
    case format::jpeg: read_jpeg(bytes, d); break;
    case format::tiff: read_tiff(bytes, d); break;
  }
  // Selection follows the reading of the whole recording, so read_audio's sample limit counts the
  // channels dropped here too.
  if (!options.channels.empty()) select_channels(d, options.channels);
  return d;
}

std::string encode_text(const std::vector<double>& values);

std::string encode_table(const dataset& in, const std::vector<std::vector<double>>& channels, format out) {
  const char delim = out == format::tsv ? '\t' : (is_table(in.fmt) ? in.table.delimiter : ',');
  const std::size_t n = channels.empty() ? 0 : channels.front().size();
  std::string s;
  // A guess of 24 bytes a value to spare reallocations; the string still grows if more is needed.
  s.reserve(n * channels.size() * 24);
  if (is_table(in.fmt) && in.table.columns.size() == channels.size()) {
    // The input's table with the processed columns replaced.
    const table_layout& t = in.table;
    // Maps each table column to its channel, -1 for a column copied as it was. With three columns
    // and t.columns = {2, 0}, channel_of is {1, -1, 0}.
    std::vector<int> channel_of(t.names.size(), -1);
    for (std::size_t j = 0; j < t.columns.size(); ++j) channel_of[static_cast<std::size_t>(t.columns[j])] = static_cast<int>(j);
    // Without a header this starts true, so the first line that is not a comment already counts as
    // data.
    bool header_done = !t.header;
    std::size_t row = 0;
    for (const auto& l : t.lines) {
      // Comment lines leave row alone, which keeps the values in step with the data lines around
      // them.
      if (l.comment) {
        s += t.cell(l, 0);
        s += t.line_end;
        continue;
      }
      const bool is_header = !header_done;
      header_done = true;
      for (std::size_t c = 0; c < l.count; ++c) {
        if (c) s += delim;
        const int j = channel_of[c];
        if (is_header || j < 0 || row >= n) {
          s += t.cell(l, c);
        } else if (t.decimal_comma) {
          // The number is built apart from s, because replacing points in s itself would also
          // alter cells already copied.
          std::string v;
          append_number(v, channels[static_cast<std::size_t>(j)][row]);
          for (char& ch : v)
            if (ch == '.') ch = ',';
          s += v;
        } else {
          append_number(s, channels[static_cast<std::size_t>(j)][row]);
        }
      }
      s += t.line_end;
      if (!is_header) ++row;
    }
    return s;
  }
  // A new table: a header of channel names when the input had them.
  bool named = false;
  for (const auto& c : in.channel_names) named = named || !c.empty();
  if (named && in.channel_names.size() == channels.size()) {
    for (std::size_t j = 0; j < channels.size(); ++j) {
      if (j) s += delim;
      std::string name = in.channel_names[j];
      // "channel 1" becomes "channel_1" in the header.
      for (auto& ch : name)
        if (ch == ' ') ch = '_';
      s += name;
    }
    s += '\n';
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < channels.size(); ++j) {
      if (j) s += delim;
      append_number(s, channels[j][i]);
    }
    s += '\n';
  }
  return s;
}

void check_writable(const dataset& in, std::size_t channels, format out) {
  const std::string what = in.is_image() ? "an image" : in.is_audio() ? "audio" : "a series";
  if (in.is_image() != is_image(out))
    throw bad_usage(std::string("cannot write ") + what + " as " + format_name(out),
                    in.is_image() ? "images are written as png, pgm, jpeg or tiff" : "png, pgm, jpeg and tiff outputs are for images");
  if (in.is_image() && is_image(out) && out != format::tiff && in.image.pages > 1)
    throw bad_usage("cannot write a stack of " + std::to_string(in.image.pages) + " pages as " + format_name(out),
                    "write a .tif file");
  if (in.is_image() && is_image(out) && out != format::tiff && in.image.maxval <= 0)
    throw bad_usage(std::string("cannot write an image of float samples as ") + format_name(out),
                    "write a .tif file");
  // The count tested is that of the channels to be written, not the one in the input's image
  // layout.
  if (out == format::pgm && in.is_image() && channels != 1)
    throw bad_usage("cannot write a colour image or one with alpha as pgm", "write a .png file");
  if (out == format::text && channels != 1)
    throw bad_usage("a text file holds one series, and there are " + std::to_string(channels),
                    in.is_audio() ? "write a .csv, or choose one channel with --channel N"
                                  : "write a .csv, or choose one column with --column");
  if (is_audio(out) && !in.is_audio())
    throw bad_usage(std::string("cannot write ") + what + " as " + format_name(out) + ": it has no sample rate",
                    "write a .txt or .csv file");
}

std::string encode_dataset(const dataset& in, const std::vector<std::vector<double>>& channels, format out) {
  // This must come first: the text and pgm cases below take channels.front(), which needs the
  // exactly one channel it enforces.
  check_writable(in, channels.size(), out);
  const std::string mark = in.bom ? std::string(utf8_bom) : std::string();
  switch (out) {
    case format::text: return mark + encode_text(channels.front());
    case format::csv:
    case format::tsv: return mark + encode_table(in, channels, out);
    case format::wav:
    case format::flac:
    case format::aiff: return encode_audio(in, channels, out);
    case format::png: return encode_png(in.image, channels);
    case format::jpeg: return encode_jpeg(in.image, channels);
    case format::tiff: return encode_tiff(in.image, channels);
    case format::pgm: {
      image_layout im = in.image;
      // A PNG's maxval may belong to a depth below 8, such as 15 for 4-bit grey, so the maximum is
      // set from bit_depth instead, on a copy that leaves the input's layout untouched.
      if (in.fmt == format::png) im.maxval = im.bit_depth == 16 ? 65535 : 255;
      return encode_pgm(im, channels.front());
    }
  }
  return {};
}

}  // namespace kcli
