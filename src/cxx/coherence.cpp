// The C++ interface of the two-series analysis: korvane::coherence owns the
// two internal transforms and the arrays of the pair.
#include <korvane/korvane.hpp>

#include <cmath>
#include <limits>

#include "cxx/choices.hpp"
#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "transforms/continuous.hpp"
#include "transforms/cwt_cross.hpp"
#include "transforms/cwt_significance.hpp"

namespace korvane {
namespace d = detail;

namespace {

// Marks a statistic that does not exist: before the first transform, or for a series that gives no
// lag-1 estimate.
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

double lag1_of(const d::SeriesMoments& m) {
  // Written as a negated comparison so that a NaN c0 is turned away along with zero and negative
  // ones.
  if (m.N < 3 || !(m.c0 > 0.0)) return no_value;
  return d::named_in("wtc", [&] { return d::estimate_lag1(m); });
}

}  // namespace

struct coherence::impl {
  // Both transforms are built and configured with the same arguments, which is why the accessors
  // for scales, periods and lengths read x alone.
  d::Cwt x, y;
  std::vector<std::complex<double>> cross;
  std::vector<double> r2, phase;
  double lag1_x = no_value, lag1_y = no_value, var_x = no_value, var_y = no_value;
  // True only between a completed transform() and the next change of scales or gamma, or the start
  // of another transform().
  bool transformed = false;

