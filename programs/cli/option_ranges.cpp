#include "option_ranges.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include "io/numbers.hpp"

namespace kcli {

namespace {

constexpr double none = std::numeric_limits<double>::infinity();

// One option's range: lo to hi, each end open or closed (an infinite end
// means no bound, but the value must be finite); whole numbers only where
// `whole`.
struct option_range {
  std::string_view option;
  double lo, hi;
  bool lo_open, hi_open, whole;
};

// Every numeric option of every command (an option of the same name has
// the same range wherever it appears).
constexpr option_range ranges[] = {
    {"--jobs", 1, 1024, false, false, true},
    {"--threads", 1, 1024, false, false, true},
    {"--sigma", 0, none, true, false, false},
    {"--laplace-scale", 0, none, true, false, false},
    {"--shifts", 1, 1 << 20, false, false, true},
    {"--window", 2, 1 << 20, false, false, true},
    // 2^53: the longest length exact in double precision.
    {"--nominal-length", 0, 9007199254740992.0, false, false, true},
    {"--t0", -none, none, false, false, false},
    {"--s0", 0, none, true, false, false},
    {"--dj", 0, none, true, false, false},
    {"--scales", 1, max_scale_count, false, false, true},
};

std::string number_text(double v) {
  if (v == 9007199254740992.0) return "2^53";
  return format_number(v);
}

std::string describe(const option_range& r) {
  std::string what = r.whole ? "a whole number" : "a finite number";
  const bool lo = std::isfinite(r.lo), hi = std::isfinite(r.hi);
  if (lo && hi && !r.lo_open && !r.hi_open) return "must be " + what + " from " + number_text(r.lo) + " to " + number_text(r.hi);
  std::string s;
  if (lo) s += std::string(r.lo_open ? "greater than " : "at least ") + number_text(r.lo);
  if (hi) s += std::string(lo ? " and " : "") + (r.hi_open ? "less than " : "at most ") + number_text(r.hi);
  if (s.empty()) return "must be " + what;
  return r.whole ? "must be " + what + " " + s : "must be " + s;
}

}  // namespace

std::string range_error(const std::string& option, const std::string& value) {
  for (const option_range& r : ranges) {
    if (r.option != option) continue;
    const auto v = parse_number(value);
    const bool ok = v && std::isfinite(*v) && (r.lo_open ? *v > r.lo : *v >= r.lo) &&
                    (r.hi_open ? *v < r.hi : *v <= r.hi) && (!r.whole || std::floor(*v) == *v);
    if (ok) return "";
    return describe(r) + ", got " + quote_token(value);
  }
  return "";
}

}  // namespace kcli
