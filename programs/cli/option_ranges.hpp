// option_ranges.hpp - the range of every numeric option of the tool, in one
// table, checked as the command line is read (before any work): a value
// outside it is a usage error (status 2).
#pragma once

#include <string>

namespace kcli {

// "" when `value` lies in the range of `option` ("--sigma"), else what is
// wrong, as "must be greater than 0, got 0". An option not in the table
// takes any value.
std::string range_error(const std::string& option, const std::string& value);

// The largest --scales (the count a scalogram may have).
inline constexpr int max_scale_count = 10000;

}  // namespace kcli
