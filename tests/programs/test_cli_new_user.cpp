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

#include "korvane_test.hpp"

using korvane_test::TempDir;
using korvane_test::data;
using korvane_test::korvane_bin;
using korvane_test::run_result;
using korvane_test::run_tool;
using korvane_test::slurp;
using korvane_test::lines_of;
using korvane_test::numbers;
using Vec = std::vector<double>;

namespace {

// Splits at each delimiter and keeps empty cells: "a,,b" gives three cells, and an empty line
// gives one empty cell. Quotes have no meaning here, so a quoted cell that holds the delimiter
// would be cut in two. Use it on plain rows.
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
    // Unsigned arithmetic wraps by definition, so the sequence follows from the seed alone and two
    // calls with the same n get the same noise.
    s = s * 1103515245u + 12345u;
    // The 16 bits taken from s become a fraction from 0 to just below 1, so the noise lies in
    // -0.025 .. 0.025. The amplitude scales the sine and not the noise, so a negative amplitude
    // turns the sine over and leaves the noise as it is.
    x[i] = amplitude * std::sin(0.05 * static_cast<double>(i)) + 0.05 * (((s >> 8) & 0xffff) / 65536.0 - 0.5);
  }
  return x;
}

// Seventeen significant digits are enough for a double to read back as the same value, so the tool
// starts from exactly the numbers in x.
std::string text_of(const Vec& x) {
  std::string s;
  char buf[40];
  for (double v : x) {
    std::snprintf(buf, sizeof buf, "%.17g\n", v);
    s += buf;
  }
  return s;
}

// Writes doubles as a sound file with the channels interleaved (first frame, then second). It
// returns void because ASSERT_NE needs that. A failed assertion leaves this helper only, so the
// calling test runs on.
void write_wav(const std::string& path, int format, int channels, int rate, const Vec& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  // sf_writef_double counts frames, not single samples: 2048 values in two channels are 1024
  // frames.
  sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(f);
}

