// The command-line tool's readers and writers, missing-value policies,
// coefficient files, output planning and batch runner: what they read, what
// they write back, and the messages of what they refuse.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "batch.hpp"
#include "child_process.hpp"
#include "coefficient_file.hpp"
#include "failure.hpp"
#include "io/dataset_io.hpp"
#include "io/files.hpp"
#include "io/missing.hpp"
#include "io/numbers.hpp"
#include "io/stream_io.hpp"
#include "options.hpp"

using namespace kcli;
using korvane_test::TempDir;

namespace {

// Decodes bytes held in memory, so a case needs no file on disk. Apart from the format and the
// chosen columns, the options stay at their defaults; an empty column list means that no column
// was asked for.
dataset read_as(format f, const std::string& bytes, std::vector<std::string> columns = {}) {
  read_options o;
  o.fmt = f;
  o.columns = std::move(columns);
  return read_dataset("in", bytes, o);
}

// The failure a call throws: its status and "message | hint".
template <class F>
std::pair<int, std::string> failure_of(F&& f) {
  // Another type of exception is not caught here: it leaves the helper and fails the test instead
  // of being compared as a message.
  try {
    f();
  } catch (const failure& e) {
    // The separator appears when there is a hint, so an expected text without " | " also checks
    // that no hint was given.
    return {e.status(), std::string(e.what()) + (e.hint().empty() ? "" : " | " + e.hint())};
  }
  // A call that succeeds gives status 0 and this text, which differ from an expected refusal, so a
  // missing failure cannot pass unnoticed.
  return {0, "no failure"};
}

// Binary mode keeps line ends and sample bytes as they are on disk. A file that cannot be opened
// reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// ---- numbers -----------------------------------------------------------------

TEST(CliNumbers, ParsesWholeTokensOnly) {
  const double inf = std::numeric_limits<double>::infinity();
  // Overflow is not a parse error: 1e400 is accepted as infinity and 1e-400 as 0. Refusing values
  // that are not finite is left to the readers, which can then tell "not a number" from "not a
  // finite number". Blanks, a decimal comma, a doubled sign, hexadecimal and an exponent without
  // digits are refused.
  struct {
    const char* token;
    bool ok;
    double value;
  } cases[] = {{"1", true, 1},        {"-2.5", true, -2.5},   {"+3e2", true, 300},    {".5", true, 0.5},
               {"5.", true, 5},       {"1e400", true, inf},   {"-1e400", true, -inf}, {"1e-400", true, 0},
               {"inf", true, inf},    {"-Infinity", true, -inf},
               {"", false, 0},        {"n/a", false, 0},      {"1,5", false, 0},      {"1 ", false, 0},
               {"--1", false, 0},     {"+-1", false, 0},      {"0x10", false, 0},     {"1e", false, 0}};
  for (const auto& c : cases) {
    const auto v = parse_number(c.token);
    // This has to be an ASSERT: the value is dereferenced below, which needs an engaged optional.
    ASSERT_EQ(v.has_value(), c.ok) << c.token;
    if (c.ok) {
      EXPECT_EQ(*v, c.value) << c.token;
    }
  }
  // Long decimals without an exponent, correctly rounded: tiny ones are not
  // infinite, and 400 digits before the point are.
  const std::string zeros(400, '0');
  EXPECT_EQ(*parse_number("0." + zeros + "1"), 0.0);
  EXPECT_EQ(*parse_number("-0." + zeros + "1"), -0.0);
  // After 310 zeros the 5 stands at the 311th decimal place, which gives 5e-311. That is below the
  // smallest normal double, so gradual underflow has to work rather than flush to 0.
  EXPECT_EQ(*parse_number("0." + std::string(310, '0') + "5"), 5e-311);
  EXPECT_EQ(*parse_number("1" + zeros), inf);
  EXPECT_EQ(*parse_number("0." + std::string(20, '0') + "1"), 1e-21);
  // NaN is unequal to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(*parse_number("nan")));
}

// The values are hard ones to print: 0.1 and -1/3 have no exact binary form, 1e-310 is subnormal,
// and -0.0 has a sign that is easily lost.
TEST(CliNumbers, WrittenNumbersReadBackExactly) {
  for (double v : {0.1, -1.0 / 3.0, 1e-310, 6.02214076e23, -0.0, 12345678.901234567}) {
    const auto back = parse_number(format_number(v));
    ASSERT_TRUE(back);
    // -0.0 == 0.0 holds, so the comparison of values alone would accept a lost minus sign.
    EXPECT_EQ(std::signbit(*back), std::signbit(v));
    EXPECT_EQ(*back, v);
  }
}

// ---- formats -------------------------------------------------------------------

TEST(CliFormats, ByExtensionThenByContent) {
  // The case of the extension does not matter, and a name without an extension yields no format,
  // which leaves the decision to the content.
  EXPECT_EQ(format_of_path("a/B.CSV"), format::csv);
  EXPECT_EQ(format_of_path("x.aif"), format::aiff);
  EXPECT_EQ(format_of_path("sst_nino3.dat"), format::text);
  EXPECT_FALSE(format_of_path("noext"));
  // A tab alone does not make a table: "1\t2" holds nothing but numbers and stays text, while
  // "t\tv" above a row of numbers is tsv. A comment line at the start does not hide the csv below
  // it, and empty input counts as text.
  struct {
    const char* bytes;
    format f;
  } cases[] = {{"RIFF....WAVE", format::wav}, {"fLaC", format::flac},       {"FORM....AIFF", format::aiff},
               {"\x89PNG\r\n", format::png},  {"P5\n2 2\n255\n", format::pgm}, {"1\n2\n", format::text},
               {"# note\nt,v\n1,2\n", format::csv}, {"a;b\n", format::csv},     {"t\tv\n1\t2\n", format::tsv},
               {"1\t2\n", format::text},      {"", format::text}};
  for (const auto& c : cases) EXPECT_EQ(sniff_format(c.bytes), c.f) << c.bytes;
}

// ---- text ------------------------------------------------------------------------

TEST(CliText, ReadsNumbersAndSaysWhereTheFirstBadOneIs) {
  const dataset d = read_as(format::text, "1\n 2.5  3\n\nn/a\ninf\n-4\n");
  ASSERT_EQ(d.channels.size(), 1u);
  ASSERT_EQ(d.length(), 6u);
  EXPECT_EQ(d.channels[0][2], 3.0);
  // "inf" parses as a number, yet it is stored as NaN like "n/a", so the policies have one kind of
  // missing value to look for.
  EXPECT_TRUE(std::isnan(d.channels[0][3]) && std::isnan(d.channels[0][4]));
  // The count covers both missing values, while the message describes the first.
  EXPECT_EQ(d.missing.count, 2u);
  EXPECT_EQ(d.missing.first, "line 4: \"n/a\" is not a number");
  EXPECT_EQ(read_as(format::text, "1\ninf\n").missing.first, "line 2: \"inf\" is not a finite number");
  // Input of blanks alone is refused while reading, before a missing-value policy could apply.
  EXPECT_EQ(failure_of([] { read_as(format::text, " \n\t\n"); }), std::make_pair(1, std::string("holds no values")));
}

// Numbers take their short form, -2 rather than -2.0, and the last value ends its line too.
TEST(CliText, WritesOneValuePerLine) { EXPECT_EQ(encode_text({1.5, -2.0, 0.1}), "1.5\n-2\n0.1\n"); }

// ---- tables ------------------------------------------------------------------------

TEST(CliTable, HeaderQuotesAndColumnsByNameOrNumber) {
  const std::string csv =
      "# logger 7\n"
      "time,\"temp, C\",note\n"
      "1,20.5,\"a \"\"quoted\"\"\nnote\"\n"
      "2, 21 ,b\n";
  // One column is chosen by number, counted from 1, and the other by its unquoted name.
  const dataset all = read_as(format::csv, csv, {"1", "temp, C"});
  ASSERT_TRUE(all.table.header);
  ASSERT_EQ(all.channels.size(), 2u);
  EXPECT_EQ(all.channels[0], (std::vector<double>{1, 2}));
  // The cell " 21 " reads as 21 although parse_number refuses a trailing blank, so blanks around a
  // cell must not reach it.
  EXPECT_EQ(all.channels[1], (std::vector<double>{20.5, 21}));
  EXPECT_EQ(all.channel_names[1], "column \"temp, C\"");
  // The note column is not read as numbers unless chosen; when chosen, its
  // first cell is reported on the line where the quoted cell starts.
  const dataset note = read_as(format::csv, csv, {"note"});
  // Quotes and the line break inside the cell are escaped, the latter as \x0a, so the message
  // stays on one line.
  EXPECT_EQ(note.missing.first, "line 3, column \"note\": \"a \\\"quoted\\\"\\x0anote\" is not a number");
  // A quoted cell with a line break counts that line too: the added row is line 6.
  const dataset bad = read_as(format::csv, csv + "3,x,c\n", {"temp, C"});
  EXPECT_EQ(bad.missing.first, "line 6, column \"temp, C\": \"x\" is not a number");
}

TEST(CliTable, HeaderlessSemicolonAndEmptyCells) {
  // The first row is all numbers, so it is data and not a header, and the semicolon is recognized
  // as the delimiter. "3;" still has two cells, the second of them empty.
  const dataset d = read_as(format::csv, "1;2\n3;\n");
  EXPECT_FALSE(d.table.header);
  EXPECT_EQ(d.table.delimiter, ';');
  EXPECT_EQ(d.missing.first, "line 2, column 2: the cell is empty");
  const dataset t = read_as(format::tsv, "a\tb\n1\t2\n");
  EXPECT_TRUE(t.table.header);
  EXPECT_EQ(t.channels[1], (std::vector<double>{2}));
}

TEST(CliTable, RefusalsNameTheLineOrTheColumns) {
  // Faults in the file's content give status 1, and a --column that does not fit the table gives
  // 2. Without a header a name cannot match, so that hint offers the range of numbers instead.
  struct {
    const char* csv;
    std::vector<std::string> columns;
    int status;
    const char* text;
  } cases[] = {
      {"a,b\n1,2\n3\n", {}, 1, "line 3 has 1 cell, line 1 has 2 | every row of a table needs the same number of cells"},
      {"a,b\n", {}, 1, "has a header row but no values"},
      {"# only\n\n", {}, 1, "holds no values"},
      {"a,\"b\n1,2\n", {}, 1, "line 1: a quoted cell is not closed"},
      {"a,b\n1,2\n", {"c"}, 2, "--column \"c\": no such column | the columns are: a, b"},
      {"a,b\n1,2\n", {"3"}, 2, "--column 3: the table has 2 columns | columns are numbered from 1 or named: a, b"},
      {"1,2\n", {"temp"}, 2, "--column \"temp\": the table has no header row | give the column by its number, 1 to 2"},
  };
  for (const auto& c : cases) {
    const auto f = failure_of([&] { read_as(format::csv, c.csv, c.columns); });
    EXPECT_EQ(f.first, c.status) << c.csv;
    EXPECT_EQ(f.second, c.text) << c.csv;
  }
}

TEST(CliTable, WritesBackEverythingButTheProcessedColumns) {
  // The comment line, the CRLF line ends, the untouched columns and the quotes around "x, y" must
  // all come back byte for byte.
  const std::string csv = "# from the logger\r\ntime,temp,note\r\n1,20,\"x, y\"\r\n2,n/a,z\r\n";
  dataset d = read_as(format::csv, csv, {"temp"});
  apply_nan_policy(d, nan_policy::interpolate);
  // The new series replaces the cells of the chosen column, including the one that held n/a; the
  // dataset supplies the rest of the file.
  EXPECT_EQ(encode_dataset(d, {{0.5, 0.25}}, format::csv),
            "# from the logger\r\ntime,temp,note\r\n1,0.5,\"x, y\"\r\n2,0.25,z\r\n");
  // The line ends written are those ending the first row, not a line break inside a quoted cell.
  dataset q = read_as(format::csv, "1,\"a\r\nb\"\n2,c\n", {"1"});
  EXPECT_EQ(encode_dataset(q, {{5, 6}}, format::csv), "5,\"a\r\nb\"\n6,c\n");
  dataset crlf = read_as(format::csv, "1,\"x\ny\"\r\n2,z\r\n", {"1"});
  EXPECT_EQ(encode_dataset(crlf, {{7, 8}}, format::csv), "7,\"x\ny\"\r\n8,z\r\n");
  // Several channels into one text file cannot go.
  const dataset two = read_as(format::csv, "1,2\n3,4\n");
  // No column was chosen here, so both became channels.
  EXPECT_EQ(failure_of([&] { encode_dataset(two, two.channels, format::text); }).second,
            "a text file holds one series, and there are 2 | write a .csv, or choose one column with --column");
}

// ---- missing values ------------------------------------------------------------------

TEST(CliMissing, RefuseInterpolateZero) {
  // Missing values stand at the start, as a gap of two in the middle and at the end, which are the
  // three places interpolation treats differently.
  dataset d = read_as(format::text, "nan\n1\nx\nx\n4\ninf\n");
  const auto f = failure_of([&] {
    // The policy changes the dataset in place, so it works on a copy and d stays as read for the
    // cases below.
    dataset copy = d;
    apply_nan_policy(copy, nan_policy::refuse);
  });
  EXPECT_EQ(f.first, 1);
  EXPECT_EQ(f.second,
            "line 1: \"nan\" is not a finite number (and 3 more values missing or not finite) | --nan=interpolate "
            "fills such values in from their neighbours, --nan=zero with 0");
  dataset a = d;
  apply_nan_policy(a, nan_policy::interpolate);
  // The gap between 1 and 4 has two values, so the step is (4 - 1) / 3 = 1, giving 2 and 3. The
  // ends have a neighbour on one side and repeat it: 1 at the start, 4 at the end.
  EXPECT_EQ(a.channels[0], (std::vector<double>{1, 1, 2, 3, 4, 4}));
  dataset z = d;
  apply_nan_policy(z, nan_policy::zero);
  EXPECT_EQ(z.channels[0], (std::vector<double>{0, 1, 0, 0, 4, 0}));
  // Interpolation needs at least one finite value to start from; a column without any is refused
  // rather than filled with something arbitrary.
  dataset none = read_as(format::csv, "v\nx\ny\n");
  EXPECT_EQ(failure_of([&] { apply_nan_policy(none, nan_policy::interpolate); }).second,
            "column \"v\" has no value that is a finite number");
}

// ---- streams -----------------------------------------------------------------------

namespace {

// The samples of `bytes` fed in pieces of `piece` bytes (0: cut once, at `cut`).
std::vector<double> read_stream(sample_format f, nan_policy p, const std::string& bytes, std::size_t piece,
                                std::size_t cut = 0) {
  // One reader takes all pieces, so it must carry unfinished tokens, half-read samples, open gaps
  // and the line number from one feed to the next.
  sample_reader r(f, p);
  std::vector<double> out;
  if (piece == 0) {
    // A cut at 0 or at the full length makes one of the two pieces empty, so feeding nothing has
    // to be harmless.
    r.feed(std::string_view(bytes).substr(0, cut), out);
    r.feed(std::string_view(bytes).substr(cut), out);
  } else {
    for (std::size_t i = 0; i < bytes.size(); i += piece) r.feed(std::string_view(bytes).substr(i, piece), out);
  }
  // A last token without a line end is known to be complete only now, and a gap still open at the
  // end can be filled only once no later value can come.
  r.finish(out);
  return out;
}

}  // namespace

TEST(CliStream, PiecesOfAnySizeReadAsTheWholeUnderEveryPolicy) {
  // The text mixes blank lines, a tab, a CRLF, a gap of one, a gap of two, and a final missing
  // value with no line end after it.
  const std::string text = "0.5 -2e-3\n\n  17\t1e300\r\nnan\n3\nx\ny\n-4.25\ninf";
  std::vector<double> f64_values = {1.5, -0.0, 1e-310, 6.02e23, -7};
  std::string f64;
  append_samples(sample_format::f64, f64_values, f64);
  // Five samples of 8 bytes each.
  ASSERT_EQ(f64.size(), 40u);
  // The bytes are held by reference, to strings that outlive the table. In the interpolated case
  // the gap from 3 to -4.25 spans -7.25 in three steps, giving 3 - 7.25/3 and 3 - 2*7.25/3, and
  // the final inf repeats -4.25. The comparison is exact, so the order of the arithmetic matters.
  struct {
    sample_format f;
    nan_policy p;
    const std::string& bytes;
    std::vector<double> expected;
  } cases[] = {
      {sample_format::text, nan_policy::zero, text, {0.5, -2e-3, 17, 1e300, 0, 3, 0, 0, -4.25, 0}},
      {sample_format::text, nan_policy::interpolate, text, {0.5, -2e-3, 17, 1e300, 0.5 * (1e300 + 3), 3,
                                                          3 - 7.25 / 3, 3 - 2 * 7.25 / 3, -4.25, -4.25}},
      {sample_format::f64, nan_policy::refuse, f64, f64_values},
  };
  for (const auto& c : cases) {
    // The offline reader and policy give the same.
    if (c.f == sample_format::text) {
      // A change to the interpolation in one of the two readers has to be made in the other, or
      // their results drift apart in the last digits.
      dataset d = read_as(format::text, c.bytes);
      apply_nan_policy(d, c.p);
      EXPECT_EQ(d.channels[0], c.expected);
    }
    // Every cut is tried, so some fall inside a number, between \r and \n, and inside an 8-byte
    // sample.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
      ASSERT_EQ(read_stream(c.f, c.p, c.bytes, 0, cut), c.expected) << "cut at " << cut;
    // Neither 3 nor 7 divides 8, so binary samples straddle the pieces at changing offsets.
    for (std::size_t piece : {1, 3, 7})
      ASSERT_EQ(read_stream(c.f, c.p, c.bytes, piece), c.expected) << "pieces of " << piece;
  }
  // Leading missing values take the first finite one; written back, the samples read the same.
  EXPECT_EQ(read_stream(sample_format::text, nan_policy::interpolate, "x nan 2 4", 1), (std::vector<double>{2, 2, 2, 4}));
  // Between values of opposite signs near the largest double the line stays finite (b - a overflows).
  {
    // The difference of the ends is 3e308, above the largest double of about 1.8e308, although the
    // midpoint is exactly 0.
    const std::vector<double> wide{-1.5e308, 0.0, 1.5e308};
    dataset d = read_as(format::text, "-1.5e308\nnan\n1.5e308\n");
    apply_nan_policy(d, nan_policy::interpolate);
    EXPECT_EQ(d.channels[0], wide);
    EXPECT_EQ(read_stream(sample_format::text, nan_policy::interpolate, "-1.5e308 nan 1.5e308", 2), wide);
  }
  for (const sample_format f : {sample_format::text, sample_format::f64}) {
    std::string bytes;
    append_samples(f, f64_values, bytes);
    EXPECT_EQ(read_stream(f, nan_policy::refuse, bytes, 5), f64_values);
  }
  // An empty stream is a valid stream of no samples, unlike a text file without values, which is
  // refused.
  EXPECT_EQ(read_stream(sample_format::text, nan_policy::refuse, "", 1), std::vector<double>{});
}

TEST(CliStream, RefusalsNameTheLineOrTheSample) {
  std::string f64;
  // The NaN is the third value and is reported as sample 2: samples of a stream are numbered from
  // 0, lines from 1.
  append_samples(sample_format::f64, std::vector<double>{1, 2, std::nan(""), 4}, f64);
  const std::string hint = " | --nan=interpolate fills such values in from their neighbours, --nan=zero with 0";
  // The fourth case keeps 11 bytes, one whole sample and 3 bytes of the next. It fails even under
  // the zero policy, because a truncated sample is not a missing value.
  struct {
    sample_format f;
    nan_policy p;
    std::string bytes;
    std::string message;
  } cases[] = {
      {sample_format::text, nan_policy::refuse, "1\n2\n 3 n/a\n", "line 3: \"n/a\" is not a number" + hint},
      {sample_format::text, nan_policy::refuse, "1\n\n-inf", "line 3: \"-inf\" is not a finite number" + hint},
      {sample_format::f64, nan_policy::refuse, f64, "sample 2 is not finite (nan)" + hint},
      {sample_format::f64, nan_policy::zero, f64.substr(0, 11), "ends inside sample 1: 3 of its 8 bytes"},
      {sample_format::text, nan_policy::interpolate, "x\nnan\n", "it has no value that is a finite number"},
  };
  for (const auto& c : cases)
    for (std::size_t piece : {1, 4, 1000}) {
      // The message, line number included, must not depend on where the input was cut; 1000 bytes
      // take each of these inputs in one piece.
      const auto f = failure_of([&] { read_stream(c.f, c.p, c.bytes, piece); });
      EXPECT_EQ(f.first, 1);
      EXPECT_EQ(f.second, c.message) << "pieces of " << piece;
    }
}

// ---- audio ----------------------------------------------------------------------------

namespace {

// A WAV file made by libsndfile itself.
std::string make_wav(int format, int channels, int rate, const std::vector<double>& interleaved) {
  // The container follows the format argument and not the .wav name, so AIFF and FLAC files are
  // made here too. The bytes are read into the result before dir is destroyed.
  TempDir dir;
  const std::string path = dir.file("a.wav");
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr);
  // The count is in frames, one sample per channel: 600 interleaved values in 2 channels are 300
  // frames.
  sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  // Closing completes the header and flushes the data, so it has to come before the file is read
  // back.
  sf_close(f);
  return slurp(path);
}

}  // namespace

