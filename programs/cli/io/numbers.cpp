#include "numbers.hpp"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <limits>

namespace kcli {

std::optional<double> parse_number(std::string_view t) {
  if (t.empty()) return std::nullopt;
  bool negative = false;
  if (t.front() == '+' || t.front() == '-') {
    negative = t.front() == '-';
    t.remove_prefix(1);
    if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
  }
  double v = 0.0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (end != t.data() + t.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves v as it was. Overflow or underflow: the decimal's
    // own magnitude decides (0.000...1 without an exponent is tiny), as
    // strtod, correctly rounded too, gives it: infinity, or 0 or a
    // subnormal value.
    const std::string copy(t);
    v = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

namespace {
std::atomic<int> output_precision{0};
}  // namespace

void set_output_precision(int digits) noexcept { output_precision.store(digits, std::memory_order_relaxed); }

void append_number(std::string& out, double value) {
  char buf[40];
  const int digits = output_precision.load(std::memory_order_relaxed);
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
