// coherence_options.hpp - what 'korvane coherence' was asked.
#pragma once

#include <optional>
#include <string>

#include "options.hpp"

namespace kcli {

struct coherence_options {
  file_options files;                  // inputs: A and B, or one table with two columns
  std::string time;                    // --time: the time column of the tables ("" for none)
  std::string dt = "1";
  bool dt_given = false;
  double t0 = 0.0;
  std::string wavelet = "morlet";
  std::optional<double> s0;
  double dj = 0.25;
  int scales = 0;
  std::string lag1 = "auto";           // auto, A, or A:B
  double level = 0.95;
  int surrogates = 300;
  unsigned long long seed = 1;
  std::string band;                    // --band P1:P2: print the mean phase there
  std::string plot;
  std::string plot_size = "1200x700";
};

}  // namespace kcli
