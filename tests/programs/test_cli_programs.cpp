// The korvane command-line tool, run as a program on the bundled data and on
// small files made here: its results against the library's own calls, the
// files it writes (headers, sizes, pictures), batches, and every message it
// ends with and its status.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <png.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

#include "korvane_test.hpp"

using korvane_test::TempDir;
using korvane_test::data;
using korvane_test::korvane_bin;
using korvane_test::run_result;
using korvane_test::run_tool;
using korvane_test::numbers;
using korvane_test::slurp;
using Vec = std::vector<double>;

namespace {

Vec read_values(const std::string& path) { return numbers(slurp(path)); }

// The largest difference between two series. A difference in length is recorded as a failure, and
// the loop then stops at the shorter one so that it does not read past an end. It is an
// expectation because an assertion cannot be used in a function that returns a value.
double max_diff(const Vec& a, const Vec& b) {
  EXPECT_EQ(a.size(), b.size());
  double m = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

// What the tests ask of a picture. While ok is false the other members keep their defaults, so
// test ok before the size.
struct png_facts {
  bool ok = false;
  int width = 0, height = 0;
  // The number of distinct colours. The tests use it as a rough sign that something was drawn: an
  // empty canvas has very few.
  std::size_t colours = 0;
  std::vector<unsigned char> rgb;  // width * height pixels, 3 bytes each
};

png_facts decode_png(const std::string& path) {
  png_facts f;
  png_image image{};
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return f;
  // Choosing the format after the header is read makes libpng convert whatever is stored into
  // three bytes per pixel. It must come before PNG_IMAGE_SIZE, which works out the buffer from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return f;
  f.ok = true;
  f.width = static_cast<int>(image.width);
  f.height = static_cast<int>(image.height);
  std::set<unsigned> colours;
  // Packs the three bytes into one number, so (1, 2, 3) becomes 0x010203, and lets the set drop
  // the repeats.
  for (std::size_t i = 0; i + 2 < px.size(); i += 3) colours.insert(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
  f.colours = colours.size();
  // The pixels are moved out and not copied, so this has to follow the loop that counts the
  // colours.
  f.rgb = std::move(px);
  return f;
}

// Takes interleaved values as fractions of full scale, which libsndfile scales when the format is
// an integer one. The length should be a multiple of channels, since the division into frames
// drops a remainder.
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

// Reads a whole file as interleaved doubles and hands its rate, channels and format back through
// info. A 16-bit sample k comes back as k / 32768. A file that will not open is recorded as a
// failure and gives an empty series.
Vec read_wav(const std::string& path, SF_INFO& info) {
  info = SF_INFO{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr);
  if (!f) return {};
  Vec x(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_double(f, x.data(), info.frames);
  sf_close(f);
  return x;
}

}  // namespace

// ---- denoise ---------------------------------------------------------------------

TEST(CliProgram, VerboseSaysWhenTheGuardKeptTheInput) {
  // Three tones at SNR 3: no estimate's risk is below the noisy input's.
  TempDir dir;
  // The fixed seed makes the same noise on each run, which the test needs: whether the guard steps
  // in depends on the data.
  std::mt19937_64 g(77);
  std::normal_distribution<double> z(0.0, 1.0);
  std::string text;
  Vec x;
  for (int i = 0; i < 1024; ++i) {
    // A sine of amplitude a has the power a * a / 2. With a = 3 * sqrt(2/3) three of them add up
    // to 9, which is an rms of 3 against noise of level 1.
    const double v = 3.0 * std::sqrt(2.0 / 3.0) *
                         (std::sin(2 * M_PI * 0.05 * i) + std::sin(2 * M_PI * 0.21 * i) + std::sin(2 * M_PI * 0.43 * i)) +
                     z(g);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g\n", v);
    text += buf;
    // Reads the printed text back in place of keeping v, so x is by construction what a reader of
    // the file gets.
    x.push_back(std::strtod(buf, nullptr));
  }
  dir.write("tones.txt", text);
  const run_result r = run_tool(dir, "denoise tones.txt -o clean.txt --verbose");
  ASSERT_EQ(r.status, 0) << r.err;
  korvane::denoiser d(1024);
  const Vec expected = d.run(x);
  // Establishes through the library that this signal does trigger the guard. Without it the
  // message test below could fail for a reason that has nothing to do with the tool.
  ASSERT_TRUE(d.last_choice().input_kept);
  EXPECT_EQ(expected, x);
  EXPECT_EQ(read_values(dir.file("clean.txt")), x);
  // Ends at the bracket because the risks that follow are computed numbers.
  EXPECT_NE(r.err.find("; kept the noisy input: the estimate's risk ("), std::string::npos) << r.err;
}

// The other methods' guard through the tool: --verbose says where it kept
// the input or blended the estimate with it, and the output is the
// library's; a named noise estimate (the historic rule) says nothing of it.
TEST(CliProgram, VerboseSaysWhatARulesGuardDid) {
  using korvane::denoise_method;
  TempDir dir;
  // One row for each thing the guard can do: keep the input, blend it with the estimate, or stay
  // out because the noise estimate was named. The first and last rows use the same tone and
  // method, so the difference between them comes from --noise first alone.
  const struct {
    double amplitude, frequency;  // a tone near the Nyquist frequency in white noise of level 1
    const char* args;
    denoise_method m;
    const char* says;  // nullptr: no word of the guard
    bool rule;         // the method takes a threshold rule, and the line names it
  } table[] = {{10.0, 0.43, "-m visushrink", denoise_method::visushrink, "; kept the noisy input: the estimate's risk (", true},
               {3.0, 0.4, "-m neighblock", denoise_method::neighblock,
                "; blended the estimate with the noisy input (weight 0.", false},
               {10.0, 0.43, "-m visushrink --noise first", denoise_method::visushrink, nullptr, true}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.args);
    // Seeded afresh for each row, so a row's signal does not depend on the rows before it.
    std::mt19937_64 g(5);
    std::normal_distribution<double> z(0.0, 1.0);
    std::string text;
    Vec x;
    for (int i = 0; i < 1024; ++i) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g\n", c.amplitude * std::sin(2 * M_PI * c.frequency * i) + z(g));
      text += buf;
      x.push_back(std::strtod(buf, nullptr));
    }
    dir.write("tone.txt", text);
    const run_result r = run_tool(dir, std::string("denoise tone.txt -o clean.txt --verbose ") + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    korvane::denoise_options o;
    o.rule = c.m;
    // A row without a message is the one that passes --noise first, so the library gets the same
    // estimate here. A new row without a message would get it too.
    if (!c.says) o.noise = korvane::noise_estimate::first;
    EXPECT_EQ(read_values(dir.file("clean.txt")), korvane::denoise(x, o));
    // Compares two truths: the line names the rule exactly when the method takes one. neighblock
    // does not, so "soft" must be absent there.
    EXPECT_EQ(r.err.find(" levels, soft") != std::string::npos, c.rule) << r.err;
    if (c.says) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    } else {
      // Looks for the words that both messages of the guard share, so neither of them can slip
      // through.
      EXPECT_EQ(r.err.find("noisy input"), std::string::npos) << r.err;
    }
  }
}

TEST(CliProgram, DenoiseGivesTheLibrarysResult) {
  TempDir dir;
  const Vec x = korvane::read_signal(data("PieceRegular10.txt"));
  // The library's default method, its levels and wavelets; --verbose says what it chose.
  run_result r = run_tool(dir, "denoise '" + data("PieceRegular10.txt") + "' -o clean.txt -v");
  ASSERT_EQ(r.status, 0) << r.err;
  // Equal to the last bit and not merely close: the text output has to carry enough digits to read
  // back as the same doubles.
  EXPECT_EQ(read_values(dir.file("clean.txt")), korvane::denoise(x));
  // The one-shot call returns the values alone, so a denoiser is run on the same signal to learn
  // the choice that --verbose must report.
  korvane::denoiser chooser(static_cast<int>(x.size()));
  chooser.run(x);
  const korvane::sureselect_choice& c = chooser.last_choice();
  // The whole of standard error is compared, so any further note or warning would fail here as
  // well.
  EXPECT_EQ(r.err, "korvane denoise: " + data("PieceRegular10.txt") + ": sureselect: chose " + c.wavelet + ", " +
                       std::to_string(c.levels) + " levels, " + (c.two_stage ? "two stages" : "the pilot alone") + "\n");

  // Named methods with their options: the rules themselves, and every method through the library's dispatch.
  korvane::shrink_options m;
  // Spelled out field by field, because this calls modwtshrink itself and not the dispatch that
  // fills in a method's defaults. The command names just the rule, so the other fields show what
  // the tool uses when they are not given.
  m.transform = korvane::method::modwt;
  m.ext = korvane::extension::per;
  m.noise = korvane::noise_estimate::first;
  m.rule = korvane::threshold_rule::hard;
  r = run_tool(dir, "denoise '" + data("PieceRegular10.txt") + "' --method modwtshrink -w db5 -l 4 -r hard");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(numbers(r.out), korvane::modwtshrink(x, 4, "db5", m));

  korvane::shrink_options s;
  s.noise = korvane::noise_estimate::all;
  s.sigma = 3.5;
  r = run_tool(dir, "denoise '" + data("PieceRegular10.txt") + "' --method sureshrink -w db4 --level auto --noise all "
                   "--sigma 3.5");
  ASSERT_EQ(r.status, 0) << r.err;
  // --level auto has to come to the library's own choice for this length and wavelet. The 1024 is
  // the length of the bundled signal.
  EXPECT_EQ(numbers(r.out), korvane::sureshrink(x, korvane::auto_levels(1024, "db4"), "db4", s));

  using korvane::denoise_method;
  using korvane::method;
  // Builds the library's options for a row of the table below. An empty levels leaves the number
  // to the library.
  auto options = [](denoise_method rule, const char* wavelet, std::optional<int> levels, method t) {
    korvane::denoise_options o;
    o.rule = rule;
    o.wavelet = wavelet;
    o.levels = levels;
    o.transform = t;
    // Over the dwt the signal is extended by symmetry, over the other transforms periodically. The
    // row that passes -e per overrides this afterwards.
    o.ext = t == method::dwt ? korvane::extension::sym : korvane::extension::per;
    // The noise estimate and the guard as the tool leaves them: the method's defaults.
    return o;
  };
  // A command's options beside the library options they should amount to. For "-l max" that is 6,
  // the most that sym8 allows on 1024 samples (the refusals near the end of the file name the same
  // limit). --threads is paired with the plain defaults: it may change the speed but not the
  // result.
  struct {
    std::string args;
    korvane::denoise_options o;
  } cases[] = {
      {"--method visushrink -t swt -l max", options(denoise_method::visushrink, "sym8", 6, method::swt)},
      // (The methods' default levels are the library's table: the auto rule for these.)
      {"--method empbayes -t modwt --prior cauchy", options(denoise_method::empbayes, "sym8", {}, method::modwt)},
      {"--method neighcoeff -w db2 -l 5 -e per --shifts 8", options(denoise_method::neighcoeff, "db2", 5, method::dwt)},
      {"--method bayesshrink -t swt -r hard -l auto", options(denoise_method::bayesshrink, "sym8", {}, method::swt)},
      {"--method modwtsure -w sym4", options(denoise_method::modwtsure, "sym4", {}, method::modwt)},
      {"--method neighblock -t swt -w db3 --noise all --sigma 2", options(denoise_method::neighblock, "db3", {}, method::swt)},
      {"-l 3", korvane::denoise_options{}},
      {"--threads 4", korvane::denoise_options{}},
  };
  // Settings the helper has no parameter for are patched in by position. Inserting or moving a row
  // means renumbering these lines, or they change the wrong case.
  cases[1].o.eb_prior = korvane::prior::cauchy;
  cases[2].o.ext = korvane::extension::per;
  cases[2].o.shifts = 8;
  cases[3].o.threshold = korvane::threshold_rule::hard;
  cases[5].o.noise = korvane::noise_estimate::all;
  cases[5].o.sigma = 2.0;
  cases[6].o.levels = 3;
  for (const auto& k : cases) {
    r = run_tool(dir, "denoise '" + data("PieceRegular10.txt") + "' " + k.args);
    ASSERT_EQ(r.status, 0) << k.args << ": " << r.err;
    EXPECT_EQ(numbers(r.out), korvane::denoise(x, k.o)) << k.args;
  }
}

TEST(CliProgram, SeriesOfOneLengthGiveTheSameResultAloneOrByTheKeptDenoiser) {
  // The first series of a length runs alone, the second makes the kept
  // denoiser, the third reuses it: every one is the library's one-shot result
  // and --verbose names the same choice.
  TempDir dir;
  // All three files are copies of one signal, so a single expected result serves them, and a
  // difference can come only from the way the tool ran them.
  const Vec x = korvane::read_signal(data("PieceRegular10.txt"));
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.write(name, slurp(data("PieceRegular10.txt")));
  // One job keeps the three files in a single line of work, so that they follow one another
  // through the cases described above.
  const run_result r = run_tool(dir, "denoise a.txt b.txt c.txt --outdir out --jobs 1 -v");
  ASSERT_EQ(r.status, 0) << r.err;
  const Vec expected = korvane::denoise(x);
  korvane::denoiser chooser(static_cast<int>(x.size()));
  chooser.run(x);
  const std::string choice = "sureselect: chose " + chooser.last_choice().wavelet;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    EXPECT_EQ(read_values(dir.file(std::string("out/") + name)), expected) << name;
    // The file's name is part of the text looked for, so each file must have its own line with the
    // choice.
    EXPECT_NE(r.err.find(std::string(name) + ": " + choice), std::string::npos) << r.err;
  }
}

