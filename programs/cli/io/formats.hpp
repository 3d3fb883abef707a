// formats.hpp - the file formats the tool reads and writes, told by the
// file's extension or, for standard input and unknown extensions, by its
// first bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kcli {

enum class format { text, csv, tsv, wav, flac, aiff, png, pgm, jpeg, tiff };

// txt, csv, tsv, wav, flac, aiff, png, pgm, jpeg, tiff.
const char* format_name(format f) noexcept;
// A --input-format / --output-format word (the names above, and "text").
std::optional<format> parse_format(std::string_view word) noexcept;
// By the extension, case-insensitively (.txt .dat .csv .tsv .wav .flac
// .aif .aiff .png .pgm .jpg .jpeg .tif .tiff); nothing for another or no extension.
std::optional<format> format_of_path(const std::string& path) noexcept;
// By the content: the audio and image signatures, else a table when the
// first line that is not a comment holds a comma, semicolon or tab, else text.
format sniff_format(std::string_view bytes) noexcept;

bool is_audio(format f) noexcept;
bool is_image(format f) noexcept;
bool is_table(format f) noexcept;    // csv, tsv
bool is_series(format f) noexcept;   // text, csv, tsv
bool is_binary(format f) noexcept;   // audio and images

// The words of every format, for help texts: "txt, csv, ...".
std::string format_list();

}  // namespace kcli
