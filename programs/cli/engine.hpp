// engine.hpp - the tool's calls into the library (korvane.hpp), in plain
// terms: every other part of the tool knows nothing of the library's types.
// A refusal of the library arrives as korvane::refusal (a
// std::invalid_argument) with the library's own message.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "coefficient_file.hpp"

namespace kcli::engine {

const char* library_version() noexcept;

// ---- wavelets ----------------------------------------------------------------
struct wavelet_info {
  std::string name, family;
  int filter_length = 0;
  bool orthogonal = false;
  int vanishing_moments = -1;    // -1 where not defined
};
std::vector<wavelet_info> wavelets();
struct wavelet_filters {
  wavelet_info info;
  std::vector<double> dec_lo, dec_hi, rec_lo, rec_hi;
};
wavelet_filters filters(const std::string& name);
bool is_wavelet(const std::string& name);

// ---- denoising -------------------------------------------------------------
// The denoising methods of the library, its default first.
std::vector<std::string> denoise_methods();

// What a method takes: the transforms it works over (the first its
// default), or none and wavelets of its own (the default method chooses
// among its own wavelets, levels and stages).
struct method_facts {
  std::vector<std::string> transforms;
  std::vector<std::string> own_wavelets;   // empty: it takes --wavelet
  bool prior = false;                      // takes --prior and --laplace-scale
  bool rule = false;                       // takes --rule (soft, hard)
  // The method's defaults, from the library's table of methods.
  std::string wavelet;                     // "" with own wavelets
  int level_count = 0;                     // that many levels or fewer; 0: the auto rule
  std::string noise;                       // its noise estimate by default
  std::string summary;
};
method_facts facts(const std::string& method);
// The library's table of methods and their defaults, as --help prints it.
std::string method_defaults_text();

struct denoise_request {
  std::string method;        // one of denoise_methods()
  std::string wavelet;       // "" for a method with its own wavelets
  int level = 0;             // > 0: the count; 0: the library's auto rule
  std::string transform;     // dwt, swt, modwt ("" for a method of its own)
  std::string extension;     // sym, per
  std::string convolution;   // direct, fft (modwt)
  std::string rule;          // soft, hard
  std::string noise;         // all, first, robust (empty: the method's default)
  std::string prior = "laplace";          // empbayes: laplace, cauchy
  std::optional<double> laplace_scale;    // empbayes with laplace: a fixed scale
  int shifts = 1;                         // cycle spinning of the methods over dwt
  std::optional<double> sigma;
  // Fixed thresholds, one per level from the finest (empty: the method's
  // own): the detail of level j shrunk by thresholds[j - 1] with the rule.
  std::vector<double> thresholds;
};

// The largest level the method takes for n samples (0 when none), and the
// library's auto rule for them.
int largest_level(const denoise_request& r, int n);
int auto_level(const denoise_request& r, int n);
// The denoised series; for a method that chooses (the default), `chosen`
// receives what it chose, in words.
std::vector<double> denoise(std::span<const double> x, const denoise_request& r, std::string* chosen = nullptr);

// ---- images ---------------------------------------------------------------------
// The library's two-dimensional methods, its default first.
std::vector<std::string> image_methods();

struct image_request {
  std::string method;              // one of image_methods()
  std::string wavelet;             // "": the method's default
  int levels = 0;                  // 0: the library's choice
  std::string transform;           // "": the default (dwt, swt, modwt)
  std::string extension;           // "": the transform's default
  std::string rule = "soft";
  int shifts = 1;                  // cycle spinning: shifts per axis
  bool dct_stage = false;          // the window stage after the two-stage method
  std::optional<double> sigma;     // in the image's units
  double maxval = 255;             // the image lies in [0, maxval]: the result is clamped to it
  double minval = 0;               // (a float image: in [minval, maxval])
};

// The defaults of the library's image denoiser, as words.
struct image_defaults {
  std::string method, wavelet, transform;
};
image_defaults image_denoise_defaults();

// A rows x cols grid (row order) denoised.
std::vector<double> denoise_image(std::span<const double> grid, int rows, int cols, const image_request& r);
// The level count and noise level the library takes for it (the request's,
// else its choice and its estimate).
// The levels the image default takes for this grid (deeper on a smooth
// image), at noise level sigma.
int image_levels(std::span<const double> grid, int rows, int cols, const image_request& r, double sigma);
double image_sigma(std::span<const double> grid, int rows, int cols, const image_request& r);
// For --verbose on a grey image: what the default's guard did (empty where
// it kept the estimate or does not apply).
std::string image_guard_words(std::span<const double> grid, int rows, int cols, const image_request& r);
// An image of 1 to 4 channels (grey, grey + alpha, RGB, RGBA; one grid each)
// denoised: the colour channels through the library's colour denoiser
// (the opponent transform), alpha as it came.
std::vector<std::vector<double>> denoise_color_image(const std::vector<std::vector<double>>& channels, int rows,
                                                     int cols, const image_request& r);
// A grey stack of pages x rows x cols values denoised as a volume (the
// library's 3-D default; the request's sigma and range apply).
std::vector<double> denoise_volume(std::span<const double> stack, int pages, int rows, int cols, const image_request& r);

// ---- streams -------------------------------------------------------------------
// The methods a stream runs (over its transform): visushrink (swt) and
// modwtshrink (modwt) with the universal threshold, sureshrink (swt) with
// SURE per block; any of them with fixed thresholds.
std::vector<std::string> stream_methods();

struct stream_request {
  std::string method;              // one of stream_methods()
  std::string wavelet;
  int level = 4;
  std::string transform;           // swt or modwt
  std::string rule;                // soft, hard
  std::optional<double> sigma;     // known noise level; none: estimated over the window
  std::vector<double> thresholds;  // fixed, one per level from the finest (empty: the method's)
  int window = 1024;               // noise window; block length of sureshrink
  long long nominal_length = 0;    // the universal threshold's length with a known sigma (0: the window)
};

// A stream denoiser: push() takes samples and writes the outputs that are
// ready (at most in.size()), flush() the last pending() at the end. Output t
// is written once sample t + delay() is in.
class stream {
 public:
  explicit stream(const stream_request& r);
  ~stream();
  stream(const stream&) = delete;
  stream& operator=(const stream&) = delete;
  std::size_t push(std::span<const double> in, std::span<double> out);
  std::size_t flush(std::span<double> out);
  long long delay() const noexcept;
  std::size_t pending() const noexcept;
  int filter_length() const noexcept;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// ---- transforms --------------------------------------------------------------
struct transform_request {
  std::string wavelet, method, extension, convolution;
  int levels = 0;            // 0: the most the transform takes
};
coefficient_file forward(std::span<const double> x, const transform_request& r);
std::vector<double> inverse(const coefficient_file& c);

// ---- continuous transform ------------------------------------------------------
struct scalogram_request {
  std::string family = "morlet";   // morlet, paul, dog
  double parameter = 0.0;          // 0: the family's default
  double dt = 1.0;
  double s0 = 0.0;                 // 0: 2 dt
  double dj = 0.25;
  int scales = 0;                  // 0: up to N dt / 2 ... as many as fit
  // The tests against red noise (Torrence and Compo), when a level is given.
  std::optional<double> level;     // e.g. 0.95
  std::optional<double> lag1;      // none: estimated from the series
  bool outside_coi = false;        // the global spectrum averages outside the cone only
  bool count_all_samples = false;  // its degrees of freedom count N samples, not N - s (the default)
  // The global spectrum's test is needed (a file of it was asked): a wavelet
  // without the library's decorrelation factor is refused then; otherwise the
  // spectrum goes without its level.
  bool global_test_required = false;
  std::optional<double> band_p1, band_p2;   // the scale average over these periods
  double gamma = 3.0;              // morse: the exponent (parameter is beta)
  // Synchrosqueezing: the squeezed plane (bins on the scales' periods), and
  // the series of the bins whose periods lie in [squeeze_p1, squeeze_p2].
  bool synchrosqueeze = false;
  double squeeze_threshold = 1e-8;
  std::optional<double> squeeze_p1, squeeze_p2;
};
struct scale_average {
  std::vector<double> average;     // per sample
  int first_scale = 0, last_scale = 0;
  double dof = 0.0, signif = 0.0;
};
struct scalogram_result {
  std::vector<double> scales, periods, coi;
  std::vector<double> power;       // scales x samples
  double variance = 0.0;           // population variance (the picture's unit)
  double parameter = 0.0;
  std::vector<double> global_power;               // per scale: the time average of the power
  // With a level: the lag-1 autocorrelation used, the local level per scale,
  // and the global spectrum's level and degrees of freedom (empty when the
  // wavelet has no decorrelation factor and the test was not required).
  double lag1 = 0.0;
  std::vector<double> signif, global_signif, global_dof;
  std::optional<scale_average> band;
  // With synchrosqueeze: |T|^2 of the squeezed plane (scales x samples, bin j
  // on period j), its time average per bin, and the band's series.
  std::vector<double> squeezed_power, squeezed_global;
  std::vector<double> squeezed_band;
};
scalogram_result scalogram(std::span<const double> x, const scalogram_request& r);

// ---- packets ---------------------------------------------------------------------
struct packets_request {
  std::string wavelet, extension, entropy;
  double entropy_parameter = 0.0;
  int levels = 0;                  // 0: the most the transform takes
};
struct packet_node {
  int level = 0, position = 0;
  std::vector<double> values;
};
struct packets_result {
  int levels = 0;
  std::vector<packet_node> basis;
};
packets_result best_basis(std::span<const double> x, const packets_request& r);

}  // namespace kcli::engine
