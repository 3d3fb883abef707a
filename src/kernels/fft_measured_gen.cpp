// Build-time generator of the measured plans of SharedInverseFft
// and SharedForwardFft (kernels/fft.hpp): FFTW measures, on the build
// machine, the complex transforms of every power-of-two length 16 .. 2^16
// in place (both directions), and for every
// such total length M the batches of `count` out-of-place inverses of
// length M / count >= 16, and its record of those choices is written as a
// C++ string.
//
//   fft_measured_gen OUT.inc
#include <fftw3.h>

#include <cstdio>
#include <string>

#include "kernels/fft.hpp"
#include "kernels/fft_wisdom_file.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fft_measured_gen OUT.inc\n");
    return 2;
  }
  constexpr int smallest = 16, largest = 1 << 16;
  for (int M = smallest; M <= largest; M *= 2) {
    korvane::detail::measure_shared_inverse(M, 1);
    korvane::detail::measure_shared_forward(M);
    for (int count = 2; M / count >= smallest; count *= 2) korvane::detail::measure_shared_inverse(M / count, count);
  }
  return korvane::detail::write_wisdom_file(argv[1], "fft_measured_gen",
                                            "FFTW's measured plans of the library's SharedInverseFft for the powers of two 16 .. 2^16",
                                            "measured_wisdom");
}