TEST(CliAudio, EveryChannelAndTheSameHeaderBack) {
  std::vector<double> x;
  for (int i = 0; i < 300; ++i) {
    // Samples are rounded to multiples of 1/32768, which 16-bit, 24-bit and float files all hold
    // exactly. That is what allows the exact comparisons below.
    x.push_back(std::round(std::sin(i * 0.1) * 20000) / 32768.0);
    x.push_back(std::round(std::cos(i * 0.07) * 9000) / 32768.0);
  }
  for (int fmt : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
                  SF_FORMAT_FLAC | SF_FORMAT_PCM_16}) {
    const std::string bytes = make_wav(fmt, 2, 44100, x);
    // The type mask strips the sample encoding and leaves the container, which selects the format.
    const format f = (fmt & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV    ? format::wav
                     : (fmt & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? format::aiff
                                                                    : format::flac;
    const dataset d = read_as(f, bytes);
    ASSERT_EQ(d.channels.size(), 2u);
    ASSERT_EQ(d.length(), 300u);
    EXPECT_EQ(d.audio.samplerate, 44100);
    EXPECT_EQ(d.audio.sf_format, fmt);
    // Channels are taken out of the interleaved order: frame 5 of the second channel is value 5 *
    // 2 + 1 = 11.
    EXPECT_EQ(d.channels[1][5], x[11]);
    // Unchanged samples give the same file, header and all.
    EXPECT_EQ(encode_dataset(d, d.channels, f), bytes) << fmt;
  }
}

TEST(CliAudio, IntegerSamplesClipAndFloatNeedsAContainerThatHoldsIt) {
  const dataset d = read_as(format::wav, make_wav(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, {0, 0.5, -0.5}));
  const dataset back = read_as(format::wav, encode_dataset(d, {{2.0, -3.0, 0.25}}, format::wav));
  // 16-bit samples run from -32768 to 32767 in units of 1/32768, so 2.0 stops just below 1 while
  // -3.0 reaches -1 exactly. Clipping keeps them from wrapping to the opposite sign.
  EXPECT_EQ(back.channels[0], (std::vector<double>{32767.0 / 32768.0, -1.0, 0.25}));
  const dataset fl = read_as(format::wav, make_wav(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, {0, 0.5, -0.5}));
  // The sample encoding is carried over from the input, so the pairing is refused as a usage
  // error, status 2, rather than converted with a loss.
  const auto f = failure_of([&] { encode_dataset(fl, fl.channels, format::flac); });
  EXPECT_EQ(f.first, 2);
  EXPECT_EQ(f.second, "flac files cannot hold 32 bit float samples | write a .wav file instead");
  // The interleaved NaN is value 3, that is the second frame of the second channel. Samples and
  // channels of audio files are both numbered from 1.
  const dataset with_nan =
      read_as(format::wav, make_wav(SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 8000, {0, 0, 0, std::nan(""), 1, 1}));
  EXPECT_EQ(with_nan.missing.first, "sample 2 of channel 2 is NaN");
  // The bytes carry the RIFF and WAVE marks and nothing usable after them, so the refusal comes
  // from decoding, not from an unknown format.
  EXPECT_EQ(failure_of([] { read_as(format::wav, "RIFF1234WAVEjunk"); }).first, 1);
  const dataset text = read_as(format::text, "1\n2\n");
  EXPECT_EQ(failure_of([&] { encode_dataset(text, text.channels, format::wav); }).second,
            "cannot write a series as wav: it has no sample rate | write a .txt or .csv file");
}

TEST(CliAudio, OddLengthEightBitAiffKeepsItsLength) {
  // A mono 8-bit sound chunk of odd length ends in a pad byte, which is not a frame.
  for (std::size_t n : {1u, 35u, 4097u}) {
    std::vector<double> x(n);
    // The cast to int comes before the subtraction because size_t would wrap below zero. The
    // values run from -100/128 to 99/128 in steps of 1/128, which 8 bits hold exactly.
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(static_cast<int>(i % 200) - 100) / 128.0;
    // Built by hand rather than read, so the file under test comes from the tool's own writer.
    dataset d;
    d.fmt = format::aiff;
    d.audio.samplerate = 8000;
    d.audio.sf_format = SF_FORMAT_AIFF | SF_FORMAT_PCM_S8;
    d.channels = {x};
    const std::string aiff = encode_dataset(d, d.channels, format::aiff);
    const dataset back = read_as(format::aiff, aiff);
    ASSERT_EQ(back.length(), n);
    EXPECT_EQ(back.channels[0], x);
    // A second encoding gives the same bytes, so repeated reading and writing does not lengthen
    // the file.
    EXPECT_EQ(encode_dataset(back, back.channels, format::aiff), aiff) << n;
  }
}

// ---- images -----------------------------------------------------------------------------

TEST(CliImage, PngOf8And16BitsKeepsItsDepth) {
  for (int depth : {8, 16}) {
    image_layout im;
    im.rows = 3;
    im.cols = 5;
    im.bit_depth = depth;
    im.maxval = depth == 16 ? 65535 : 255;
    std::vector<double> grid(15);
    // The largest values, 14 * 4000 = 56000 and 14 * 17 = 238, fit their depths. Most 16-bit
    // values need both bytes, so a lost or swapped byte would show.
    for (int i = 0; i < 15; ++i) grid[static_cast<std::size_t>(i)] = i * (depth == 16 ? 4000.0 : 17.0);
    const dataset d = read_as(format::png, encode_png(im, {grid}));
    EXPECT_EQ(d.image.rows, 3);
    EXPECT_EQ(d.image.cols, 5);
    EXPECT_EQ(d.image.bit_depth, depth);
    EXPECT_EQ(d.channels[0], grid);
    // Written values are rounded and clamped to the depth's range.
    const dataset clamped = read_as(format::png, encode_dataset(d, {std::vector<double>(15, -3.0)}, format::png));
    EXPECT_EQ(clamped.channels[0], std::vector<double>(15, 0.0));
    const dataset rounded =
        read_as(format::png, encode_dataset(d, {std::vector<double>(15, 1e9)}, format::png));
    EXPECT_EQ(rounded.channels[0], std::vector<double>(15, im.maxval));
  }
  // The 8-byte PNG signature is intact, so the decoder itself has to refuse what follows it.
  EXPECT_EQ(failure_of([] { read_as(format::png, "\x89PNG\r\n\x1a\nbroken"); }).first, 1);
}

TEST(CliImage, PgmBinaryAndTextAndItsRefusals) {
  // The length is given because the data contains zero bytes, which would end a C string early. A
  // maximum above 255 means two bytes per pixel, high byte first: 03 e8 is 3 * 256 + 232 = 1000.
  const dataset p5 = read_as(format::pgm, std::string("P5\n# c\n3 1\n1000\n\x00\x01\x03\xe8\x00\x02", 22));
  EXPECT_EQ(p5.channels[0], (std::vector<double>{1, 1000, 2}));
  EXPECT_EQ(p5.image.maxval, 1000);
  // The comment line of 4 bytes is not written back, hence 18 bytes instead of 22; the maximum of
  // 1000 is kept and not raised to 65535.
  EXPECT_EQ(encode_dataset(p5, p5.channels, format::pgm), std::string("P5\n3 1\n1000\n\x00\x01\x03\xe8\x00\x02", 18));
  const dataset p2 = read_as(format::pgm, "P2 2 2 15\n0 5\n10 15\n");
  EXPECT_EQ(p2.channels[0], (std::vector<double>{0, 5, 10, 15}));
  // Pixels are counted from 1 in these messages. A short image is refused in the text form and in
  // the binary form alike, with the number of pixels it did hold.
  struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"P2 2 2 15\n0 5 16 1\n", "pixel 3 is 16, above the maximum 15"},
               {"P2 2 2 15\n0 5 x 1\n", "pixel 3: \"x\" is not a whole number"},
               {"P2 2 2 15\n0 5\n", "ends after 2 of its 4 pixels"},
               {"P5 2 2 255\n\x01", "ends after 1 of its 4 pixels"},
               {"P2 0 2 15\n", "holds an image of no pixels"},
               {"P2 2 2 70000\n", "has a PGM maximum outside 1..65535"},
               {"P6 1 1 255\n", "is not a grey PGM image (P2 or P5)"}};
  for (const auto& c : cases) EXPECT_EQ(failure_of([&] { read_as(format::pgm, c.bytes); }).second, c.text);
  // Images go to image files only.
  EXPECT_EQ(failure_of([&] { encode_dataset(p2, p2.channels, format::csv); }).second,
            "cannot write an image as csv | images are written as png, pgm, jpeg or tiff");
}

