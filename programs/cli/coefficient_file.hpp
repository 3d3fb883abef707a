// coefficient_file.hpp - the coefficients of a one-dimensional transform as
// a long-form CSV that `korvane transform` writes and `korvane reconstruct`
// reads back (after any edit of the values):
//
//   # korvane transform coefficients
//   # wavelet: db4
//   # method: dwt
//   # extension: sym
//   # convolution: direct        (modwt only)
//   # levels: 3
//   # length: 1024               (samples of the signal)
//   level,band,index,value
//   3,A,0,12.5
//   3,D,0,-0.25
//   ...
//
// Band A is the approximation at the coarsest level; band D the detail of
// each level, 1 the finest. index counts from 0 within its block. Rows may
// come in any order; every block must be whole (each index once).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kcli {

struct coefficient_file {
  std::string wavelet, method, extension, convolution;
  int levels = 0;
  int length = 0;
  std::string source;                 // optional: the input it came from
  // The blocks A_J, D_J, D_(J-1), ..., D_1, one after another.
  std::vector<int> block_lengths;     // levels + 1 entries
  std::vector<double> values;
};

std::string format_coefficients(const coefficient_file& c);

// Throws kcli::failure (status 1) naming the line of a fault.
coefficient_file parse_coefficients(std::string_view bytes);

}  // namespace kcli
