// Denoises a signal file with the library's C++ interface and prints the
// noisy and the denoised value of every sample, then the energy of each
// detail level of the stationary transform. A refusal is an exception that
// names what was wrong; the program reports it and ends with status 1.
//
//   denoise_file_cxx SIGNAL.txt
#include <korvane/korvane.hpp>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SIGNAL.txt\n", argv[0]);
    return 2;
  }
  try {
    const std::vector<double> x = korvane::read_signal(argv[1]);
    if (!korvane::all_finite(x)) throw std::runtime_error("the signal holds a value that is not finite");

    korvane::shrink_options options;
    options.transform = korvane::method::swt;
    options.ext = korvane::extension::per;
    options.noise = korvane::noise_estimate::first;
    const std::vector<double> y = korvane::visushrink(x, 3, "db4", options);
    for (std::size_t i = 0; i < x.size(); ++i) std::printf("%.10g %.10g\n", x[i], y[i]);

    const korvane::wavelet w("db4");
    korvane::transform t(w, korvane::method::swt, static_cast<int>(x.size()), 3);
    t.forward(x);
    for (int level = 1; level <= t.levels(); ++level) {
      double energy = 0.0;
      for (double d : t.detail(level)) energy += d * d;
      std::fprintf(stderr, "level %d: energy %g\n", level, energy);
    }
  } catch (const korvane::refusal& r) {
    std::fprintf(stderr, "refused: %s\n", r.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
