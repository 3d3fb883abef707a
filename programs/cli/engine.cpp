// The tool's calls into libkorvane's C++ interface.
#include "engine.hpp"

#include <korvane/korvane.hpp>

#include <algorithm>
#include <cmath>
#include <complex>

#include "failure.hpp"

namespace kcli::engine {

namespace {

korvane::method method_of(const std::string& m) { return korvane::parse_method(m); }

}  // namespace

const char* library_version() noexcept { return korvane::version(); }

// ---- wavelets ---------------------------------------------------------------

namespace {

wavelet_info info_of(const korvane::wavelet& w) {
  return {w.name(), w.family(), w.filter_length(), w.orthogonal(), w.vanishing_moments()};
}

}  // namespace

std::vector<wavelet_info> wavelets() {
  std::vector<wavelet_info> out;
  for (const auto& name : korvane::wavelet::names()) out.push_back(info_of(korvane::wavelet(name)));
  return out;
}

bool is_wavelet(const std::string& name) {
  const auto names = korvane::wavelet::names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

wavelet_filters filters(const std::string& name) {
  const korvane::wavelet w(name);
  auto v = [](std::span<const double> s) { return std::vector<double>(s.begin(), s.end()); };
  return {info_of(w), v(w.dec_lo()), v(w.dec_hi()), v(w.rec_lo()), v(w.rec_hi())};
}

// ---- denoising ----------------------------------------------------------------

std::vector<std::string> denoise_methods() { return {"visushrink", "sureshrink", "modwtshrink"}; }

namespace {

korvane::shrink_options shrink_options_of(const denoise_request& r) {
  korvane::shrink_options o;
  o.transform = method_of(r.transform);
  o.ext = korvane::parse_extension(r.extension);
  o.conv = korvane::parse_convolution(r.convolution);
  o.rule = korvane::parse_threshold_rule(r.rule);
  o.noise = korvane::parse_noise_estimate(r.noise);
  o.sigma = r.sigma;
  o.refuse_non_finite = true;
  return o;
}

}  // namespace

int largest_level(const denoise_request& r, int n) {
  const korvane::wavelet w(r.wavelet);
  const int rule = korvane::shrink_level_limit(n, w.filter_length());
  const int transform = korvane::max_level(method_of(r.transform), n);
  return std::max(0, std::min(rule, transform));
}

std::vector<double> denoise(std::span<const double> x, const denoise_request& r) {
  const int n = static_cast<int>(x.size());
  const int J = r.level > 0 ? r.level : largest_level(r, n);
  if (J < 1) {
    const korvane::wavelet w(r.wavelet);
    throw bad_data("has " + std::to_string(n) + " samples, too few for one level with " + r.wavelet +
                       " (at least " + std::to_string(2 * (w.filter_length() - 1)) + ")",
                   "a shorter wavelet (e.g. --wavelet haar) needs fewer samples");
  }
  const korvane::shrink_options o = shrink_options_of(r);
  if (r.method == "visushrink") return korvane::visushrink(x, J, r.wavelet, o);
  if (r.method == "sureshrink") return korvane::sureshrink(x, J, r.wavelet, o);
  if (r.method == "modwtshrink") return korvane::modwtshrink(x, J, r.wavelet, o);
  throw bad_usage("--method " + r.method + " is not a denoising method");
}

// The library has no two-dimensional denoiser yet: this is where it goes.
bool has_image_denoiser() noexcept { return false; }

std::vector<double> denoise_image(std::span<const double>, int, int, const denoise_request&) {
  throw bad_usage("this build of the library has no two-dimensional denoiser, so images cannot be denoised yet",
                  "denoise a series (txt, csv) or a recording (wav, flac, aiff)");
}

// ---- transforms -------------------------------------------------------------------

coefficient_file forward(std::span<const double> x, const transform_request& r) {
  const korvane::wavelet w(r.wavelet);
  const korvane::method m = method_of(r.method);
  const int n = static_cast<int>(x.size());
  int J = r.levels;
  if (J == 0) {
    J = std::min(korvane::shrink_level_limit(n, w.filter_length()), korvane::max_level(m, n));
    J = std::max(J, std::min(1, korvane::max_level(m, n)));
  }
  korvane::transform t(w, m, n, J);
  if (!r.extension.empty()) t.set_extension(korvane::parse_extension(r.extension));
  if (m == korvane::method::modwt) t.set_convolution(korvane::parse_convolution(r.convolution));
  t.forward(x);
  coefficient_file c;
  c.wavelet = r.wavelet;
  c.method = r.method;
  c.extension = korvane::to_string(t.get_extension());
  if (m == korvane::method::modwt) c.convolution = korvane::to_string(t.get_convolution());
  c.levels = t.levels();
  c.length = n;
  const auto lengths = t.level_lengths();
  for (int b = 0; b <= c.levels; ++b) c.block_lengths.push_back(lengths[static_cast<std::size_t>(b)]);
  const auto coefficients = t.coefficients();
  c.values.assign(coefficients.begin(), coefficients.end());
  return c;
}

std::vector<double> inverse(const coefficient_file& c) {
  const korvane::wavelet w(c.wavelet);
  const korvane::method m = method_of(c.method);
  korvane::transform t(w, m, c.length, c.levels);
  if (!c.extension.empty()) t.set_extension(korvane::parse_extension(c.extension));
  if (m == korvane::method::modwt && !c.convolution.empty())
    t.set_convolution(korvane::parse_convolution(c.convolution));
  const auto lengths = t.level_lengths();
  for (int b = 0; b <= c.levels; ++b) {
    const int want = lengths[static_cast<std::size_t>(b)];
    const int have = c.block_lengths[static_cast<std::size_t>(b)];
    if (want != have) {
      const int level = b == 0 ? c.levels : c.levels - b + 1;
      throw bad_data("level " + std::to_string(level) + ", band " + (b == 0 ? "A" : "D") + " has " +
                     std::to_string(have) + " values, and a " + c.wavelet + " " + c.method + " of " +
                     std::to_string(c.length) + " samples to " + std::to_string(c.levels) + " levels has " +
                     std::to_string(want) + " there");
    }
  }
  const auto coefficients = t.coefficients();
  std::copy(c.values.begin(), c.values.end(), coefficients.begin());
  return t.inverse();
}

// ---- continuous transform ------------------------------------------------------------

scalogram_result scalogram(std::span<const double> x, const scalogram_request& r) {
  const int n = static_cast<int>(x.size());
  const double s0 = r.s0 > 0 ? r.s0 : 2.0 * r.dt;
  int J = r.scales;
  if (J == 0) J = std::max(1, static_cast<int>(std::floor(std::log2(n * r.dt / s0) / r.dj)) + 1);
  korvane::cwt c(korvane::parse_cwt_family(r.family), r.parameter, n, r.dt, J);
  c.set_scales(s0, r.dj, korvane::scale_type::pow, 2);
  c.forward(x);
  scalogram_result out;
  out.scales.assign(c.scales().begin(), c.scales().end());
  out.periods.assign(c.periods().begin(), c.periods().end());
  out.coi.assign(c.coi().begin(), c.coi().end());
  const auto coefficients = c.coefficients();
  out.power.resize(coefficients.size());
  for (std::size_t i = 0; i < coefficients.size(); ++i) out.power[i] = std::norm(coefficients[i]);
  out.variance = korvane::var(x);
  out.parameter = c.parameter();
  return out;
}

// ---- packets ---------------------------------------------------------------------------

packets_result best_basis(std::span<const double> x, const packets_request& r) {
  const korvane::wavelet w(r.wavelet);
  const int n = static_cast<int>(x.size());
  int J = r.levels;
  if (J == 0)
    J = std::max(std::min(korvane::shrink_level_limit(n, w.filter_length()), korvane::max_level(korvane::method::dwt, n)),
                 std::min(1, korvane::max_level(korvane::method::dwt, n)));
  korvane::packets p(w, n, J);
  p.set_extension(korvane::parse_extension(r.extension));
  p.set_entropy(korvane::parse_entropy(r.entropy), r.entropy_parameter);
  p.forward(x);
  packets_result out;
  out.levels = p.levels();
  for (const auto& id : p.basis()) {
    const auto v = p.node(id.level, id.position);
    out.basis.push_back({id.level, id.position, std::vector<double>(v.begin(), v.end())});
  }
  return out;
}

}  // namespace kcli::engine
