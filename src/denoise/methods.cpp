/*
 * Holds one constant table with a row per denoising method and answers lookups on it. The default
 * noise mode and the default level count both find their row through the same search, so a
 * method's defaults are changed in its row alone. The level count also depends on the signal
 * length and filter length passed in, and is capped by what they allow. The table is never written
 * after its construction, and its spans point at the constant arrays above it.
 */
#include "denoise/methods.hpp"

#include <algorithm>
#include <cstring>

#include "core/layout.hpp"
#include "denoise/level_rules.hpp"

namespace korvane::detail {

namespace {

// The order matters: the first entry is the method's default transform, here dwt.
constexpr Method dwt_swt[] = {Method::dwt, Method::swt};
constexpr Method modwt_only[] = {Method::modwt};
constexpr Method any_transform[] = {Method::dwt, Method::swt, Method::modwt};
constexpr Method select_transform[] = {Method::modwt};
constexpr const char* select_wavelets[] = {"haar", "db2", "sym4", "sym6", "sym8", "sym12"};

// clang-format off
const MethodRow rows[] = {
    {DenoiseMethod::sureselect, "sureselect", select_transform, select_wavelets, "", LevelDefault::own, 0,
     sureselect_noise_estimate, true, false, false, false,
     "chooses among translation-invariant estimates of its own wavelets by their unbiased risk estimate"},
    {DenoiseMethod::sureshrink, "sureshrink", dwt_swt, {}, "sym8", LevelDefault::up_to, 4, "robust", true, true,
     false, true, "a SURE threshold per level"},
    {DenoiseMethod::visushrink, "visushrink", dwt_swt, {}, "sym8", LevelDefault::up_to, 4, "robust", true, true,
     false, true, "the universal threshold"},
    {DenoiseMethod::modwtshrink, "modwtshrink", modwt_only, {}, "sym8", LevelDefault::up_to, 4, "all", false, true,
     false, true, "the universal threshold scaled per maximal-overlap level, each level its own noise estimate"},
    {DenoiseMethod::modwtsure, "modwtsure", modwt_only, {}, "sym8", LevelDefault::auto_rule, 0, "robust", true,
     true, false, true, "a SURE threshold per maximal-overlap level"},
    {DenoiseMethod::bayesshrink, "bayesshrink", any_transform, {}, "sym8", LevelDefault::auto_rule, 0, "robust",
     true, true, false, true, "BayesShrink per level"},
    {DenoiseMethod::empbayes, "empbayes", any_transform, {}, "sym8", LevelDefault::auto_rule, 0, "robust", true,
     false, true, true, "the empirical Bayes posterior median per level"},
    {DenoiseMethod::neighcoeff, "neighcoeff", any_transform, {}, "sym8", LevelDefault::auto_rule, 0, "robust", true,
     false, false, true, "block shrinkage over each coefficient's neighbours"},
    {DenoiseMethod::neighblock, "neighblock", any_transform, {}, "sym8", LevelDefault::auto_rule, 0, "robust", true,
     false, false, true, "block shrinkage over blocks of coefficients"},
};
// clang-format on

}  // namespace

std::span<const MethodRow> method_rows() { return rows; }

const MethodRow& method_row(DenoiseMethod m) {
  for (const MethodRow& r : rows)
    if (r.method == m) return r;
  // A value with no row gets the first one, sureselect, so that row must stay first.
  return rows[0];
}

NoiseMode default_noise_mode(DenoiseMethod m) {
  const char* w = method_row(m).noise;
  // Compares the text, not the pointers; a word other than "all" or "robust" ends as
  // NoiseMode::first.
  if (std::strcmp(w, "all") == 0) return NoiseMode::all;
  if (std::strcmp(w, "robust") == 0) return NoiseMode::robust;
  return NoiseMode::first;
}

int default_levels(DenoiseMethod m, int N, int filter_length) {
  const MethodRow& r = method_row(m);
  // Clamped at zero so that the up_to case cannot return a negative count.
  const int largest = std::max(0, shrink_level_limit(N, filter_length));
  switch (r.levels) {
    // With level_count 4, a limit of 2 gives 2 levels and a limit of 6 gives 4.
    case LevelDefault::up_to: return std::min(r.level_count, largest);
    case LevelDefault::auto_rule:
    // For 1024 samples the rule starts from 10 - 3 = 7 levels, before the filter's limit is
    // applied.
    case LevelDefault::own: return auto_levels(N, filter_length);
  }
  return 0;
}

}  // namespace korvane::detail
