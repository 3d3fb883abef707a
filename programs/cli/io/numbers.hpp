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

// The shortest text that reads back as exactly the same double (or, after
// set_output_precision(n) with n > 0, the value to n significant digits).
std::string format_number(double value);
void append_number(std::string& out, double value);
// The significant digits of the numbers written (0: as many as read back
// exactly, the default); set once, before any work.
void set_output_precision(int digits) noexcept;

// A token as a person sees it in a message: quoted, with control bytes
// escaped and at most 40 characters.
std::string quote_token(std::string_view token);

}  // namespace kcli
