// Image denoising on scikit-image's 512 x 512 camera image, its astronaut
// photograph (colour) and a 128^3 phantom (a volume), each with Gaussian
// noise of sigma 0.1, beside scikit-image's own wavelet denoisers timed in
// the same run.
//
// Before the benchmarks, the program runs image_denoise_peers.py (with
// /usr/bin/python3, which has Debian's python3-skimage): it writes the clean
// and the noisy images to a temporary folder and prints the PSNR and the
// time of the peers. Every method and option of denoise_image (the guard of
// the default on and off, the window stage), the colour transforms of denoise_color_image and
// the volume paths of denoise_volume then run as benchmarks (one thread),
// each with its PSNR as a counter, and a table of all of them, the peers
// first, closes the output. Without Python or scikit-image the grey
// benchmarks run on a synthetic image, the volume on the same phantom made
// here, the colour ones not at all, and the table has no peers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

#include "denoise/image_shrinkage.hpp"
#include "wavelets/filter_bank.hpp"

namespace {

using Vec = std::vector<double>;
using korvane::image_denoise_options;
using korvane::image_method;
using M = korvane::method;
using E = korvane::extension;
using R = korvane::threshold_rule;

// Filled once by load_camera or make_synthetic before the first benchmark starts and only read
// afterwards. Both vectors hold rows * cols values in row order.
struct Images {
  int rows = 0, cols = 0;
  Vec clean, noisy;
  double noisy_psnr = 0;
  std::string source;
};

// One row of the closing table measured by the Python script, with the PSNR before and after
// clipping to [0, 1].
struct Peer {
  std::string name;
  double psnr, psnr_clipped, ms;
};

Images images;
std::vector<Peer> peers;

// The colour photograph (interleaved RGB) and the volume.
struct Grid {
  // depth stays 1 for the colour image, so one size product, depth * rows * cols, serves both
  // grids. With rows and cols at 0 the product is 0, which marks a grid the script has not
  // announced.
  int depth = 1, rows = 0, cols = 0;
  Vec clean, noisy;
  double noisy_psnr = 0;
};
Grid colour, volume;

// PSNR for a peak value of 1: 10 log10(1 / mean squared error), with the mean folded in as size /
// sum. A constant error of 0.1 gives 1 / 0.01 = 100, hence 20 dB, which is also about what noise
// of sigma 0.1 scores. Equal inputs divide by zero and give infinity. clean must be at least as
// long as a.
double psnr_of(const Vec& a, const Vec& clean) {
  double mse = 0;
  for (std::size_t i = 0; i < a.size(); ++i) mse += (a[i] - clean[i]) * (a[i] - clean[i]);
  return 10 * std::log10(static_cast<double>(a.size()) / mse);
}
double psnr(const Vec& a) { return psnr_of(a, images.clean); }

// Only tabs separate fields, so a peer's name may contain spaces. An empty field in the middle is
// kept but one after a final tab is not: "a", tab, "b", tab yields two fields. load_camera tests
// the field count before it reads any of them.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream s(line);
  std::string item;
  while (std::getline(s, item, '\t')) f.push_back(item);
  return f;
}

// Reads n doubles in the machine's own byte order. A missing or short file leaves the stream in a
// failed state and yields an empty vector, so callers detect failure by comparing the size with n.
Vec read_raw(const std::string& path, std::size_t n) {
  Vec v(n);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * sizeof(double)));
  if (!in) v.clear();
  return v;
}

