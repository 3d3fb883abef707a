// The C++ side of the Python package's benchmark: the time of the calls the
// package makes, without Python. For wavedec: the wavelet found by name, the
// transform made, the forward transform run (what korvane.wavedec does for
// one signal); and the forward transform alone on a transform made once.
//
// usage: korvane_cxx_timing wavedec N LEVELS REPEATS
// prints: construct_and_forward_us=<best> forward_us=<best>
#include <korvane/korvane.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::strcmp(argv[1], "wavedec") != 0) {
    std::fprintf(stderr, "usage: %s wavedec N LEVELS REPEATS\n", argv[0]);
    return 2;
  }
  const int n = std::atoi(argv[2]), J = std::atoi(argv[3]), repeats = std::atoi(argv[4]);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.001 * i) + 0.1 * std::cos(0.37 * i);

  double whole = 1e300, forward = 1e300, sink = 0;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const korvane::wavelet w("db4");
    korvane::transform t(w, korvane::method::dwt, n, J);   // "sym", the default
    t.forward(x);
    whole = std::min(whole, seconds_since(t0));
    sink += t.coefficients()[0];
  }
  const korvane::wavelet w("db4");
  korvane::transform t(w, korvane::method::dwt, n, J);
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    t.forward(x);
    forward = std::min(forward, seconds_since(t0));
    sink += t.coefficients()[0];
  }
  std::printf("construct_and_forward_us=%.3f forward_us=%.3f check=%g\n", whole * 1e6, forward * 1e6, sink);
  return 0;
}
