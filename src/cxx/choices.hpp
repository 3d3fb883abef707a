// The enums of the C++ interface and the core's: the same names, converted
// by name both ways. Each pair is listed once below; the switches have no
// default, so a name that one enum has and the other lacks does not compile
// (-Wswitch), and two enums that list their names in different orders
// (threshold_rule {soft, hard}, Rule {hard, soft}) still convert right.
// Where the interface's enum may name more than the core's (extension: the
// core's Extension is sym and per, the other modes are Mode's), only the
// core's names are checked: each must be in the interface's enum.
#pragma once

#include <korvane/korvane.hpp>

#include "core/types.hpp"
#include "denoise/color_shrinkage.hpp"

namespace korvane::detail::choices {

// A value outside the enum's names (a cast integer) keeps its number, as a
// plain cast would; threshold rules and noise estimates take the names the
// interface always gave them (soft, all).
template <class To, class From>
constexpr To same_number(From v) noexcept {
  return static_cast<To>(static_cast<int>(v));
}

#define KORVANE_CHOICE_CASE(name) \
  case From::name:                \
    return To::name;
#define KORVANE_CHOICE_CAST(A, B, NAMES, OTHER)          \
  constexpr B choice_cast(A v, const B*) noexcept {      \
    using From = A;                                      \
    using To = B;                                        \
    switch (v) { NAMES(KORVANE_CHOICE_CASE) }            \
    return OTHER;                                        \
  }
#define KORVANE_CHOICES(CXX, CORE, NAMES, OTHER) \
  KORVANE_CHOICE_CAST(CXX, CORE, NAMES, OTHER)   \
  KORVANE_CHOICE_CAST(CORE, CXX, NAMES, OTHER)
#define KORVANE_CHOICE_TEST(name) \
  if (v == From::name) return To::name;
#define KORVANE_CHOICES_OF_CORE(CXX, CORE, NAMES, OTHER) \
  constexpr CORE choice_cast(CXX v, const CORE*) noexcept { \
    using From = CXX;                                     \
    using To = CORE;                                      \
    NAMES(KORVANE_CHOICE_TEST)                            \
    return OTHER;                                         \
  }                                                       \
  KORVANE_CHOICE_CAST(CORE, CXX, NAMES, OTHER)

#define KORVANE_METHOD_NAMES(X) X(dwt) X(swt) X(modwt)
#define KORVANE_EXTENSION_NAMES(X) X(sym) X(per)
#define KORVANE_RULE_NAMES(X) X(soft) X(hard)
#define KORVANE_NOISE_NAMES(X) X(first) X(all) X(robust)
#define KORVANE_DENOISE_METHOD_NAMES(X)                                                         \
  X(sureshrink) X(visushrink) X(modwtshrink) X(modwtsure) X(bayesshrink) X(empbayes) X(neighcoeff) \
  X(neighblock) X(sureselect)
#define KORVANE_PRIOR_NAMES(X) X(laplace) X(cauchy)
#define KORVANE_COST_NAMES(X) X(shannon) X(logenergy) X(threshold) X(norm)
#define KORVANE_CWT_FAMILY_NAMES(X) X(morlet) X(paul) X(dog) X(morse)
#define KORVANE_SCALE_TYPE_NAMES(X) X(pow) X(lin)
#define KORVANE_KIND_NAMES(X) X(A) X(H) X(V) X(D)
#define KORVANE_BRANCH_NAMES(X) X(appx) X(det)
#define KORVANE_IMAGE_METHOD_NAMES(X) X(bayeswiener) X(bayesshrink) X(visushrink) X(sureshrink)
#define KORVANE_COLOR_TRANSFORM_NAMES(X) X(opponent) X(ycbcr) X(none)
#define KORVANE_CHANNEL_LAYOUT_NAMES(X) X(interleaved) X(planar)
#define KORVANE_MODE_NAMES(X) \
  X(zero) X(constant) X(symmetric) X(reflect) X(periodic) X(smooth) X(antisymmetric) X(antireflect) X(periodization)

KORVANE_CHOICES(korvane::method, Method, KORVANE_METHOD_NAMES, (same_number<To>(v)))
KORVANE_CHOICES_OF_CORE(korvane::extension, Extension, KORVANE_EXTENSION_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::threshold_rule, Rule, KORVANE_RULE_NAMES, To::soft)
KORVANE_CHOICES(korvane::noise_estimate, NoiseMode, KORVANE_NOISE_NAMES, To::all)
KORVANE_CHOICES(korvane::denoise_method, DenoiseMethod, KORVANE_DENOISE_METHOD_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::prior, Prior, KORVANE_PRIOR_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::entropy, Cost, KORVANE_COST_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::cwt_family, CwtFamily, KORVANE_CWT_FAMILY_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::scale_type, ScaleType, KORVANE_SCALE_TYPE_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::band, Kind, KORVANE_KIND_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::branch, Branch, KORVANE_BRANCH_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::image_method, ImageMethod, KORVANE_IMAGE_METHOD_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::color_transform, ColorTransform, KORVANE_COLOR_TRANSFORM_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::channel_layout, ChannelLayout, KORVANE_CHANNEL_LAYOUT_NAMES, (same_number<To>(v)))
KORVANE_CHOICES(korvane::mode, Mode, KORVANE_MODE_NAMES, (same_number<To>(v)))

#undef KORVANE_CHOICES_OF_CORE
#undef KORVANE_CHOICE_TEST
#undef KORVANE_CHOICES
#undef KORVANE_CHOICE_CAST
#undef KORVANE_CHOICE_CASE

}  // namespace korvane::detail::choices

namespace korvane::detail {

// as<To>(v): the value of the other enum with v's name.
template <class To, class From>
constexpr To as(From v) noexcept {
  return choices::choice_cast(v, static_cast<const To*>(nullptr));
}

}  // namespace korvane::detail