// The camera image and the peers through the Python script.
bool load_camera() {
  // mkdtemp writes the unique name over the X characters, so this has to be a writable array
  // rather than a pointer to a literal.
  char folder[] = "/tmp/korvane_bench_image_XXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::string dir = folder;
  const std::string command = "/usr/bin/python3 " KORVANE_BENCH_DIR "/image_denoise_peers.py " + dir;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  char buf[512];
  // Every line is echoed, and those with a known tag and the right number of fields are also
  // stored. The loop runs to end of file, so all the sizes are known before any raw file is
  // opened.
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::printf("%s\n", line.c_str());
    const auto f = split(line);
    if (f.size() == 4 && f[0] == "image") {
      images.rows = std::stoi(f[1]);
      images.cols = std::stoi(f[2]);
      images.noisy_psnr = std::stod(f[3]);
    } else if (f.size() == 4 && f[0] == "colour") {
      colour.rows = std::stoi(f[1]);
      colour.cols = std::stoi(f[2]);
      colour.noisy_psnr = std::stod(f[3]);
    } else if (f.size() == 5 && f[0] == "volume") {
      volume.depth = std::stoi(f[1]);
      volume.rows = std::stoi(f[2]);
      volume.cols = std::stoi(f[3]);
      volume.noisy_psnr = std::stod(f[4]);
    } else if (f.size() == 5 && f[0] == "peer") {
      peers.push_back({f[1], std::stod(f[2]), std::stod(f[3]), std::stod(f[4])});
    }
  }
  // pclose waits for the script to end, so the files are read only after it has finished writing.
  // A status other than 0 leaves the image vectors empty and the size test at the end fails.
  const int status = pclose(p);
  const std::size_t n = static_cast<std::size_t>(images.rows) * static_cast<std::size_t>(images.cols);
  if (status == 0 && n > 0) {
    images.clean = read_raw(dir + "/clean.f64", n);
    images.noisy = read_raw(dir + "/noisy.f64", n);
  }
  // Colour and volume are loaded independently of the grey image: losing one of them does not
  // change the return value, and main checks each on its own.
  for (Grid* g : {&colour, &volume}) {
    const char* name = g == &colour ? "colour" : "volume";
    // The colour image has three interleaved values per pixel, so 512 x 512 pixels would need
    // 786432 doubles.
    const std::size_t m = static_cast<std::size_t>(g->depth) * static_cast<std::size_t>(g->rows) *
                          static_cast<std::size_t>(g->cols) * (g == &colour ? 3 : 1);
    if (status == 0 && m > 0) {
      g->clean = read_raw(dir + "/" + name + "_clean.f64", m);
      g->noisy = read_raw(dir + "/" + name + "_noisy.f64", m);
    }
    // A grid is kept whole or not at all: if either half has the wrong size both are emptied, so
    // main need only look at clean.
    if (g->clean.size() != m || g->noisy.size() != m) g->clean.clear(), g->noisy.clear();
    // Removed whether or not they were read, because rmdir below succeeds only on an empty folder.
    std::remove((dir + "/" + name + "_clean.f64").c_str());
    std::remove((dir + "/" + name + "_noisy.f64").c_str());
  }
  std::remove((dir + "/clean.f64").c_str());
  std::remove((dir + "/noisy.f64").c_str());
  rmdir(folder);
  images.source = "scikit-image camera, 512 x 512, noise sigma 0.1 (NumPy default_rng(0))";
  // Without n > 0 a script that printed no image line would pass, as two empty vectors match a
  // size of 0.
  return images.clean.size() == n && images.noisy.size() == n && n > 0;
}

// Without the camera: a 512 x 512 image of shapes and stripes with noise of
// sigma 0.1 from std::mt19937_64 (Box-Muller).
void make_synthetic() {
  images.rows = images.cols = 512;
  const std::size_t n = 512 * 512;
  images.clean.assign(n, 0.0);
  images.noisy.assign(n, 0.0);
  // The xorshift state must not be 0, since shifts and xors would then keep it at 0 for ever. The
  // fixed seed makes the image the same in every run.
  std::uint64_t state = 88172645463325252ULL;
  auto uniform = [&] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    // Keeps the top 53 bits, as many as a double's significand holds, and scales them by 2^-53.
    // The added 0.5 puts the smallest result at 2^-54 rather than 0, so the logarithm in the noise
    // formula stays finite.
    return (static_cast<double>(state >> 11) + 0.5) * 0x1p-53;
  };
  for (int i = 0; i < 512; ++i)
    for (int k = 0; k < 512; ++k) {
      const double u = (i + 0.5) / 512, v = (k + 0.5) / 512;
      // The background is a ramp from 0.2 to 0.5 across the columns. The shapes below replace it
      // instead of adding to it, so their order matters: where disc and stripes overlap, the
      // stripes win.
      double x = 0.2 + 0.3 * v;
      // 0.0625 is 0.25 squared: a disc with a radius of a quarter of the width, 128 pixels.
      if ((u - 0.45) * (u - 0.45) + (v - 0.4) * (v - 0.4) < 0.0625) x = 0.85;
      // Twelve periods over the full width, about 43 pixels each, swinging between 0.2 and 0.8.
      if (u > 0.6 && v > 0.55) x = 0.5 + 0.3 * std::sin(2 * M_PI * 12 * v);
      const std::size_t at = static_cast<std::size_t>(i) * 512 + static_cast<std::size_t>(k);
      images.clean[at] = x;
      // Box-Muller turns two uniform draws into one standard normal value, and the factor 0.1 sets
      // its sigma.
      images.noisy[at] = x + 0.1 * std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
    }
  images.noisy_psnr = psnr(images.noisy);
  images.source = "synthetic 512 x 512 (no scikit-image: no peers)";
}

