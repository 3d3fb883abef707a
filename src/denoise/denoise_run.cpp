#include "denoise/denoise_run.hpp"

#include <algorithm>
#include <cmath>

#include "core/keywords.hpp"
#include "core/messages.hpp"

namespace korvane::detail {

int levels_of(const DenoiseSpec& s, int N, int filter_length) {
  // Where the auto rule finds no level, 1 level meets the level-count check's refusal.
  return s.levels ? *s.levels : std::max(auto_levels(N, filter_length), 1);
}

void check_spec(const char* function, const DenoiseSpec& s, int N) {
  if (s.shifts < 1) refuse(msg::shifts_at_least_one, function, s.shifts);
  if (s.shifts > N && N >= 1) refuse(msg::shifts_beyond_length, function, s.shifts, N);
  const double a = s.prior.laplace_scale;
  if (!(std::isfinite(a) && a >= 0.0)) refuse(msg::laplace_scale, function, a);
}

void run_denoise(std::span<const double> x, const DenoiseSpec& s, std::span<double> out, SelectChoice* choice) {
  const int N = static_cast<int>(x.size());
  const char* function = name_of(s.method);
  if (s.method == DenoiseMethod::sureselect) {
    if (N > kBlockThreshold && !s.exact) {
      BlockSelect engine(function, N, s.levels);
      check_signal_and_sigma(function, x, s.shrink);
      engine.set_noise(s.shrink.noise);
      const SelectChoice c = engine.run(x, s.shrink.sigma, out);
      if (choice) *choice = c;
      return;
    }
    std::vector<SelectCandidate> candidates = select_candidates(function, N, s.levels);
    check_signal_and_sigma(function, x, s.shrink);
    SureSelect engine(N, std::move(candidates), SureSelect::Stages::both, false);
    engine.set_noise(s.shrink.noise);
    const SelectChoice c = engine.run(x, s.shrink.sigma, out);
    if (choice) *choice = c;
    return;
  }
  const FilterBank fb(find_wavelet(s.wavelet));
  const int J = levels_of(s, N, fb.length());
  check_level_count(function, N, fb.length(), J);
  check_spec(function, s, N);
  const ShrinkOptions& o = s.shrink;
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
  const bool spins = s.shifts > 1 && o.method == Method::dwt && s.method != DenoiseMethod::modwtshrink &&
                     s.method != DenoiseMethod::modwtsure;
  if (!spins) {
    rule(x, out);
    return;
  }
  // The checks of the first shift stand for all of them: they do not depend
  // on the order of the samples.
  cycle_spin(s.shifts, x, rule, out);
}

}  // namespace korvane::detail
