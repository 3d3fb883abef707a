#include "plot.hpp"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "failure.hpp"
#include "io/files.hpp"

namespace kcli {

namespace {

// PLplot keeps its current stream, colours and viewport in global state, so pictures drawn from
// several threads must take turns.
std::mutex plplot_lock;

// Colours of cmap0.
enum colour : PLINT { c_white = 0, c_black = 1, c_noisy = 2, c_denoised = 3, c_removed = 4, c_grid = 5, c_coi = 6 };

void set_palette() {
  plscol0(c_white, 255, 255, 255);
  plscol0(c_black, 0, 0, 0);
  plscol0(c_noisy, 150, 170, 200);
  plscol0(c_denoised, 200, 30, 30);
  plscol0(c_removed, 60, 90, 140);
  plscol0(c_grid, 225, 225, 225);
  // White with partial opacity: filled over the scalogram, it pales the colours beneath without
  // hiding them.
  plscol0a(c_coi, 255, 255, 255, 0.55);
}

// plgFileDevs takes the capacity of the two arrays in n and puts the number of devices found
// there, so the loop runs over the entries that were filled. The check turns a missing driver into
// an error with an installation hint before a stream is opened.
bool cairo_png_available() {
  const char** menus = nullptr;
  const char** names = nullptr;
  int n = 64;
  std::vector<const char*> m(static_cast<std::size_t>(n)), d(static_cast<std::size_t>(n));
  menus = m.data();
  names = d.data();
  plgFileDevs(&menus, &names, &n);
  for (int i = 0; i < n; ++i)
    if (names[i] && std::strcmp(names[i], "pngcairo") == 0) return true;
  return false;
}

// Whether the file is a whole PNG: its signature, and its last chunk IEND
// with its checksum.
bool complete_png(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[8] = {}, tail[12] = {};
  bool ok = std::fread(head, 1, 8, f) == 8 && std::fseek(f, -12, SEEK_END) == 0 && std::fread(tail, 1, 12, f) == 12;
  std::fclose(f);
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static const unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  return ok && std::memcmp(head, signature, 8) == 0 && std::memcmp(tail, end, 12) == 0;
}

// One picture: the PLplot stream from plinit to plend, into a temporary file.
class picture {
 public:
  picture(const std::string& path, plot_size size) : lock_(plplot_lock), out_(path), path_(path) {
    if (!cairo_png_available())
      throw bad_usage("cannot draw " + path + ": PLplot's cairo PNG driver is not installed",
                      "install the Debian package plplot-driver-cairo");
    plsdev("pngcairo");
    plsfnam(out_.name().c_str());
    plspage(0.0, 0.0, size.width, size.height, 0, 0);
    plscolbg(255, 255, 255);
    plinit();
    set_palette();
    pladv(0);
    plschr(0.0, 0.8);
  }
  ~picture() {
    if (!ended_) plend();
  }
  void finish() {
    plend();
    ended_ = true;
    // The cairo driver does not report its write errors: a picture cut
    // short (a full disk) is known by its missing end chunk.
    if (!complete_png(out_.name())) throw bad_data("cannot write " + path_ + ": the picture was cut short (is the disk full?)");
    out_.commit();
  }