TEST(CliProgram, FixedThresholdsOverTheDecimatedTransform) {
  TempDir dir;
  const Vec x = korvane::read_signal(data("PieceRegular10.txt"));
  // Threshold 0 keeps every coefficient: the signal comes back.
  run_result r = run_tool(dir, "denoise '" + data("PieceRegular10.txt") + "' --method visushrink -w db4 -l 3 --threshold 0");
  ASSERT_EQ(r.status, 0) << r.err;
  // A tolerance is needed although nothing is removed: going through the transform and back leaves
  // rounding errors.
  EXPECT_LT(max_diff(numbers(r.out), x), 1e-10);
  // Thresholds above every detail keep the approximation alone.
  r = run_tool(dir, "denoise '" + data("PieceRegular10.txt") + "' --method visushrink -w db4 -l 3 --threshold 1e9,1e9,1e9");
  ASSERT_EQ(r.status, 0) << r.err;
  // Does the same decomposition directly through the library. Once the details are gone, what
  // remains is the branch of the level 3 approximation, which reconstruct_branch gives on its own.
  korvane::transform t(korvane::wavelet("db4"), korvane::method::dwt, static_cast<int>(x.size()), 3);
  t.forward(x);
  EXPECT_LT(max_diff(numbers(r.out), korvane::reconstruct_branch(t, korvane::branch::appx, 3)), 1e-10);
}

// ---- streams -----------------------------------------------------------------------------

// The delay a stream reports with --verbose ("...; delay D samples").
long long delay_of(const std::string& err) {
  // Gives -1 when the message has no delay, a value that no real delay can equal, so the
  // comparison in the test fails clearly.
  const std::size_t at = err.find("; delay ");
  // The 8 skips the length of "; delay ", and atoll stops at the blank after the digits.
  return at == std::string::npos ? -1 : std::atoll(err.c_str() + at + 8);
}

// One value per line, each reading back as the same double.
std::string as_text(const Vec& x) {
  std::string text;
  // The longest double in this format takes 24 characters, so the newline and the closing null fit
  // well within 32.
  char buf[32];
  for (double v : x) {
    std::snprintf(buf, sizeof buf, "%.17g\n", v);
    text += buf;
  }
  return text;
}

// Reads raw bytes as doubles in the machine's own byte order. Copying avoids any question of
// alignment, and bytes beyond the last whole 8 are dropped by the division.
Vec f64_values(const std::string& bytes) {
  Vec v(bytes.size() / 8);
  std::memcpy(v.data(), bytes.data(), 8 * v.size());
  return v;
}

// A long noisy signal: steps and a chirp, 5,000 samples.
Vec stream_signal() {
  Vec x(5000);
  unsigned state = 12345u;
  for (std::size_t i = 0; i < x.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / 5000.0;
    // Levels of 1, -2 and 0.5 with jumps at t = 0.3 and 0.55, a sine whose frequency grows with t,
    // and noise in -0.5 .. 0.5 from the upper 24 bits of the state.
    x[i] = (t < 0.3 ? 1.0 : t < 0.55 ? -2.0 : 0.5) + std::sin(60 * t * t) + ((state >> 8) / 16777216.0 - 0.5);
  }
  return x;
}

TEST(CliProgram, StreamWithFixedThresholdsIsTheOfflineResultAwayFromTheEnds) {
  TempDir dir;
  const Vec x = stream_signal();
  std::string text = as_text(x), f64;
  f64.resize(8 * x.size());
  // The same samples as raw bytes, for the runs with --format f64. No digits are involved, so the
  // two input files agree exactly.
  std::memcpy(f64.data(), x.data(), f64.size());
  dir.write("x.txt", text);
  dir.write("x.f64", f64);
  // J is the number of levels and L the length of the wavelet's filters (db5 has 10, sym4 has 8,
  // haar has 2). Both repeat what the method string says, so change them together.
  struct {
    std::string method;   // both commands
    std::string offline;  // the offline command's own options
    int J, L;
  } cases[] = {{"--method modwtshrink -w db5 -l 4 --threshold 0.9,0.6,0.4,0.3", "", 4, 10},
               {"--method visushrink -w sym4 -l 3 --threshold 0.7 -r hard", "-t swt", 3, 8},
               {"--method sureshrink -w haar -l 5 --threshold 1,0.8,0.6,0.4,0.2", "-t swt", 5, 2}};
  for (const auto& c : cases) {
    const run_result off = run_tool(dir, "denoise x.txt " + c.method + " " + c.offline);
    ASSERT_EQ(off.status, 0) << off.err;
    const Vec offline = numbers(off.out);
    ASSERT_EQ(offline.size(), x.size());
    // Here the signal arrives on standard input, while the offline run above read it as a file.
    const run_result st = run_tool(dir, "denoise --stream --verbose " + c.method, dir.file("x.txt"));
    ASSERT_EQ(st.status, 0) << st.err;
    const long long D = delay_of(st.err);
    // The delay grows with the levels and the filter: (2^J - 1) * (L - 1). The three rows give 15
    // * 9 = 135, 7 * 7 = 49 and 31 * 1 = 31 samples.
    EXPECT_EQ(D, ((1LL << c.J) - 1) * (c.L - 1)) << c.method << "\n" << st.err;
    const Vec streamed = numbers(st.out);
    // The stream gives back as many samples as it took: the delay is made good at the end and does
    // not shorten the output.
    ASSERT_EQ(streamed.size(), x.size());
    double inside = 0;
    // Leaves out D samples at each end, where the result depends on how the signal is continued
    // beyond its ends. In between the two must agree to rounding error.
    for (std::size_t i = static_cast<std::size_t>(D); i + static_cast<std::size_t>(D) < x.size(); ++i)
      inside = std::max(inside, std::fabs(streamed[i] - offline[i]));
    EXPECT_LE(inside, 1e-12) << c.method;
    // Raw float64 both ways gives the same samples.
    const run_result bin = run_tool(dir, "denoise --stream --format f64 " + c.method + " - -o y.f64", dir.file("x.f64"));
    ASSERT_EQ(bin.status, 0) << bin.err;
    // Exact equality between the binary and the text output, so the text loses nothing.
    EXPECT_EQ(f64_values(slurp(dir.file("y.f64"))), streamed) << c.method;
  }
}