// ---- files ------------------------------------------------------------------------------

TEST(CliFiles, OutputsReplaceThroughATemporaryFile) {
  TempDir dir;
  const std::string out = dir.file("out.txt");
  dir.write("out.txt", "old\n");
  ::chmod(out.c_str(), 0640);
  // The old file had mode 0640, and the replacement has to take it over, since a newly created
  // file would get its mode from the umask.
  write_output(out, "new\n");
  EXPECT_EQ(slurp(out), "new\n");
  struct stat st;
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left
  // A folder that does not exist is not created for a single output; it is a usage error, status
  // 2.
  EXPECT_EQ(failure_of([&] { write_output(dir.file("no/such/dir/x.txt"), "x"); }).first, 2);
  EXPECT_EQ(failure_of([&] { read_bytes(dir.file("missing.txt")); }).second, "No such file or directory");
}

TEST(CliFiles, PlanningRefusesOverwritingAnInput) {
  TempDir dir;
  // Two of these files count as inputs when the whole folder is given; the hidden one and the .doc
  // are there to be skipped.
  dir.write("a.csv", "1\n");
  dir.write("b.txt", "1\n");
  dir.write(".hidden.txt", "1\n");
  dir.write("notes.doc", "x");
  file_options o;
  o.inputs = {dir.file("a.csv")};
  // The path is spelled differently from the input, so comparing the two strings would miss that
  // they are the same file.
  o.output = dir.path() + "/./a.csv";
  EXPECT_EQ(failure_of([&] { plan_outputs(o, "denoise", ""); }).second,
            "the output " + o.output + " is the input " + dir.file("a.csv") +
                ": it would be overwritten | choose another output, or give --in-place to replace the input");
  o.output.clear();
  o.in_place = true;
  EXPECT_EQ(plan_outputs(o, "denoise", "").front().output, dir.file("a.csv"));
  // A folder gives its files of known formats, sorted; an outdir names them.
  file_options f;
  f.inputs = {dir.path()};
  f.outdir = dir.file("clean");
  const auto items = plan_outputs(f, "denoise", "");
  // The four files reduce to a.csv and b.txt, in that order, which is why item 1 below is b.txt.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].output, dir.file("clean") + "/b.txt");
  // Planning itself creates the output folder, before any item is processed.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("clean")));
  f.outdir.clear();
  f.output = "x.csv";
  EXPECT_EQ(failure_of([&] { plan_outputs(f, "denoise", ""); }).second,
            "-o names one output, and there are 2 inputs | write them into a folder with --outdir DIR");
  f.output.clear();
  EXPECT_EQ(failure_of([&] { plan_outputs(f, "denoise", ""); }).second,
            "there are 2 inputs and nowhere to write them | give --outdir DIR, or --in-place to replace each input");
}