// Without the script's volume: the same 128^3 phantom (two balls, a box and
// a sine ramp), with noise of sigma 0.1 from a xorshift generator.
void make_volume() {
  const int n = 128;
  // Overwrites any sizes the script announced, so they match the data made here even when its
  // volume files could not be read.
  volume.depth = volume.rows = volume.cols = n;
  const std::size_t count = static_cast<std::size_t>(n) * n * n;
  volume.clean.assign(count, 0.0);
  volume.noisy.assign(count, 0.0);
  std::uint64_t state = 2463534242ULL;
  auto uniform = [&] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return (static_cast<double>(state >> 11) + 0.5) * 0x1p-53;
  };
  for (int p = 0; p < n; ++p)
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) {
        const double z = 1.0 * p / n, y = 1.0 * i / n, x = 1.0 * k / n;
        // 0.16 is 0.4 squared, a radius of about 51 voxels. The second ball, of radius 0.2, lies
        // wholly inside this one, so their values add to 0.6 there.
        const bool ball = (x - .5) * (x - .5) + (y - .5) * (y - .5) + (z - .5) * (z - .5) < 0.16;
        double v = 0.3 * ball + 0.3 * ((x - .4) * (x - .4) + (y - .55) * (y - .55) + (z - .45) * (z - .45) < 0.04);
        v += 0.2 * (std::abs(x - .65) < .1 && std::abs(y - .35) < .12 && std::abs(z - .6) < .08);
        // Two sine periods along x, shifted to run from 0 to 0.2 and confined to the large ball by
        // the factor ball.
        v += 0.2 * (0.5 + 0.5 * std::sin(4 * M_PI * x)) * ball;
        // The parts add up to at most 0.3 + 0.3 + 0.2 + 0.2 = 1, so the clamp only catches
        // rounding.
        v = std::min(std::max(v, 0.0), 1.0);
        // Planes vary slowest and columns fastest: p = 1, i = 2, k = 3 lands at (128 + 2) * 128 +
        // 3 = 16643.
        const std::size_t at = (static_cast<std::size_t>(p) * n + static_cast<std::size_t>(i)) * n +
                               static_cast<std::size_t>(k);
        volume.clean[at] = v;
        volume.noisy[at] = v + 0.1 * std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
      }
  volume.noisy_psnr = psnr_of(volume.noisy, volume.clean);
}

// ---- the configurations -----------------------------------------------------------

struct Config {
  // Serves as benchmark name, key into quality and label in the table. It must be unique across
  // the grey, colour and volume lists, or one PSNR would overwrite another.
  std::string name;
  image_denoise_options o;
  bool general_passes = false;  // the general transforms instead of the fused two-tap passes
  bool no_guard = false;        // the fused passes without the guard of the default
};

// Fields without a parameter here, such as range and dct_stage, keep the library's defaults.
// levels = 0 is handed on as it is; the entries labelled J4 leave it so, while J3 and J5 set it.
image_denoise_options opt(image_method m, M t, std::optional<E> e = std::nullopt, R rule = R::soft, int shifts = 1,
                          const char* wavelet = "haar", int levels = 0) {
  image_denoise_options o;
  o.method = m;
  o.transform = t;
  o.ext = e;
  o.rule = rule;
  o.shifts = shifts;
  o.wavelet = wavelet;
  o.levels = levels;
  return o;
}

