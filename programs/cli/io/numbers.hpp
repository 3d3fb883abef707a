// numbers.hpp - reading and writing decimal numbers, independent of the locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kcli {

// The value of a whole token: an optional sign, digits with an optional
// decimal point and exponent, or inf/infinity/nan in any case. Surrounding
// blanks are not part of a token. Returns nothing for anything else
// (including an empty token and a token with trailing characters).
std::optional<double> parse_number(std::string_view token);

// The shortest text that reads back as exactly the same double.
std::string format_number(double value);
void append_number(std::string& out, double value);

// A token as a person sees it in a message: quoted, with control bytes
// escaped and at most 40 characters.
std::string quote_token(std::string_view token);

}  // namespace kcli
