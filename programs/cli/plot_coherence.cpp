/*
 * Draws the coherence of two series, A and B, over time and period as a PNG. After the input
 * checks the page is painted in layers: colour image, level contour, phase arrows, cone of
 * influence, then axes, texts and colour bar; later layers cover earlier ones, so their order
 * matters. Vertical positions are log2 of the period, turned back into periods only for the axis
 * labels. PLplot's state is global, so the drawing runs under one lock.
 */
#include "plot_coherence.hpp"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numbers>

#include "failure.hpp"
#include "io/files.hpp"

namespace kcli {

namespace {

// PLplot keeps global state; 'korvane coherence' draws one picture per run,
// and this lock keeps two of its pictures apart all the same.
std::mutex coherence_plot_lock;

enum colour : PLINT { c_white = 0, c_black = 1, c_grid = 5, c_coi = 6, c_arrow = 7 };

bool cairo_png_available() {
  int n = 64;
  std::vector<const char*> m(static_cast<std::size_t>(n)), d(static_cast<std::size_t>(n));
  const char** menus = m.data();
  const char** names = d.data();
  plgFileDevs(&menus, &names, &n);
  for (int i = 0; i < n; ++i)
    if (names[i] && std::strcmp(names[i], "pngcairo") == 0) return true;
  return false;
}

// A matrix view for PLplot: columns of x, each of ny values.
struct matrix {
  std::vector<PLFLT> data;
  // Pointers into data, one per x column. A copied matrix would still point into the original's
  // storage, so pass it by reference.
  std::vector<PLFLT*> rows;
  matrix(std::size_t nx, std::size_t ny) : data(nx * ny), rows(nx) {
    for (std::size_t i = 0; i < nx; ++i) rows[i] = data.data() + i * ny;
  }
};

// The y axis is in log2 of the period, so a tick at 3 is written as 8; other axes are written as
// they are.
void period_label(PLINT axis, PLFLT value, char* label, PLINT length, PLPointer) {
  std::snprintf(label, static_cast<std::size_t>(length), "%g", axis == PL_Y_AXIS ? std::exp2(value) : value);
}

// From dark blue (no coherence) through green to yellow (1).
void coherence_map() {
  PLFLT pos[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
  PLFLT r[5] = {0.10, 0.13, 0.20, 0.60, 0.99};
  PLFLT g[5] = {0.10, 0.30, 0.60, 0.80, 0.91};
  PLFLT b[5] = {0.40, 0.60, 0.55, 0.30, 0.14};
  plscmap1n(256);
  plscmap1l(1, 5, pos, r, g, b, nullptr);
}

}  // namespace

void plot_coherence(const std::string& path, const coherence_picture& p, plot_size size) {
  const std::size_t J = p.periods.size(), N = p.coi.size();
  // Both arrays hold J rows of N samples, with scale j at sample i in element j * N + i; the
  // indexing below relies on these sizes.
  if (J == 0 || N == 0 || p.coherence.size() != J * N || p.phase.size() != J * N)
    throw bad_data("no coherence to draw");
  if (!cairo_png_available())
    throw bad_usage("cannot draw " + path + ": PLplot's cairo PNG driver is not installed",
                    "install the Debian package plplot-driver-cairo");
  const std::lock_guard<std::mutex> lock(coherence_plot_lock);
  temporary_output out(path);
  // Device, file name, page size and background must be set before plinit, which starts the output
  // with them.
  plsdev("pngcairo");
  plsfnam(out.name().c_str());
  plspage(0.0, 0.0, size.width, size.height, 0, 0);
  plscolbg(255, 255, 255);
  plinit();
  plscol0(c_white, 255, 255, 255);
  plscol0(c_black, 0, 0, 0);
  plscol0(c_grid, 225, 225, 225);
  plscol0a(c_coi, 255, 255, 255, 0.55);
  plscol0(c_arrow, 0, 0, 0);
  pladv(0);
  plschr(0.0, 0.8);
  coherence_map();

  std::vector<double> ly(J);
  for (std::size_t j = 0; j < J; ++j) ly[j] = std::log2(p.periods[j]);
  // The periods must be positive and evenly spaced in log2, since the first step is used for all.
  // Half a step at each end gives the outer scales full bands: periods 2, 4, 8 give an axis from
  // 0.5 to 3.5.
  const double step = J > 1 ? ly[1] - ly[0] : 1.0;
  const double ytop = ly[0] - 0.5 * step, ybottom = ly[J - 1] + 0.5 * step;
  const double dt = p.t.dt;
  const double x0 = p.t0 - 0.5 * dt, x1 = p.t0 + (static_cast<double>(N) - 0.5) * dt;

  // The image, rows finer than the scales (linear in log period between them).
  const double vx0 = 0.08, vx1 = 0.86, vy0 = 0.15, vy1 = 0.88;
  const double image_height = (vy1 - vy0) * size.height;
  // Aims at rows about two pixels high, at most 16 per scale: at page height 800 the image has 584
  // pixels, so 50 scales get 5 rows each (5.84 cut down).
  const std::size_t sub =
      std::clamp<std::size_t>(static_cast<std::size_t>(image_height / static_cast<double>(J) / 2.0), 1, 16);
  const std::size_t R = J * sub;
  matrix z(N, R);
  for (std::size_t r = 0; r < R; ++r) {
    const double y = ytop + (static_cast<double>(r) + 0.5) * (ybottom - ytop) / static_cast<double>(R);
    // The row's position counted in scales. With periods 2, 4, 8 and sub = 2, row 2 lies at y =
    // 1.75, so f = 0.75 mixes a quarter of scale 0 with three quarters of scale 1. Rows beyond the
    // outer centres take the nearest scale unmixed.
    const double f = J > 1 ? (y - ly[0]) / step : 0.0;
    std::size_t j0 = 0;
    double w = 0.0;
    if (f > 0) {
      j0 = std::min(static_cast<std::size_t>(f), J - 1);
      w = j0 + 1 < J ? f - static_cast<double>(j0) : 0.0;
    }
    const std::size_t j1 = std::min(j0 + 1, J - 1);
    for (std::size_t i = 0; i < N; ++i)
      z.rows[i][r] = std::clamp<PLFLT>((1.0 - w) * p.coherence[j0 * N + i] + w * p.coherence[j1 * N + i], 0.0, 1.0);
  }
  plvpor(vx0, vx1, vy0, vy1);
  plwind(x0, x1, ybottom, ytop);
  plimagefr(z.rows.data(), static_cast<PLINT>(N), static_cast<PLINT>(R), x0, x1, ytop, ybottom, 0.0, 1.0, 0.0, 1.0,
            nullptr, nullptr);

  // The contour where the coherence crosses its level.
  const bool tested = p.level.size() == J;
  if (tested && J > 1 && N > 1) {
    matrix sig(N, J);
    for (std::size_t j = 0; j < J; ++j)
      for (std::size_t i = 0; i < N; ++i)
        sig.rows[i][j] = p.level[j] > 0 ? p.coherence[j * N + i] / p.level[j] : 0.0;
    std::vector<PLFLT> cx(N), cy(J);
    for (std::size_t i = 0; i < N; ++i) cx[i] = p.t0 + static_cast<double>(i) * dt;
    for (std::size_t j = 0; j < J; ++j) cy[j] = ly[j];
    PLcGrid centres{cx.data(), cy.data(), nullptr, static_cast<PLINT>(N), static_cast<PLINT>(J), 0};
    PLFLT one = 1.0;
    plcol0(c_black);
    plwidth(1.6);
    plcont(sig.rows.data(), static_cast<PLINT>(N), static_cast<PLINT>(J), 1, static_cast<PLINT>(N), 1,
           static_cast<PLINT>(J), &one, 1, pltr1, &centres);
    plwidth(1.0);
  }

  // Phase arrows on a grid of about 40 columns and 18 rows, where the
  // coherence is above its level (above 0.5 untested) inside the cone.
  const double width_px = (vx1 - vx0) * size.width, height_px = (vy1 - vy0) * size.height;
  const std::size_t columns = std::max<std::size_t>(1, std::min<std::size_t>(N, 40));
  const std::size_t rows = std::max<std::size_t>(1, std::min<std::size_t>(J, 18));
  const double cell_px = std::min(width_px / static_cast<double>(columns), height_px / static_cast<double>(rows));
  const double length_px = 0.8 * cell_px;
  const double per_px_x = (x1 - x0) / width_px, per_px_y = (ybottom - ytop) / height_px;
  plcol0(c_arrow);
  plwidth(1.3);
  for (std::size_t a = 0; a < rows; ++a) {
    // The scale in the middle of the cell: with 50 scales in 18 rows, the first row takes scale 1
    // and the last scale 48, so the index stays below J.
    const std::size_t j = static_cast<std::size_t>((static_cast<double>(a) + 0.5) * static_cast<double>(J) /
                                                   static_cast<double>(rows));
    for (std::size_t b = 0; b < columns; ++b) {
      const std::size_t i = static_cast<std::size_t>((static_cast<double>(b) + 0.5) * static_cast<double>(N) /
                                                     static_cast<double>(columns));
      const double r2 = p.coherence[j * N + i];
      // The comparisons are negated so that a NaN coherence, level or cone value also skips the
      // arrow.
      if (!(r2 > (tested ? p.level[j] : 0.5)) || !(p.periods[j] <= p.coi[i])) continue;
      const double phi = p.phase[j * N + i];
      // Screen vectors in pixels (up is +), then to world units (y grows down).
      const double ux = std::cos(phi), uy = std::sin(phi);
      const double cx = p.t0 + static_cast<double>(i) * dt, cy = ly[j];
      auto world = [&](double sx, double sy) { return std::pair<double, double>{cx + sx * per_px_x, cy - sy * per_px_y}; };
      const auto tail = world(-0.5 * length_px * ux, -0.5 * length_px * uy);
      const auto head = world(0.5 * length_px * ux, 0.5 * length_px * uy);
      pljoin(tail.first, tail.second, head.first, head.second);
      // The barbs turn 2.6 radians (about 149 degrees) off the arrow's direction, so from the head
      // they point back along the shaft.
      for (double turn : {2.6, -2.6}) {
        const double hx = std::cos(phi + turn), hy = std::sin(phi + turn);
        const auto barb = world(0.5 * length_px * ux + 0.35 * length_px * hx, 0.5 * length_px * uy + 0.35 * length_px * hy);
        pljoin(head.first, head.second, barb.first, barb.second);
      }
    }
  }
  plwidth(1.0);

  // The cone of influence: periods above it are shaded.
  std::vector<PLFLT> px, py;
  px.push_back(x0);
  py.push_back(ybottom);
  for (std::size_t i = 0; i < N; ++i) {
    // A cone value that is not positive has no logarithm and goes to the top, which shades that
    // sample's whole height; the clamp keeps the outline inside the axes.
    const double c = p.coi[i] > 0 ? std::log2(p.coi[i]) : ytop;
    px.push_back(p.t0 + static_cast<double>(i) * dt);
    py.push_back(std::clamp(c, ytop, ybottom));
  }
  px.push_back(x1);
  py.push_back(ybottom);
  plcol0(c_coi);
  plfill(static_cast<PLINT>(px.size()), px.data(), py.data());
  plcol0(c_black);
  plwidth(1.2);
  // Skips the two bottom corners, which only close the shaded polygon, so just the cone's edge is
  // drawn.
  plline(static_cast<PLINT>(px.size() - 2), px.data() + 1, py.data() + 1);
  plwidth(1.0);

  plslabelfunc(period_label, nullptr);
  // With y in log2, a tick step of 1.0 marks each doubling of the period; the "o" option sends the
  // y labels through period_label.
  plbox("bcnst", 0.0, 0, "bcnstvo", 1.0, 0);
  plslabelfunc(nullptr, nullptr);
  const std::string unit = p.t.unit.empty() ? std::string() : " (" + p.t.unit + ")";
  const std::string xlabel = p.t.unit.empty() && dt == 1.0 ? "time (samples)" : "time" + unit;
  const std::string ylabel = (p.t.unit.empty() && dt == 1.0 ? std::string("period (samples)") : "period" + unit);
  pllab(xlabel.c_str(), ylabel.c_str(), "");
  plmtex("t", 1.2, 0.0, 0.0, p.title.c_str());
  const std::string legend = std::string("arrows: phase of A against B (right: in phase, left: anti-phase, up: A "
                                         "leads by 90#uo#d)") +
                             (tested ? "; contour: the " + p.level_label + " level" : std::string());
  plmtex("b", 5.6, 0.0, 0.0, legend.c_str());

  PLFLT bw = 0, bh = 0;
  PLINT label_opts[1] = {PL_COLORBAR_LABEL_RIGHT};
  const char* labels[1] = {"coherence R#u2#d"};
  const char* axis_opts[1] = {"bcvtm"};
  PLFLT ticks[1] = {0.2};
  PLINT sub_ticks[1] = {0};
  PLINT n_values[1] = {2};
  PLFLT range[2] = {0.0, 1.0};
  PLFLT* values[1] = {range};
  plcolorbar(&bw, &bh, PL_COLORBAR_IMAGE | PL_COLORBAR_LABEL_RIGHT,
             PL_POSITION_RIGHT | PL_POSITION_OUTSIDE | PL_POSITION_VIEWPORT, 0.015, 0.0, 0.018, 0.8, c_white, c_black,
             1, 0.0, 0.0, 0, 0.0, 1, label_opts, labels, 1, axis_opts, ticks, sub_ticks, n_values, values);
  // Ending PLplot finishes and closes the PNG, so it must come before the commit.
  plend();
  out.commit();
}

}  // namespace kcli