// ---- coefficient files -------------------------------------------------------------------

TEST(CliCoefficients, RoundTripAndRowsInAnyOrder) {
  coefficient_file c;
  c.wavelet = "db2";
  c.method = "dwt";
  c.extension = "sym";
  c.levels = 2;
  c.length = 8;
  // One length per block, and together they cover the values: 3 + 3 + 5 = 11. The first block is
  // band A of level 2, as the row "2,A,0,1" below shows.
  c.block_lengths = {3, 3, 5};
  c.values = {1, 2, 3, 0.5, -0.5, 0.25, 9, 8, 7, 6, 5};
  const std::string text = format_coefficients(c);
  EXPECT_NE(text.find("# levels: 2\n# length: 8\nlevel,band,index,value\n2,A,0,1\n"), std::string::npos);
  const coefficient_file back = parse_coefficients(text);
  EXPECT_EQ(back.values, c.values);
  EXPECT_EQ(back.block_lengths, c.block_lengths);
  EXPECT_EQ(back.wavelet, "db2");
  EXPECT_EQ(back.extension, "sym");
  // Reordered rows give the same blocks.
  const std::string head = "# wavelet: haar\n# method: dwt\n# levels: 1\n# length: 2\nlevel,band,index,value\n";
  // The D row comes first in the file, yet the A value leads the result: order follows level and
  // band, not the rows.
  EXPECT_EQ(parse_coefficients(head + "1,D,0,4\n1,A,0,3\n").values, (std::vector<double>{3, 4}));
}