  // Gate for the methods that need a finished transform; function is the name the refusal carries,
  // so each caller passes its own.
  const impl& done(const char* function) const {
    if (!transformed) d::refuse_as(function, d::msg::no_coherence);
    return *this;
  }
};

coherence::coherence(cwt_family family, double parameter, int N, double dt, int J)
    : impl_(new impl{d::Cwt(d::as<d::CwtFamily>(family), parameter, N, dt, J),
                     d::Cwt(d::as<d::CwtFamily>(family), parameter, N, dt, J),
                     {}, {}, {}}) {
  // One element per scale and sample: N = 100 and J = 20 give 2000 in each array. They hold zeros
  // until transform() fills them.
  const auto size = static_cast<std::size_t>(N) * static_cast<std::size_t>(J);
  impl_->cross.assign(size, {});
  impl_->r2.assign(size, 0.0);
  impl_->phase.assign(size, 0.0);
}
coherence::~coherence() = default;
coherence::coherence(coherence&&) noexcept = default;
coherence& coherence::operator=(coherence&&) noexcept = default;

void coherence::set_scales(double s0, double dj, scale_type type, int power) {
  const auto t = d::as<d::ScaleType>(type);
  impl_->x.set_scales(s0, dj, t, power);
  impl_->y.set_scales(s0, dj, t, power);
  // The arrays and statistics still describe the old scales, so done() must refuse until
  // transform() runs again. The plain accessors do not check the flag and keep returning the old
  // values.
  impl_->transformed = false;
}

void coherence::set_morse_gamma(double gamma) {
  impl_->x.set_morse_gamma(gamma);
  impl_->y.set_morse_gamma(gamma);
  impl_->transformed = false;
}

// All input checks come before the flag is cleared, so refused input leaves an earlier result
// usable. Lengths are compared with each other first, then with the configured N, which lets the
// loop below index both spans up to N.
void coherence::transform(std::span<const double> x, std::span<const double> y) {
  impl& s = *impl_;
  if (x.size() != y.size()) d::refuse_as("wtc", d::msg::series_lengths, x.size(), y.size());
  const auto N = static_cast<std::size_t>(s.x.signal_length());
  if (x.size() != N) d::refuse_as("wtc", d::msg::span_length, x.size(), s.x.signal_length());
  for (auto v : {x, y})
    for (std::size_t i = 0; i < N; ++i)
      if (!std::isfinite(v[i])) d::refuse_as("wtc", d::msg::not_finite, i, v[i]);
  // Cleared before the first write: if a later step throws, the arrays may mix old and new
  // results, and done() then refuses them.
  s.transformed = false;
  s.x.forward(x.data());
  s.y.forward(y.data());
  // Reads the coefficients that both forward() calls have just produced, so it cannot move above
  // them.
  d::named_in("wtc", [&] { return d::wavelet_coherence(s.x, s.y, s.r2, s.phase); });
  d::cross_transform(s.x, s.y, s.cross);
  const d::SeriesMoments mx = d::series_moments(x), my = d::series_moments(y);
  s.lag1_x = lag1_of(mx);
  s.lag1_y = lag1_of(my);
  s.var_x = mx.variance;
  s.var_y = my.variance;
  // Set last, once the arrays and the statistics all belong to the same pair of series.
  s.transformed = true;
}

// The spans view storage owned by impl_, so they show new values after the next transform() and
// must not outlive that storage.
std::span<const std::complex<double>> coherence::cross() const noexcept { return impl_->cross; }
std::span<const double> coherence::coherence_values() const noexcept { return impl_->r2; }
std::span<const double> coherence::phase() const noexcept { return impl_->phase; }
std::span<const double> coherence::scales() const noexcept { return impl_->x.scales(); }
std::span<const double> coherence::periods() const noexcept { return impl_->x.periods(); }
std::span<const double> coherence::coi() const noexcept { return impl_->x.coi(); }
int coherence::signal_length() const noexcept { return impl_->x.signal_length(); }
int coherence::scale_count() const noexcept { return impl_->x.scale_count(); }
double coherence::dt() const noexcept { return impl_->x.dt(); }
double coherence::lag1_x() const noexcept { return impl_->lag1_x; }
double coherence::lag1_y() const noexcept { return impl_->lag1_y; }
double coherence::variance_x() const noexcept { return impl_->var_x; }
double coherence::variance_y() const noexcept { return impl_->var_y; }

// The variances come from the last transform(), but the lag-1 coefficients are the caller's
// arguments, which hide the accessors of the same name; the stored estimates are not used. The
// result has one value per scale.
std::vector<double> coherence::cross_significance(double lag1_x, double lag1_y, double level) const {
  const impl& s = impl_->done("wtc_cross_significance");
  std::vector<double> out(static_cast<std::size_t>(s.x.scale_count()));
  d::named_in("wtc_cross_significance", [&] { return d::cross_significance(s.x, s.var_x, s.var_y, lag1_x, lag1_y, level, out); });
  return out;
}

std::vector<double> coherence::montecarlo(double lag1_x, double lag1_y, int count, std::uint64_t seed, int threads,
                                          double level) const {
  const impl& s = impl_->done("wtc_montecarlo");
  std::vector<double> out(static_cast<std::size_t>(s.x.scale_count()));
  // Works from the configuration in x and the caller's coefficients; neither the stored arrays nor
  // the variances are passed. out is sized beforehand, one value per scale.
  d::named_in("wtc_montecarlo", [&] { return d::coherence_montecarlo(s.x, lag1_x, lag1_y, count, seed, threads, level, out); });
  return out;
}

coherence::phase_average coherence::mean_phase(double p1, double p2, std::size_t n1, std::size_t n2,
                                               std::span<const unsigned char> mask) const {
  const impl& s = impl_->done("wtc_phase_mean");
  // An empty mask skips the length check and is passed on as it is. Any other needs one entry per
  // phase element, so 100 samples at 20 scales take 2000 entries, not 100.
  if (!mask.empty() && mask.size() != s.phase.size())
    d::refuse_as("wtc_phase_mean", d::msg::span_length, mask.size(), static_cast<int>(s.phase.size()));
  const auto c = d::named_in("wtc_phase_mean", [&] { return d::phase_mean(s.phase, s.x.periods(), static_cast<std::size_t>(s.x.signal_length()),
                               p1, p2, n1, n2, mask); });
  return {c.angle, c.resultant, c.count};
}

}  // namespace korvane
