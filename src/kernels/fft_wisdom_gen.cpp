// Build-time generator of the wisdom of the library's own FFT plans
// (kernels/fft.cpp): makes RealFft and ComplexFft of every power of two up
// to 2^20, so that FFTW estimates their plans exactly as the library does
// (the same problems: sizes, placement, alignment, flags), and writes
// FFTW's record of those choices as a C++ string.
//
//   fft_wisdom_gen OUT.inc
#include <fftw3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "kernels/fft.hpp"
#include "kernels/fft_wisdom_file.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fft_wisdom_gen OUT.inc\n");
    return 2;
  }
  for (int n = 2; n <= (1 << 20); n *= 2) {
    const korvane::detail::RealFft real(n);
    const korvane::detail::ComplexFft complex(n);
  }
  return korvane::detail::write_wisdom_file(argv[1], "fft_wisdom_gen",
                                            "FFTW's estimated plans of the library's RealFft and ComplexFft for the powers of two up to 2^20",
                                            "estimated_wisdom");
}