TEST(CliCoefficients, RefusalsNameTheLine) {
  const std::string head = "# wavelet: haar\n# method: dwt\n# levels: 2\n# length: 4\nlevel,band,index,value\n";
  // A duplicate names both of its lines. A gap has two forms: an index that cannot fit, such as
  // 200 after 0, is refused at its line, while 0, 2, 3 is reported for the block as a whole with
  // the index it lacks. Band A exists at the highest level alone, so with 2 levels "1,A" is
  // refused.
  struct {
    std::string text;
    const char* message;
  } cases[] = {
      {head + "2,A,0,1\n2,D,0,1\n1,D,0,1\n1,D,0,2\n", "line 9: level 1, band D, index 0 appears again (first on line 8)"},
      {head + "2,A,0,1\n2,D,0,1\n1,D,1,1\n",
       "line 8: level 1, band D: index 1 is out of place (the block has no index 0) | a block's indices run from 0 "
       "without a gap"},
      {head + "2,A,0,1\n2,D,0,1\n1,D,0,1\n1,D,200,1\n",
       "line 9: level 1, band D: index 200 is out of place after index 0 | a block's indices run from 0 without a "
       "gap"},
      {head + "2,A,0,1\n2,D,0,1\n1,D,0,1\n1,D,2,1\n1,D,3,1\n", "level 1, band D: index 1 is missing"},
      {head + "2,A,0,1\n2,D,0,1\n", "has no values for level 1, band D"},
      {head + "1,A,0,1\n", "line 6: band A belongs to level 2, not 1"},
      {head + "3,D,0,1\n", "line 6: level \"3\" is not a level from 1 to 2"},
      {head + "2,X,0,1\n", "line 6: band \"X\" is neither A nor D"},
      {head + "2,A,0,abc\n", "line 6: \"abc\" is not a number"},
      {head + "2,A,0,inf\n", "line 6: \"inf\" is not a finite number"},
      {head + "2,A,0\n", "line 6: has 3 cells, not 4 (level,band,index,value)"},
      {"1,2\n", "line 1: expected the header level,band,index,value, found \"1,2\" | it must be a file that korvane "
                "transform wrote"},
      {"# wavelet: haar\nlevel,band,index,value\n", "has no \"# levels:\" line | it must be a file that korvane "
                                                     "transform wrote"},
  };
  for (const auto& c : cases) {
    const auto f = failure_of([&] { parse_coefficients(c.text); });
    EXPECT_EQ(f.first, 1);
    EXPECT_EQ(f.second, c.message);
  }
}

