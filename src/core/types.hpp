// The choices every layer shares, as enums. Keyword parsing (keywords.hpp)
// turns the words of the interfaces into them; kernels and transforms take
// them and never see a word.
#pragma once

namespace korvane::detail {

enum class Method { dwt, swt, modwt };
// Boundary rule of the decimated steps: half-sample symmetric or periodic.
enum class Extension { sym, per };
enum class Rule { hard, soft };
enum class NoiseMode { first, all, robust };
// The denoising methods of the settings record's dispatch.
enum class DenoiseMethod {
  sureshrink, visushrink, modwtshrink, modwtsure, bayesshrink, empbayes, neighcoeff, neighblock, sureselect
};
// The nonzero part of the empirical Bayes prior.
enum class Prior { laplace, cauchy };
// Additive costs of the best-basis search.
enum class Cost { shannon, logenergy, threshold, norm };
enum class CwtFamily { morlet, paul, dog, morse };
enum class ScaleType { pow, lin };
// Blocks of a two-dimensional level.
enum class Kind { A, H, V, D };
// Branches of single-branch reconstruction.
enum class Branch { appx, det };
// Image denoising: the empirical Wiener gain from a BayesShrink pilot, or
// one threshold rule per detail block.
enum class ImageMethod { bayeswiener, bayesshrink, visushrink, sureshrink };

}  // namespace korvane::detail

namespace korvane::detail {

// Extension modes of the decimated steps of any dimension (axis_pass.hpp).
enum class Mode { zero, constant, symmetric, reflect, periodic, smooth, antisymmetric, antireflect, periodization };

}  // namespace korvane::detail
