// Stands in for engine.cpp until the library's C++ interface is built:
// every call that needs it fails with a message saying so.
#include "engine.hpp"
#include "failure.hpp"

namespace kcli::engine {

namespace {

[[noreturn]] void pending() {
  throw bad_usage("this build has no wavelet library behind the tool yet (its C++ interface is not built)");
}

}  // namespace

const char* library_version() noexcept { return "pending"; }
std::vector<wavelet_info> wavelets() { pending(); }
wavelet_filters filters(const std::string&) { pending(); }
bool is_wavelet(const std::string&) { return true; }
std::vector<std::string> denoise_methods() { return {"visushrink", "sureshrink", "modwtshrink"}; }
int largest_level(const denoise_request&, int) { pending(); }
std::vector<double> denoise(std::span<const double>, const denoise_request&) { pending(); }
bool has_image_denoiser() noexcept { return false; }
std::vector<double> denoise_image(std::span<const double>, int, int, const denoise_request&) { pending(); }
coefficient_file forward(std::span<const double>, const transform_request&) { pending(); }
std::vector<double> inverse(const coefficient_file&) { pending(); }
scalogram_result scalogram(std::span<const double>, const scalogram_request&) { pending(); }
packets_result best_basis(std::span<const double>, const packets_request&) { pending(); }

}  // namespace kcli::engine