// Hands over 16-bit integers as they are, without the scaling from doubles, so the extremes -32768
// and 32767 reach the file exactly.
void write_shorts(const std::string& path, int rate, const std::vector<short>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  // With one channel an item is a frame, so the plain sample count is right here.
  sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// The integer samples of a 16-bit file.
std::vector<int> read_shorts(const std::string& path, int& channels) {
  // libsndfile wants the structure zeroed before a file is opened for reading, and fills it in
  // from the header.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  // A file that cannot be opened gives an empty vector and leaves channels untouched. The callers
  // notice through their check of the size.
  if (!f) return {};
  std::vector<short> s(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_short(f, s.data(), info.frames);
  sf_close(f);
  channels = info.channels;
  // Widened to int so that callers can compare and subtract samples without a cast at each place.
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
  // Two leading cells (scale and period) and then one time for each of the 64 samples make 66.
  ASSERT_EQ(head.size(), 66u);
  EXPECT_NEAR(std::strtod(head.back().c_str(), nullptr), 1950 + 63.0 / 12, 1e-9);
  // Cell 2 is the first sample's time, so cell 3 is the second's, one step later. Near 1950
  // neighbouring doubles lie about 2e-13 apart, so a tolerance of 1e-12 asks for the fraction at
  // full precision and not a shortened decimal such as 0.0833.
  EXPECT_NEAR(std::strtod(head[3].c_str(), nullptr), 1950 + 1.0 / 12, 1e-12);
  // The same as the decimal it stands for, with a blank before the unit too.
  const run_result same = run_tool(dir, "scalogram s.txt '--dt=1/44100 s' --scales 4 -o q.csv");
  ASSERT_EQ(same.status, 0) << same.err;
  // Without --t0 the times start at 0, so cell 3 is the step itself, about 2.27e-5. The tolerance
  // is tiny because the value is. The quotes in the command hold the number, the blank and the
  // unit together as one argument.
  EXPECT_NEAR(std::strtod(cells(lines_of(slurp(dir.file("q.csv"))).front())[3].c_str(), nullptr), 1.0 / 44100,
              1e-18);
  // One way to go wrong each: a zero divisor, a second division, a missing divisor, a missing
  // numerator, another operator, a negative divisor. The message must quote the argument as it was
  // typed.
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
  // The peak is at most 0.9 + 0.025 = 0.925, so the multiples of 1/32768 fit into 16 bits without
  // clipping and the file holds x exactly.
  for (double& v : x) v = std::nearbyint(v * 32768) / 32768;   // what a 16-bit file holds
  write_wav(dir.file("ecg16.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1000, x);
  const run_result a = run_tool(dir, "denoise ecg16.wav -m visushrink -o out.wav");
  ASSERT_EQ(a.status, 0) << a.err;
  // The same input and method again, but into text, which keeps the result before it is rounded to
  // 16 bits. That is the reference for the samples read back below.
  const run_result b = run_tool(dir, "denoise ecg16.wav -m visushrink -o out.txt");
  ASSERT_EQ(b.status, 0) << b.err;
  int channels = 0;
  const std::vector<int> got = read_shorts(dir.file("out.wav"), channels);
  const Vec exact = numbers(slurp(dir.file("out.txt")));
  // An assertion and not an expectation, because the loop indexes both vectors by the size of the
  // first.
  ASSERT_EQ(got.size(), exact.size());
  double mean_error = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The range of 16 bits is lopsided: a result of exactly 1.0 would become 32768, which does not
    // exist, so it is held at 32767. The bounds are applied before the cast to int.
    const double k = std::min(std::max(std::nearbyint(exact[i] * 32768), -32768.0), 32767.0);
    EXPECT_EQ(got[i], static_cast<int>(k)) << i;
    // Adds up the signed error in steps. Rounding to the nearest leaves errors on both sides that
    // cancel, so the mean stays near 0, while cutting downwards would shift it by about half a
    // step.
    mean_error += got[i] - exact[i] * 32768;
  }
  EXPECT_LT(std::fabs(mean_error / static_cast<double>(got.size())), 0.05);
  // Full scale stays full scale (beyond it the samples are clipped, as before).
  std::vector<short> loud(256);
  // Alternating extremes put every sample at a limit of the format, where the smallest overshoot
  // would show.
  for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 ? 32767 : -32768;
  write_shorts(dir.file("loud.wav"), 1000, loud);
  // Threshold 0 shrinks nothing, so the result is the input up to rounding error. A sample that
  // lands a hair beyond the limit has to be clipped back to it and must not wrap round to the
  // other sign.
  ASSERT_EQ(run_tool(dir, "denoise loud.wav -m visushrink --threshold 0 -w db4 -l 2 -o loud-out.wav").status, 0);
  const std::vector<int> l = read_shorts(dir.file("loud-out.wav"), channels);
  ASSERT_EQ(l.size(), loud.size());
  for (std::size_t i = 0; i < l.size(); ++i) EXPECT_EQ(l[i], i % 2 ? 32767 : -32768) << i;
}

// ---- tables ----------------------------------------------------------------------------------------------

TEST(CliNewUser, AHeaderOfNumbersIsAHeader) {
  TempDir dir;
  // Two of the three names read as numbers, so a check that merely looks for numbers in the first
  // line could take it for data.
  std::string csv = "id,2019,2020\n";
  const Vec x = noisy(64);
  for (std::size_t i = 0; i < x.size(); ++i)
    csv += std::to_string(i + 1) + "," + std::to_string(x[i]) + "," + std::to_string(-x[i]) + "\n";
  dir.write("years.csv", csv);
  // The table has three columns, so 2019 can only be meant as a name and not as a position.
  const run_result r = run_tool(dir, "denoise years.csv --column 2019 -m visushrink -o out.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines_of(slurp(dir.file("out.csv")));
  // The header and 64 rows. The indexing below needs at least those lines.
  ASSERT_GE(out.size(), 65u);
  EXPECT_EQ(out[0], "id,2019,2020");
  EXPECT_EQ(cells(out[1])[0], "1");
  EXPECT_EQ(cells(out[1])[2], cells(lines_of(csv)[1])[2]);   // the column not chosen, as it was
  // The chosen column must differ from the input, otherwise a run that just copied the table would
  // pass.
  EXPECT_NE(cells(out[1])[1], cells(lines_of(csv)[1])[1]);
  // The header is not taken for a row with missing values either.
  const run_result n = run_tool(dir, "denoise years.csv --column 2020 --nan=interpolate -m visushrink -o n.csv");
  ASSERT_EQ(n.status, 0) << n.err;
  // As many lines as in the first run: the header was neither dropped nor filled in as a row of
  // data.
  EXPECT_EQ(lines_of(slurp(dir.file("n.csv"))).size(), out.size());
  EXPECT_EQ(lines_of(slurp(dir.file("n.csv")))[0], "id,2019,2020");
}

// ---- outputs checked before any work --------------------------------------------------------------------

TEST(CliNewUser, AMissingOutputFolderIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  dir.write("s.txt", text_of(noisy(256)));
  // Each case pairs an output that could be written with one that could not. The good one must not
  // appear, which shows that the paths were tested before the first file was made. Taking s.txt as
  // a folder covers a path that exists but is a plain file.
  struct {
    std::string args, err;
  } cases[] = {
      {"denoise s.txt -o out.txt --plot nodir/p.png",
       "korvane denoise: --plot nodir/p.png: the folder nodir does not exist\nhint: make it first (mkdir -p nodir)\n"},
      // (The data output is written first: its folder is named as it always was.)
      {"denoise s.txt -o nodir/out.txt --plot p.png",
       "korvane denoise: s.txt: cannot write nodir/out.txt: the folder nodir does not exist\n"},
      {"denoise s.txt -o out.txt --plot s.txt/p.png",
       "korvane denoise: --plot s.txt/p.png: s.txt is not a folder\nhint: choose a path in a folder\n"},
      {"scalogram s.txt -o out.csv --spectrum no/g.csv",
       "korvane scalogram: --spectrum no/g.csv: the folder no does not exist\nhint: make it first (mkdir -p no)\n"},
      {"scalogram s.txt -o out.csv --band 2:8 --band-out no/b.csv",
       "korvane scalogram: --band-out no/b.csv: the folder no does not exist\nhint: make it first (mkdir -p no)\n"},
      {"scalogram s.txt --spectrum g.csv --plot no/p.png",
       "korvane scalogram: --plot no/p.png: the folder no does not exist\nhint: make it first (mkdir -p no)\n"},
  };
  for (const auto& c : cases) {
    const run_result r = run_tool(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    // These are the good outputs of all the cases together. The cases share one folder, so a file
    // left behind by one of them fails the later ones as well.
    for (const char* f : {"out.txt", "out.csv", "p.png", "g.csv"})
      EXPECT_FALSE(std::filesystem::exists(dir.file(f))) << c.args << ": " << f;
  }
}

// ---- audio channels ------------------------------------------------------------------------------------

TEST(CliNewUser, AudioChannelsAreChosenWithChannel) {
  TempDir dir;
  // Both channels carry the same noise under sines of different size and sign. A mix-up of the
  // channels therefore changes the result and cannot pass unseen.
  const Vec left = noisy(1024, 0.5), right = noisy(1024, -0.3);
  Vec stereo;
  // Interleaves the two series frame by frame, left first, so left is channel 1 and right is
  // channel 2 on the command line.
  for (std::size_t i = 0; i < left.size(); ++i) {
    stereo.push_back(left[i]);
    stereo.push_back(right[i]);
  }
  write_wav(dir.file("st.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 1000, stereo);
  // The right channel alone, in the same float format. Both files then hold identical samples,
  // which is why the outputs can be compared as whole texts.
  write_wav(dir.file("right.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 1000, right);
  // To text: the hint names --channel, and --channel gives the channel's own result.
  run_result r = run_tool(dir, "denoise st.wav -m visushrink -o st.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "korvane denoise: st.wav: a text file holds one series, and there are 2\n"
                   "hint: write a .csv, or choose one channel with --channel N\n");
  r = run_tool(dir, "denoise st.wav -m visushrink --channel 2 -o st.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_tool(dir, "denoise right.wav -m visushrink -o right.txt").status, 0);
  // Equal byte for byte, so channel 2 is denoised as if it were a recording of its own.
  EXPECT_EQ(slurp(dir.file("st.txt")), slurp(dir.file("right.txt")));
  // transform, scalogram and packets take one channel the same way.
  for (const std::string cmd : {"transform", "scalogram", "packets"}) {
    r = run_tool(dir, cmd + " st.wav -o a.csv");
    EXPECT_EQ(r.status, 2) << cmd;
    EXPECT_EQ(r.err, "korvane " + cmd + ": st.wav: holds 2 series, and this command takes one\n"
                     "hint: choose one with --channel N\n");
    ASSERT_EQ(run_tool(dir, cmd + " st.wav --channel 2 -o a.csv").status, 0) << cmd;
    ASSERT_EQ(run_tool(dir, cmd + " right.wav -o b.csv").status, 0) << cmd;
    // (A coefficient file names its source in a comment.)
    auto data_lines = [](const std::string& text) {
      // Drops the lines that begin with '#'. The two outputs come from differently named files, so
      // their comments may differ where their data must not.
      std::vector<std::string> out;
      for (const auto& l : lines_of(text))
        if (l.empty() || l.front() != '#') out.push_back(l);
      return out;
    };
    EXPECT_EQ(data_lines(slurp(dir.file("a.csv"))), data_lines(slurp(dir.file("b.csv")))) << cmd;
  }
  // Several channels, in the order given, into a recording of that many.
  ASSERT_EQ(run_tool(dir, "denoise st.wav -m visushrink --channel 2,1 -o swapped.csv").status, 0);
  const auto rows = lines_of(slurp(dir.file("swapped.csv")));
  // The header carries the channels' numbers in the recording, in the order asked for, and not
  // their places in the output.
  EXPECT_EQ(rows[0], "channel_2,channel_1");
  // The last row needs st.txt, which the run with --channel 2 wrote further up, so this table has
  // to come after it.
  struct {
    std::string args, err;
  } refused[] = {
      {"denoise st.wav --channel 3 -o x.txt",
       "korvane denoise: st.wav: --channel 3: the recording has 2 channels\nhint: channels are numbered from 1\n"},
      {"denoise st.wav --channel 0 -o x.txt",
       "korvane denoise: --channel \"0\": give a channel number from 1, several as 1,2\n"},
      {"denoise st.wav --column 1 -o x.txt",
       "korvane denoise: st.wav: --column is for tables (csv, tsv), and st.wav is read as wav\n"
       "hint: choose audio channels with --channel N\n"},
      {"denoise st.txt --channel 1 -o x.txt",
       "korvane denoise: st.txt: --channel is for audio (wav, flac, aiff), and st.txt is read as txt\n"},
  };
  for (const auto& c : refused) {
    r = run_tool(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

// ---- reconstruct -----------------------------------------------------------------------------------------

TEST(CliNewUser, ReconstructNamesTheStrayIndex) {
  TempDir dir;
  dir.write("s.txt", text_of(noisy(256)));
  ASSERT_EQ(run_tool(dir, "transform s.txt -w haar -l 2 -o c.csv").status, 0);
  const std::string c = slurp(dir.file("c.csv"));
  // The file ends in a newline, so the row appended below becomes the line after the last: number
  // lines + 1.
  const std::size_t lines = lines_of(c).size();
  // One haar level halves 256 samples, so the level 1 details have the indices 0 to 127 and are
  // the last block of the file. Index 200 is read straight after 127, as the message says.
  dir.write("stray.csv", c + "1,D,200,0.5\n");
  run_result r = run_tool(dir, "reconstruct stray.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "korvane reconstruct: stray.csv: line " + std::to_string(lines + 1) +
                       ": level 1, band D: index 200 is out of place after index 127\n"
                       "hint: a block's indices run from 0 without a gap\n");
}

// ---- packets --------------------------------------------------------------------------------------------

TEST(CliNewUser, ThresholdEntropyNeedsItsThreshold) {
  TempDir dir;
  dir.write("s.txt", text_of(noisy(256)));
  const run_result r = run_tool(dir, "packets s.txt --entropy threshold -o p.csv");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "korvane packets: --entropy threshold needs its threshold T\n"
                   "hint: give it as threshold:T, e.g. threshold:0.5\n");
  // The command was refused for its options, so not even an empty output may remain. The run below
  // writes to the same name.
  EXPECT_FALSE(std::filesystem::exists(dir.file("p.csv")));
  const run_result ok = run_tool(dir, "packets s.txt --entropy threshold:0.05 -o p.csv");
  ASSERT_EQ(ok.status, 0) << ok.err;
  // A threshold among the coefficients' sizes keeps more than the root.
  EXPECT_EQ(slurp(dir.file("p.csv")).find("# nodes: (0,0)\n"), std::string::npos);
}

// ---- image noise level -----------------------------------------------------------------------------------

TEST(CliNewUser, ImageSigmaAsAFractionOfTheRangeAndSaidWithVerbose) {
  TempDir dir;
  // The header of a binary PGM: width, height and the largest value. The pixels follow as one byte
  // each, directly after the last newline.
  std::string pgm = "P5\n64 64\n255\n";
  unsigned s = 7;
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j) {
      s = s * 1103515245u + 12345u;
      // The sum stays between 128 - 60 - 10 = 58 and 128 + 60 + 10 = 198, so it fits into a byte
      // without clamping.
      const double v = 128 + 60 * std::sin(j / 6.0) * std::cos(i / 9.0) + 20.0 * (((s >> 8) & 0xff) / 256.0 - 0.5);
      // Goes through unsigned char because pixels above 127 do not fit a signed char.
      pgm += static_cast<char>(static_cast<unsigned char>(std::nearbyint(v)));
    }
  dir.write("g.pgm", pgm);
  run_result r = run_tool(dir, "denoise g.pgm --sigma 0.04 --sigma-unit range -v -o a.pgm");
  ASSERT_EQ(r.status, 0) << r.err;
  // 0.04 of the range 0 to 255 is 10.2 grey levels, the sigma that the next run gives directly.
  EXPECT_NE(r.err.find("g.pgm: 4 levels, sigma 10.2 grey levels of 0 to 255 (--sigma times the range)\n"),
            std::string::npos)
      << r.err;
  ASSERT_EQ(run_tool(dir, "denoise g.pgm --sigma 10.2 -o b.pgm").status, 0);
  // The unit changes how sigma is written and nothing else: both ways give the same file.
  EXPECT_EQ(slurp(dir.file("a.pgm")), slurp(dir.file("b.pgm")));
  // The estimate, when no --sigma is given, and the level count given.
  r = run_tool(dir, "denoise g.pgm -l 2 -v -o c.pgm");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("g.pgm: 2 levels, sigma "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" grey levels of 0 to 255 (estimated)\n"), std::string::npos) << r.err;
  // --help says the unit.
  EXPECT_NE(run_tool(dir, "denoise --help").out.find("an image's grey levels, 0 to 255 in an 8-bit"), std::string::npos);
  dir.write("s.txt", text_of(noisy(64)));
  // A series has no fixed range that a fraction could refer to, so the unit is refused and not
  // ignored.
  r = run_tool(dir, "denoise s.txt --sigma 0.1 --sigma-unit range -o x.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "korvane denoise: s.txt: --sigma-unit range is for images\n"
                   "hint: a series' --sigma is in the units of its values\n");
}

// ---- global spectrum --------------------------------------------------------------------------------

// The tool's global 95% level of the NINO3 example is that of the published
// table (tools/reference/global_spectrum_nino3.py); --global-count samples
// counts N as before.
TEST(CliNewUser, GlobalSpectrumCountsNMinusSByDefault) {
  TempDir dir;
  // Ends in a blank so that each run can append its own options. The path is quoted in case it
  // holds blanks.
  const std::string base = "scalogram '" + data("sst_nino3.dat") + "' --dt 1/4years --s0 0.5 --scales 29 --lag1 0.72 ";
  ASSERT_EQ(run_tool(dir, base + "--spectrum g.csv").status, 0);
  ASSERT_EQ(run_tool(dir, base + "--spectrum n.csv --global-count samples").status, 0);
  const auto g = lines_of(slurp(dir.file("g.csv"))), n = lines_of(slurp(dir.file("n.csv")));
  // The header and one row for each of the 29 scales, so scale j stands in line j + 1.
  ASSERT_EQ(g.size(), 30u);
  ASSERT_EQ(n.size(), 30u);
  // The levels at a few scales with the default count and with --global-count samples. They agree
  // at the smallest scale and drift apart as the scale grows: 0.102 and 0.102 at j = 0, 9.146 and
  // 8.983 at j = 28.
  const struct {
    int j;
    double level, level_n;
  } table[] = {{0, 0.102, 0.102}, {12, 2.129, 2.126}, {23, 7.455, 7.355}, {28, 9.146, 8.983}};
  for (const auto& t : table) {
    // Cell 4 is the global level. The table has three decimals, so half a unit of the last one is
    // the tolerance.
    EXPECT_NEAR(std::strtod(cells(g[t.j + 1])[4].c_str(), nullptr), t.level, 0.0005) << t.j;
    EXPECT_NEAR(std::strtod(cells(n[t.j + 1])[4].c_str(), nullptr), t.level_n, 0.0005) << t.j;
  }
  const run_result r = run_tool(dir, base + "--spectrum x.csv --outside-coi --global-count samples");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "korvane scalogram: --outside-coi counts the samples outside the cone: it goes without "
                   "--global-count samples\n");
}

// ---- the rough edges ------------------------------------------------------------------------------------

TEST(CliNewUser, RisingColumnsAreWrittenBackUnchanged) {
  TempDir dir;
  // Two columns rise at a steady pace (n.25 and steps of 30) on either side of one that wavers
  // about 20.
  std::string csv = "time,temp,epoch\n";
  const Vec x = noisy(64);
  for (std::size_t i = 0; i < x.size(); ++i)
    csv += std::to_string(i) + ".25," + std::to_string(20 + x[i]) + "," + std::to_string(1700000000 + 30 * i) + "\n";
  dir.write("log.csv", csv);
  run_result r = run_tool(dir, "denoise log.csv -m visushrink -v -o out.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("log.csv: column \"time\" rises steadily (a time or index column): written back unchanged"),
            std::string::npos);
  EXPECT_NE(r.err.find("log.csv: column \"epoch\" rises steadily"), std::string::npos);
  const auto in = lines_of(csv), out = lines_of(slurp(dir.file("out.csv")));
  ASSERT_EQ(in.size(), out.size());
  // Starts at 1 to pass over the header. The cells are compared as text, so "5.25" coming back as
  // "5.250000" would fail although the number is the same.
  for (std::size_t i = 1; i < in.size(); ++i) {
    EXPECT_EQ(cells(out[i])[0], cells(in[i])[0]) << i;
    EXPECT_EQ(cells(out[i])[2], cells(in[i])[2]) << i;
  }
  EXPECT_NE(cells(out[5])[1], cells(in[5])[1]);
  // The temperature alone is what --column temp gives; --column time denoises the time too.
  ASSERT_EQ(run_tool(dir, "denoise log.csv -m visushrink --column temp -o temp.csv").status, 0);
  // Leaving the two rising columns alone amounts to choosing temp by name, so the files are the
  // same.
  EXPECT_EQ(slurp(dir.file("temp.csv")), slurp(dir.file("out.csv")));
  // (The historic rule, --noise first: the guard would give a noiseless ramp back as it is.)
  ASSERT_EQ(run_tool(dir, "denoise log.csv -m visushrink --noise first --column time -o time.csv").status, 0);
  EXPECT_NE(cells(lines_of(slurp(dir.file("time.csv")))[5])[0], cells(in[5])[0]);
}

TEST(CliNewUser, PrecisionDecimalCommaAndSubfolders) {
  TempDir dir;
  dir.write("s.txt", text_of(noisy(128)));
  ASSERT_EQ(run_tool(dir, "denoise s.txt -m visushrink --precision 4 -o p.txt").status, 0);
  ASSERT_EQ(run_tool(dir, "denoise s.txt -m visushrink -o e.txt").status, 0);
  const auto p = lines_of(slurp(dir.file("p.txt"))), e = lines_of(slurp(dir.file("e.txt")));
  ASSERT_EQ(p.size(), e.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    char want[40];
    // The expected text is the full-precision result printed again with four significant digits:
    // the precision concerns the writing and not the computation.
    std::snprintf(want, sizeof want, "%.4g", std::strtod(e[i].c_str(), nullptr));
    EXPECT_EQ(p[i], want) << i;
  }
  // A decimal comma is named, and read with --decimal , (and written back so).
  std::string semi = "a;b\n";
  const Vec x = noisy(64);
  for (std::size_t i = 0; i < x.size(); ++i) {
    char row[64];
    // Column b cycles through 0, 1, 2 as whole numbers, so the exchange of points for commas below
    // touches column a alone.
    std::snprintf(row, sizeof row, "%.3f;%zu\n", x[i], i % 3);
    semi += row;
  }
  std::string comma = semi;
  for (char& c : comma)
    if (c == '.') c = ',';
  dir.write("dot.csv", semi);
  dir.write("comma.csv", comma);
  run_result r = run_tool(dir, "denoise comma.csv --column a -m visushrink -o x.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("it has a decimal comma (give --decimal , to read it)"), std::string::npos) << r.err;
  ASSERT_EQ(run_tool(dir, "denoise comma.csv --decimal , --column a -m visushrink -o c.csv").status, 0);
  ASSERT_EQ(run_tool(dir, "denoise dot.csv --column a -m visushrink -o d.csv").status, 0);
  std::string dotted = slurp(dir.file("c.csv"));
  // Turning each comma back into a point works because the cells are separated by semicolons. In a
  // table with commas between its cells it would destroy the columns.
  for (char& c : dotted)
    if (c == ',') c = '.';
  EXPECT_EQ(dotted, slurp(dir.file("d.csv")));
  // Subfolders: named when skipped, read with --recursive.
  std::filesystem::create_directories(dir.file("in/sub"));
  dir.write("in/a.txt", text_of(noisy(64)));
  dir.write("in/sub/b.txt", text_of(noisy(64)));
  r = run_tool(dir, "denoise in -m visushrink --outdir out1");
  // A skipped subfolder is worth a note but is no failure, so the status stays 0.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("korvane: note: in holds 1 subfolder, not read (give --recursive to read them too)"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out1/b.txt")));
  r = run_tool(dir, "denoise in -m visushrink --recursive --outdir out2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("out2/a.txt")));
  // The file from in/sub is found directly in out2: the subfolder is not part of the output path
  // that is tested.
  EXPECT_TRUE(std::filesystem::exists(dir.file("out2/b.txt")));
}