// The order of this list is the order of registration and so of the rows in the table. The braces
// fill Config by position: a third value sets general_passes, a fourth no_guard.
std::vector<Config> configs() {
  std::vector<Config> c;
  image_denoise_options clamped;
  clamped.range = korvane::value_range{0.0, 1.0};
  c.push_back({"bayeswiener modwt haar J4 (the default)", image_denoise_options{}});
  c.push_back({"bayeswiener modwt haar J4, range [0, 1]", clamped});
  c.push_back({"bayeswiener modwt haar J4, general passes", image_denoise_options{}, true});
  c.push_back({"bayeswiener modwt haar J4, without the guard", image_denoise_options{}, false, true});
  image_denoise_options staged;
  staged.dct_stage = true;
  c.push_back({"bayeswiener modwt haar J4, dct_stage (8 x 8 window Wiener stage)", staged});
  c.push_back({"bayeswiener modwt haar J3", opt(image_method::bayeswiener, M::modwt, {}, R::soft, 1, "haar", 3)});
  c.push_back({"bayeswiener modwt haar J5", opt(image_method::bayeswiener, M::modwt, {}, R::soft, 1, "haar", 5)});
  // The empty braces stand for an unset extension, needed only to reach the rule that follows.
  c.push_back({"bayeswiener modwt haar J4, hard pilot", opt(image_method::bayeswiener, M::modwt, {}, R::hard)});
  c.push_back({"bayeswiener modwt sym (mirrored) haar J4", opt(image_method::bayeswiener, M::modwt, E::sym)});
  c.push_back({"bayeswiener swt haar J4", opt(image_method::bayeswiener, M::swt)});
  c.push_back({"bayeswiener modwt db2 J4", opt(image_method::bayeswiener, M::modwt, {}, R::soft, 1, "db2")});
  c.push_back({"bayeswiener modwt sym4 J4", opt(image_method::bayeswiener, M::modwt, {}, R::soft, 1, "sym4")});
  c.push_back({"bayeswiener dwt haar J4", opt(image_method::bayeswiener, M::dwt)});
  c.push_back({"bayeswiener dwt haar J4, 4 x 4 shifts", opt(image_method::bayeswiener, M::dwt, {}, R::soft, 4)});
  // Three methods by two rules by three transform settings: 18 entries, whose labels are put
  // together from the same pairs that set the options.
  for (const auto& [m, mname] : std::vector<std::pair<image_method, const char*>>{
           {image_method::bayesshrink, "bayesshrink"}, {image_method::visushrink, "visushrink"},
           {image_method::sureshrink, "sureshrink"}})
    for (const auto& [r, rname] : std::vector<std::pair<R, const char*>>{{R::soft, "soft"}, {R::hard, "hard"}}) {
      const std::string base = std::string(mname) + " " + rname;
      c.push_back({base + " dwt haar J4", opt(m, M::dwt, {}, r)});
      c.push_back({base + " dwt haar J4, 4 x 4 shifts", opt(m, M::dwt, {}, r, 4)});
      c.push_back({base + " modwt haar J4", opt(m, M::modwt, {}, r)});
    }
  c.push_back({"bayesshrink soft swt haar J4", opt(image_method::bayesshrink, M::swt)});
  c.push_back({"bayesshrink soft dwt db2 J4", opt(image_method::bayesshrink, M::dwt, {}, R::soft, 1, "db2")});
  c.push_back({"bayesshrink soft dwt sym4 J4", opt(image_method::bayesshrink, M::dwt, {}, R::soft, 1, "sym4")});
  c.push_back({"bayesshrink soft modwt sym4 J4", opt(image_method::bayesshrink, M::modwt, {}, R::soft, 1, "sym4")});
  return c;
}

