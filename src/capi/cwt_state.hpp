// The private state behind a cwt_rec, shared by the C entry points that
// read a continuous transform record (cwt_record.cpp, sst_record.cpp).
#pragma once

#include "transforms/continuous.hpp"
#include "transforms/continuous_significance.hpp"

struct korvane_cwt_state {
  korvane::detail::Cwt t;
  korvane::detail::SeriesMoments moments{};  // of the last series transformed
};
