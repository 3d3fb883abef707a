// Text: numbers separated by white space, typically one per line.
#include <cmath>
#include <string>

#include "../failure.hpp"
#include "dataset_io.hpp"
#include "numbers.hpp"

namespace kcli {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

// Reads all of b into a single channel. A token without a finite value becomes a NaN in its place,
// so later samples keep their positions, and d.missing counts it for apply_nan_policy.
void read_text(std::string_view b, dataset& d) {
  std::vector<double> values;
  std::size_t line = 1;
  std::size_t i = 0;
  while (i < b.size()) {
    if (blank(b[i])) {
      if (b[i] == '\n') ++line;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < b.size() && !blank(b[j])) ++j;
    const std::string_view token = b.substr(i, j - i);
    const auto v = parse_number(token);
    if (!v || !std::isfinite(*v)) {
      // Only the first such token is described, with its line; later ones add to the count.
      if (d.missing.count++ == 0)
        d.missing.first = "line " + std::to_string(line) + ": " + quote_token(token) +
                          (v ? " is not a finite number" : " is not a number");
      values.push_back(std::nan(""));
    } else {
      values.push_back(*v);
    }
    i = j;
  }
  if (values.empty()) throw bad_data("holds no values");
  d.channels.assign(1, std::move(values));
  // The channel has no name, so apply_nan_policy calls it "it" in its message.
  d.channel_names.assign(1, "");
}

// One value per line, each finite one in a form that read_text turns back into the same double.
std::string encode_text(const std::vector<double>& values) {
  std::string out;
  out.reserve(values.size() * 24);
  for (double v : values) {
    append_number(out, v);
    out += '\n';
  }
  return out;
}

}  // namespace kcli
