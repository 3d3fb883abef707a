// plot_coherence.hpp - the picture of 'korvane coherence'.
#pragma once

#include <string>
#include <vector>

#include "plot.hpp"

namespace kcli {

struct coherence_picture {
  std::string title;
  time_axis t;
  double t0 = 0.0;
  std::vector<double> periods;        // per scale
  std::vector<double> coi;            // per sample, as a period
  std::vector<double> coherence;      // scales x samples, in [0, 1]
  std::vector<double> phase;          // scales x samples, radians
  std::vector<double> level;          // per scale: the coherence's significance level ("" label when empty)
  std::string level_label;            // "95%"
};

// The coherence over time and period (period axis logarithmic, growing
// downwards) in colour from 0 to 1, the contour where it crosses its level,
// the cone of influence shaded, and phase arrows on a grid where the
// coherence is above its level inside the cone: pointing right in phase,
// left in anti-phase, up where the first series leads by 90 degrees.
void plot_coherence(const std::string& path, const coherence_picture& p, plot_size size);

}  // namespace kcli