TEST(CliProgram, StreamIsTheLibrarysStream) {
  TempDir dir;
  const Vec x = stream_signal();
  const std::string text = as_text(x);
  dir.write("x.txt", text);
  using korvane::method;
  using korvane::stream_thresholds;
  // Names each field that the tool may set. A sigma that is empty is left to be estimated, and a
  // nominal length of 0 stands for none given.
  auto options = [](method m, korvane::threshold_rule rule, stream_thresholds t, std::optional<double> sigma,
                    long long nominal, int window) {
    korvane::stream_options o;
    o.transform = m;
    o.rule = rule;
    o.thresholds = t;
    o.sigma = sigma;
    o.nominal_length = nominal;
    o.window = window;
    return o;
  };
  const auto soft = korvane::threshold_rule::soft, hard = korvane::threshold_rule::hard;
  // Beside each command stand the wavelet, levels and options it should come to. The first row has
  // no options at all and so pins down the defaults of a stream: sym8, 4 levels over the swt,
  // universal thresholds, a window of 1024.
  struct {
    std::string args;
    std::string wavelet;
    int J;
    korvane::stream_options o;
  } cases[] = {
      {"", "sym8", 4, options(method::swt, soft, stream_thresholds::universal, {}, 0, 1024)},
      {"--method modwtshrink -w db5 -l 3 -r hard --window 256", "db5", 3,
       options(method::modwt, hard, stream_thresholds::universal, {}, 0, 256)},
      {"--method sureshrink -w db2 --sigma 0.3 --window 512", "db2", 4,
       options(method::swt, soft, stream_thresholds::sure, 0.3, 0, 512)},
      {"--method visushrink -w db3 --sigma 0.3 --nominal-length 5000", "db3", 4,
       options(method::swt, soft, stream_thresholds::universal, 0.3, 5000, 1024)},
      {"--method bayesshrink -w db4 -l 3 --window 256", "db4", 3,
       options(method::modwt, soft, stream_thresholds::bayes, {}, 0, 256)},
  };
  for (const auto& c : cases) {
    const run_result r = run_tool(dir, "denoise --stream x.txt " + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Without --verbose a stream that succeeds prints nothing on standard error.
    EXPECT_EQ(r.err, "");
    korvane::stream_denoiser s(c.wavelet, c.J, c.o);
    Vec expected = s.push(x);
    // push returns what is settled so far and flush the samples still held back by the delay. Both
    // parts are needed, in this order, to get the whole signal.
    const Vec rest = s.flush();
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_LE(max_diff(numbers(r.out), expected), 1e-12) << c.args;
  }
  // With --sigma and the signal's length the universal stream is the offline rule away from the ends.
  const run_result off = run_tool(dir, "denoise x.txt --method visushrink -t swt -w db3 --sigma 0.3");
  // The nominal length is the true length of the signal, so the stream can use the threshold that
  // the offline rule derives from its 5000 samples.
  const run_result st = run_tool(dir, "denoise --stream -v x.txt --method visushrink -w db3 --sigma 0.3 --nominal-length 5000");
  const Vec a = numbers(off.out), b = numbers(st.out);
  const std::size_t D = static_cast<std::size_t>(delay_of(st.err));
  ASSERT_EQ(a.size(), b.size());
  // Asserts, so that a mismatch stops at the first sample and does not print thousands. Both ends
  // are left out by the delay, as in the test before.
  for (std::size_t i = D; i + D < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-12) << i;
}

TEST(CliProgram, DenoiseFromStandardInputToStandardOutput) {
  TempDir dir;
  const run_result a = run_tool(dir, "denoise -", data("PieceRegular10.txt"));
  const run_result b = run_tool(dir, "denoise '" + data("PieceRegular10.txt") + "'");
  ASSERT_EQ(a.status, 0) << a.err;
  // Two empty outputs would be equal too, so this makes the comparison below mean something.
  EXPECT_FALSE(a.out.empty());
  EXPECT_EQ(a.out, b.out);
}

TEST(CliProgram, CsvKeepsItsOtherColumnsAndFillsMissingValues) {
  TempDir dir;
  std::string csv = "time,temp,site\n";
  Vec temp;
  for (int i = 0; i < 256; ++i) {
    // A slow sine with a small repeatable scatter: i * 7919 modulo 13 jumps about in 0 .. 12 and
    // adds up to 3.6.
    const double v = std::sin(i * 0.05) * 10 + ((i * 7919) % 13) * 0.3;
    temp.push_back(v);
    // The third column holds a comma inside quotes, which tells a real CSV reader from one that
    // splits at each comma.
    csv += std::to_string(i) + "," + (i == 17 ? std::string("n/a") : std::to_string(v)) + ",\"north, 2\"\n";
  }
  dir.write("logger.csv", csv);
  run_result r = run_tool(dir, "denoise logger.csv --column temp -o out.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "korvane denoise: logger.csv: line 19, column \"temp\": \"n/a\" is not a number\n"
            "hint: --nan=interpolate fills such values in from their neighbours, --nan=zero with 0\n");
  // A file that fails on its input must not leave a partial table behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));

  r = run_tool(dir, "denoise logger.csv --column temp --nan=interpolate -o out.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  // The library's result on the column as read, the gap filled from its neighbours.
  Vec column;
  // Sends each value through the same six decimals that the file holds, since the tool sees those
  // and not the original doubles.
  for (int i = 0; i < 256; ++i) column.push_back(std::strtod(std::to_string(temp[static_cast<std::size_t>(i)]).c_str(), nullptr));
  // A single missing value lies midway between its neighbours, so linear interpolation gives their
  // mean.
  column[17] = 0.5 * (column[16] + column[18]);
  const Vec expected = korvane::denoise(column);
  const std::string out = slurp(dir.file("out.csv"));
  std::size_t line_start = out.find('\n') + 1;
  EXPECT_EQ(out.substr(0, line_start), "time,temp,site\n");
  for (int i = 0; i < 256; ++i) {
    const std::size_t end = out.find('\n', line_start);
    const std::string line = out.substr(line_start, end - line_start);
    // Finds the first two commas and treats the rest of the line as one piece. Splitting at each
    // comma would cut the quoted site in two.
    const std::size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
    ASSERT_EQ(line.substr(0, c1), std::to_string(i));
    // The last column must come back with its quotes, as it was in the input.
    ASSERT_EQ(line.substr(c2), ",\"north, 2\"");
    ASSERT_EQ(std::strtod(line.substr(c1 + 1, c2 - c1 - 1).c_str(), nullptr), expected[static_cast<std::size_t>(i)]);
    line_start = end + 1;
  }
}

TEST(CliProgram, WavInWavOutWithTheSameHeader) {
  TempDir dir;
  Vec x;
  for (int i = 0; i < 4096; ++i) {
    const double t = i / 4096.0;
    // The product wraps in unsigned arithmetic and spreads the index over all bits. The result is
    // repeatable noise from -0.5 to just below 0.5, shared by both channels.
    const double noise = (((i * 2654435761u) >> 8) % 1000) / 1000.0 - 0.5;
    // Rounded to a multiple of 1/32768, which a 16-bit file stores without loss, and small enough
    // (about 0.55 at most) not to clip.
    x.push_back(std::round((0.5 * std::sin(40 * t) + 0.1 * noise) * 32767) / 32768.0);
    x.push_back(std::round((0.3 * std::cos(25 * t) + 0.1 * noise) * 32767) / 32768.0);
  }
  write_wav(dir.file("rec.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050, x);
  const run_result r = run_tool(dir, "denoise rec.wav -o clean.wav --plot clean.png --plot-size 900x600");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string a = slurp(dir.file("rec.wav")), b = slurp(dir.file("clean.wav"));
  // The same number of samples in the same format must give the same size in bytes. Asserted
  // before the headers are compared.
  ASSERT_EQ(a.size(), b.size());
  // 44 bytes are the header of a plain PCM WAV file: format, rate, channels and the sizes of the
  // parts.
  EXPECT_EQ(a.substr(0, 44), b.substr(0, 44));
  SF_INFO in, out;
  const Vec noisy = read_wav(dir.file("rec.wav"), in);
  const Vec clean = read_wav(dir.file("clean.wav"), out);
  EXPECT_EQ(out.samplerate, 22050);
  EXPECT_EQ(out.channels, 2);
  EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // Each channel is the library's result in 16 bits (within one step).
  for (int c = 0; c < 2; ++c) {
    Vec ch, got;
    for (std::size_t i = 0; i < 4096; ++i) {
      // Picks one channel out of the interleaved samples: for c = 1 these are the positions 1, 3,
      // 5 and so on.
      ch.push_back(noisy[2 * i + static_cast<std::size_t>(c)]);
      got.push_back(clean[2 * i + static_cast<std::size_t>(c)]);
    }
    // One 16-bit step is allowed for the rounding into the file, with a little more for the
    // arithmetic of the comparison.
    EXPECT_LE(max_diff(got, korvane::denoise(ch)), 1.0 / 32768 + 1e-12);
  }
  const png_facts p = decode_png(dir.file("clean.png"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width, 900);
  EXPECT_EQ(p.height, 600);
  EXPECT_GT(p.colours, 20u);
}

// ---- images ----------------------------------------------------------------------------------

// A grey image: a bright disc on a ramp with noise, rows x cols, in 0 .. maxval.
Vec test_image(int rows, int cols, double maxval, unsigned seed) {
  Vec px(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  unsigned state = seed;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      state = state * 1664525u + 1013904223u;
      const double noise = ((state >> 8) / 16777216.0 - 0.5) * 0.3;
      // The disc has a radius of rows / 3 and its centre halfway down and a third of the way
      // across. The comparison gives 0 or 1, which the next line uses as a factor.
      const double disc = (r - rows / 2.0) * (r - rows / 2.0) + (c - cols / 3.0) * (c - cols / 3.0) < rows * rows / 9.0;
      const double v = 0.2 + 0.3 * c / cols + 0.4 * disc + noise;
      // The sum can reach 0.2 + 0.3 + 0.4 + 0.15 = 1.05, so it is clamped first. Rounding to whole
      // numbers means that a file stores the image exactly.
      px[static_cast<std::size_t>(r * cols + c)] = std::round(std::clamp(v, 0.0, 1.0) * maxval);
    }
  return px;
}

void write_png_grey(const std::string& path, int rows, int cols, const Vec& px, bool sixteen) {
  png_image im{};
  im.version = PNG_IMAGE_VERSION;
  im.width = static_cast<png_uint_32>(cols);
  im.height = static_cast<png_uint_32>(rows);
  // In libpng's simplified interface the linear format has 16 bits per sample and the plain grey
  // one has 8. The buffers below must match this choice.
  im.format = sixteen ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_GRAY;
  if (sixteen) {
    std::vector<png_uint_16> b(px.begin(), px.end());
    // The first 0 tells libpng not to reduce to 8 bits. The second asks for the usual row length,
    // with no padding between rows.
    ASSERT_TRUE(png_image_write_to_file(&im, path.c_str(), 0, b.data(), 0, nullptr));
  } else {
    std::vector<png_byte> b(px.begin(), px.end());
    ASSERT_TRUE(png_image_write_to_file(&im, path.c_str(), 0, b.data(), 0, nullptr));
  }
}

// The pixels of a grey PNG as stored, and its bit depth.
Vec read_png_grey(const std::string& path, int& rows, int& cols, int& depth) {
  // Uses libpng's lower interface, because the simplified one converts samples to the format asked
  // for. These tests need the stored numbers and the true bit depth.
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (!f) return {};
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  // The identity transform leaves the samples as they are in the file.
  png_read_png(p, info, PNG_TRANSFORM_IDENTITY, nullptr);
  rows = static_cast<int>(png_get_image_height(p, info));
  cols = static_cast<int>(png_get_image_width(p, info));
  depth = png_get_bit_depth(p, info);
  EXPECT_EQ(png_get_color_type(p, info), PNG_COLOR_TYPE_GRAY);
  png_bytepp row = png_get_rows(p, info);
  Vec px;
  // A 16-bit PNG sample is two bytes, the high one first, so 0x01 0x02 is 258. An 8-bit sample is
  // a single byte.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      px.push_back(depth == 16 ? (row[r][2 * c] << 8 | row[r][2 * c + 1]) : row[r][c]);
  // The row pointers belong to the read structure, so the pixels have to be copied out before it
  // is destroyed.
  png_destroy_read_struct(&p, &info, nullptr);
  std::fclose(f);
  return px;
}

// Builds a binary PGM with two bytes per pixel, which the format prescribes for a maximum above
// 255. The header gives the width before the height, the reverse of the parameters.
std::string pgm16(int rows, int cols, int maxval, const Vec& px) {
  std::string b = "P5\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n" + std::to_string(maxval) + "\n";
  for (double v : px) {
    // The high byte goes first: 4000 is 0x0FA0 and is written as 0F A0.
    b += static_cast<char>(static_cast<unsigned>(v) >> 8);
    b += static_cast<char>(static_cast<unsigned>(v) & 0xff);
  }
  return b;
}

// The library's result as the file stores it: rounded, in 0 .. maxval.
Vec stored(const Vec& v, double maxval) {
  Vec out;
  // Written as !(x > 0) so that a NaN becomes 0 along with the negative values. A test for x <= 0
  // would let it through.
  for (double x : v) out.push_back(!(x > 0) ? 0.0 : x >= maxval ? maxval : std::round(x));
  return out;
}

TEST(CliProgram, ImagesInImagesOutThroughTheLibrarysImageDenoiser) {
  TempDir dir;
  // An 8-bit PNG of odd size with the library's default method, clamped to 0 .. 255.
  const Vec a = test_image(37, 50, 255, 7);
  write_png_grey(dir.file("a.png"), 37, 50, a, false);
  run_result r = run_tool(dir, "denoise a.png -o a-clean.png --plot a-plot.png --plot-size 900x400");
  ASSERT_EQ(r.status, 0) << r.err;
  int rows = 0, cols = 0, depth = 0;
  korvane::image_denoise_options o;
  // The range of the file's values has to be passed explicitly. The other options stay at the
  // library's defaults, as the command names none.
  o.range = korvane::value_range{0.0, 255.0};
  EXPECT_EQ(read_png_grey(dir.file("a-clean.png"), rows, cols, depth), stored(korvane::denoise_image(a, 37, 50, o), 255));
  EXPECT_EQ(rows, 37);
  EXPECT_EQ(cols, 50);
  // The depth is that of the input: an 8-bit image is not widened by the denoising.
  EXPECT_EQ(depth, 8);
  const png_facts p = decode_png(dir.file("a-plot.png"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width, 900);
  EXPECT_EQ(p.height, 400);
  EXPECT_GT(p.colours, 20u);

  // A 16-bit PNG, named options.
  const Vec b = test_image(64, 48, 65535, 11);
  write_png_grey(dir.file("b.png"), 64, 48, b, true);
  r = run_tool(dir, "denoise b.png -o b-clean.png --method bayesshrink -t dwt -w db2 -l 3 -r hard --shifts 2");
  ASSERT_EQ(r.status, 0) << r.err;
  // A fresh set of options that mirrors the command line one by one. If an option is added to the
  // command, its field has to follow here.
  korvane::image_denoise_options ob;
  ob.method = korvane::image_method::bayesshrink;
  ob.transform = korvane::method::dwt;
  ob.wavelet = "db2";
  ob.levels = 3;
  ob.rule = korvane::threshold_rule::hard;
  ob.shifts = 2;
  ob.range = korvane::value_range{0.0, 65535.0};
  EXPECT_EQ(read_png_grey(dir.file("b-clean.png"), rows, cols, depth), stored(korvane::denoise_image(b, 64, 48, ob), 65535));
  EXPECT_EQ(depth, 16);

  // A 16-bit PGM with its own maximum and a known sigma, from standard input.
  const Vec c = test_image(30, 41, 4000, 3);
  dir.write("c.pgm", pgm16(30, 41, 4000, c));
  // Standard input has no file name to tell the format from, so --input-format names it.
  r = run_tool(dir, "denoise - --input-format pgm -o c-clean.pgm --method visushrink -t swt --sigma 150", dir.file("c.pgm"));
  ASSERT_EQ(r.status, 0) << r.err;
  korvane::image_denoise_options oc;
  oc.method = korvane::image_method::visushrink;
  oc.transform = korvane::method::swt;
  oc.sigma = 150.0;
  oc.range = korvane::value_range{0.0, 4000.0};
  // Compares whole files, so the header is covered too: the maximum stays at 4000 and is not
  // raised to the full 65535.
  EXPECT_EQ(slurp(dir.file("c-clean.pgm")), pgm16(30, 41, 4000, stored(korvane::denoise_image(c, 30, 41, oc), 4000)));
}

// ---- transform and reconstruct -----------------------------------------------------------

TEST(CliProgram, TransformThenReconstructRoundTrips) {
  TempDir dir;
  const Vec x = korvane::read_signal(data("signal.txt"));
  // Each transform with its own extension. The m and e members restate what the arguments ask for
  // or leave to the default, such as the symmetric extension of the first row.
  struct {
    const char* args;
    korvane::method m;
    korvane::extension e;
  } cases[] = {{"-m dwt -w db4 -l 3", korvane::method::dwt, korvane::extension::sym},
               {"-m dwt -w bior3.5 -l 4 -e per", korvane::method::dwt, korvane::extension::per},
               {"-m swt -w sym4 -l 2", korvane::method::swt, korvane::extension::per},
               {"-m modwt -w db2 -l 3", korvane::method::modwt, korvane::extension::per}};
  for (const auto& c : cases) {
    run_result r = run_tool(dir, "transform '" + data("signal.txt") + "' " + c.args + " -o c.csv");
    ASSERT_EQ(r.status, 0) << r.err;
    // The values are the library's coefficients, in its order.
    const std::string text = slurp(dir.file("c.csv"));
    // Finds the column header first, because comment lines may stand above it. What follows it is
    // taken as data up to the end of the file.
    const std::size_t body = text.find("level,band,index,value\n");
    ASSERT_NE(body, std::string::npos);
    Vec values;
    for (std::size_t i = text.find('\n', body) + 1; i < text.size();) {
      const std::size_t e = text.find('\n', i);
      // Searches backwards from the end of the line for the last comma, so the value is found
      // whatever the earlier cells contain.
      values.push_back(std::strtod(text.c_str() + text.rfind(',', e) + 1, nullptr));
      i = e + 1;
    }
    // Takes the wavelet's name out of the arguments: from "-w db4 -l 3" the text after "-w " is
    // "db4 -l 3", which is cut at the next blank. So in each row a wavelet must be given, followed
    // by a blank.
    const std::string w = std::string(c.args).substr(std::string(c.args).find("-w ") + 3);
    korvane::transform t(korvane::wavelet(w.substr(0, w.find(' '))), c.m, static_cast<int>(x.size()),
                         std::atoi(std::string(c.args).substr(std::string(c.args).find("-l ") + 3).c_str()));
    t.set_extension(c.e);
    t.forward(x);
    // Exact equality in both value and order, so the file can stand in for the library's array.
    EXPECT_EQ(values, Vec(t.coefficients().begin(), t.coefficients().end())) << c.args;
    // reconstruct is given nothing but the file. The method, wavelet, levels and extension must
    // therefore all be recorded in it.
    r = run_tool(dir, "reconstruct c.csv -o back.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(max_diff(read_values(dir.file("back.txt")), x), 1e-10) << c.args;
  }
}

TEST(CliProgram, AnEditedCoefficientFileIsRebuiltOrRefusedByLine) {
  TempDir dir;
  ASSERT_EQ(run_tool(dir, "transform '" + data("signal.txt") + "' -w haar -l 2 -o c.csv").status, 0);
  const std::string text = slurp(dir.file("c.csv"));
  // Zero every detail: the rebuilt series is the level-2 approximation.
  std::string edited;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t e = text.find('\n', i);
    std::string line = text.substr(i, e - i);
    // Keeps the row up to its last comma and puts 0 there: "1,D,5,0.3" becomes "1,D,5,0". Rows of
    // the approximation do not contain ",D," and pass unchanged.
    if (line.find(",D,") != std::string::npos) line = line.substr(0, line.rfind(',')) + ",0";
    edited += line + "\n";
    i = e + 1;
  }
  dir.write("edited.csv", edited);
  run_result r = run_tool(dir, "reconstruct edited.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  const Vec smooth = numbers(r.out);
  ASSERT_EQ(smooth.size(), 1024u);
  // A level 2 haar approximation is constant over blocks of 4 samples, so the first and last
  // sample of each block must agree.
  for (std::size_t k = 0; k < 1024; k += 4) EXPECT_NEAR(smooth[k], smooth[k + 3], 1e-12);
  // A row removed: the block is short and the message says where.
  const std::size_t cut = edited.find("\n1,D,5,") + 1;
  // Joins what lies before the row to what follows its newline. The row of index 5 vanishes and
  // its neighbours 4 and 6 now touch.
  dir.write("cut.csv", edited.substr(0, cut) + edited.substr(edited.find('\n', cut) + 1));
  r = run_tool(dir, "reconstruct cut.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "korvane reconstruct: cut.csv: level 1, band D: index 5 is missing\n");
}

// ---- scalogram, packets, wavelets ------------------------------------------------------------

TEST(CliProgram, ScalogramTableIsTheLibrarysPowerAndThePictureIsDrawn) {
  TempDir dir;
  const Vec x = korvane::read_signal(data("sst_nino3.dat"));
  const run_result r = run_tool(dir, "scalogram '" + data("sst_nino3.dat") +
                                        "' --dt 0.25years --s0 0.25 --dj 0.25 --scales 44 -o power.csv --plot "
                                        "nino3.png --plot-size 1000x640");
  ASSERT_EQ(r.status, 0) << r.err;
  // The same transform through the library, with the command's step of 0.25 and 44 scales. The
  // unit "years" has no counterpart here because it does not enter the numbers.
  korvane::cwt c(korvane::cwt_family::morlet, 6.0, static_cast<int>(x.size()), 0.25, 44);
  c.set_scales(0.25, 0.25, korvane::scale_type::pow, 2);
  c.forward(x);
  const std::string table = slurp(dir.file("power.csv"));
  std::vector<std::string> rows = korvane_test::lines_of(table);
  ASSERT_EQ(rows.size(), 45u);
  // The times begin at 0 and go up by the step. The text is cut in the middle of the fourth time.
  EXPECT_EQ(rows[0].substr(0, 25), "scale,period,0,0.25,0.5,0");
  // The first, a middle and the last scale stand for the rest.
  for (int j : {0, 20, 43}) {
    Vec cells;
    for (std::size_t a = 0; a < rows[static_cast<std::size_t>(j + 1)].size();) {
      const std::size_t e = rows[static_cast<std::size_t>(j + 1)].find(',', a);
      cells.push_back(std::strtod(rows[static_cast<std::size_t>(j + 1)].substr(a, e - a).c_str(), nullptr));
      if (e == std::string::npos) break;
      a = e + 1;
    }
    // A scale and a period stand in front of one power for each sample.
    ASSERT_EQ(cells.size(), x.size() + 2);
    EXPECT_EQ(cells[0], c.scales()[static_cast<std::size_t>(j)]);
    EXPECT_EQ(cells[1], c.periods()[static_cast<std::size_t>(j)]);
    // std::norm is the squared modulus of a complex number, which is the power. Each fiftieth
    // sample is enough to notice a shifted or transposed row.
    for (std::size_t i = 0; i < x.size(); i += 50) EXPECT_EQ(cells[i + 2], std::norm(c.row(j)[i]));
  }
  const png_facts p = decode_png(dir.file("nino3.png"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width, 1000);
  EXPECT_EQ(p.height, 640);
  EXPECT_GT(p.colours, 100u);
}

// The cells of a CSV row as numbers ("nan" reads as NaN).
Vec cells_of(const std::string& row) {
  Vec cells;
  // Runs while a <= size, so a comma at the end of the row still yields a last cell, which is
  // empty and reads as 0. The minimum turns "no further comma" into the end of the row.
  for (std::size_t a = 0; a <= row.size();) {
    const std::size_t e = std::min(row.find(',', a), row.size());
    cells.push_back(std::strtod(row.substr(a, e - a).c_str(), nullptr));
    a = e + 1;
  }
  return cells;
}

// --synchrosqueeze: -o is the library's squeezed plane as |T|^2 per bin
// (frequency, period), the picture is drawn, and --squeeze-band writes the
// band's series, which for a tone of two is that tone.
TEST(CliProgram, ScalogramSynchrosqueezeWritesThePlaneAndABand) {
  TempDir dir;
  constexpr int N = 1024;
  Vec x(N), high(N);
  std::string text;
  for (int i = 0; i < N; ++i) {
    // This tone has a period of 1 / 0.11, about 9.1, inside the band 7:11 that is asked for. The
    // other, at 0.03, has a period of about 33 and lies outside, as does the constant 2.0.
    high[i] = 0.7 * std::cos(2 * std::numbers::pi * 0.11 * i + 0.4);
    x[i] = 2.0 + std::cos(2 * std::numbers::pi * 0.03 * i) + high[i];
    char line[32];
    std::snprintf(line, sizeof line, "%.17g\n", x[i]);
    text += line;
  }
  dir.write("tones.txt", text);
  const run_result r = run_tool(dir, "scalogram tones.txt -w morse:3,20 --s0 1 --dj 0.0625 --scales 96 "
                                     "--synchrosqueeze -o sq.csv --plot sq.png --squeeze-band 7:11 "
                                     "--squeeze-band-out band.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  // Read back from the file so that the library starts from the same doubles as the tool.
  const Vec read = korvane::read_signal(dir.file("tones.txt"));
  korvane::cwt c(korvane::cwt_family::morse, 20, N, 1.0, 96);
  c.set_scales(1.0, 0.0625, korvane::scale_type::pow, 2);
  // The second argument matches the tool's own default, since the command does not give it. The
  // comparisons below are exact, so a different value could show.
  const korvane::cwt::squeezed q = c.synchrosqueeze(read, 1e-8);
  const std::vector<std::string> rows = korvane_test::lines_of(slurp(dir.file("sq.csv")));
  ASSERT_EQ(rows.size(), 97u);
  EXPECT_EQ(rows[0].substr(0, 21), "frequency,period,0,1,");
  for (int j : {0, 40, 95}) {
    const Vec cells = cells_of(rows[static_cast<std::size_t>(j + 1)]);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(N) + 2);
    EXPECT_EQ(cells[0], q.frequencies[static_cast<std::size_t>(j)]);
    EXPECT_EQ(cells[1], c.periods()[static_cast<std::size_t>(j)]);
    // The squeezed plane is stored row after row, N values per bin, so sample i of bin j is at j *
    // N + i.
    for (int i = 0; i < N; i += 37) EXPECT_EQ(cells[i + 2], std::norm(q.values[static_cast<std::size_t>(j) * N + i]));
  }
  const std::vector<std::string> band = korvane_test::lines_of(slurp(dir.file("band.csv")));
  ASSERT_EQ(band.size(), static_cast<std::size_t>(N) + 1);
  EXPECT_EQ(band[0], "time,band");
  double err = 0, norm = 0;
  // Looks at the middle half alone (samples 256 to 767), because near the ends the transform lacks
  // part of the signal.
  for (int i = N / 4; i < 3 * N / 4; ++i) {
    const Vec cells = cells_of(band[static_cast<std::size_t>(i + 1)]);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], i);
    err += (cells[1] - high[i]) * (cells[1] - high[i]);
    norm += high[i] * high[i];
  }
  // The error relative to the tone itself: below a thousandth, with neither the slower tone nor
  // the mean left in the band.
  EXPECT_LT(std::sqrt(err / norm), 1e-3);
  const png_facts p = decode_png(dir.file("sq.png"));
  ASSERT_TRUE(p.ok);
  EXPECT_GT(p.colours, 20u);
  // Two tones squeeze into two ridges: the plane's empty bins are the
  // background (white), not blocks of its darkest colour (the palette's
  // lowest, 68,1,84). The middle of the image panel, inside the cone.
  std::size_t white = 0, darkest = 0, all = 0;
  // Fractions of the picture's size and not fixed pixels, so the region keeps its place inside the
  // panel if the size changes.
  for (int row = p.height * 3 / 10; row < p.height * 6 / 10; ++row)
    for (int col = p.width * 2 / 10; col < p.width * 5 / 10; ++col) {
      const unsigned char* c = p.rgb.data() + 3 * (static_cast<std::size_t>(row) * p.width + col);
      white += c[0] == 255 && c[1] == 255 && c[2] == 255;
      // Sums the distances of the three colour parts and accepts anything within 30 of the darkest
      // colour, which allows for slight changes by the drawing.
      darkest += std::abs(c[0] - 68) + std::abs(c[1] - 1) + std::abs(c[2] - 84) < 30;
      ++all;
    }
  EXPECT_GT(white, all / 2);
  EXPECT_LT(darkest, all / 50);
}

// NaN is unequal to itself, so plain equality would reject two results that both say "no value".
bool same_or_both_nan(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST(CliProgram, ScalogramSignificanceFilesAndLineAreTheLibrarys) {
  TempDir dir;
  const Vec x = korvane::read_signal(data("sst_nino3.dat"));
  korvane::cwt c(korvane::cwt_family::morlet, 6.0, static_cast<int>(x.size()), 0.25, 44);
  c.set_scales(0.25, 0.25, korvane::scale_type::pow, 2);
  c.forward(x);
  const std::string base = "scalogram '" + data("sst_nino3.dat") + "' --dt 0.25years --t0 1871 --s0 0.25 --scales 44 ";
  // The levels that each set of options should lead to. --significance without a number means
  // 0.95, "auto" takes the estimate from the series, and --lag1 0 by itself also brings the level
  // of 0.95.
  struct {
    std::string args;
    double lag1, level;
    bool outside_coi;
  } cases[] = {{"--significance --lag1 0.72", 0.72, 0.95, false},
               {"--significance 0.9 --lag1 auto --outside-coi", c.lag1(), 0.9, true},
               {"--lag1 0", 0.0, 0.95, false}};
  for (const auto& k : cases) {
    const run_result r = run_tool(dir, base + k.args + " --spectrum g.csv --band 2:8 --band-out b.csv --plot p.png "
                                                       "--plot-size 900x500");
    ASSERT_EQ(r.status, 0) << r.err;
    // The options are accepted without a note or a warning.
    EXPECT_EQ(r.err, "");
    // Standard output holds the band's line alone (no power table).
    const korvane::cwt::band_average band = c.scale_average(2.0, 8.0, k.lag1, k.level);
    char line[96];
    // Prints the library's two numbers in the tool's own format, so the line can be compared as
    // text.
    std::snprintf(line, sizeof line, "scale-average dof=%.6g signif=%.6g\n", band.dof, band.signif);
    EXPECT_EQ(r.out, line) << k.args;
    // The spectrum: one row per scale, levels in the units of the power.
    const korvane::cwt::spectrum g = c.global_spectrum(k.lag1, k.level, k.outside_coi);
    // The level for a single point in time, which goes into the fourth column. The fifth holds the
    // level for the average over time and comes from g.
    const Vec local = c.significance(k.lag1, k.level);
    const auto rows = korvane_test::lines_of(slurp(dir.file("g.csv")));
    ASSERT_EQ(rows.size(), 45u) << k.args;
    EXPECT_EQ(rows[0], "scale,period,global_power,signif,global_signif");
    for (std::size_t j = 0; j < 44; ++j) {
      const Vec v = cells_of(rows[j + 1]);
      ASSERT_EQ(v.size(), 5u);
      EXPECT_EQ(v[0], c.scales()[j]);
      EXPECT_EQ(v[1], c.periods()[j]);
      // Far out, few or no samples may lie outside the cone, and the mean is then NaN in the
      // library and the file alike.
      EXPECT_TRUE(same_or_both_nan(v[2], g.power[j])) << k.args << " scale " << j;
      EXPECT_EQ(v[3], local[j]) << k.args << " scale " << j;
      EXPECT_TRUE(same_or_both_nan(v[4], g.signif[j])) << k.args << " scale " << j;
    }
    // The scale-averaged series, with its times.
    const auto b = korvane_test::lines_of(slurp(dir.file("b.csv")));
    ASSERT_EQ(b.size(), x.size() + 1);
    EXPECT_EQ(b[0], "time,scale_average");
    for (std::size_t i = 0; i < x.size(); i += 37) {
      const Vec v = cells_of(b[i + 1]);
      // The time goes on from --t0 in steps of --dt: sample 37 is at 1871 + 9.25 = 1880.25.
      EXPECT_DOUBLE_EQ(v[0], 1871 + 0.25 * static_cast<double>(i));
      EXPECT_EQ(v[1], band.average[i]);
    }
    const png_facts p = decode_png(dir.file("p.png"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 900);
    EXPECT_EQ(p.height, 500);
    EXPECT_GT(p.colours, 100u);
  }
}

TEST(CliProgram, PacketsAndWaveletsPrintTheLibrarysValues) {
  TempDir dir;
  const Vec x = korvane::read_signal(data("signal.txt"));
  run_result r = run_tool(dir, "packets '" + data("signal.txt") + "' -w db4 -l 3 --entropy logenergy");
  ASSERT_EQ(r.status, 0) << r.err;
  korvane::packets p(korvane::wavelet("db4"), static_cast<int>(x.size()), 3);
  p.set_entropy(korvane::entropy::logenergy);
  p.forward(x);
  // Builds the comment line that names the chosen nodes, in the order of the library's basis, and
  // counts the coefficients these nodes hold.
  std::string nodes = "# nodes:";
  std::size_t count = 0;
  for (const auto& n : p.basis()) {
    nodes += " (" + std::to_string(n.level) + "," + std::to_string(n.position) + ")";
    count += p.node(n.level, n.position).size();
  }
  EXPECT_NE(r.out.find(nodes + "\n"), std::string::npos) << r.out.substr(0, 300);
  // Eight lines of comments and header, then one line per coefficient. A further comment line in
  // the output would change the 8.
  EXPECT_EQ(korvane_test::lines_of(r.out).size(), 8 + count);

  r = run_tool(dir, "wavelets");
  ASSERT_EQ(r.status, 0);
  // One heading and one line for each wavelet that the library knows.
  EXPECT_EQ(korvane_test::lines_of(r.out).size(), 1 + korvane::wavelet::names().size());
  r = run_tool(dir, "wavelets sym3");
  ASSERT_EQ(r.status, 0);
  const korvane::wavelet w("sym3");
  const auto lines = korvane_test::lines_of(r.out);
  // Two lines of heading and one for each filter coefficient.
  ASSERT_EQ(lines.size(), 2u + static_cast<std::size_t>(w.filter_length()));
  double idx, a, b, c2, d;
  ASSERT_EQ(std::sscanf(lines[2].c_str(), "%lf %lf %lf %lf %lf", &idx, &a, &b, &c2, &d), 5);
  // The first and last of the four filter columns are compared, which fixes the order at both
  // ends.
  EXPECT_EQ(a, w.dec_lo()[0]);
  EXPECT_EQ(d, w.rec_hi()[0]);
}

// ---- batches ---------------------------------------------------------------------------------

TEST(CliProgram, BatchesStopAtABadFileOrKeepGoing) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("in"));
  const std::string good = slurp(data("PieceRegular10.txt"));
  for (const char* name : {"a.txt", "b.txt", "d.txt", "e.txt"}) dir.write(std::string("in/") + name, good);
  // Third of five in the order of names, so there are good files both before it and after it.
  dir.write("in/c.txt", "1\n2\nx\n");
  run_result r = run_tool(dir, "denoise in --outdir out");
  EXPECT_EQ(r.status, 1);
  // The message ends in the time taken, which differs from run to run. Everything from the last "
  // in " on is therefore taken from the actual output, and the part before it is compared exactly.
  EXPECT_EQ(r.err,
            "korvane denoise: in/c.txt: line 3: \"x\" is not a number\n"
            "hint: --nan=interpolate fills such values in from their neighbours, --nan=zero with 0\n"
            "korvane denoise: stopped at in/c.txt after 2 of 5 files denoised (--keep-going goes past bad files)" +
                r.err.substr(r.err.rfind(" in ")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/c.txt")));
  // d.txt is a good file but comes after the bad one, so its absence shows that the batch did
  // stop.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/d.txt")));

  r = run_tool(dir, "denoise in --outdir out --keep-going --jobs 3");
  EXPECT_EQ(r.status, 1);
  // With several jobs the files may finish in any order, so the test looks for the summary and not
  // for the whole output.
  EXPECT_NE(r.err.find("korvane denoise: 4 of 5 files denoised; 1 failed: in/c.txt in "), std::string::npos) << r.err;
  for (const char* name : {"a.txt", "b.txt", "d.txt", "e.txt"})
    EXPECT_EQ(slurp(dir.file(std::string("out/") + name)), slurp(dir.file("out/a.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/c.txt")));

  std::filesystem::remove(dir.file("in/c.txt"));
  // Gives one name for the pictures of four inputs. Each input's own name is put in before the
  // extension, which makes p-e.png for e.txt.
  r = run_tool(dir, "denoise in --outdir out2 --jobs 4 --quiet --plot p.png");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(decode_png(dir.file("p-e.png")).ok);
  // --in-place replaces each input.
  r = run_tool(dir, "denoise in/a.txt --in-place");
  EXPECT_EQ(r.status, 0) << r.err;
  // The input was a copy of the same signal as in the batch before, so that batch's output is the
  // expected content.
  EXPECT_EQ(slurp(dir.file("in/a.txt")), slurp(dir.file("out2/a.txt")));
}

// ---- start-up ----------------------------------------------------------------------------------

// What the dynamic loader loads for a run (LD_DEBUG=libs writes it to standard error).
run_result run_traced(const TempDir& dir, const std::string& bin, const std::string& env, const std::string& args) {
  // Like run_tool, but for any binary and with extra variables in front of it. env is inserted as
  // it is and may hold several assignments, so values with blanks need their own quotes. The
  // redirected files land in the test's folder because of the cd.
  const std::string cmd = "cd '" + dir.path() + "' && LSAN_OPTIONS=suppressions='" +
                          data("../tests/programs/cli_lsan.supp") + "':print_suppressions=0 " + env + " '" + bin +
                          "' " + args + " < /dev/null > .stdout 2> .stderr";
  const int st = std::system(cmd.c_str());
  run_result r;
  // std::system returns a wait status and not the exit code. A run that was killed by a signal
  // becomes -1, which no exit code can equal.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = slurp(dir.file(".stdout"));
  r.err = slurp(dir.file(".stderr"));
  return r;
}

TEST(CliProgram, AudioImagesAndPicturesLoadTheirLibrariesOnlyWhenACommandNeedsThem) {
  TempDir dir;
  dir.write("x.txt", slurp(data("PieceRegular10.txt")));
  const Vec x = korvane::read_signal(data("PieceRegular10.txt"));
  Vec scaled;
  // Sound samples are fractions of full scale, so the signal is made smaller before it is stored
  // as 16-bit audio.
  for (double v : x) scaled.push_back(v / 40.0);
  write_wav(dir.file("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, scaled);
  // Text work must not load the libraries, not even with --plot-size when no plot is asked for.
  // Audio, or a text file with a plot, loads them.
  struct {
    std::string args;
    bool media;  // the audio, image and plotting libraries loaded
  } cases[] = {
      {"denoise x.txt -o y.txt", false},
      {"denoise x.txt -o y.txt --method visushrink --plot-size 640x480", false},
      {"transform x.txt -o c.csv", false},
      {"scalogram x.txt -o s.csv", false},
      {"denoise a.wav -o b.wav", true},
      {"denoise x.txt -o y.txt --plot p.png", true},
  };
  for (const auto& c : cases) {
    const run_result r = run_traced(dir, korvane_bin, "LD_DEBUG=libs", c.args);
    ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
    // One flag for all five libraries: they come together or not at all. The loader writes its
    // trace to standard error, where the names are looked for.
    for (const char* lib : {"libsndfile.so", "libpng16.so", "libjpeg.so", "libtiff.so", "libplplot.so"})
      EXPECT_EQ(r.err.find(lib) != std::string::npos, c.media) << c.args << ": " << lib;
  }
  // A copy of the tool run with LD_LIBRARY_PATH finds the module beside the library.
  Dl_info info{};
  // Asks the loader which file a function of the library came from. That gives the library's path
  // in this build without writing it down here.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&korvane::auto_levels), &info), 0);
  const std::string lib_dir = std::filesystem::path(info.dli_fname).parent_path().string();
  for (const char* folder : {"copy/bin", "alone/bin", "alone/lib"}) std::filesystem::create_directories(dir.file(folder));
  std::filesystem::copy_file(korvane_bin, dir.file("copy/bin/korvane"));
  // The copied binary stands alone in its folder, so the library, and the module beside it, can be
  // found through LD_LIBRARY_PATH alone.
  run_result r = run_traced(dir, dir.file("copy/bin/korvane"), "LD_LIBRARY_PATH='" + lib_dir + "'", "denoise a.wav -o b1.wav");
  EXPECT_EQ(r.status, 0) << r.err;
  // A tool without its module still reads and writes text, and says what is missing for the rest.
  std::filesystem::copy_file(korvane_bin, dir.file("alone/bin/korvane"));
  // Copies the library under the name that the tool is linked to, and leaves the module behind on
  // purpose. This is the incomplete installation that the next runs need.
  std::filesystem::copy_file(info.dli_fname, dir.file("alone/lib/libkorvane.so.1"));
  const std::string env = "LD_LIBRARY_PATH='" + dir.file("alone/lib") + "'";
  r = run_traced(dir, dir.file("alone/bin/korvane"), env, "denoise x.txt -o y2.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  // Text still goes all the way through the library, with the same result as in a full
  // installation.
  EXPECT_EQ(read_values(dir.file("y2.txt")), korvane::denoise(x));
  r = run_traced(dir, dir.file("alone/bin/korvane"), env, "denoise a.wav -o b2.wav");
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 tests for a beginning. The reason after the colon comes from the loader
  // and may differ between systems, so it is not compared.
  EXPECT_EQ(r.err.rfind("korvane denoise: a.wav: cannot load the audio, image and picture support: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\nhint: it is installed with the tool (the korvane package); reinstall it\n"), std::string::npos)
      << r.err;
  // The support is missing for reading the input already, so there must be no trace of an output.
  EXPECT_FALSE(std::filesystem::exists(dir.file("b2.wav")));
}

// ---- messages --------------------------------------------------------------------------------

TEST(CliProgram, EveryRefusalSaysWhatAndEndsWithItsStatus) {
  TempDir dir;
  dir.write("s.txt", slurp(data("signal.txt")));
  dir.write("two.csv", "a,b\n1,2\n3,4\n5,6\n");
  // Six bytes in all. Read as raw float64 in one of the cases below, the file ends inside its
  // first sample, which is the "6 of its 8 bytes" of that message.
  dir.write("short.txt", "1\n2\n3\n");
  dir.write("bad.txt", "1\n2\nx\n");
  {
    // A grey 8-bit PNG and a colour PNG.
    for (const auto& [name, fmt] : {std::pair<const char*, int>{"grey.png", PNG_FORMAT_GRAY},
                                    std::pair<const char*, int>{"colour.png", PNG_FORMAT_RGB}}) {
      png_image im{};
      im.version = PNG_IMAGE_VERSION;
      im.width = 16;
      im.height = 8;
      im.format = static_cast<png_uint_32>(fmt);
      // A flat image is enough, as these pictures serve to be refused and are not denoised. The
      // size of the buffer follows from the format: one byte per pixel for grey, three for colour.
      std::vector<unsigned char> px(PNG_IMAGE_SIZE(im), 100);
      ASSERT_TRUE(png_image_write_to_file(&im, dir.file(name).c_str(), 0, px.data(), 0, nullptr));
    }
  }
  struct {
    std::string args;
    int status;
    std::string err;
  } cases[] = {
      {"denoise missing.txt", 2, "korvane denoise: missing.txt: No such file or directory\n"},
      {"denoise s.txt --frobnicate", 2,
       "korvane denoise: The following argument was not expected: --frobnicate\n"
       "hint: run 'korvane denoise --help' for the options\n"},
      {"denoise s.txt -o s.txt", 2,
       "korvane denoise: the output s.txt is the input s.txt: it would be overwritten\n"
       "hint: choose another output, or give --in-place to replace the input\n"},
      {"denoise s.txt --threads 0", 2,
       "korvane denoise: --threads: must be a whole number from 1 to 1024, got \"0\"\n"
       "hint: run 'korvane denoise --help' for the options\n"},
      {"denoise s.txt --method wiener", 2,
       "korvane denoise: --method wiener is not a denoising method\n"
       "hint: the methods: sureselect, sureshrink, visushrink, modwtshrink, modwtsure, bayesshrink, empbayes, "
       "neighcoeff, neighblock; for images bayeswiener, bayesshrink, visushrink, sureshrink\n"},
      {"denoise s.txt --method bayeswiener", 2,
       "korvane denoise: s.txt: --method bayeswiener is for images\n"
       "hint: series take sureselect, sureshrink, visushrink, modwtshrink, modwtsure, bayesshrink, empbayes, "
       "neighcoeff, neighblock\n"},
      {"denoise grey.png -o x.png --method modwtshrink", 2,
       "korvane denoise: grey.png: --method modwtshrink is for series\n"
       "hint: images take bayeswiener, bayesshrink, visushrink, sureshrink\n"},
      {"denoise grey.png -o x.png --method visushrink --threshold 2", 2,
       "korvane denoise: grey.png: --threshold is for series\nhint: an image is shrunk by the thresholds of its "
       "method\n"},
      {"denoise s.txt --wavelet db99", 2,
       "korvane denoise: --wavelet db99 is not a wavelet\nhint: 'korvane wavelets' lists them\n"},
      {"denoise s.txt --method modwtshrink -t swt", 2,
       "korvane denoise: --method modwtshrink works over the modwt, not swt\nhint: drop --transform\n"},
      {"denoise s.txt --level 0", 2,
       "korvane denoise: --level \"0\": give a number of levels (1 or more), auto or max\n"},
      {"denoise s.txt -w db4", 2,
       "korvane denoise: s.txt: --wavelet has no part in sureselect: it chooses among its own wavelets (haar, db2, "
       "sym4, sym6, sym8, sym12), their levels and its stage\nhint: name another --method to choose the wavelet "
       "yourself\n"},
      {"denoise s.txt --method empbayes --transform modwt --shifts 2 --prior uniform", 2,
       "korvane denoise: --prior: uniform not in {laplace,cauchy}\nhint: run 'korvane denoise --help' for the "
       "options\n"},
      {"denoise s.txt --method bayesshrink --prior cauchy", 2, "korvane denoise: s.txt: --prior is for empbayes\n"},
      {"denoise s.txt --level 12", 1,
       "korvane denoise: s.txt: has 1024 samples: sureselect takes at most 10 levels of that many\n"
       "hint: --level auto chooses for the length, --level max takes the most there are\n"},
      {"denoise s.txt --method visushrink --level 12", 1,
       "korvane denoise: s.txt: has 1024 samples: visushrink with sym8 takes at most 6 levels of that many\n"
       "hint: --level auto chooses for the length, --level max takes the most there are\n"},
      {"denoise short.txt --method visushrink", 1,
       "korvane denoise: short.txt: has 3 samples, too few for one level with sym8 (at least 30)\n"
       "hint: a shorter wavelet (e.g. --wavelet haar) needs fewer samples\n"},
      {"denoise s.txt --column 2", 2,
       "korvane denoise: s.txt: --column is for tables (csv, tsv), and s.txt is read as txt\n"},
      {"denoise two.csv --column c", 2,
       "korvane denoise: two.csv: --column \"c\": no such column\nhint: the columns are: a, b\n"},
      {"denoise two.csv -o two.txt", 2,
       "korvane denoise: two.csv: a text file holds one series, and there are 2\n"
       "hint: write a .csv, or choose one column with --column\n"},
      {"denoise s.txt two.csv -o x.txt", 2,
       "korvane denoise: -o names one output, and there are 2 inputs\n"
       "hint: write them into a folder with --outdir DIR\n"},
      {"denoise s.txt two.csv", 2,
       "korvane denoise: there are 2 inputs and nowhere to write them\n"
       "hint: give --outdir DIR, or --in-place to replace each input\n"},
      {"denoise s.txt -o nowhere/x.txt", 2,
       "korvane denoise: s.txt: cannot write nowhere/x.txt: the folder nowhere does not exist\n"},
      {"denoise s.txt -o x.wav", 2,
       "korvane denoise: s.txt: cannot write a series as wav: it has no sample rate\n"
       "hint: write a .txt or .csv file\n"},
      {"denoise s.txt --plot p.jpg", 2,
       "korvane denoise: --plot p.jpg: the picture is a PNG file\nhint: name it FILE.png\n"},
      {"denoise", 2, "korvane denoise: no input given\nhint: korvane denoise FILE... (or - for standard input)\n"},
      {"denoise s.txt --method visushrink --threshold 1,2", 2,
       "korvane denoise: s.txt: --threshold gives 2 thresholds, and there are 4 levels\n"
       "hint: give --level 2, or one threshold for every level\n"},
      {"denoise s.txt --method visushrink -l 3 --threshold 1,2", 2,
       "korvane denoise: --threshold gives 2 thresholds, and there are 3 levels\n"
       "hint: give one threshold for every level, or one per level from the finest\n"},
      {"denoise s.txt --method visushrink --threshold 1,-1", 2,
       "korvane denoise: --threshold \"1,-1\": give one threshold (a number >= 0) for every level, or one per "
       "level from the finest\nhint: e.g. --threshold 2.5 or --threshold 3,2,1.5,1\n"},
      {"denoise s.txt --method visushrink --threshold 1 --sigma 2", 2,
       "korvane denoise: --threshold fixes the thresholds: --sigma has no part in them\n"},
      {"denoise s.txt --format f64", 2, "korvane denoise: --format is for a stream\nhint: add --stream\n"},
      {"denoise --stream s.txt --level auto", 2,
       "korvane denoise: --level auto needs the signal's length, and a stream has none\n"
       "hint: give a number of levels (the default is 4)\n"},
      {"denoise --stream s.txt -t dwt", 2,
       "korvane denoise: --stream works over swt or modwt, not dwt\nhint: drop --transform, or give --transform swt\n"},
      {"denoise --stream s.txt --method wiener", 2,
       "korvane denoise: --method wiener does not stream\n"
       "hint: the methods of a stream: visushrink, sureshrink, modwtshrink, bayesshrink\n"},
      {"denoise --stream s.txt --plot p.png", 2,
       "korvane denoise: --plot does not go with --stream\nhint: a stream extends its signal by its mirror image "
       "and estimates the noise from its finest level; it takes --method, --wavelet, --level, --rule, --sigma, "
       "--threshold, --format, --window, --nominal-length, --nan and -o\n"},
      {"denoise --stream s.txt two.csv", 2,
       "korvane denoise: --stream takes one input (standard input by default), and there are 2\n"},
      {"denoise --stream s.txt -o s.txt", 2,
       "korvane denoise: the output s.txt is the input: a stream cannot replace its input\nhint: choose another "
       "output\n"},
      {"denoise --stream bad.txt -o out.txt", 1,
       "korvane denoise: bad.txt: line 3: \"x\" is not a number\n"
       "hint: --nan=interpolate fills such values in from their neighbours, --nan=zero with 0\n"},
      {"denoise --stream --format f64 short.txt -o out.f64", 1,
       "korvane denoise: short.txt: ends inside sample 0: 6 of its 8 bytes\n"},
      {"denoise colour.png -o x.pgm", 2,
       "korvane denoise: colour.png: cannot write a colour image or one with alpha as pgm\n"
       "hint: write a .png file\n"},
      {"transform two.csv", 2,
       "korvane transform: two.csv: holds 2 series, and this command takes one\nhint: choose one with --column\n"},
      {"transform s.txt -m dwt -l 12", 1,
       "korvane transform: s.txt: transform: dwt of 1024 samples takes 1 to 10 levels, got 12\n"},
      {"reconstruct s.txt", 1,
       "korvane reconstruct: s.txt: line 1: expected the header level,band,index,value, found "
       "\"0.011396798720295961\"\nhint: it must be a file that korvane transform wrote\n"},
      {"scalogram s.txt --wavelet mexican", 2,
       "korvane scalogram: --wavelet \"mexican\": choose morlet, paul or dog (with :PARAMETER if wanted), "
       "or morse (with :GAMMA,BETA if wanted)\n"},
      {"scalogram s.txt --wavelet morse:20", 2,
       "korvane scalogram: --wavelet \"morse:20\": morse takes :GAMMA,BETA, two positive numbers\n"
       "hint: for instance morse:3,20 (the default)\n"},
      {"scalogram s.txt --wavelet paul:6 --significance --spectrum g.csv", 1,
       "korvane scalogram: s.txt: cwt_global_spectrum: no decorrelation factors for the paul wavelet with "
       "parameter 6 (they are tabulated for morlet 6, paul 4, dog 2 and dog 6)\n"},
      {"scalogram s.txt --dt fast", 2,
       "korvane scalogram: --dt \"fast\": give a positive number, with its unit if any (e.g. 0.25years)\n"},
      {"scalogram s.txt --significance 1.5", 2,
       "korvane scalogram: --significance \"1.5\": give a level between 0 and 1 (e.g. 0.95)\n"},
      {"scalogram s.txt --lag1 1", 2,
       "korvane scalogram: --lag1 \"1\": give a lag-1 autocorrelation from 0 to below 1, or auto\n"
       "hint: 0 tests against white noise\n"},
      {"scalogram s.txt --band 8", 2,
       "korvane scalogram: --band \"8\": give the periods P1:P2, 0 < P1 <= P2, in the units of --dt\n"
       "hint: e.g. --band 2:8\n"},
      {"scalogram s.txt --band-out b.csv", 2,
       "korvane scalogram: --band-out needs the periods of --band\nhint: e.g. --band 2:8 --band-out average.csv\n"},
      {"scalogram s.txt --band 5000:6000 --band-out b.csv", 1,
       "korvane scalogram: s.txt: cwt_scale_average: no scale has its period in the band, got 5000:6000\n"},
      {"scalogram s.txt -w morlet:8 --spectrum g.csv", 1,
       "korvane scalogram: s.txt: cwt_global_spectrum: no decorrelation factors for the morlet wavelet with "
       "parameter 8 (they are tabulated for morlet 6, paul 4, dog 2 and dog 6)\n"},
      {"scalogram s.txt -w dog --synchrosqueeze", 2,
       "korvane scalogram: --synchrosqueeze needs an analytic wavelet, and dog is real: its phase gives no "
       "frequency\nhint: choose -w morlet, paul or morse\n"},
      {"scalogram s.txt --squeeze-band-out b.csv", 2,
       "korvane scalogram: --squeeze-band-out needs the periods of --squeeze-band\n"
       "hint: e.g. --squeeze-band 2:8 --squeeze-band-out band.csv\n"},
      {"scalogram s.txt --squeeze-band 8:2 --squeeze-band-out b.csv", 2,
       "korvane scalogram: --squeeze-band \"8:2\": give the periods P1:P2, 0 < P1 <= P2, in the units of --dt\n"
       "hint: e.g. --squeeze-band 2:8\n"},
      {"scalogram s.txt --squeeze-band 5000:6000 --squeeze-band-out b.csv", 1,
       "korvane scalogram: s.txt: --squeeze-band 5000:6000: no scale has its period in the band (the periods "
       "run from 2.066 to 1058)\nhint: choose periods within that range, in the units of --dt\n"},
      {"scalogram s.txt --synchrosqueeze --significance", 2,
       "korvane scalogram: --significance/--lag1 tests the scalogram, and --synchrosqueeze shows the squeezed "
       "plane\nhint: run the two apart\n"},
      {"packets s.txt --entropy tsallis", 2,
       "korvane packets: --entropy \"tsallis\": choose shannon, logenergy, threshold:T or norm:P\n"},
      {"wavelets db99", 2, "korvane wavelets: db99 is not a wavelet\nhint: of that family there are: db1 db2 db3 db4 "
                           "db5 db6 db7 db8 db9 db10 db11 db12 db13 db14 db15 db16 db17 db18 db19 db20 db21 db22 "
                           "db23 db24 db25 db26 db27 db28 db29 db30 db31 db32 db33 db34 db35 db36 db37 db38\n"},
      {"", 2, "korvane: A subcommand is required\nhint: run 'korvane --help' for the options\n"},
  };
  for (const auto& c : cases) {
    const run_result r = run_tool(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    // Messages belong on standard error. Standard output stays empty, so a pipe behind the tool
    // does not receive half a result.
    EXPECT_EQ(r.out, "") << c.args;
  }
  // Nothing was written beside the inputs (no output, no temporary file).
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  // Exactly the six inputs are left. A case that needs another input must add its name here too.
  EXPECT_EQ(names, (std::set<std::string>{"s.txt", "two.csv", "short.txt", "bad.txt", "grey.png", "colour.png"}));
}

TEST(CliProgram, HelpShowsDefaultsAndVersionNamesTheLibrary) {
  TempDir dir;
  for (const char* cmd : {"denoise", "transform", "reconstruct", "scalogram", "packets", "wavelets"}) {
    const run_result r = run_tool(dir, std::string(cmd) + " --help");
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.out.find("Usage: korvane " + std::string(cmd)), std::string::npos) << cmd;
  }
  // The help text shows both the allowed values and the default of an option, here soft.
  EXPECT_NE(run_tool(dir, "denoise --help").out.find("--rule TEXT:{soft,hard}=soft"), std::string::npos);
  const run_result v = run_tool(dir, "--version");
  EXPECT_EQ(v.status, 0);
  // The tool and the library each give a version, and in one build both are the library's own
  // string.
  EXPECT_EQ(v.out, std::string("korvane ") + korvane::version() + " (libkorvane " + korvane::version() + ")\n");
}
