#include "denoise/denoise_run.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "denoise/methods.hpp"
#include "denoise/noise_level.hpp"
#include "kernels/shrinkage_kernels.hpp"

namespace korvane::detail {

int levels_of(const DenoiseSpec& s, int N, int filter_length) {
  // Where the rule finds no level, 1 level meets the level-count check's refusal.
  if (s.levels) return *s.levels;
  return std::max(s.table_levels ? default_levels(s.method, N, filter_length) : auto_levels(N, filter_length), 1);
}

namespace {

// The method's transform with each detail level shrunk by its fixed threshold.
void fixed_thresholds(std::span<const double> x, int J, const FilterBank& fb,
                      const DenoiseSpec& s, std::span<double> out) {
  if (s.thresholds.size() != static_cast<std::size_t>(J))
    refuse(msg::threshold_count, s.thresholds.size(), J);
  for (std::size_t j = 0; j < s.thresholds.size(); ++j)
    if (!(std::isfinite(s.thresholds[j]) && s.thresholds[j] >= 0.0))
      refuse(msg::threshold_value, j + 1, s.thresholds[j]);
  check_signal_and_sigma(x, s.shrink);
  const ShrinkOptions& o = s.shrink;
  const bool modwt = s.method == DenoiseMethod::modwtshrink || s.method == DenoiseMethod::modwtsure ||
                     o.method == Method::modwt;
  Transform1D t(fb, modwt ? Method::modwt : o.method, static_cast<int>(x.size()), J);
  if (modwt) {
    if (o.ext == Extension::sym && !o.fft) refuse(msg::symmetric_direct);
    t.set_extension(o.ext);
    t.set_fft(o.fft);
  } else if (o.method == Method::dwt) {
    t.set_extension(o.ext);
  }
  t.forward(x.data());
  for (int j = 1; j <= J; ++j)
    apply_threshold(t.detail(j), s.thresholds[static_cast<std::size_t>(j - 1)], o.rule);
  t.inverse(out.data());
}

}  // namespace

GuardResult guard_selected(std::span<const double> x, const DenoiseSpec& s, SelectChoice& c, std::span<double> out) {
  if (!s.guard.value_or(true) || s.shrink.sigma || s.shrink.noise != NoiseMode::robust || c.candidate < 0 ||
      c.input_kept)
    return GuardResult{};
  const GuardResult g = guard_with_risk(x, c.sigma, c.sure, out);
  if (g.fired && g.weight == 0.0) c.input_kept = true;
  return g;
}

SelectChoice run_selected(SureSelect& engine, std::span<const double> x, const DenoiseSpec& s, std::span<double> out,
                          GuardResult* g) {
  // Coloured noise (the default estimate only): each level its own scale,
  // read from the floor of its band.
  std::vector<double> bands;
  if (!s.shrink.sigma && s.shrink.noise == NoiseMode::robust) {
    int most = 0;
    for (const SelectCandidate& cand : engine.candidates()) most = std::max(most, cand.levels);
    bands = coloured_noise_scales(x, most);
  }
  engine.set_level_scales(bands);
  SelectChoice c = engine.run(x, s.shrink.sigma, out);
  *g = bands.empty() ? guard_selected(x, s, c, out) : GuardResult{};
  return c;
}

void check_spec(const DenoiseSpec& s, int N) {
  if (s.shifts < 1) refuse(msg::shifts_at_least_one, s.shifts);
  if (s.shifts > N && N >= 1) refuse(msg::shifts_beyond_length, s.shifts, N);
  const double a = s.prior.laplace_scale;
  if (!(std::isfinite(a) && a >= 0.0)) refuse(msg::laplace_scale, a);
}

namespace {

// The exponent e of a power of two 2^-e that brings a signal whose squares
// would overflow (magnitudes beyond 2^480, about 3e144) to a largest
// magnitude near 1; 0 for every other signal, and where a known noise level
// is not a finite number of at least 0 (its refusal names it as given).
int overflow_scale(std::span<const double> x, const ShrinkOptions& o) {
  double m = 0.0;
  if (o.sigma) {
    if (!(std::isfinite(*o.sigma) && *o.sigma >= 0.0)) return 0;
    m = *o.sigma;
  }
  for (double v : x)
    if (std::fabs(v) > m && std::isfinite(v)) m = std::fabs(v);
  return m > 0x1p480 ? std::ilogb(m) : 0;
}

}  // namespace

void run_denoise(std::span<const double> x, const DenoiseSpec& s, std::span<double> out, SelectChoice* choice,
                 GuardResult* guarded) {
  // Sums of squares of such a signal overflow (NeighCoeff gave NaN from
  // 1e155, BayesShrink no shrinkage): every method is equivariant under a
  // scaling by a power of two, which is exact, so the signal and its noise
  // level are scaled down, denoised, and the result scaled back.
  if (const int e = overflow_scale(x, s.shrink); e != 0) {
    std::vector<double> scaled(x.begin(), x.end());
    for (double& v : scaled) v = std::ldexp(v, -e);
    DenoiseSpec t = s;
    if (t.shrink.sigma) t.shrink.sigma = std::ldexp(*t.shrink.sigma, -e);
    run_denoise(scaled, t, out, choice, guarded);
    for (double& v : out) v = std::ldexp(v, e);
    if (guarded) {
      guarded->sigma = std::ldexp(guarded->sigma, e);
      guarded->risk = std::ldexp(guarded->risk, 2 * e);
      guarded->output_risk = std::ldexp(guarded->output_risk, 2 * e);
    }
    return;
  }
  const int N = static_cast<int>(x.size());
  if (s.method == DenoiseMethod::sureselect) {
    if (!s.thresholds.empty()) refuse(msg::thresholds_not_for);
    if (N > kBlockThreshold && !s.exact) {
      BlockSelect engine(N, s.levels);
      check_signal_and_sigma(x, s.shrink);
      engine.set_noise(s.shrink.noise);
      if (s.guard) engine.set_guard(*s.guard);
      const SelectChoice c = engine.run(x, s.shrink.sigma, out);
      if (choice) *choice = c;
      return;
    }
    std::vector<SelectCandidate> candidates = select_candidates(N, s.levels);
    check_signal_and_sigma(x, s.shrink);
    SureSelect engine(N, std::move(candidates), SureSelect::Stages::both, false);
    engine.set_noise(s.shrink.noise);
    if (s.guard) engine.set_guard(*s.guard);
    GuardResult g;
    SelectChoice c = run_selected(engine, x, s, out, &g);
    if (choice) *choice = c;
    if (guarded) *guarded = g;
    return;
  }
  if (guarded) *guarded = GuardResult{};
  const FilterBank fb(find_wavelet(s.wavelet));
  const int J = levels_of(s, N, fb.length());
  check_level_count(N, fb.length(), J);
  check_spec(s, N);
  if (!s.thresholds.empty()) {
    fixed_thresholds(x, J, fb, s, out);
    return;
  }
  // The robust level is the rules' known sigma (the same numbers), read
  // once for the rule, its guard and the guard's second run.
  // (Each shift of a cycle-spun rule reads its own.)
  const bool spins = s.shifts > 1 && s.shrink.method == Method::dwt && s.method != DenoiseMethod::modwtshrink &&
                     s.method != DenoiseMethod::modwtsure;
  ShrinkOptions o = s.shrink;
  const bool guard = s.guard.value_or(false);
  const bool reads_robust = o.noise == NoiseMode::robust && s.method != DenoiseMethod::modwtshrink && !spins;
  double robust = 0.0;
  if (!o.sigma && (guard || reads_robust)) {
    robust = robust_noise_level(x);
    if (std::isfinite(robust) && reads_robust) o.sigma = robust;
  }
  SignalRule rule;
  switch (s.method) {
    case DenoiseMethod::sureshrink:
      rule = [&](std::span<const double> in, std::span<double> est) { sureshrink(in, J, fb, o, est); };
      break;
    case DenoiseMethod::visushrink:
      rule = [&](std::span<const double> in, std::span<double> est) { visushrink(in, J, fb, o, est); };
      break;
    case DenoiseMethod::modwtshrink:
      rule = [&](std::span<const double> in, std::span<double> est) { modwtshrink(in, J, fb, o, est); };
      break;
    case DenoiseMethod::modwtsure:
      rule = [&](std::span<const double> in, std::span<double> est) { modwtsure(in, J, fb, o, est); };
      break;
    case DenoiseMethod::bayesshrink:
      rule = [&](std::span<const double> in, std::span<double> est) { bayesshrink(in, J, fb, o, est); };
      break;
    case DenoiseMethod::empbayes:
      rule = [&](std::span<const double> in, std::span<double> est) { empbayes(in, J, fb, o, s.prior, est); };
      break;
    case DenoiseMethod::neighcoeff:
      rule = [&](std::span<const double> in, std::span<double> est) { neighcoeff(in, J, fb, o, est); };
      break;
    case DenoiseMethod::neighblock:
      rule = [&](std::span<const double> in, std::span<double> est) { neighblock(in, J, fb, o, est); };
      break;
    case DenoiseMethod::sureselect:
      break;
  }
  // The checks of the first shift stand for all of them: they do not depend
  // on the order of the samples.
  const SignalRule whole = spins ? SignalRule([&](std::span<const double> in, std::span<double> est) {
    cycle_spin(s.shifts, in, rule, est);
  })
                                 : rule;
  whole(x, out);
  if (guard) {
    const GuardResult g =
        guard_estimate(x, whole, s.shrink.sigma ? *s.shrink.sigma : kRobustShare * robust, out, !s.shrink.sigma);
    if (guarded) *guarded = g;
  }
}

}  // namespace korvane::detail
