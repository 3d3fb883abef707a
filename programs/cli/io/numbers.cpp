/*
 * Turns doubles into text and back, and quotes tokens for messages. Writing goes through
 * append_number, which takes its digit count from one atomic that set_output_precision stores for
 * the whole process.
 */
#include "numbers.hpp"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <limits>

#include "io/number_text.hpp"

namespace kcli {

std::optional<double> parse_number(std::string_view t) { return korvane::text::parse_number(t); }

namespace {
std::atomic<int> output_precision{0};
}  // namespace

void set_output_precision(int digits) noexcept { output_precision.store(digits, std::memory_order_relaxed); }

void append_number(std::string& out, double value) {
  char buf[40];
  const int digits = output_precision.load(std::memory_order_relaxed);
  // With digits at 3, 1234.5 comes out as 1.23e+03; at 0 it stays 1234.5.
  const auto r = digits > 0 ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits)
                            : std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

std::string format_number(double value) {
  std::string s;
  append_number(s, value);
  return s;
}

std::string quote_token(std::string_view token) {
  std::string s = "\"";
  std::size_t shown = 0;
  for (unsigned char c : token) {
    // Counts input bytes, not characters written; the dots appear when a 41st byte exists.
    if (shown == 40) {
      s += "...";
      break;
    }
    if (c == '"') {
      s += "\\\"";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
    ++shown;
  }
  return s + "\"";
}

}  // namespace kcli
