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

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fft_wisdom_gen OUT.inc\n");
    return 2;
  }
  for (int n = 2; n <= (1 << 20); n *= 2) {
    const korvane::detail::RealFft real(n);
    const korvane::detail::ComplexFft complex(n);
  }
  char* wisdom = fftw_export_wisdom_to_string();
  if (!wisdom || std::string(wisdom).find(")wisdom\"") != std::string::npos) {
    std::fprintf(stderr, "fft_wisdom_gen: FFTW gave no wisdom\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Made at build time by fft_wisdom_gen: FFTW's estimated plans of the library's\n"
               "// RealFft and ComplexFft for the powers of two up to 2^20.\n"
               "constexpr const char estimated_wisdom[] = R\"wisdom(%s)wisdom\";\n",
               wisdom);
  const bool ok = std::fclose(out) == 0;
  fftw_free(wisdom);
  fftw_cleanup();
  return ok ? 0 : 1;
}
