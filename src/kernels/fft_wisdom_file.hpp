// The one output step of the build-time FFT generators (fft_wisdom_gen,
// fft_measured_gen): FFTW's record of the plans made so far, written to
// `path` as a C++ string constant `name` under a comment line of `what`.
#pragma once

#include <fftw3.h>

#include <cstdio>
#include <string>

namespace korvane::detail {

inline int write_wisdom_file(const char* path, const char* program, const char* what, const char* name) {
  char* wisdom = fftw_export_wisdom_to_string();
  if (!wisdom || std::string(wisdom).find(")wisdom\"") != std::string::npos) {
    std::fprintf(stderr, "%s: FFTW gave no wisdom\n", program);
    return 1;
  }
  std::FILE* out = std::fopen(path, "w");
  if (!out) {
    std::perror(path);
    fftw_free(wisdom);
    return 1;
  }
  std::fprintf(out, "// Made at build time by %s: %s.\nconstexpr const char %s[] = R\"wisdom(%s)wisdom\";\n", program,
               what, name, wisdom);
  const bool ok = std::fclose(out) == 0;
  fftw_free(wisdom);
  fftw_cleanup();
  return ok ? 0 : 1;
}

}  // namespace korvane::detail
