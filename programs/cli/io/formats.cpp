/*
 * Maps between format values, the words that name them, file extensions and the first bytes of a
 * file. Two constant tables drive the lookups by word and by extension; content is told by its
 * signature first and by its first meaningful line after that. No state is kept between calls and
 * no file is opened: a path is examined as a string and the bytes come from the caller. An unknown
 * word or extension gives nothing, whereas unrecognised bytes still come out as text.
 */
#include "formats.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kcli {

namespace {

struct named {
  const char* word;
  format f;
};

// One row per format, read by format_name, parse_format and format_list; a format left out here
// would print as "?".
constexpr named names[] = {{"txt", format::text}, {"csv", format::csv},   {"tsv", format::tsv},
                           {"wav", format::wav},  {"flac", format::flac}, {"aiff", format::aiff},
                           {"png", format::png},  {"pgm", format::pgm},   {"jpeg", format::jpeg}, {"tiff", format::tiff}};

// The words keep the dot and are lower case, since format_of_path compares them with a lowercased
// extension() that includes its dot.
constexpr named extensions[] = {{".txt", format::text}, {".dat", format::text}, {".csv", format::csv},
                                {".tsv", format::tsv},  {".wav", format::wav},  {".flac", format::flac},
                                {".aif", format::aiff}, {".aiff", format::aiff}, {".png", format::png},
                                {".pgm", format::pgm}, {".jpg", format::jpeg}, {".jpeg", format::jpeg},
                                {".tif", format::tiff}, {".tiff", format::tiff}};

std::string lower(std::string s) {
  // Taken as unsigned char because tolower is undefined for a negative char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool starts_with(std::string_view bytes, std::string_view sig) {
  return bytes.size() >= sig.size() && bytes.substr(0, sig.size()) == sig;
}

}  // namespace

const char* format_name(format f) noexcept {
  for (const auto& n : names)
    if (n.f == f) return n.word;
  return "?";
}

std::optional<format> parse_format(std::string_view word) noexcept {
  if (word == "text") return format::text;
  if (word == "aif") return format::aiff;
  if (word == "jpg") return format::jpeg;
  if (word == "tif") return format::tiff;
  for (const auto& n : names)
    if (word == n.word) return n.f;
  return std::nullopt;
}

std::optional<format> format_of_path(const std::string& path) noexcept {
  // Building the path may throw, and an exception leaving a noexcept function would end the
  // process.
  try {
    const std::string ext = lower(std::filesystem::path(path).extension().string());
    for (const auto& e : extensions)
      if (ext == e.word) return e.f;
  } catch (...) {
  }
  return std::nullopt;
}

format sniff_format(std::string_view b) noexcept {
  if (starts_with(b, "RIFF") || starts_with(b, "RIFX") || starts_with(b, "RF64")) return format::wav;
  if (starts_with(b, "fLaC")) return format::flac;
  if (starts_with(b, "FORM")) return format::aiff;
  if (starts_with(b, "\x89PNG")) return format::png;
  if (starts_with(b, "\xff\xd8\xff")) return format::jpeg;
  // The lengths are given because a NUL inside the literal would otherwise cut the signature
  // short.
  if (starts_with(b, std::string_view("II*\0", 4)) || starts_with(b, std::string_view("MM\0*", 4))) return format::tiff;
  if (b.size() >= 3 && b[0] == 'P' && (b[1] == '2' || b[1] == '5') &&
      std::isspace(static_cast<unsigned char>(b[2])))
    return format::pgm;
  // The first line that is neither blank nor a comment.
  std::size_t i = 0;
  while (i < b.size()) {
    std::size_t end = b.find('\n', i);
    if (end == std::string_view::npos) end = b.size();
    const std::string_view line = b.substr(i, end - i);
    const auto first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] != '#') {
      // So "1\t2" is text, "time\tvalue" is tsv, and "1,5\t2" falls through to csv because of its
      // comma.
      if (line.find('\t') != std::string_view::npos && line.find(',') == std::string_view::npos &&
          line.find(';') == std::string_view::npos) {
        // Tabs alone: a table if some cell is not a number (a header), else text.
        return line.find_first_not_of("0123456789+-.eE \t\r") != std::string_view::npos ? format::tsv
                                                                                           : format::text;
      }
      return line.find_first_of(",;") != std::string_view::npos ? format::csv : format::text;
    }
    // On a last line without a newline, end is b.size(), so this passes the end and stops the
    // loop.
    i = end + 1;
  }
  return format::text;
}

bool is_audio(format f) noexcept { return f == format::wav || f == format::flac || f == format::aiff; }
bool is_image(format f) noexcept { return f == format::png || f == format::pgm || f == format::jpeg || f == format::tiff; }
bool is_table(format f) noexcept { return f == format::csv || f == format::tsv; }
bool is_series(format f) noexcept { return f == format::text || is_table(f); }
bool is_binary(format f) noexcept { return is_audio(f) || is_image(f); }

std::string format_list() {
  std::string s;
  for (const auto& n : names) {
    if (!s.empty()) s += ", ";
    s += n.word;
  }
  return s;
}

}  // namespace kcli
