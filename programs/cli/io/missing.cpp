/*
 * Turns a policy word into an enum value and applies that policy to the non-finite samples of a
 * dataset. Channels are first checked for a finite value, then either the call throws or the
 * samples are replaced in place. The record in d.missing both triggers the work and supplies the
 * error text.
 */
#include "missing.hpp"

#include <cmath>
#include <string>

#include "../failure.hpp"

namespace kcli {

// The match is exact and case-sensitive; any other word, the empty one included, gives nullopt.
std::optional<nan_policy> parse_nan_policy(std::string_view w) noexcept {
  if (w == "refuse") return nan_policy::refuse;
  if (w == "interpolate") return nan_policy::interpolate;
  if (w == "zero") return nan_policy::zero;
  return std::nullopt;
}

bool interpolate_missing(std::vector<double>& x) {
  const std::size_t n = x.size();
  std::size_t prev = n;  // the last finite index seen, n for none
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i])) continue;
    // A leading gap has no left neighbour, so it takes the first finite value.
    if (prev == n) {
      for (std::size_t k = 0; k < i; ++k) x[k] = x[i];
    } else if (i > prev + 1) {
      const double a = x[prev], b = x[i];
      const double span = static_cast<double>(i - prev);
      // With x[2] = 1 and x[5] = 4, span is 3, so x[3] becomes 2 and x[4] becomes 3.
      for (std::size_t k = prev + 1; k < i; ++k) x[k] = point_between(a, b, static_cast<double>(k - prev) / span);
    }
    prev = i;
  }
  if (prev == n) return false;
  for (std::size_t k = prev + 1; k < n; ++k) x[k] = x[prev];
  return true;
}

void apply_nan_policy(dataset& d, nan_policy policy) {
  // The recorded count decides here, not a scan of the samples.
  if (d.missing.count == 0) return;
  for (std::size_t c = 0; c < d.channels.size(); ++c) {
    bool any = false;
    for (double v : d.channels[c]) any = any || std::isfinite(v);
    // Checked before any channel is changed, which is why the result of interpolate_missing can be
    // ignored below.
    if (!any) {
      const std::string& name = d.channel_names.size() > c ? d.channel_names[c] : std::string();
      // Where the first missing value was a number with a decimal comma, say so.
      const bool comma = d.missing.first.find("decimal comma") != std::string::npos;
      throw bad_data((name.empty() ? std::string("it") : name) + " has no value that is a finite number",
                     comma ? d.missing.first : std::string());
    }
  }
  switch (policy) {
    case nan_policy::refuse: {
      std::string text = d.missing.first;
      if (d.missing.count > 1)
        text += " (and " + std::to_string(d.missing.count - 1) + " more " +
                (d.missing.count == 2 ? "value" : "values") + " missing or not finite)";
      throw bad_data(text, "--nan=interpolate fills such values in from their neighbours, --nan=zero with 0");
    }
    case nan_policy::interpolate:
      for (auto& ch : d.channels) interpolate_missing(ch);
      break;
    case nan_policy::zero:
      for (auto& ch : d.channels)
        for (auto& v : ch)
          if (!std::isfinite(v)) v = 0.0;
      break;
  }
  // Clearing the record makes a second call return at once.
  d.missing = {};
}

}  // namespace kcli
