// The korvane tool on what a new user tried first: fractions in --dt,
// integer audio, tables whose header names are numbers, audio channels,
// output folders checked before any work, and the messages that go with
// them.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.hpp"

using korvane_test::TempDir;
using Vec = std::vector<double>;

namespace {

const std::string korvane_bin = std::string(KORVANE_BIN_DIR) + "/korvane";
std::string data(const std::string& name) { return std::string(KORVANE_DATA_DIR) + "/" + name; }

struct run_result {
  int status = -1;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

run_result run_tool(const TempDir& dir, const std::string& args) {
  const std::string cmd = "cd '" + dir.path() + "' && LSAN_OPTIONS=suppressions='" +
                          data("../tests/programs/cli_lsan.supp") + "':print_suppressions=0 '" + korvane_bin +
                          "' " + args + " < /dev/null > .stdout 2> .stderr";
  const int st = std::system(cmd.c_str());
  run_result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(dir.file(".stdout"));
  r.err = slurp(dir.file(".stderr"));
  std::filesystem::remove(dir.file(".stdout"));
  std::filesystem::remove(dir.file(".stderr"));
  return r;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t e = text.find('\n', i);
    out.push_back(text.substr(i, e == std::string::npos ? std::string::npos : e - i));
    if (e == std::string::npos) break;
    i = e + 1;
  }
  return out;
}

Vec numbers(const std::string& text) {
  Vec v;
  for (const auto& l : lines_of(text))
    if (!l.empty()) v.push_back(std::strtod(l.c_str(), nullptr));
  return v;
}

std::vector<std::string> cells(const std::string& line, char delim = ',') {
  std::vector<std::string> out;
  std::size_t a = 0;
  for (;;) {
    const auto b = line.find(delim, a);
    out.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) break;
    a = b + 1;
  }
  return out;
}

// A noisy sine: n samples, the same for every run.
Vec noisy(std::size_t n, double amplitude = 0.5) {
  Vec x(n);
  unsigned s = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    x[i] = amplitude * std::sin(0.05 * static_cast<double>(i)) + 0.05 * (((s >> 8) & 0xffff) / 65536.0 - 0.5);
  }
  return x;
}

std::string text_of(const Vec& x) {
  std::string s;
  char buf[40];
  for (double v : x) {
    std::snprintf(buf, sizeof buf, "%.17g\n", v);
    s += buf;
  }
  return s;
}

void write_wav(const std::string& path, int format, int channels, int rate, const Vec& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(f);
}

void write_shorts(const std::string& path, int rate, const std::vector<short>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// The integer samples of a 16-bit file.
std::vector<int> read_shorts(const std::string& path, int& channels) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<short> s(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_short(f, s.data(), info.frames);
  sf_close(f);
  channels = info.channels;
  return std::vector<int>(s.begin(), s.end());
}

}  // namespace

// ---- --dt -----------------------------------------------------------------------------------------

