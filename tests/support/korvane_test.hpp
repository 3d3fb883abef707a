// What the tests share: bit-for-bit comparison with one rule for NaN, the
// noisy test signals, and running the korvane tool with its output captured
// (temporary folders and child processes: child_process.hpp).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "same_bits.hpp"

namespace korvane_test {

// ---- bit for bit --------------------------------------------------------------------

// same_bits as an assertion that names the first value that differs.
inline ::testing::AssertionResult bit_for_bit(const std::vector<double>& want, const std::vector<double>& got) {
  if (want.size() != got.size())
    return ::testing::AssertionFailure() << "sizes differ: " << want.size() << " against " << got.size();
  for (std::size_t i = 0; i < want.size(); ++i)
    if (!same_bits(want[i], got[i]))
      return ::testing::AssertionFailure() << "value " << i << ": " << want[i] << " against " << got[i];
  return ::testing::AssertionSuccess();
}

// ---- noisy test signals -------------------------------------------------------------

// A step and a slow sine over [0, 1) with Gaussian noise of standard
// deviation `noise`: (t < 0.4 ? 2 : -1) + sin(12 t) + noise.
inline std::vector<double> noisy_step(int n, unsigned seed, double noise) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, noise);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    x[static_cast<std::size_t>(i)] = (t < 0.4 ? 2.0 : -1.0) + std::sin(12.0 * t) + dist(gen);
  }
  return x;
}

// A sine of 0.05 radians a sample with pulses of height 1 (40 samples in
// every 97) and Gaussian noise of standard deviation `noise`.
inline std::vector<double> noisy_pulses(std::size_t n, unsigned seed, double noise) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, noise);
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = std::sin(0.05 * static_cast<double>(i)) + (i % 97 < 40 ? 1.0 : 0.0) + dist(gen);
  return x;
}

// ---- the korvane tool ---------------------------------------------------------------

inline const std::string korvane_bin = std::string(KORVANE_BIN_DIR) + "/korvane";

// A file of the bundled data (data/).
inline std::string data(const std::string& name) { return std::string(KORVANE_DATA_DIR) + "/" + name; }

// The bytes of a file ("" when it cannot be read).
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The numbers of a text of one number a line (empty lines skipped), as the
// tool writes them.
inline std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  for (const std::string& l : lines_of(text))
    if (!l.empty()) v.push_back(std::strtod(l.c_str(), nullptr));
  return v;
}

struct run_result {
  int status = -1;       // the exit status, -1 when the tool did not exit
  std::string out, err;  // what it wrote on standard output and standard error
};

// Runs `korvane ARGS` in `dir` through the shell (ARGS as the shell reads
// them), standard input from `stdin_file`. Under LeakSanitizer the caches of
// the plotting libraries are not counted as leaks (cli_lsan.supp). The
// files that catch the output are removed again.
inline run_result run_tool(const TempDir& dir, const std::string& args, const std::string& stdin_file = "/dev/null") {
  const std::string cmd = "cd '" + dir.path() + "' && LSAN_OPTIONS=suppressions='" +
                          data("../tests/programs/cli_lsan.supp") + "':print_suppressions=0 '" + korvane_bin +
                          "' " + args + " < '" + stdin_file + "' > .stdout 2> .stderr";
  const int st = std::system(cmd.c_str());
  run_result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(dir.file(".stdout"));
  r.err = slurp(dir.file(".stderr"));
  std::filesystem::remove(dir.file(".stdout"));
  std::filesystem::remove(dir.file(".stderr"));
  return r;
}

}  // namespace korvane_test
