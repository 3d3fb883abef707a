// The C++ interface's own results for the package's agreement tests: the
// calls a C++ program makes, on a signal given as raw float64 values, with
// the results written to standard output as raw float64 values (the
// test compares them bit for bit with what the package returns).
//
// usage: korvane_py_reference COMMAND SIGNAL_FILE ARGS...
//   cwt-tests FILE FAMILY PARAMETER DT S0 DJ J LAG1 LEVEL P1 P2
//       the estimated lag1, the variance, then with LAG1: background (J),
//       significance (J), global spectrum power, signif, dof (3 J), the same
//       outside the cone (3 J), the band average (N), first and last scale,
//       dof, signif
//   stream FILE WAVELET J TRANSFORM RULE THRESHOLDS SIGMA|- NOMINAL WINDOW CHUNK [T1 ... TJ]
//       the stream's output pushed in chunks of CHUNK samples, then flushed
//   denoise FILE [METHOD WAVELET LEVELS|auto TRANSFORM EXTENSION CONV RULE NOISE PRIOR SCALE|- SHIFTS SIGMA|-]
//       korvane::denoise with those options (without them: the default
//       options); for sureselect then the choice of a denoiser's run: the
//       wavelet's index in the table, levels, two_stage, risk, sigma
//   image FILE ROWS COLS [METHOD WAVELET LEVELS TRANSFORM EXTENSION|- RULE SHIFTS SIGMA|- LOW|- HIGH]
//       denoise_image with those options (without them: the default
//       options), then estimate_image_noise
// A refusal is printed on standard error with status 1.
#include <korvane/korvane.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Vec = std::vector<double>;

Vec read_f64(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Vec v(bytes.size() / sizeof(double));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
  return v;
}

void put(const Vec& v) { std::fwrite(v.data(), sizeof(double), v.size(), stdout); }
void put(double x) { std::fwrite(&x, sizeof(double), 1, stdout); }

double number(const char* s) { return std::strtod(s, nullptr); }

int cwt_tests(char** a) {
  const Vec x = read_f64(a[0]);
  korvane::cwt c(korvane::parse_cwt_family(a[1]), number(a[2]), static_cast<int>(x.size()), number(a[3]),
                 std::atoi(a[6]));
  c.set_scales(number(a[4]), number(a[5]), korvane::scale_type::pow);
  c.forward(x);
  const double lag1 = number(a[7]), level = number(a[8]);
  put(c.lag1());
  put(c.signal_variance());
  put(c.background(lag1));
  put(c.significance(lag1, level));
  for (bool outside : {false, true}) {
    const korvane::cwt::spectrum g = c.global_spectrum(lag1, level, outside);
    put(g.power);
    put(g.signif);
    put(g.dof);
  }
  const korvane::cwt::band_average b = c.scale_average(number(a[9]), number(a[10]), lag1, level);
  put(b.average);
  put(b.first_scale);
  put(b.last_scale);
  put(b.dof);
  put(b.signif);
  return 0;
}

int stream(int argc, char** a) {
  const Vec x = read_f64(a[0]);
  korvane::stream_options o;
  o.transform = korvane::parse_method(a[3]);
  o.rule = korvane::parse_threshold_rule(a[4]);
  o.thresholds = korvane::parse_stream_thresholds(a[5]);
  if (std::strcmp(a[6], "-") != 0) o.sigma = number(a[6]);
  o.nominal_length = std::atoll(a[7]);
  o.window = std::atoi(a[8]);
  const std::size_t chunk = static_cast<std::size_t>(std::atol(a[9]));
  for (int i = 10; i < argc; ++i) o.fixed.push_back(number(a[i]));
  korvane::stream_denoiser s(a[1], std::atoi(a[2]), o);
  for (std::size_t at = 0; at < x.size(); at += chunk)
    put(s.push(std::span(x).subspan(at, std::min(chunk, x.size() - at))));
  put(s.flush());
  return 0;
}

bool given(const char* s) { return std::strcmp(s, "-") != 0; }

int denoise(int argc, char** a) {
  const Vec x = read_f64(a[0]);
  korvane::denoise_options o;
  if (argc == 13) {
    o.rule = korvane::parse_denoise_method(a[1]);
    o.wavelet = a[2];
    if (std::strcmp(a[3], "auto") != 0) o.levels = std::atoi(a[3]);
    o.transform = korvane::parse_method(a[4]);
    o.ext = korvane::parse_extension(a[5]);
    o.conv = korvane::parse_convolution(a[6]);
    o.threshold = korvane::parse_threshold_rule(a[7]);
    if (given(a[8])) o.noise = korvane::parse_noise_estimate(a[8]);  // "-": the method's default
    o.eb_prior = korvane::parse_prior(a[9]);
    if (given(a[10])) o.laplace_scale = number(a[10]);
    o.shifts = std::atoi(a[11]);
    if (given(a[12])) o.sigma = number(a[12]);
  }
  put(korvane::denoise(x, o));
  if (o.rule == korvane::denoise_method::sureselect) {
    korvane::denoiser d(static_cast<int>(x.size()), o);
    d.run(x);
    const korvane::sureselect_choice& c = d.last_choice();
    const std::vector<std::string> names = korvane::wavelet::names();
    double index = -1;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == c.wavelet) index = static_cast<double>(i);
    put(index);
    put(c.levels);
    put(c.two_stage ? 1.0 : 0.0);
    put(c.risk);
    put(c.sigma);
  }
  return 0;
}

int image(int argc, char** a) {
  const Vec x = read_f64(a[0]);
  const int rows = std::atoi(a[1]), cols = std::atoi(a[2]);
  korvane::image_denoise_options o;
  if (argc == 13) {
    o.method = korvane::parse_image_method(a[3]);
    o.wavelet = a[4];
    o.levels = std::atoi(a[5]);
    o.transform = korvane::parse_method(a[6]);
    if (given(a[7])) o.ext = korvane::parse_extension(a[7]);
    o.rule = korvane::parse_threshold_rule(a[8]);
    o.shifts = std::atoi(a[9]);
    if (given(a[10])) o.sigma = number(a[10]);
    if (given(a[11])) o.range = korvane::value_range{number(a[11]), number(a[12])};
  }
  put(korvane::denoise_image(x, rows, cols, o));
  put(korvane::estimate_image_noise(x, rows, cols));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 13 && std::strcmp(argv[1], "cwt-tests") == 0) return cwt_tests(argv + 2);
    if (argc >= 12 && std::strcmp(argv[1], "stream") == 0) return stream(argc - 2, argv + 2);
    if ((argc == 5 || argc == 15) && std::strcmp(argv[1], "image") == 0) return image(argc - 2, argv + 2);
    if ((argc == 3 || argc == 15) && std::strcmp(argv[1], "denoise") == 0) return denoise(argc - 2, argv + 2);
  } catch (const korvane::refusal& r) {
    std::fprintf(stderr, "%s\n", r.what());
    return 1;
  }
  std::fprintf(stderr, "usage: %s cwt-tests|stream|image|denoise SIGNAL_FILE ARGS... (see the source)\n", argv[0]);
  return 2;
}