TEST(CliNewUser, DtTakesAFractionWithItsUnit) {
  TempDir dir;
  dir.write("s.txt", text_of(noisy(64)));
  // 1/12 years from 1950: the last of 64 monthly samples is at 1950 + 63/12.
  const run_result r = run_tool(dir, "scalogram s.txt --dt 1/12years --t0 1950 --scales 4 -o p.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto head = cells(lines_of(slurp(dir.file("p.csv"))).front());
  ASSERT_EQ(head.size(), 66u);
  EXPECT_NEAR(std::strtod(head.back().c_str(), nullptr), 1950 + 63.0 / 12, 1e-9);
  EXPECT_NEAR(std::strtod(head[3].c_str(), nullptr), 1950 + 1.0 / 12, 1e-12);
  // The same as the decimal it stands for, with a blank before the unit too.
  const run_result same = run_tool(dir, "scalogram s.txt '--dt=1/44100 s' --scales 4 -o q.csv");
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_NEAR(std::strtod(cells(lines_of(slurp(dir.file("q.csv"))).front())[3].c_str(), nullptr), 1.0 / 44100,
              1e-18);
  for (const char* bad : {"1/0years", "1/12/2", "1/", "/12", "2*3s", "1/-4"}) {
    const run_result f = run_tool(dir, std::string("scalogram s.txt --dt ") + bad + " --scales 4 -o x.csv");
    EXPECT_EQ(f.status, 2) << bad;
    EXPECT_EQ(f.err, "korvane scalogram: --dt \"" + std::string(bad) +
                         "\": give a positive number, with its unit if any (e.g. 0.25years)\n")
        << bad;
  }
}

// ---- integer audio ------------------------------------------------------------------------------------

// What a 16-bit file receives is the result rounded to the nearest step, not
// truncated: the text output of the same run, times 32768, rounded.
TEST(CliNewUser, IntegerAudioIsRoundedToTheNearestStep) {
  TempDir dir;
  Vec x = noisy(2048, 0.9);
  for (double& v : x) v = std::nearbyint(v * 32768) / 32768;   // what a 16-bit file holds
  write_wav(dir.file("ecg16.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1000, x);
  const run_result a = run_tool(dir, "denoise ecg16.wav -m visushrink -o out.wav");
  ASSERT_EQ(a.status, 0) << a.err;
  const run_result b = run_tool(dir, "denoise ecg16.wav -m visushrink -o out.txt");
  ASSERT_EQ(b.status, 0) << b.err;
  int channels = 0;
  const std::vector<int> got = read_shorts(dir.file("out.wav"), channels);
  const Vec exact = numbers(slurp(dir.file("out.txt")));
  ASSERT_EQ(got.size(), exact.size());
  double mean_error = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const double k = std::min(std::max(std::nearbyint(exact[i] * 32768), -32768.0), 32767.0);
    EXPECT_EQ(got[i], static_cast<int>(k)) << i;
    mean_error += got[i] - exact[i] * 32768;
  }
  EXPECT_LT(std::fabs(mean_error / static_cast<double>(got.size())), 0.05);
  // Full scale stays full scale (beyond it the samples are clipped, as before).
  std::vector<short> loud(256);
  for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 ? 32767 : -32768;
  write_shorts(dir.file("loud.wav"), 1000, loud);
  ASSERT_EQ(run_tool(dir, "denoise loud.wav -m visushrink --threshold 0 -w db4 -l 2 -o loud-out.wav").status, 0);
  const std::vector<int> l = read_shorts(dir.file("loud-out.wav"), channels);
  ASSERT_EQ(l.size(), loud.size());
  for (std::size_t i = 0; i < l.size(); ++i) EXPECT_EQ(l[i], i % 2 ? 32767 : -32768) << i;
}

// ---- tables ----------------------------------------------------------------------------------------------

TEST(CliNewUser, AHeaderOfNumbersIsAHeader) {
  TempDir dir;
  std::string csv = "id,2019,2020\n";
  const Vec x = noisy(64);
  for (std::size_t i = 0; i < x.size(); ++i)
    csv += std::to_string(i + 1) + "," + std::to_string(x[i]) + "," + std::to_string(-x[i]) + "\n";
  dir.write("years.csv", csv);
  const run_result r = run_tool(dir, "denoise years.csv --column 2019 -m visushrink -o out.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines_of(slurp(dir.file("out.csv")));
  ASSERT_GE(out.size(), 65u);
  EXPECT_EQ(out[0], "id,2019,2020");
  EXPECT_EQ(cells(out[1])[0], "1");
  EXPECT_EQ(cells(out[1])[2], cells(lines_of(csv)[1])[2]);   // the column not chosen, as it was
  EXPECT_NE(cells(out[1])[1], cells(lines_of(csv)[1])[1]);
  // The header is not taken for a row with missing values either.
  const run_result n = run_tool(dir, "denoise years.csv --column 2020 --nan=interpolate -m visushrink -o n.csv");
  ASSERT_EQ(n.status, 0) << n.err;
  EXPECT_EQ(lines_of(slurp(dir.file("n.csv"))).size(), out.size());
  EXPECT_EQ(lines_of(slurp(dir.file("n.csv")))[0], "id,2019,2020");
}
