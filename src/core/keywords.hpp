// Keyword parsing: one parser per keyword of the interfaces. A parser
// compares exactly (case-sensitive) and gives nullopt for anything else;
// expect_* refuses anything else with the unknown_keyword message naming
// the function and the accepted words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/types.hpp"

namespace korvane::detail {

// A keyword argument of the C interface; a null pointer reads as "".
inline std::string_view keyword(const char* text) { return text ? std::string_view(text) : std::string_view(); }

std::optional<Method> parse_method(std::string_view w);          // dwt, swt, modwt
std::optional<Extension> parse_extension(std::string_view w);    // sym, per
std::optional<bool> parse_convolution(std::string_view w);       // direct (false), fft (true)
std::optional<Rule> parse_rule(std::string_view w);              // soft, hard
std::optional<NoiseMode> parse_noise_mode(std::string_view w);   // first, all, robust
std::optional<Cost> parse_cost(std::string_view w);              // shannon, logenergy, threshold, norm
std::optional<CwtFamily> parse_cwt_family(std::string_view w);   // morlet, paul, dog
std::optional<ScaleType> parse_scale_type(std::string_view w);   // pow, lin
std::optional<Kind> parse_kind(std::string_view w);              // A, H, V, D
std::optional<Branch> parse_branch(std::string_view w);          // appx, det
// sureshrink, visushrink, modwtshrink, modwtsure, bayesshrink, empbayes, neighcoeff, neighblock, sureselect
std::optional<DenoiseMethod> parse_denoise_method(std::string_view w);
std::optional<Prior> parse_prior(std::string_view w);            // laplace, cauchy
std::optional<ImageMethod> parse_image_method(std::string_view w);  // bayeswiener, bayesshrink, visushrink, sureshrink

const char* name_of(Method m);
const char* name_of(Extension e);
const char* name_of(Rule r);
const char* name_of(NoiseMode n);
const char* name_of(Cost c);
const char* name_of(CwtFamily f);
const char* name_of(ScaleType t);
const char* name_of(Kind k);
const char* name_of(Branch b);
const char* name_of(DenoiseMethod m);
const char* name_of(Prior p);
const char* name_of(ImageMethod m);
inline const char* convolution_name(bool fft) { return fft ? "fft" : "direct"; }

// Parse or refuse: "<function>: <noun> \"<word>\" is not one of <accepted>".
Method expect_method(std::string_view w);
Extension expect_extension(std::string_view w);
bool expect_convolution(std::string_view w);
Rule expect_rule(std::string_view w);
NoiseMode expect_noise_mode(std::string_view w);
Cost expect_cost(std::string_view w);
CwtFamily expect_cwt_family(std::string_view w);
ScaleType expect_scale_type(std::string_view w);
Kind expect_kind(std::string_view w);
Branch expect_branch(std::string_view w);
DenoiseMethod expect_denoise_method(std::string_view w);
Prior expect_prior(std::string_view w);
ImageMethod expect_image_method(std::string_view w);

// The refusal of one unknown word, for parsers with a wording of their own.
// The names of the denoising methods of the registry, in the order of their
// enum: "a, b and c" with (", ", " and "); the texts that list them are built
// from it.
std::string denoise_method_list(const char* separator, const char* last_separator);

[[noreturn]] void refuse_keyword(const char* noun, std::string_view w, const char* accepted);

// Extension modes of the decimated transforms: PyWavelets' words, and "sym"
// (symmetric) and "per" (periodization); name_of gives PyWavelets' word.
extern const char* const mode_words;
std::optional<Mode> parse_mode(std::string_view w);
const char* name_of(Mode m);
Mode expect_mode(std::string_view w);

}  // namespace korvane::detail
