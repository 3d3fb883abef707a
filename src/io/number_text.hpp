// Numbers as text, the same whatever the locale: the one grammar of a number
// that the signal reader and the command-line tool read, and the blanks they
// trim around a field.
//
// A number is an optional sign ('+' or '-'), then one of
//   - decimal digits with at most one decimal point, always '.', and at least
//     one digit, then an optional exponent: 'e' or 'E', an optional sign and
//     decimal digits;
//   - "inf" or "infinity", "nan" or "nan(" letters, digits and '_' ")", in any
//     case;
//   - where hexadecimal numbers are read (the signal reader): "0x" or "0X",
//     hexadecimal digits with at most one point, then an optional binary
//     exponent: 'p' or 'P', an optional sign and decimal digits.
// The value is the one the text names, correctly rounded: too large a
// magnitude is infinity, too small one 0 or a subnormal value.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::text {

// s without the blanks (space, tab, carriage return) at either end.
std::string_view trim(std::string_view s);

// The white space that separates the numbers of a signal text: space, tab,
// line feed, vertical tab, form feed and carriage return.
constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of a whole token of the decimal grammar (no hexadecimal numbers).
// Nothing for anything else: an empty token, surrounding blanks, trailing
// characters. A NaN carries no payload.
std::optional<double> parse_number(std::string_view token);

// How reading one number from a stream ended.
enum class scan_end {
  number,       // a number was read
  not_a_number, // the characters at the reading position do not make one
  end,          // nothing but white space was left
};

// Reads one number of the full grammar (hexadecimal numbers included) from
// the stream, after any white space, and the white space after it. The
// stream is read one character at a time and put back at most one: it is
// left after the longest run of characters that could begin a number, so a
// run that does not make one ("1e+", "0x", "infin") is consumed. A NaN keeps
// the payload its text names.
scan_end read_number(std::FILE* stream, double& value);

// The next word of the stream (white space skipped, then up to max_length
// characters up to white space): the text a message shows for a token that
// is not a number.
std::string read_word(std::FILE* stream, std::size_t max_length);

}  // namespace korvane::text
