// Writes a classic test signal, one value per line ("%.17g"), on standard
// output; with --snr, a copy with white Gaussian noise at that
// signal-to-noise ratio instead.
//
// usage: test_signals <blocks|bumps|heavisine|doppler|pieceregular> <n>
//                     [--snr DB] [--seed S]
//
// The noise standard deviation is the clean signal's (divisor n) times
// 10^(-DB/20); the noise comes from std::mt19937_64 seeded with S (default 1),
// so a given command writes the same file on every platform.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test_signal_gen.hpp"

namespace ts = korvane::test_signals;

namespace {

int usage() {
  std::fputs(
      "usage: test_signals <blocks|bumps|heavisine|doppler|pieceregular> <n> [--snr DB] [--seed S]\n",
      stderr);
  return 2;
}

bool parse_long(const char* s, long long& out) {
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(s, &end, 10);
  return errno == 0 && end != s && *end == '\0';
}

bool parse_double(const char* s, double& out) {
  errno = 0;
  char* end = nullptr;
  out = std::strtod(s, &end);
  return errno == 0 && end != s && *end == '\0' && std::isfinite(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const auto kind = ts::kind_from_name(argv[1]);
  if (!kind) {
    std::fprintf(stderr, "test_signals: unknown signal \"%s\"\n", argv[1]);
    return usage();
  }
  long long n = 0;
  if (!parse_long(argv[2], n) || n < 1 || n > 100'000'000) {
    std::fprintf(stderr, "test_signals: the length must be an integer from 1 to 100000000\n");
    return usage();
  }
  bool noisy = false;
  double snr_db = 0.0;
  long long seed = 1;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    if (std::strcmp(argv[i], "--snr") == 0) {
      if (!parse_double(argv[i + 1], snr_db)) {
        std::fprintf(stderr, "test_signals: --snr needs a finite number of decibels\n");
        return usage();
      }
      noisy = true;
    } else if (std::strcmp(argv[i], "--seed") == 0) {
      if (!parse_long(argv[i + 1], seed) || seed < 0) {
        std::fprintf(stderr, "test_signals: --seed needs a non-negative integer\n");
        return usage();
      }
    } else {
      return usage();
    }
  }

  std::vector<double> x = ts::clean(*kind, static_cast<int>(n));
  if (noisy) x = ts::with_noise(x, snr_db, static_cast<std::uint64_t>(seed));
  const std::string text = ts::as_text(x);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "test_signals: cannot write the output\n");
    return 1;
  }
  return 0;
}
