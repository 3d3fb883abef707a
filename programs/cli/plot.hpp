// plot.hpp - the pictures of the tool, drawn with PLplot's cairo PNG driver.
//
// PLplot keeps global state: the functions here take a lock and may be
// called from any thread. Each writes its PNG through a temporary file in the
// target's folder, renamed at the end. They throw kcli::failure when the
// picture cannot be made.
#pragma once

#include <string>
#include <vector>

namespace kcli {

struct plot_size {
  int width = 1200, height = 800;
};

// "WxH", e.g. "1200x800" (each 100 to 8000), or nothing.
bool parse_plot_size(const std::string& text, plot_size& out);

struct time_axis {
  double dt = 1.0;          // the time between samples
  std::string unit;         // "" for none
  std::string label() const;  // "time (s)", "time", or "sample" when dt is 1 without a unit
};

struct denoise_panel {
  std::string name;                 // "" for a single series
  std::vector<double> noisy, denoised;
};

// Per series: the noisy and the denoised signal overlaid, and below it what
// was removed (noisy - denoised), on one time axis.
void plot_denoise(const std::string& path, const std::string& title, const time_axis& t,
                  const std::vector<denoise_panel>& panels, plot_size size);

// An image, its denoised copy and what was removed, side by side in grey.
void plot_image_denoise(const std::string& path, const std::string& title, int rows, int cols,
                        const std::vector<double>& noisy, const std::vector<double>& denoised, double maxval,
                        plot_size size);
// The same for an image of 1 to 4 channels (grey, grey + alpha, RGB, RGBA),
// colour shown as colour (32 levels a channel), alpha not shown, each panel
// drawn from a copy downsampled to the pixels the panel has.
void plot_image_denoise(const std::string& path, const std::string& title, int rows, int cols,
                        const std::vector<std::vector<double>>& noisy, const std::vector<std::vector<double>>& denoised,
                        double maxval, plot_size size);

struct scalogram_picture {
  std::string title;
  time_axis t;
  double t0 = 0.0;                  // time of the first sample
  std::vector<double> periods;      // per scale, in the units of t
  std::vector<double> coi;          // per sample: the cone of influence as a period
  std::vector<double> power;        // scales x samples, row j = scale j
  double variance = 1.0;            // power is shown as log2(power / variance)
  // Where power is significant: scales x samples of power / level (>= 1
  // inside), empty when not computed.
  std::vector<double> significance;
  // Per scale: the time average of the power (NaN where none was averaged),
  // and its significance level (empty when not computed), as "95%".
  std::vector<double> global_power, global_signif;
  std::string level_label;
  // What the colours and the side panel show (a squeezed plane names itself).
  std::string colour_label = "log#d2#u(power / variance)";
  std::string global_label = "global power";
  // A squeezed plane: each row a bin drawn as a band of its own (no
  // blending between rows), the colours spanning the cells that hold power,
  // and its empty cells (power 0) and those below the colours left as the
  // background.
  bool squeezed = false;
};

// log2 power over time and period (period axis logarithmic, growing
// downwards), the cone of influence shaded, the significance contour, a
// colour bar, and beside it the global spectrum over the same periods with
// its significance curve.
void plot_scalogram(const std::string& path, const scalogram_picture& s, plot_size size);

// The layout choices of the pictures, for their tests.
// The words of a title in lines of at most `width` characters (a word
// longer than that alone on its line), at most `most` lines (the last one
// ends with "..." when words are left over).
std::vector<std::string> wrapped(const std::string& text, std::size_t width, std::size_t most);
// The unit periods are shown in: seconds in ms when the shortest period is
// below 1 s (in us below 1 ms), so that a recording's periods read 1.953 to
// 4000 ms, not 0.001953125 s; other units as they are (factor 1).
void period_unit(const std::string& unit, double shortest, std::string& shown, double& factor);
// The top of the global spectrum's power axis: it holds the spectrum and its
// level curve (finite values), with a tenth to spare.
double global_panel_top(const std::vector<double>& power, const std::vector<double>& level);
// The power of ten the global panel's power axis is shown in: 0 when its
// top lies in [0.1, 1000), else the one that puts the top in [1, 10) (the
// label then says "x10^k", and the plotting library writes no exponent of
// its own over the label).
int power_axis_exponent(double top);

}  // namespace kcli
