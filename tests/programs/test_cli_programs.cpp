// The korvane command-line tool, run as a program on the bundled data and on
// small files made here: its results against the library's own calls, the
// files it writes (headers, sizes, pictures), batches, and every message it
// ends with and its status.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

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

// Runs `korvane ARGS` in `dir` through the shell (ARGS as the shell reads
// them). Under LeakSanitizer the caches of the plotting libraries are not
// counted as leaks (cli_lsan.supp).
run_result run_tool(const TempDir& dir, const std::string& args, const std::string& stdin_file = "/dev/null") {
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

Vec numbers(const std::string& text) {
  Vec v;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t e = text.find('\n', i);
    const std::string line = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
    if (!line.empty()) v.push_back(std::strtod(line.c_str(), nullptr));
    if (e == std::string::npos) break;
    i = e + 1;
  }
  return v;
}

Vec read_values(const std::string& path) { return numbers(slurp(path)); }

double max_diff(const Vec& a, const Vec& b) {
  EXPECT_EQ(a.size(), b.size());
  double m = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

// The default method as the library call.
korvane::shrink_options default_options() {
  korvane::shrink_options o;
  o.transform = korvane::method::swt;
  o.ext = korvane::extension::per;
  o.noise = korvane::noise_estimate::first;
  return o;
}

struct png_facts {
  bool ok = false;
  int width = 0, height = 0;
  std::size_t colours = 0;
};

png_facts decode_png(const std::string& path) {
  png_facts f;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return f;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return f;
  f.ok = true;
  f.width = static_cast<int>(image.width);
  f.height = static_cast<int>(image.height);
  std::set<unsigned> colours;
  for (std::size_t i = 0; i + 2 < px.size(); i += 3) colours.insert(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
  f.colours = colours.size();
  return f;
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

TEST(CliProgram, DenoiseGivesTheLibrarysResult) {
  TempDir dir;
  const Vec x = korvane::read_signal(data("PieceRegular10.txt"));
  // The default method; then named methods with their options.
  run_result r = run_tool(dir, "denoise '" + data("PieceRegular10.txt") + "' -o clean.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_values(dir.file("clean.txt")), korvane::visushrink(x, 4, "sym8", default_options()));

  korvane::shrink_options m;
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
  EXPECT_EQ(numbers(r.out), korvane::sureshrink(x, korvane::shrink_level_limit(1024, 8), "db4", s));
}

TEST(CliProgram, DenoiseFromStandardInputToStandardOutput) {
  TempDir dir;
  const run_result a = run_tool(dir, "denoise -", data("PieceRegular10.txt"));
  const run_result b = run_tool(dir, "denoise '" + data("PieceRegular10.txt") + "'");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_FALSE(a.out.empty());
  EXPECT_EQ(a.out, b.out);
}

TEST(CliProgram, CsvKeepsItsOtherColumnsAndFillsMissingValues) {
  TempDir dir;
  std::string csv = "time,temp,site\n";
  Vec temp;
  for (int i = 0; i < 256; ++i) {
    const double v = std::sin(i * 0.05) * 10 + ((i * 7919) % 13) * 0.3;
    temp.push_back(v);
    csv += std::to_string(i) + "," + (i == 17 ? std::string("n/a") : std::to_string(v)) + ",\"north, 2\"\n";
  }
  dir.write("logger.csv", csv);
  run_result r = run_tool(dir, "denoise logger.csv --column temp -o out.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "korvane denoise: logger.csv: line 19, column \"temp\": \"n/a\" is not a number\n"
            "hint: --nan=interpolate fills such values in from their neighbours, --nan=zero with 0\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));

  r = run_tool(dir, "denoise logger.csv --column temp --nan=interpolate -o out.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  // The library's result on the column as read, the gap filled from its neighbours.
  Vec column;
  for (int i = 0; i < 256; ++i) column.push_back(std::strtod(std::to_string(temp[static_cast<std::size_t>(i)]).c_str(), nullptr));
  column[17] = 0.5 * (column[16] + column[18]);
  const Vec expected = korvane::visushrink(column, 4, "sym8", default_options());
  const std::string out = slurp(dir.file("out.csv"));
  std::size_t line_start = out.find('\n') + 1;
  EXPECT_EQ(out.substr(0, line_start), "time,temp,site\n");
  for (int i = 0; i < 256; ++i) {
    const std::size_t end = out.find('\n', line_start);
    const std::string line = out.substr(line_start, end - line_start);
    const std::size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
    ASSERT_EQ(line.substr(0, c1), std::to_string(i));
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
    const double noise = (((i * 2654435761u) >> 8) % 1000) / 1000.0 - 0.5;
    x.push_back(std::round((0.5 * std::sin(40 * t) + 0.1 * noise) * 32767) / 32768.0);
    x.push_back(std::round((0.3 * std::cos(25 * t) + 0.1 * noise) * 32767) / 32768.0);
  }
  write_wav(dir.file("rec.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050, x);
  const run_result r = run_tool(dir, "denoise rec.wav -o clean.wav --plot clean.png --plot-size 900x600");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string a = slurp(dir.file("rec.wav")), b = slurp(dir.file("clean.wav"));
  ASSERT_EQ(a.size(), b.size());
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
      ch.push_back(noisy[2 * i + static_cast<std::size_t>(c)]);
      got.push_back(clean[2 * i + static_cast<std::size_t>(c)]);
    }
    EXPECT_LE(max_diff(got, korvane::visushrink(ch, 4, "sym8", default_options())), 1.0 / 32768 + 1e-12);
  }
  const png_facts p = decode_png(dir.file("clean.png"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width, 900);
  EXPECT_EQ(p.height, 600);
  EXPECT_GT(p.colours, 20u);
}

// ---- transform and reconstruct -----------------------------------------------------------

TEST(CliProgram, TransformThenReconstructRoundTrips) {
  TempDir dir;
  const Vec x = korvane::read_signal(data("signal.txt"));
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
    const std::size_t body = text.find("level,band,index,value\n");
    ASSERT_NE(body, std::string::npos);
    Vec values;
    for (std::size_t i = text.find('\n', body) + 1; i < text.size();) {
      const std::size_t e = text.find('\n', i);
      values.push_back(std::strtod(text.c_str() + text.rfind(',', e) + 1, nullptr));
      i = e + 1;
    }
    const std::string w = std::string(c.args).substr(std::string(c.args).find("-w ") + 3);
    korvane::transform t(korvane::wavelet(w.substr(0, w.find(' '))), c.m, static_cast<int>(x.size()),
                         std::atoi(std::string(c.args).substr(std::string(c.args).find("-l ") + 3).c_str()));
    t.set_extension(c.e);
    t.forward(x);
    EXPECT_EQ(values, Vec(t.coefficients().begin(), t.coefficients().end())) << c.args;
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
    if (line.find(",D,") != std::string::npos) line = line.substr(0, line.rfind(',')) + ",0";
    edited += line + "\n";
    i = e + 1;
  }
  dir.write("edited.csv", edited);
  run_result r = run_tool(dir, "reconstruct edited.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  const Vec smooth = numbers(r.out);
  ASSERT_EQ(smooth.size(), 1024u);
  for (std::size_t k = 0; k < 1024; k += 4) EXPECT_NEAR(smooth[k], smooth[k + 3], 1e-12);
  // A row removed: the block is short and the message says where.
  const std::size_t cut = edited.find("\n1,D,5,") + 1;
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
  korvane::cwt c(korvane::cwt_family::morlet, 6.0, static_cast<int>(x.size()), 0.25, 44);
  c.set_scales(0.25, 0.25, korvane::scale_type::pow, 2);
  c.forward(x);
  const std::string table = slurp(dir.file("power.csv"));
  std::vector<std::string> rows = korvane_test::lines_of(table);
  ASSERT_EQ(rows.size(), 45u);
  EXPECT_EQ(rows[0].substr(0, 25), "scale,period,0,0.25,0.5,0");
  for (int j : {0, 20, 43}) {
    Vec cells;
    for (std::size_t a = 0; a < rows[static_cast<std::size_t>(j + 1)].size();) {
      const std::size_t e = rows[static_cast<std::size_t>(j + 1)].find(',', a);
      cells.push_back(std::strtod(rows[static_cast<std::size_t>(j + 1)].substr(a, e - a).c_str(), nullptr));
      if (e == std::string::npos) break;
      a = e + 1;
    }
    ASSERT_EQ(cells.size(), x.size() + 2);
    EXPECT_EQ(cells[0], c.scales()[static_cast<std::size_t>(j)]);
    EXPECT_EQ(cells[1], c.periods()[static_cast<std::size_t>(j)]);
    for (std::size_t i = 0; i < x.size(); i += 50) EXPECT_EQ(cells[i + 2], std::norm(c.row(j)[i]));
  }
  const png_facts p = decode_png(dir.file("nino3.png"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width, 1000);
  EXPECT_EQ(p.height, 640);
  EXPECT_GT(p.colours, 100u);
}

TEST(CliProgram, PacketsAndWaveletsPrintTheLibrarysValues) {
  TempDir dir;
  const Vec x = korvane::read_signal(data("signal.txt"));
  run_result r = run_tool(dir, "packets '" + data("signal.txt") + "' -w db4 -l 3 --entropy logenergy");
  ASSERT_EQ(r.status, 0) << r.err;
  korvane::packets p(korvane::wavelet("db4"), static_cast<int>(x.size()), 3);
  p.set_entropy(korvane::entropy::logenergy);
  p.forward(x);
  std::string nodes = "# nodes:";
  std::size_t count = 0;
  for (const auto& n : p.basis()) {
    nodes += " (" + std::to_string(n.level) + "," + std::to_string(n.position) + ")";
    count += p.node(n.level, n.position).size();
  }
  EXPECT_NE(r.out.find(nodes + "\n"), std::string::npos) << r.out.substr(0, 300);
  EXPECT_EQ(korvane_test::lines_of(r.out).size(), 8 + count);

  r = run_tool(dir, "wavelets");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(korvane_test::lines_of(r.out).size(), 1 + korvane::wavelet::names().size());
  r = run_tool(dir, "wavelets sym3");
  ASSERT_EQ(r.status, 0);
  const korvane::wavelet w("sym3");
  const auto lines = korvane_test::lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u + static_cast<std::size_t>(w.filter_length()));
  double idx, a, b, c2, d;
  ASSERT_EQ(std::sscanf(lines[2].c_str(), "%lf %lf %lf %lf %lf", &idx, &a, &b, &c2, &d), 5);
  EXPECT_EQ(a, w.dec_lo()[0]);
  EXPECT_EQ(d, w.rec_hi()[0]);
}

// ---- batches ---------------------------------------------------------------------------------

TEST(CliProgram, BatchesStopAtABadFileOrKeepGoing) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("in"));
  const std::string good = slurp(data("PieceRegular10.txt"));
  for (const char* name : {"a.txt", "b.txt", "d.txt", "e.txt"}) dir.write(std::string("in/") + name, good);
  dir.write("in/c.txt", "1\n2\nx\n");
  run_result r = run_tool(dir, "denoise in --outdir out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "korvane denoise: in/c.txt: line 3: \"x\" is not a number\n"
            "hint: --nan=interpolate fills such values in from their neighbours, --nan=zero with 0\n"
            "korvane denoise: stopped at in/c.txt after 2 of 5 files denoised (--keep-going goes past bad files)" +
                r.err.substr(r.err.rfind(" in ")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/c.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/d.txt")));

  r = run_tool(dir, "denoise in --outdir out --keep-going --jobs 3");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("korvane denoise: 4 of 5 files denoised; 1 failed: in/c.txt in "), std::string::npos) << r.err;
  for (const char* name : {"a.txt", "b.txt", "d.txt", "e.txt"})
    EXPECT_EQ(slurp(dir.file(std::string("out/") + name)), slurp(dir.file("out/a.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/c.txt")));

  std::filesystem::remove(dir.file("in/c.txt"));
  r = run_tool(dir, "denoise in --outdir out2 --jobs 4 --quiet --plot p.png");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(decode_png(dir.file("p-e.png")).ok);
  // --in-place replaces each input.
  r = run_tool(dir, "denoise in/a.txt --in-place");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(dir.file("in/a.txt")), slurp(dir.file("out2/a.txt")));
}

// ---- messages --------------------------------------------------------------------------------

TEST(CliProgram, EveryRefusalSaysWhatAndEndsWithItsStatus) {
  TempDir dir;
  dir.write("s.txt", slurp(data("signal.txt")));
  dir.write("two.csv", "a,b\n1,2\n3,4\n5,6\n");
  dir.write("short.txt", "1\n2\n3\n");
  {
    // A grey 8-bit PNG and a colour PNG.
    for (const auto& [name, fmt] : {std::pair<const char*, int>{"grey.png", PNG_FORMAT_GRAY},
                                    std::pair<const char*, int>{"colour.png", PNG_FORMAT_RGB}}) {
      png_image im{};
      im.version = PNG_IMAGE_VERSION;
      im.width = 16;
      im.height = 8;
      im.format = static_cast<png_uint_32>(fmt);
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
      {"denoise s.txt --method wiener", 2,
       "korvane denoise: --method wiener is not a denoising method\n"
       "hint: the methods: visushrink, sureshrink, modwtshrink\n"},
      {"denoise s.txt --wavelet db99", 2,
       "korvane denoise: --wavelet db99 is not a wavelet\nhint: 'korvane wavelets' lists them\n"},
      {"denoise s.txt --method modwtshrink -t swt", 2,
       "korvane denoise: --method modwtshrink works over the modwt, not swt\nhint: drop --transform\n"},
      {"denoise s.txt --level 0", 2,
       "korvane denoise: --level \"0\": give a number of levels (1 or more) or auto\n"},
      {"denoise s.txt --level 12", 1,
       "korvane denoise: s.txt: has 1024 samples: visushrink with sym8 takes at most 6 levels of that many\n"
       "hint: --level auto takes the most there are\n"},
      {"denoise short.txt", 1,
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
      {"denoise colour.png -o x.png", 1,
       "korvane denoise: colour.png: is a colour image; only grey images are read\n"
       "hint: convert it to grey first (e.g. convert IN.png -colorspace Gray OUT.png)\n"},
      {"denoise grey.png -o x.png", 2,
       "korvane denoise: grey.png: this build of the library has no two-dimensional denoiser, so images cannot "
       "be denoised yet\nhint: denoise a series (txt, csv) or a recording (wav, flac, aiff)\n"},
      {"transform two.csv", 2,
       "korvane transform: two.csv: holds 2 series, and this command takes one\nhint: choose one with --column\n"},
      {"transform s.txt -m dwt -l 12", 1,
       "korvane transform: s.txt: wt_init: dwt of 1024 samples takes 1 to 10 levels, got 12\n"},
      {"reconstruct s.txt", 1,
       "korvane reconstruct: s.txt: line 1: expected the header level,band,index,value, found "
       "\"0.011396798720295961\"\nhint: it must be a file that korvane transform wrote\n"},
      {"scalogram s.txt --wavelet mexican", 2,
       "korvane scalogram: --wavelet \"mexican\": choose morlet, paul or dog (with :PARAMETER if wanted)\n"},
      {"scalogram s.txt --dt fast", 2,
       "korvane scalogram: --dt \"fast\": give a positive number, with its unit if any (e.g. 0.25years)\n"},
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
    EXPECT_EQ(r.out, "") << c.args;
  }
  // Nothing was written beside the inputs (no output, no temporary file).
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"s.txt", "two.csv", "short.txt", "grey.png", "colour.png"}));
}

TEST(CliProgram, HelpShowsDefaultsAndVersionNamesTheLibrary) {
  TempDir dir;
  for (const char* cmd : {"denoise", "transform", "reconstruct", "scalogram", "packets", "wavelets"}) {
    const run_result r = run_tool(dir, std::string(cmd) + " --help");
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.out.find("Usage: korvane " + std::string(cmd)), std::string::npos) << cmd;
  }
  EXPECT_NE(run_tool(dir, "denoise --help").out.find("--rule TEXT:{soft,hard}=soft"), std::string::npos);
  const run_result v = run_tool(dir, "--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("korvane ") + korvane::version() + " (libkorvane " + korvane::version() + ")\n");
}
