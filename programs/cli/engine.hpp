// engine.hpp - the tool's calls into the library (korvane.hpp), in plain
// terms: every other part of the tool knows nothing of the library's types.
// A refusal of the library arrives as korvane::refusal (a
// std::invalid_argument) with the library's own message.
#pragma once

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
// The denoising methods of the library, the default first.
std::vector<std::string> denoise_methods();

struct denoise_request {
  std::string method;        // one of denoise_methods()
  std::string wavelet;
  int level = 0;             // 0: the largest the rule accepts
  std::string transform;     // dwt, swt, modwt
  std::string extension;     // sym, per
  std::string convolution;   // direct, fft (modwt)
  std::string rule;          // soft, hard
  std::string noise;         // all, first
  std::optional<double> sigma;
};

// The largest level the method takes for n samples (0 when none).
int largest_level(const denoise_request& r, int n);
std::vector<double> denoise(std::span<const double> x, const denoise_request& r);

// Images: whether the library denoises in 2-D, and the call.
bool has_image_denoiser() noexcept;
std::vector<double> denoise_image(std::span<const double> grid, int rows, int cols, const denoise_request& r);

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
};
struct scalogram_result {
  std::vector<double> scales, periods, coi;
  std::vector<double> power;       // scales x samples
  double variance = 0.0;
  double parameter = 0.0;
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