// The same options through the library's internals, with the fused passes
// off (general) or the guard off.
void run_internal(const image_denoise_options& o, bool general, Vec& out) {
  namespace d = korvane::detail;
  // Only the fields set below are carried over. range and dct_stage are not, so an entry that uses
  // them has to go through the public denoise_image; the two entries that come here leave both at
  // their defaults.
  d::ImageOptions s;
  // The casts go through int, so they are right only while the public and the internal
  // enumerations give each name the same number.
  s.method = static_cast<d::ImageMethod>(static_cast<int>(o.method));
  s.transform = static_cast<d::Method>(static_cast<int>(o.transform));
  // An unset extension becomes sym for dwt and per for the other transforms.
  s.ext = o.ext ? static_cast<d::Extension>(static_cast<int>(*o.ext))
                : (o.transform == M::dwt ? d::Extension::sym : d::Extension::per);
  s.rule = o.rule == R::hard ? d::Rule::hard : d::Rule::soft;
  s.levels = o.levels;
  s.shifts = o.shifts;
  s.fused = !general;
  // The two variants are opposites: general passes run with the guard on, fused passes with it
  // off. Each thus differs from the default entry in one respect.
  s.guard = general;
  const d::FilterBank fb(d::find_wavelet(o.wavelet));
  d::denoise_image(images.noisy.data(), images.rows, images.cols, fb, s, out.data());
}

// Written by the three run functions and read by main once all benchmarks are done.
std::map<std::string, double> quality;  // PSNR by benchmark name