// ---- batches -----------------------------------------------------------------------------

TEST(CliBatch, StopsAtTheFirstFailureUnlessKeepGoing) {
  std::vector<batch_item> items;
  for (int i = 0; i < 6; ++i) items.push_back({"f" + std::to_string(i), ""});
  for (bool keep_going : {false, true}) {
    // Atomic because the runner may call the function from several threads.
    std::atomic<int> runs{0};
    batch_options o;
    o.command = "test";
    o.quiet = true;
    o.keep_going = keep_going;
    // With keep_going both f2 and f4 fail, and the status is still 1.
    const int status = run_batch(
        items,
        [&](const batch_item& item) {
          ++runs;
          if (item.input == "f2") throw bad_data("bad");
          if (item.input == "f4") throw bad_usage("worse");
        },
        o);
    EXPECT_EQ(status, 1);
    // Without keep_going the run ends after f0, f1 and f2, and the failing item counts as run;
    // with it all six are tried.
    EXPECT_EQ(runs.load(), keep_going ? 6 : 3);
  }
  // In parallel every item runs once.
  std::atomic<int> runs{0};
  batch_options o;
  o.jobs = 4;
  o.quiet = true;
  std::vector<batch_item> many(200, batch_item{"x", ""});
  EXPECT_EQ(run_batch(many, [&](const batch_item&) { ++runs; }, o), 0);
  // A total other than 200 would mean that the workers skipped an item or took one twice.
  EXPECT_EQ(runs.load(), 200);
}

TEST(CliBatch, ProgressLine) {
  // The last argument is the width of the whole line: the count and time take 12 of the 40 columns
  // and the brackets 2, which leaves 26 cells, 13 of them filled at 5 of 10.
  EXPECT_EQ(progress_line(5, 10, 0, 1.5, 40), "[#############.............] 5/10 1.50 s");
  // A width of 20 has no room for ten cells beside the count and time, yet the bar keeps ten; the
  // comparison stops at the closing bracket.
  EXPECT_EQ(progress_line(10, 10, 2, 12.25, 20).substr(0, 12), "[##########]");
}