 private:
  std::lock_guard<std::mutex> lock_;
  temporary_output out_;
  std::string path_;
  bool ended_ = false;
};

// At most about 2 points per pixel column: the minimum and maximum of each
// bucket, in order, so that a long series keeps its envelope.
void envelope(const std::vector<double>& x, const std::vector<double>& y, std::size_t buckets,
              std::vector<PLFLT>& ox, std::vector<PLFLT>& oy) {
  ox.clear();
  oy.clear();
  const std::size_t n = y.size();
  if (n <= 2 * buckets) {
    ox.assign(x.begin(), x.end());
    oy.assign(y.begin(), y.end());
    return;
  }
  for (std::size_t b = 0; b < buckets; ++b) {
    // Integer bounds split the series without gaps or overlaps: 6000 points in 1200 buckets give
    // 0..4, 5..9 and so on.
    const std::size_t lo = b * n / buckets, hi = (b + 1) * n / buckets;
    if (hi <= lo) continue;
    std::size_t imin = lo, imax = lo;
    for (std::size_t i = lo; i < hi; ++i) {
      if (y[i] < y[imin]) imin = i;
      if (y[i] > y[imax]) imax = i;
    }
    // Emitting the earlier extreme first keeps x increasing, so the line does not run backwards. A
    // bucket whose values are all equal has one index for both and yields a single point.
    const std::size_t a = std::min(imin, imax), c = std::max(imin, imax);
    ox.push_back(x[a]);
    oy.push_back(y[a]);
    if (c != a) {
      ox.push_back(x[c]);
      oy.push_back(y[c]);
    }
  }
}

// Widens lo and hi instead of resetting them, so several series can share one range. Callers start
// from +infinity and -infinity; if no value is finite, these remain.
void range_of(const std::vector<double>& v, double& lo, double& hi) {
  for (double x : v)
    if (std::isfinite(x)) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
}

// Guarantees a window of non-zero height. A constant series at 5 gets 4..6, a range left at its
// infinite start values gets -1..1, and 0..10 grows by 5% at each end to -0.5..10.5.
void padded(double& lo, double& hi) {
  if (!(hi > lo)) {
    const double m = std::isfinite(lo) ? lo : 0.0;
    lo = m - 1.0;
    hi = m + 1.0;
    return;
  }
  const double pad = 0.05 * (hi - lo);
  lo -= pad;
  hi += pad;
}

void draw_line(const std::vector<double>& x, const std::vector<double>& y, PLINT colour, double width,
               std::size_t buckets) {
  std::vector<PLFLT> ox, oy;
  envelope(x, y, buckets, ox, oy);
  plcol0(colour);
  plwidth(width);
  plline(static_cast<PLINT>(ox.size()), ox.data(), oy.data());
  plwidth(1.0);
}

// A round tick spacing giving about `ticks` intervals over the range.
double nice_step(double range, int ticks) {
  // For PLplot a tick interval of 0 means that it chooses one itself.
  if (!(range > 0)) return 0.0;
  const double raw = range / ticks;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  // Rounds the leading digit to 1, 2, 5 or 10. A range of 6.3 with 4 ticks gives raw 1.575, p 1
  // and m 1.575, hence a step of 2.
  return (m < 1.5 ? 1.0 : m < 3.5 ? 2.0 : m < 7.5 ? 5.0 : 10.0) * p;
}

// The grid goes down first so that the black frame covers its ends; both calls take the same
// ytick, which keeps the grid lines on the labelled ticks.
void frame(const char* xopt, const char* yopt, double ytick = 0.0) {
  plcol0(c_grid);
  plbox("g", 0.0, 0, "g", ytick, 0);
  plcol0(c_black);
  plbox(xopt, 0.0, 0, yopt, ytick, 0);
}

}  // namespace

namespace {

// About how many characters of the pictures' text fit across a width of
// `fraction` of a picture `pixels` wide.
std::size_t characters_across(int pixels, double fraction) {
  return std::max<std::size_t>(20, static_cast<std::size_t>(pixels * fraction / 10.5));
}

// Two line keys in one row above the current window's right end, outside
// it, so that no data hides behind them.
void line_legend_above(const char* first, PLINT c1, const char* second, PLINT c2) {
  PLINT opts[2] = {PL_LEGEND_LINE, PL_LEGEND_LINE};
  PLINT text_colours[2] = {c_black, c_black};
  const char* texts[2] = {first, second};
  PLINT line_colours[2] = {c1, c2};
  PLINT styles[2] = {1, 1};
  PLFLT widths[2] = {1.5, 2.0};
  PLFLT w = 0, h = 0;
  pllegend(&w, &h, PL_LEGEND_NONE, PL_POSITION_TOP | PL_POSITION_OUTSIDE, 0.32, 0.005, 0.04,
           c_white, c_black, 1, 1, 2, 2, opts, 0.8, 0.75, 1.5, 0.0, text_colours, texts, nullptr, nullptr, nullptr,
           nullptr, line_colours, styles, widths, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void plot_denoise(const std::string& path, const std::string& title, const time_axis& t,
                  const std::vector<denoise_panel>& panels, plot_size size) {
  picture pic(path, size);
  const std::size_t shown = std::min<std::size_t>(panels.size(), 4);
  const std::size_t buckets = static_cast<std::size_t>(size.width);
  // The title in as many lines as it needs (at most 3) above the panels.
  // (left-aligned, clear of the legend at the right)
  const std::vector<std::string> title_lines = wrapped(title, characters_across(size.width, 0.5), 3);
  const double line_height = 14.0 / size.height;   // one line of text, as a fraction of the picture
  // Each series: a tall panel of both signals and a short one of what was removed.
  const double top = 0.93 - line_height * static_cast<double>(title_lines.size() - 1), bottom = 0.07, gap = 0.05;
  const double slot = (top - bottom - gap * static_cast<double>(shown - 1)) / static_cast<double>(shown);
  for (std::size_t p = 0; p < shown; ++p) {
    const denoise_panel& s = panels[p];
    const std::size_t n = s.noisy.size();
    std::vector<double> x(n), removed(n);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = static_cast<double>(i) * t.dt;
      removed[i] = s.noisy[i] - s.denoised[i];
    }
    const double x1 = n > 1 ? x[n - 1] : 1.0;
    const double y_top = top - static_cast<double>(p) * (slot + gap);
    const double split = y_top - 0.68 * slot;
    const bool last = p + 1 == shown;

    double lo = INFINITY, hi = -INFINITY;
    range_of(s.noisy, lo, hi);
    range_of(s.denoised, lo, hi);
    padded(lo, hi);
    plvpor(0.08, 0.97, split + 0.01, y_top);
    plwind(0.0, x1, lo, hi);
    frame("bcst", "bcnstv");
    draw_line(x, s.noisy, c_noisy, 1.0, buckets);
    draw_line(x, s.denoised, c_denoised, 1.6, buckets);
    // The legend above the panel's right end, outside the data.
    line_legend_above("noisy", c_noisy, "denoised", c_denoised);
    plcol0(c_black);
    if (p == 0)
      for (std::size_t k = 0; k < title_lines.size(); ++k)
        plmtex("t", 1.2 + 1.5 * static_cast<double>(title_lines.size() - 1 - k), 0.0, 0.0, title_lines[k].c_str());
    if (!s.name.empty()) plmtex("l", 5.0, 0.5, 0.5, s.name.c_str());

    double rlo = INFINITY, rhi = -INFINITY;
    range_of(removed, rlo, rhi);
    const double r = std::max(std::fabs(rlo), std::fabs(rhi));
    rlo = -r;
    rhi = r;
    padded(rlo, rhi);
    plvpor(0.08, 0.97, y_top - slot, split - 0.01);
    plwind(0.0, x1, rlo, rhi);
    const double removed_share = slot * 0.32 * size.height;   // pixels
    frame(last ? "bcnst" : "bcst", "bcnstv", nice_step(rhi - rlo, removed_share < 150 ? 3 : 4));
    draw_line(x, removed, c_removed, 1.0, buckets);
    plcol0(c_black);
    plmtex("r", 1.5, 0.5, 0.5, "removed");
    if (last) plmtex("b", 2.8, 0.5, 0.5, t.label().c_str());
  }
  if (panels.size() > shown) {
    const std::string note = "the first " + std::to_string(shown) + " of " + std::to_string(panels.size()) + " series";
    plvpor(0.08, 0.97, 0.0, 0.04);
    plcol0(c_black);
    plmtex("b", -1.0, 1.0, 1.0, note.c_str());
  }
  pic.finish();
}

namespace {

// A straight ramp from black to white. The removed panel shares it, and with its symmetric range
// zero appears as middle grey.
void grey_map() {
  PLFLT pos[2] = {0.0, 1.0}, r[2] = {0.0, 1.0}, g[2] = {0.0, 1.0}, b[2] = {0.0, 1.0};
  plscmap1n(256);
  plscmap1l(1, 2, pos, r, g, b, nullptr);
}

// A perceptually ordered map from dark blue through green to yellow.
void power_map() {
  PLFLT pos[6] = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
  PLFLT r[6] = {0.27, 0.23, 0.13, 0.12, 0.47, 0.99};
  PLFLT g[6] = {0.00, 0.32, 0.57, 0.62, 0.82, 0.91};
  PLFLT b[6] = {0.33, 0.55, 0.55, 0.49, 0.32, 0.14};
  plscmap1n(256);
  plscmap1l(1, 6, pos, r, g, b, nullptr);
}

// A matrix view for PLplot: columns of x, each of ny values.
struct matrix {
  std::vector<PLFLT> data;
  // Pointers into data, one per column of x, the layout PLplot's C interface takes. A copied
  // matrix would still point into the original's data, so hand it over by reference.
  std::vector<PLFLT*> rows;
  matrix(std::size_t nx, std::size_t ny) : data(nx * ny), rows(nx) {
    for (std::size_t i = 0; i < nx; ++i) rows[i] = data.data() + i * ny;
  }
};

// grid is row-major with the top row first and must hold rows * cols values; rows and cols must be
// positive and lo must not exceed hi.
void image_panel(double x0, double x1, int rows, int cols, const std::vector<double>& grid, double lo, double hi,
                 const char* label, plot_size size) {
  // The largest viewport of the image's aspect ratio inside the slot.
  double y0 = 0.06, y1 = 0.86;
  const double slot_w = (x1 - x0) * size.width, slot_h = (y1 - y0) * size.height;
  const double aspect = static_cast<double>(cols) / rows;
  // Compares shapes in pixels, then shrinks one side around the slot's centre. A square image in a
  // slot of 372 by 640 pixels is limited by width: on a page 800 high it takes 372 / 800 = 0.465
  // of the height.
  if (slot_w / slot_h > aspect) {
    const double w = slot_h * aspect / size.width, mid = 0.5 * (x0 + x1);
    x0 = mid - 0.5 * w;
    x1 = mid + 0.5 * w;
  } else {
    const double h = slot_w / aspect / size.height, mid = 0.5 * (y0 + y1);
    y0 = mid - 0.5 * h;
    y1 = mid + 0.5 * h;
  }
  plvpor(x0, x1, y0, y1);
  plwind(0.0, cols, 0.0, rows);
  matrix m(static_cast<std::size_t>(cols), static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      m.rows[static_cast<std::size_t>(c)][static_cast<std::size_t>(rows - 1 - r)] = std::clamp<PLFLT>(
          grid[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)], lo, hi);
  plimagefr(m.rows.data(), cols, rows, 0.0, cols, 0.0, rows, lo, hi, lo, hi, nullptr, nullptr);
  plcol0(c_black);
  plbox("bc", 0.0, 0, "bc", 0.0, 0);
  plmtex("t", 1.0, 0.5, 0.5, label);
}

// A colour cube of 32 levels per channel as colour map 1: index
// (r * 32 + g) * 32 + b.
constexpr int cube_levels = 32;
void colour_cube_map() {
  const int n = cube_levels * cube_levels * cube_levels;
  std::vector<PLINT> r(static_cast<std::size_t>(n)), g(r.size()), b(r.size());
  for (int i = 0; i < n; ++i) {
    const auto level = [](int v) { return static_cast<PLINT>(std::lround(v * 255.0 / (cube_levels - 1))); };
    r[static_cast<std::size_t>(i)] = level(i / (cube_levels * cube_levels));
    g[static_cast<std::size_t>(i)] = level(i / cube_levels % cube_levels);
    b[static_cast<std::size_t>(i)] = level(i % cube_levels);
  }
  plscmap1(r.data(), g.data(), b.data(), n);
}

// A copy of the grids at most `most` pixels on either side, each pixel the
// mean of a factor x factor block (the picture cannot show more, and
// drawing every pixel of a photograph takes long).
struct small_image {
  int rows = 0, cols = 0;
  std::vector<std::vector<double>> channels;
};
small_image downsampled(int rows, int cols, const std::vector<std::vector<double>>& channels, int most_rows,
                        int most_cols) {
  const int f = std::max({1, (rows + most_rows - 1) / std::max(most_rows, 1), (cols + most_cols - 1) / std::max(most_cols, 1)});
  small_image s;
  s.rows = (rows + f - 1) / f;
  s.cols = (cols + f - 1) / f;
  const std::size_t C = static_cast<std::size_t>(cols), sc = static_cast<std::size_t>(s.cols);
  for (const std::vector<double>& g : channels) {
    std::vector<double> sum(static_cast<std::size_t>(s.rows) * sc, 0.0), count(sum.size(), 0.0);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const std::size_t at = static_cast<std::size_t>(r / f) * sc + static_cast<std::size_t>(c / f);
        sum[at] += g[static_cast<std::size_t>(r) * C + static_cast<std::size_t>(c)];
        count[at] += 1.0;
      }
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] /= count[i];
    s.channels.push_back(std::move(sum));
  }
  return s;
}

// The colour cube indices of three grids in [0, maxval].
std::vector<double> cube_indices(const std::vector<std::vector<double>>& rgb, double maxval) {
  std::vector<double> index(rgb[0].size());
  auto level = [&](double v) {
    const double t = std::clamp(v / maxval, 0.0, 1.0);
    return std::lround(t * (cube_levels - 1));
  };
  for (std::size_t i = 0; i < index.size(); ++i)
    index[i] = static_cast<double>((level(rgb[0][i]) * cube_levels + level(rgb[1][i])) * cube_levels + level(rgb[2][i]));
  return index;
}

}  // namespace

void plot_image_denoise(const std::string& path, const std::string& title, int rows, int cols,
                        const std::vector<std::vector<double>>& noisy, const std::vector<std::vector<double>>& denoised,
                        double maxval, plot_size size) {
  // Each panel a third of the width: the copy at most that many pixels.
  const small_image a = downsampled(rows, cols, noisy, static_cast<int>(0.8 * size.height), static_cast<int>(0.31 * size.width));
  const small_image b = downsampled(rows, cols, denoised, static_cast<int>(0.8 * size.height), static_cast<int>(0.31 * size.width));
  const std::size_t colours = noisy.size() >= 3 ? 3 : 1;
  // What was removed: its mean over the colour channels, in grey.
  std::vector<double> removed(a.channels[0].size(), 0.0);
  double r = 0.0;
  for (std::size_t i = 0; i < removed.size(); ++i) {
    for (std::size_t c = 0; c < colours; ++c) removed[i] += (a.channels[c][i] - b.channels[c][i]) / static_cast<double>(colours);
    r = std::max(r, std::fabs(removed[i]));
  }
  if (!(r > 0)) r = 1.0;
  picture pic(path, size);
  if (colours == 3) {
    colour_cube_map();
    const double top = cube_levels * cube_levels * cube_levels - 1;
    image_panel(0.02, 0.33, a.rows, a.cols, cube_indices(a.channels, maxval), 0.0, top, "noisy", size);
    image_panel(0.35, 0.66, b.rows, b.cols, cube_indices(b.channels, maxval), 0.0, top, "denoised", size);
  } else {
    grey_map();
    image_panel(0.02, 0.33, a.rows, a.cols, a.channels[0], 0.0, maxval, "noisy", size);
    image_panel(0.35, 0.66, b.rows, b.cols, b.channels[0], 0.0, maxval, "denoised", size);
  }
  grey_map();
  image_panel(0.68, 0.99, a.rows, a.cols, removed, -r, r, "removed", size);
  plvpor(0.0, 1.0, 0.0, 1.0);
  plcol0(c_black);
  plmtex("t", -1.5, 0.5, 0.5, title.c_str());
  pic.finish();
}

void plot_image_denoise(const std::string& path, const std::string& title, int rows, int cols,
                        const std::vector<double>& noisy, const std::vector<double>& denoised, double maxval,
                        plot_size size) {
  picture pic(path, size);
  grey_map();
  std::vector<double> removed(noisy.size());
  double r = 0.0;
  for (std::size_t i = 0; i < noisy.size(); ++i) {
    removed[i] = noisy[i] - denoised[i];
    r = std::max(r, std::fabs(removed[i]));
  }
  // Identical images, where nothing was removed, would give an empty colour range.
  if (!(r > 0)) r = 1.0;
  // Both images use the same 0..maxval scale, so their grey levels compare directly; the removed
  // part is stretched to its own largest magnitude.
  image_panel(0.02, 0.33, rows, cols, noisy, 0.0, maxval, "noisy", size);
  image_panel(0.35, 0.66, rows, cols, denoised, 0.0, maxval, "denoised", size);
  image_panel(0.68, 0.99, rows, cols, removed, -r, r, "removed", size);
  plvpor(0.0, 1.0, 0.0, 1.0);
  plcol0(c_black);
  plmtex("t", -1.5, 0.5, 0.5, title.c_str());
  pic.finish();
}

namespace {

// Period labels: the axis is log2(period), the labels the periods times
// the factor `data` points to (1000 for periods of seconds shown in ms), in
// at most 4 significant digits so that they fit beside the panel.
void period_label(PLINT axis, PLFLT value, char* label, PLINT length, PLPointer data) {
  if (axis != PL_Y_AXIS) {
    std::snprintf(label, static_cast<std::size_t>(length), "%g", value);
    return;
  }
  const double factor = data ? *static_cast<const double*>(data) : 1.0;
  std::snprintf(label, static_cast<std::size_t>(length), "%.4g", std::exp2(value) * factor);
}

}  // namespace

namespace {

// Polylines through the finite points only (a NaN breaks the line).
void finite_lines(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<PLFLT> px, py;
  auto flush = [&] {
    // A line needs two points, so a finite value alone between two gaps leaves no mark.
    if (px.size() > 1) plline(static_cast<PLINT>(px.size()), px.data(), py.data());
    px.clear();
    py.clear();
  };
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    if (std::isfinite(x[i]) && std::isfinite(y[i])) {
      px.push_back(x[i]);
      py.push_back(y[i]);
    } else {
      flush();
    }
  }
  flush();
}

// The coordinates a scalogram's panels share: time along x, log2(period)
// along y, periods growing downwards.
struct scalogram_frame {
  std::size_t J = 0, N = 0;
  std::vector<double> ly;      // log2 of each scale's period
  double step = 1.0;           // between neighbouring scales
  double ytop = 0, ybottom = 0;
  double dt = 1.0, x0 = 0, x1 = 0;
};

scalogram_frame frame_of(const scalogram_picture& s) {
  scalogram_frame f;
  f.J = s.periods.size();
  f.N = s.coi.size();
  f.ly.resize(f.J);
  for (std::size_t j = 0; j < f.J; ++j) f.ly[j] = std::log2(s.periods[j]);
  // The period range: half a scale step beyond the first and last scale.
  f.step = f.J > 1 ? f.ly[1] - f.ly[0] : 1.0;
  f.ytop = f.ly[0] - 0.5 * f.step;
  f.ybottom = f.ly[f.J - 1] + 0.5 * f.step;
  f.dt = s.t.dt;
  f.x0 = s.t0 - 0.5 * f.dt;
  f.x1 = s.t0 + (static_cast<double>(f.N) - 0.5) * f.dt;
  return f;
}

// log2(power / variance) at the scales' centres, and the range of its colours.
struct log_power {
  std::vector<double> values;
  double zmin = 0, zmax = 0;
};

log_power log_power_of(const scalogram_picture& s) {
  log_power l;
  const double var = s.variance > 0 ? s.variance : 1.0;
  l.values.resize(s.power.size());
  for (std::size_t k = 0; k < s.power.size(); ++k) {
    const double p = s.power[k] / var;
    l.values[k] = p > 0 ? std::log2(p) : -1074.0;
  }
  std::vector<double> sorted;
  // A squeezed plane's empty cells are background, not its weakest power.
  if (s.squeezed)
    for (std::size_t k = 0; k < s.power.size(); ++k) {
      if (s.power[k] > 0) sorted.push_back(l.values[k]);
    }
  if (sorted.empty()) sorted = l.values;
  std::sort(sorted.begin(), sorted.end());
  l.zmax = sorted.back();
  // The colours span at most 12 octaves below the peak (the weakest 5% of
  // the plane share the lowest colour).
  l.zmin = sorted[sorted.size() / 20];
  if (l.zmax - l.zmin > 12) l.zmin = l.zmax - 12;
  if (!(l.zmax > l.zmin)) l.zmin = l.zmax - 1;
  return l;
}

// The power image in the viewport [0.08, right] across: each column a
// sample, rows finer than the scales with the log power interpolated
// linearly in log period between the scales' centres (constant beyond the
// first and last), about two pixels a row.
void power_image(const scalogram_frame& f, const log_power& l, double right, plot_size size, bool squeezed) {
  const std::size_t J = f.J, N = f.N;
  const double image_height = 0.77 * size.height;
  const std::size_t sub = std::clamp<std::size_t>(
      static_cast<std::size_t>(image_height / static_cast<double>(J) / 2.0), 1, 16);
  const std::size_t R = J * sub;
  matrix z(N, R);
  for (std::size_t r = 0; r < R; ++r) {
    const double y = f.ytop + (static_cast<double>(r) + 0.5) * (f.ybottom - f.ytop) / static_cast<double>(R);
    const double g = J > 1 ? (y - f.ly[0]) / f.step : 0.0;
    std::size_t j0 = 0;
    double w = 0.0;
    if (g > 0) {
      j0 = std::min(static_cast<std::size_t>(g), J - 1);
      w = j0 + 1 < J ? g - static_cast<double>(j0) : 0.0;
    }
    const std::size_t j1 = std::min(j0 + 1, J - 1);
    if (squeezed) {
      // The nearest bin; plimagefr leaves values below the range blank,
      // which is where an empty cell (log power -1074) and the crumbs of
      // power below the colours go: the background.
      const std::size_t j = w < 0.5 ? j0 : j1;
      for (std::size_t i = 0; i < N; ++i) {
        const double v = l.values[j * N + i];
        z.rows[i][r] = v < l.zmin ? l.zmin - 1.0 : std::min<PLFLT>(v, l.zmax);
      }
      continue;
    }
    for (std::size_t i = 0; i < N; ++i) {
      const double v = (1.0 - w) * l.values[j0 * N + i] + w * l.values[j1 * N + i];
      // plimagefr leaves values outside the range blank: clamp them onto it.
      z.rows[i][r] = std::clamp<PLFLT>(v, l.zmin, l.zmax);
    }
  }
  plvpor(0.08, right, 0.11, 0.88);
  plwind(f.x0, f.x1, f.ybottom, f.ytop);   // periods grow downwards
  // (the rows from the shortest period: ytop is the smaller coordinate)
  plimagefr(z.rows.data(), static_cast<PLINT>(N), static_cast<PLINT>(R), f.x0, f.x1, f.ytop, f.ybottom, l.zmin,
            l.zmax, l.zmin, l.zmax, nullptr, nullptr);
}

// The significance contour (power / level = 1) over the image.
void significance_contour(const scalogram_picture& s, const scalogram_frame& f) {
  const std::size_t J = f.J, N = f.N;
  if (s.significance.size() != J * N || J <= 1 || N <= 1) return;
  matrix sig(N, J);
  for (std::size_t j = 0; j < J; ++j)
    for (std::size_t i = 0; i < N; ++i) sig.rows[i][j] = s.significance[j * N + i];
  std::vector<PLFLT> cx(N), cy(J);
  for (std::size_t i = 0; i < N; ++i) cx[i] = s.t0 + static_cast<double>(i) * f.dt;
  for (std::size_t j = 0; j < J; ++j) cy[j] = f.ly[j];
  PLcGrid centres{cx.data(), cy.data(), nullptr, static_cast<PLINT>(N), static_cast<PLINT>(J), 0};
  PLFLT level = 1.0;
  plcol0(c_black);
  plwidth(1.6);
  plcont(sig.rows.data(), static_cast<PLINT>(N), static_cast<PLINT>(J), 1, static_cast<PLINT>(N), 1,
         static_cast<PLINT>(J), &level, 1, pltr1, &centres);
  plwidth(1.0);
}

// The cone of influence: periods above it are shaded.
void cone_of_influence(const scalogram_picture& s, const scalogram_frame& f) {
  std::vector<PLFLT> px, py;
  px.push_back(f.x0);
  py.push_back(f.ybottom);
  for (std::size_t i = 0; i < f.N; ++i) {
    const double c = s.coi[i] > 0 ? std::log2(s.coi[i]) : f.ytop;
    px.push_back(s.t0 + static_cast<double>(i) * f.dt);
    py.push_back(std::clamp(c, f.ytop, f.ybottom));
  }
  px.push_back(f.x1);
  py.push_back(f.ybottom);
  plcol0(c_coi);
  plfill(static_cast<PLINT>(px.size()), px.data(), py.data());
  plcol0(c_black);
  plwidth(1.2);
  plline(static_cast<PLINT>(px.size() - 2), px.data() + 1, py.data() + 1);
  plwidth(1.0);
}

// The axes of the image and their labels; factor (which the period labels
// read) is set to the factor of the unit the periods are shown in.
void scalogram_axes(const scalogram_picture& s, const scalogram_frame& f, double& factor) {
  std::string shown_unit;
  period_unit(s.t.unit, std::exp2(f.ytop), shown_unit, factor);
  plslabelfunc(period_label, &factor);
  plbox("bcnst", 0.0, 0, "bcnstvo", 1.0, 0);
  plslabelfunc(nullptr, nullptr);
  const double dt = f.dt;
  const std::string unit = s.t.unit.empty() ? (dt == 1.0 ? std::string(" (samples)") : std::string())
                                            : " (" + s.t.unit + ")";
  const std::string xlabel = s.t.unit.empty() && dt == 1.0 ? "time (samples)" : "time" + unit;
  const std::string ylabel =
      "period" + (shown_unit.empty() ? (dt == 1.0 ? std::string(" (samples)") : std::string()) : " (" + shown_unit + ")");
  pllab(xlabel.c_str(), ylabel.c_str(), "");
}

// The colour bar right of the image.
void colour_bar(const std::string& label, const log_power& l) {
  PLFLT bw = 0, bh = 0;
  PLINT label_opts[1] = {PL_COLORBAR_LABEL_RIGHT};
  const char* labels[1] = {label.c_str()};
  const char* axis_opts[1] = {"bcvtm"};
  PLFLT ticks[1] = {0.0};
  PLINT sub_ticks[1] = {0};
  PLINT n_values[1] = {2};
  PLFLT range[2] = {l.zmin, l.zmax};
  PLFLT* values[1] = {range};
  plcolorbar(&bw, &bh, PL_COLORBAR_IMAGE | PL_COLORBAR_LABEL_RIGHT, PL_POSITION_RIGHT | PL_POSITION_OUTSIDE |
             PL_POSITION_VIEWPORT, 0.015, 0.0, 0.018, 0.8, c_white, c_black, 1, 0.0, 0.0, 0, 0.0, 1, label_opts,
             labels, 1, axis_opts, ticks, sub_ticks, n_values, values);
}

// The global spectrum beside the image, on the same periods: power along x,
// with its level curve and their legend when tested.
void global_spectrum_panel(const scalogram_picture& s, const scalogram_frame& f, double& factor) {
  const std::size_t J = f.J;
  const bool test = s.global_signif.size() == J;
  // The power axis holds both the spectrum and its level curve.
  const double top = global_panel_top(s.global_power, test ? s.global_signif : std::vector<double>{});
  // The axis in units of 10^k where its numbers are small or large.
  const int exponent = power_axis_exponent(top);
  const double unit = std::pow(10.0, exponent);
  const double hi = top / unit;
  std::vector<double> power(s.global_power), level(test ? s.global_signif : std::vector<double>{});
  for (double& v : power) v /= unit;
  for (double& v : level) v /= unit;
  const std::string label =
      exponent == 0 ? s.global_label : s.global_label + " (#[0x00d7]10#u" + std::to_string(exponent) + "#d)";
  plvpor(0.76, 0.93, 0.11, 0.88);
  plwind(0.0, hi, f.ybottom, f.ytop);
  plcol0(c_grid);
  plbox("g", nice_step(hi, 3), 0, "g", 1.0, 0);
  plcol0(c_black);
  plslabelfunc(period_label, &factor);
  plbox("bcnst", nice_step(hi, 3), 0, "bcmstvo", 1.0, 0);
  plslabelfunc(nullptr, nullptr);
  if (test) {
    plcol0(c_denoised);
    pllsty(2);
    plwidth(1.6);
    finite_lines(level, f.ly);
    pllsty(1);
  }
  plcol0(c_black);
  plwidth(1.8);
  finite_lines(power, f.ly);
  plwidth(1.0);
  pllab(label.c_str(), "", "");
  if (test) {
    const std::string level = s.level_label + " level";
    PLINT opts[2] = {PL_LEGEND_LINE, PL_LEGEND_LINE};
    PLINT text_colours[2] = {c_black, c_black};
    const char* texts[2] = {"global", level.c_str()};
    PLINT line_colours[2] = {c_black, c_denoised};
    PLINT styles[2] = {1, 2};
    PLFLT widths[2] = {1.8, 1.6};
    PLFLT w = 0, h = 0;
    pllegend(&w, &h, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
             PL_POSITION_TOP | PL_POSITION_OUTSIDE, 0.0, 0.01, 0.08, c_white, c_black, 1, 0,
             0, 2, opts, 1.0, 0.7, 1.5, 0.0, text_colours, texts, nullptr, nullptr, nullptr, nullptr, line_colours,
             styles, widths, nullptr, nullptr, nullptr, nullptr);
  }
}

// The title over the scalogram and its colour bar (the legend of the
// global spectrum takes the top right).
void scalogram_title(const std::string& title, plot_size size, bool global) {
  plvpor(0.0, global ? 0.74 : 1.0, 0.0, 1.0);
  plwind(0.0, 1.0, 0.0, 1.0);
  plcol0(c_black);
  const std::vector<std::string> title_lines = wrapped(title, characters_across(size.width, global ? 0.72 : 0.95), 2);
  for (std::size_t k = 0; k < title_lines.size(); ++k)
    plmtex("t", -1.6 - 1.5 * static_cast<double>(k), 0.5, 0.5, title_lines[k].c_str());
}

}  // namespace

void plot_scalogram(const std::string& path, const scalogram_picture& s, plot_size size) {
  const std::size_t J = s.periods.size();
  const std::size_t N = s.coi.size();
  if (J == 0 || N == 0 || s.power.size() != J * N) throw bad_data("no scalogram to draw");
  picture pic(path, size);
  power_map();
  const log_power l = log_power_of(s);
  const scalogram_frame f = frame_of(s);
  const bool global = s.global_power.size() == J;
  power_image(f, l, global ? 0.62 : 0.86, size, s.squeezed);
  significance_contour(s, f);
  cone_of_influence(s, f);
  double factor = 1.0;
  scalogram_axes(s, f, factor);
  colour_bar(s.colour_label, l);
  if (global) global_spectrum_panel(s, f, factor);
  scalogram_title(s.title, size, global);
  pic.finish();
}

}  // namespace kcli