// The library may call this several times while it settles on an iteration count. Each call stores
// under the same key, so the last one stands.
void run(benchmark::State& state, const Config& c) {
  Vec out(images.noisy.size());
  for (auto _ : state) {
    if (c.general_passes || c.no_guard)
      run_internal(c.o, c.general_passes, out);
    else
      korvane::denoise_image(images.noisy, images.rows, images.cols, c.o, out);
    // Together these make the compiler treat the output as used, so the work cannot be dropped
    // from the timed loop.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Scored after the loop, on the output of the last iteration, so the PSNR costs no measured
  // time.
  const double q = psnr(out);
  state.counters["PSNR_dB"] = q;
  quality[c.name] = q;
}

// Colour: the astronaut photograph through each colour transform.
struct ColourConfig {
  std::string name;
  korvane::color_options c;
  // Kept beside the colour options because run_colour sets it in image_denoise_options, the other
  // argument of the call.
  bool dct_stage = false;
};

std::vector<ColourConfig> colour_configs() {
  std::vector<ColourConfig> list;
  for (const auto& [t, tname] : std::vector<std::pair<korvane::color_transform, const char*>>{
           {korvane::color_transform::opponent, "opponent (the default)"},
           {korvane::color_transform::ycbcr, "ycbcr"},
           {korvane::color_transform::none, "none (channels on their own)"}}) {
    korvane::color_options c;
    c.transform = t;
    list.push_back({std::string("colour: denoise_color_image ") + tname, c});
  }
  korvane::color_options one;
  one.one_sigma = true;
  list.push_back({"colour: denoise_color_image opponent, one sigma", one});
  list.push_back({"colour: denoise_color_image opponent, dct_stage", korvane::color_options{}, true});
  return list;
}

void run_colour(benchmark::State& state, const ColourConfig& c) {
  Vec out(colour.noisy.size());
  image_denoise_options o;
  // Every colour entry gets the range [0, 1], whereas among the grey ones only the entry labelled
  // with it does.
  o.range = korvane::value_range{0.0, 1.0};
  o.dct_stage = c.dct_stage;
  for (auto _ : state) {
    korvane::denoise_color_image(colour.noisy, colour.rows, colour.cols, c.c, o, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const double q = psnr_of(out, colour.clean);
  state.counters["PSNR_dB"] = q;
  quality[c.name] = q;
}

// Volumes: the 128^3 phantom through each path of denoise_volume.
struct VolumeConfig {
  std::string name;
  korvane::volume_denoise_options o;
};

// A single options object is changed step by step, and push_back copies it as it stands. Each
// entry therefore depends on the lines above it, which is why maximal_overlap and diagonal_shifts
// are set back before the next variant.
std::vector<VolumeConfig> volume_configs() {
  std::vector<VolumeConfig> list;
  korvane::volume_denoise_options o;
  o.range = korvane::value_range{0.0, 1.0};
  list.push_back({"volume: denoise_volume dwt J3, 2 diagonal shifts (the default)", o});
  o.maximal_overlap = true;
  list.push_back({"volume: denoise_volume modwt J3", o});
  o.maximal_overlap = false;
  o.diagonal_shifts = false;
  list.push_back({"volume: denoise_volume dwt J3, 2 x 2 x 2 shifts", o});
  o.diagonal_shifts = true;
  o.shifts = 4;
  list.push_back({"volume: denoise_volume dwt J3, 4 diagonal shifts", o});
  o.shifts = 1;
  list.push_back({"volume: denoise_volume dwt J3, no shift", o});
  return list;
}

void run_volume(benchmark::State& state, const VolumeConfig& c) {
  // Sized from the noisy input, which main guarantees to be filled, by make_volume if the script
  // gave none.
  Vec out(volume.noisy.size());
  for (auto _ : state) {
    korvane::denoise_volume(volume.noisy, volume.depth, volume.rows, volume.cols, c.o, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const double q = psnr_of(out, volume.clean);
  state.counters["PSNR_dB"] = q;
  quality[c.name] = q;
}

// Keeps the mean time of every run for the closing table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::vector<std::pair<std::string, double>> rows;  // name, ms
  void ReportRuns(const std::vector<Run>& runs) override {
    // The base class still prints the usual console lines; this override only collects in
    // addition.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // The time per iteration, in the unit the run was registered with. The switch brings it to
      // milliseconds, 2.5 s becoming 2500; runs already in milliseconds take the default branch.
      double t = r.GetAdjustedRealTime();
      switch (r.time_unit) {
        case benchmark::kNanosecond: t *= 1e-6; break;
        case benchmark::kMicrosecond: t *= 1e-3; break;
        case benchmark::kSecond: t *= 1e3; break;
        default: break;
      }
      // function_name is the bare registered name, without the "/real_time" suffix that
      // UseRealTime adds to the printed one, so it matches the key in quality.
      rows.emplace_back(r.run_name.function_name, t);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The data must be ready before registration, since the presence of the colour image decides
  // which benchmarks exist.
  if (!load_camera()) make_synthetic();
  if (volume.clean.empty()) make_volume();
  std::printf("image: %s; noisy PSNR %.2f dB\n", images.source.c_str(), images.noisy_psnr);
  // The lambdas hold references to the elements, so this list and the two below must stay alive
  // and unchanged until RunSpecifiedBenchmarks returns.
  const std::vector<Config> list = configs();
  for (const Config& c : list)
    benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& s) { run(s, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  // Declared outside the if, as the registered lambdas would otherwise refer to a destroyed list.
  const std::vector<ColourConfig> colours = colour_configs();
  if (!colour.clean.empty())
    for (const ColourConfig& c : colours)
      benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& s) { run_colour(s, c); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  const std::vector<VolumeConfig> volumes = volume_configs();
  for (const VolumeConfig& c : volumes)
    benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& s) { run_volume(s, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  // Flags such as --benchmark_filter choose among what is already registered; the script has run
  // by then whatever they say.
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%s; noisy PSNR %.2f dB\n", images.source.c_str(), images.noisy_psnr);
  if (!colour.clean.empty())
    std::printf("colour: scikit-image astronaut, %d x %d x 3, noise sigma 0.1 (NumPy default_rng(1)); noisy PSNR %.2f dB\n",
                colour.rows, colour.cols, colour.noisy_psnr);
  std::printf("volume: %d^3 phantom, noise sigma 0.1; noisy PSNR %.2f dB\n\n", volume.depth, volume.noisy_psnr);
  std::printf("| method | PSNR dB | ms |\n|---|---|---|\n");
  for (const Peer& p : peers)
    std::printf("| %s | %.2f (clipped to [0, 1]: %.2f) | %.1f |\n", p.name.c_str(), p.psnr, p.psnr_clipped, p.ms);
  // Rows exist only for benchmarks that ran, so a filter shortens the table. A name with no stored
  // PSNR would show as 0.00, because operator[] inserts a zero.
  for (const auto& [name, ms] : reporter.rows)
    std::printf("| korvane %s | %.2f | %.1f |\n", name.c_str(), quality[name], ms);
  benchmark::Shutdown();
  return 0;
}
