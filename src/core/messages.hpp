// Every refusal text of the library, in one table: the transforms, the
// denoising rules and the helpers. A text says what was wrong and its
// values; line_break says whether the C interface prints a line break after
// it. An unnamed text (third field true) names no function: the C entry
// point or the C++ function the request came through puts its own name
// before it. The others are whole as they stand: the signal reader's, whose
// first %s is the file's path, and the historic texts without a name. Some texts are the
// denoising library's historic wording and are kept byte for byte.
#pragma once

#include "core/refusal.hpp"

namespace korvane::detail::msg {

// ---- any function ----------------------------------------------------------
inline constexpr Message out_of_memory{"out of memory", true, true};
inline constexpr Message internal_error{"internal error", true, true};
// function, what the keyword names, the word given, the accepted words
inline constexpr Message unknown_keyword{"%s \"%.32s\" is not one of %s", true, true};
// No conversions, so the text takes no arguments; the name put before it is the only thing that
// varies.
inline constexpr Message no_record{"no transform record", true, true};
inline constexpr Message no_wavelet{"no wavelet", true, true};
inline constexpr Message signal_length{"the signal length must be at least 1, got %d", true, true};
// Takes the level asked for first and the upper limit second. Both are ints, so swapping them
// would compile and print a wrong sentence.
inline constexpr Message level_outside{"level %d is outside 1 to %d", true, true};
// The count given is a std::size_t (%zu) and the count needed an int (%d); the arguments must keep
// these types and this order.
inline constexpr Message span_length{"%zu values were given, %d are needed", true, true};
// The index is a std::size_t, and %g shows the offending value itself as inf or nan.
inline constexpr Message not_finite{"sample %zu is not finite (%g)", true, true};

// ---- threads ---------------------------------------------------------------
inline constexpr Message thread_count{"the thread count must lie in 1 to %d, got %d", true, true};

// ---- wavelets --------------------------------------------------------------
inline constexpr Message unknown_wavelet{"unknown wavelet \"%s\"", true, true};

// ---- one-dimensional transforms ----------------------------------------------
inline constexpr Message wt_levels{"%s of %d samples takes 1 to %d levels, got %d", true, true};
// Levels come before samples here, the reverse of wt_levels. Each number can fit an int while the
// total does not: 10 undecimated levels of 300000000 samples make 11 blocks, 3300000000 values,
// above 2147483647.
inline constexpr Message vector_too_large{"%d levels of %d samples do not fit one coefficient vector", true, true};
inline constexpr Message swt_periodic{"swt is periodic; only \"per\" is available", true, true};
inline constexpr Message fft_modwt_only{"fft convolution is available for modwt only", true, true};
inline constexpr Message sym_needs_fft{"symmetric extension needs the fft convolution (setWTConv \"fft\")", true, true};
// Takes the method the record was made for, not the one the caller wanted.
inline constexpr Message wrong_method{"the transform record was made for method \"%s\"", true, true};
inline constexpr Message approximations_undecimated{"only swt and modwt keep the approximation of every level", true, true};
inline constexpr Message approximations_not_kept{"the approximation of level %d was not kept (forward with keep_approximations)", true, true};

// ---- two-dimensional transforms ----------------------------------------------
inline constexpr Message grid_empty{"the grid must have at least 1 x 1 values, got %d x %d", true, true};
// Both sides can fit an int while their product does not: 50000 x 50000 is 2500000000, above
// 2147483647.
inline constexpr Message grid_beyond_int{"a %d x %d grid has more values than an int counts", true, true};
inline constexpr Message wt2_levels{"%s of a %d x %d grid takes 1 to %d levels, got %d", true, true};
// Starts with the levels and then gives the grid, whereas wt2_levels gives the grid first and the
// levels last.
inline constexpr Message array_too_large{"%d levels of a %d x %d grid do not fit one coefficient array", true, true};
// The 2-D layout holds one approximation block, A_J, so the first number is J and the second the
// level asked for.
inline constexpr Message approximation_level{"the approximation \"A\" is kept at level %d only, got level %d", true, true};

// ---- continuous transform ----------------------------------------------------
inline constexpr Message cwt_unknown_wavelet{"unknown wavelet \"%.*s\" (morlet, paul, dog or morse)", true, true};
inline constexpr Message cwt_parameter{"the wavelet parameter must be a number, got %g", true, true};
// Printed with %g, not %d, because the refused order may have a fraction, such as 2.5, that the
// reader must see.
inline constexpr Message cwt_order{"the order of the %s wavelet must be a whole number, got %g", true, true};
inline constexpr Message cwt_dt{"the sampling interval must be positive, got %g", true, true};
inline constexpr Message cwt_scale_count{"the number of scales must be at least 1, got %d", true, true};
inline constexpr Message cwt_too_long{"%d samples are more than the transform can pad", true, true};
// %.*s takes two arguments, an int length and then the pointer. This prints a std::string_view
// that has no terminating zero; the length must be cast to int.
inline constexpr Message scale_type{"unknown scale type \"%.*s\" (pow or lin)", true, true};
inline constexpr Message smallest_scale{"the smallest scale must be positive, got %g", true, true};
inline constexpr Message scale_spacing{"the scale spacing must be positive, got %g", true, true};
inline constexpr Message scale_power{"the power of \"pow\" scales must be at least 2, got %d", true, true};
// function, smallest scale, spacing, sampling interval
inline constexpr Message cwt_scales_not_finite{"the scales from %g by %g with sampling interval %g have periods or frequencies that are not finite", true, true};
inline constexpr Message cwt_dt_not_finite{"the sampling interval %g gives frequencies or a span of the series that are not finite", true, true};
// function, count, smallest scale, spacing, largest scale, 2 M dt, largest count
inline constexpr Message cwt_scales_beyond{"%d scales from %g by %g reach %g, beyond twice the padded series' span (%g); at most %d scales are allowed", true, true};
// Names no largest count, unlike cwt_scales_beyond: when the smallest scale is already beyond the
// span, no number of scales fits.
inline constexpr Message cwt_smallest_beyond{"the smallest scale %g is beyond twice the padded series' span (%g)", true, true};
inline constexpr Message no_inverse{"the %s wavelet of order %g has psi_0(0) = 0 and no inverse", true, true};
// function, gamma, beta
inline constexpr Message morse_parameters{"the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma %g and beta %g", true, true};
inline constexpr Message morse_only{"the transform's wavelet is %s, not morse", true, true};
inline constexpr Message squeeze_not_analytic{"the %s wavelet with parameter %g is not analytic: its phase gives no frequency (morlet, paul or morse)", true, true};
// The interval is half open: 0 is allowed and 1 is not.
inline constexpr Message squeeze_threshold{"the threshold must lie in [0, 1) (a fraction of the largest |W|), got %g", true, true};
// Takes frequencies, while band_order takes periods. A period is the reciprocal of a frequency, so
// converting a band also swaps its ends: the periods 2:8 are the frequencies 0.125:0.5.
inline constexpr Message squeeze_band{"the band must be two positive frequencies, the lower first, got %g:%g", true, true};
// The product of bins and samples is what the plane is measured against: 10 bins of 100 samples
// need 1000 values. The first two arguments are std::size_t, the last an int.
inline constexpr Message squeeze_plane_shape{"a plane of %zu values does not hold %zu bins of %d samples", true, true};
inline constexpr Message squeeze_empty_band{"no bin has its frequency in the band, got %g:%g", true, true};
inline constexpr Message squeeze_not_run{"no series has been squeezed yet (sst)", true, true};
// Worded exactly like band_cdelta but a constant of its own, so a change to one does not reach the
// other.
inline constexpr Message no_cdelta{"no reconstruction factor for the %s wavelet with parameter %g", true, true};

// ---- continuous transform: significance tests -----------------------------------
inline constexpr Message cwt_untransformed{"no series has been transformed yet", true, true};
inline constexpr Message significance_level{"the significance level must lie between 0 and 1, got %g", true, true};
inline constexpr Message lag1_range{"the lag-1 autocorrelation must lie in [0, 1), got %g", true, true};
// The count is a std::size_t here, while signal_length prints an int; the two are not
// interchangeable in a call.
inline constexpr Message lag1_samples{"the lag-1 autocorrelation needs at least 3 samples, got %zu", true, true};
inline constexpr Message lag1_constant{"the lag-1 autocorrelation of a constant series is undefined", true, true};
// The two literals join into one text, and the space that ends the first keeps "%g" apart from the
// bracket. The tabulated wavelets are spelled out, so this list must change together with the
// table of factors.
inline constexpr Message no_decorrelation{
    "no decorrelation factors for the %s wavelet with parameter %g "
    "(they are tabulated for morlet 6, paul 4, dog 2 and dog 6)", true, true};
inline constexpr Message band_order{"the band must be two positive periods, the shorter first, got %g:%g", true, true};
inline constexpr Message empty_band{"no scale has its period in the band, got %g:%g", true, true};
inline constexpr Message band_cdelta{"no reconstruction factor for the %s wavelet with parameter %g", true, true};
// The argument is the word of the scale type in use, which by the keyword table can be "lin" when
// it is not "pow".
inline constexpr Message band_scale_type{"the scale average needs \"pow\" scales, got \"%s\"", true, true};

// ---- packets and trees ---------------------------------------------------------
inline constexpr Message tree_levels{"%d samples take 1 to %d levels, got %d", true, true};
// "threshold" is the entropy word here, not a denoising threshold. Its parameter may be 0, while
// "norm" in the next text starts at 1.
inline constexpr Message threshold_entropy{"\"threshold\" takes a finite parameter of at least 0, got %g", true, true};
inline constexpr Message norm_entropy{"\"norm\" takes a finite parameter of at least 1, got %g", true, true};
inline constexpr Message no_basis{"there is no basis to rebuild from; run dwpt first", true, true};
// The order is position, last position, level. Level j has the positions 0 to 2^j - 1, so position
// 9 on level 3 takes the arguments 9, 7, 3.
inline constexpr Message node_position{"position %d is outside 0 to %d on level %d", true, true};
// The order is level, length held, length asked for.
inline constexpr Message node_length{"nodes of level %d hold %d coefficients, not %d", true, true};

// ---- denoising (the settings record, dispatch and the rules) ---------------------
inline constexpr Message name_too_long{"the wavelet name \"%.16s%s\" is longer than %d characters", true, true};
// With the third field left out, no function name goes before this text. The methods are a
// literal, not built by denoise_method_list, so a method added to the registry does not appear
// here by itself.
inline constexpr Message denoise_methods{
    "Acceptable Denoising methods are - sureshrink, visushrink, modwtshrink, modwtsure, bayesshrink, empbayes, "
    "neighcoeff, neighblock and sureselect",
    true};
inline constexpr Message decomposition_methods{"Wavelet decomposition method can be one of dwt, modwt or swt.", true};
// The second field is false: the C interface prints no line break after this text, unlike the one
// above. Changing the flag changes the printed output even though the words stay the same.
inline constexpr Message extension_per_sym{"Signal extension can be either per or sym", false};
inline constexpr Message thresholding_rules{"Thresholding Method - soft or hard", false};
inline constexpr Message noise_levels{"Noise Estimation at level - first or all", false};
// The four pairing texts split the rules by transform: sureshrink and visushrink go with swt or
// dwt, modwtsure and modwtshrink with modwt. They name the C setter that cures the mismatch, so
// they depend on its name.
inline constexpr Message sureshrink_pairing{
    "sureshrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct method", true};
inline constexpr Message visushrink_pairing{
    "visushrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct method", true};
inline constexpr Message modwtsure_pairing{
    "modwtsure method only works with modwt. Please use setDenoiseWTMethod to set the correct method", true};
inline constexpr Message modwtshrink_pairing{
    "modwtshrink method only works with modwt. Please use setDenoiseWTMethod to set the correct method", true};
// Starts with a line break of its own, besides the one printed after it. Its single argument is
// the largest level count, not the count asked for.
inline constexpr Message level_count{"\n Error - The Signal Can only be iterated %d times using this wavelet. Exiting", true};
inline constexpr Message levels_at_least_one{"the number of levels must be at least 1, got %d", true, true};
// The space before the closing quote is part of the text; trimming it changes the bytes printed.
inline constexpr Message noise_modes{"Acceptable Noise estimation level values are - first and all ", true};
inline constexpr Message dwt_or_swt{"Acceptable WT methods are - dwt and swt", true};
inline constexpr Message symmetric_direct{"Symmetric Extension is not available for direct method", false};
// Takes the word as text because it may be no number at all; %.32s cuts a long one after 32
// characters.
inline constexpr Message levels_keyword{"levels \"%.32s\" are neither auto nor a whole number of at least 1", true, true};
inline constexpr Message shifts_at_least_one{"the number of shifts must be at least 1, got %d", true, true};
// As many shifts as samples are still allowed; only a larger number matches this text.
inline constexpr Message shifts_beyond_length{"%d shifts are more than the %d samples", true, true};
inline constexpr Message laplace_scale{"the Laplace scale must be a finite number above 0, got %g", true, true};
// A negative level is refused here, whereas stream_sigma and image_sigma give it the meaning
// "estimate". A value passed on from those settings must be sorted out first.
inline constexpr Message known_sigma{"the noise level must be a finite number of at least 0, got %g", true, true};

// ---- denoising streams -------------------------------------------------------------
inline constexpr Message no_stream{"no stream record", true, true};
// The limit 20 is written into the text and is not an argument, so it must be changed together
// with the check that uses it. The same holds for the 1048576 of the delay and window texts.
inline constexpr Message stream_levels{"the number of levels must be from 1 to 20, got %d", true, true};
// The delay is printed with %lld and needs a long long argument, while levels and taps are ints.
inline constexpr Message stream_delay{"%d levels of %d taps delay a stream by %lld samples, more than 1048576", true, true};
inline constexpr Message stream_filters{"the four filters must be finite and have one even length of at least 2 taps", true, true};
inline constexpr Message stream_threshold_count{"%d thresholds were given for %d levels", true, true};
// Asks for a number of at least 0 but not for a finite one, unlike threshold_value for the fixed
// thresholds.
inline constexpr Message stream_threshold_value{"the threshold of level %d must be a number of at least 0, got %g", true, true};
inline constexpr Message stream_sigma{"sigma must be a finite number (below 0: estimated from the stream), got %g", true, true};
// 0 is a valid setting with a meaning of its own, the window, so only negative lengths belong to
// this text.
inline constexpr Message stream_nominal_length{"the nominal length must be at least 0 (0: the window), got %lld", true, true};
// Up to 2^53 a double holds every whole number exactly; 9007199254740993 already has no double of
// its own.
inline constexpr Message stream_nominal_too_long{"the nominal length must be at most 2^53 = 9007199254740992, got %lld", true, true};
inline constexpr Message stream_window{"the window must hold 1 to 1048576 coefficients, got %d", true, true};
// A chunk of 0 samples is allowed; only a negative count is refused.
inline constexpr Message stream_chunk{"the number of samples must be at least 0, got %d", true, true};
inline constexpr Message stream_output{"the output holds %zu values, %zu are written", true, true};
inline constexpr Message stream_ended{"the stream has ended; reset it to start another", true, true};
inline constexpr Message stream_started{"the stream has started; settings change only after denoise_stream_reset", true, true};

// ---- helpers ------------------------------------------------------------------
inline constexpr Message decomposition_levels{"The decomposition only has 1,..,%d levels", false};
inline constexpr Message approximation_count{"the approximation block holds %d values, %d were asked for", true, true};
// The level comes first, then the values held and the values asked for; approximation_count has
// the same order without the level.
inline constexpr Message detail_count{"the detail block of level %d holds %d values, %d were asked for", true, true};
inline constexpr Message branch_spans_all{"the approximation branch spans all %d levels; level %d was given", true, true};
// The order is values given, least number needed, filter taps.
inline constexpr Message periodic_pass_short{"a periodic pass on %d values needs at least %d with %d filter taps", true, true};
// The path is quoted inside the sentence and a function name goes before it. The reader's texts
// below start with the path instead and therefore leave the third field out.
inline constexpr Message cannot_open{"\"%s\" cannot be opened", true, true};
inline constexpr Message not_a_number{"%s: value %d is not a number", true};
inline constexpr Message no_values{"%s: holds no values", true};
inline constexpr Message too_many_values{"%s: holds more than %d values", true};

// ---- image denoising ------------------------------------------------------------
inline constexpr Message image_shape{"the image must have at least 1 x 1 values, got %d x %d", true, true};
// 46340 x 46340 is 2147395600 and still fits an int; 46341 x 46341 is 2147488281 and does not.
inline constexpr Message image_beyond_int{"a %d x %d image has more values than an int counts", true, true};
// 0 lies outside the printed range but is a valid request for the default, which is why the text
// mentions it.
inline constexpr Message image_levels{"a %d x %d image takes 1 to %d levels (0: the default), got %d", true, true};
inline constexpr Message image_shifts{"a %d x %d image takes 1 to %d shifts per axis, got %d", true, true};
inline constexpr Message image_sigma{
    "the noise level must be a finite number (a negative one: estimate it), got %g", true, true};
// Equal ends are allowed. NaN is named separately because comparisons with it are false: a test of
// low > high alone would let it pass.
inline constexpr Message image_range{"the value range must have low <= high and no NaN, got [%g, %g]", true, true};
// An image with a side of 1, such as 1 x 500, has no such block. It can still be processed when
// the caller gives the noise level.
inline constexpr Message image_no_block{
    "a %d x %d image holds no 2 x 2 block to estimate the noise level from; give the noise level", true, true};
inline constexpr Message no_settings{"no settings record", true, true};
inline constexpr Message volume_shape{"the volume must have at least 1 x 1 x 1 values, got %d x %d x %d", true, true};
// Three sides pass the limit early: 1290 x 1290 x 1290 is 2146689000 and fits, 1300 x 1300 x 1300
// is 2197000000 and does not.
inline constexpr Message volume_beyond_int{"a %d x %d x %d volume has more values than an int counts", true, true};
inline constexpr Message volume_levels{
    "a %d x %d x %d volume takes 1 to %d levels (0: the default), got %d", true, true};
inline constexpr Message volume_shifts{"a %d x %d x %d volume takes 1 to %d shifts per axis, got %d", true, true};
inline constexpr Message volume_no_block{
    "a %d x %d x %d volume holds no 2 x 2 x 2 block to estimate the noise level from; give the noise level", true, true};
inline constexpr Message image_channels{
    "an image has 1 to 4 channels (grey, grey + alpha, RGB, RGBA), got %d", true, true};
// The channels count as values too: 30000 x 20000 pixels fit an int, but with 4 channels they make
// 2400000000 values.
inline constexpr Message image_channels_beyond_int{
    "a %d x %d image of %d channels has more values than an int counts", true, true};
inline constexpr Message no_array{"no %s array", true, true};

// ---- two series: cross-wavelet transform and coherence --------------------------
inline constexpr Message cross_grid{"the two transforms differ in %s", true, true};
inline constexpr Message series_lengths{"the two series must have the same length, got %zu and %zu", true, true};
// %g prints six significant digits, so steps that differ only beyond them look alike: 0.1 and
// 0.10000001 both print as 0.1.
inline constexpr Message series_steps{"the two series must have the same step, got %g and %g", true, true};
inline constexpr Message coherence_scale_type{"the coherence needs \"pow\" scales, got \"%s\"", true, true};
inline constexpr Message surrogate_count{"the surrogate count must lie in 1 to %d, got %d", true, true};
inline constexpr Message surrogate_threads{"the thread count must lie in 1 to %d, got %d", true, true};
// The order is first sample, last sample, number of samples, all std::size_t.
inline constexpr Message sample_range{"samples %zu to %zu are not a range within the %zu samples", true, true};
inline constexpr Message no_coherence{"no pair of series has been transformed yet", true, true};
// ---- signals too short for the C++ and Python interfaces ------------------------
// (The C rules keep their historic level-count text.)
inline constexpr Message signal_holds_no_values{"the signal holds no values", true, true};
// ---- fixed thresholds ------------------------------------------------------------
inline constexpr Message threshold_count{"%zu fixed thresholds were given for %d levels (one per level)", true, true};
inline constexpr Message threshold_value{"fixed threshold %zu must be a finite number of at least 0, got %g", true, true};
// Printed with %d because the refused count is negative, which %zu could not show.
inline constexpr Message threshold_count_negative{"the number of thresholds must be at least 0, got %d", true, true};
// Not a sentence by itself: the name put before it is the subject of "chooses", so the third field
// must stay true.
inline constexpr Message thresholds_not_for{"chooses its own thresholds; fixed thresholds are for the other methods", true, true};
// Extends not_a_number with the token itself. The path comes first, then the position as an int,
// then the token, printed without a length limit.
inline constexpr Message token_not_a_number{"%s: value %d, \"%s\", is not a number", true};
inline constexpr Message signal_too_short{"%d samples, too few for one level with %s (at least %d)", true, true};
// ---- extension modes and n-dimensional transforms -------------------------------
inline constexpr Message nd_rank{"%zu strides were given for %zu axes", true, true};
// The shape arrives as finished text, because its number of axes varies and a format string has a
// fixed number of conversions.
inline constexpr Message nd_empty{"the array has no element (shape %s)", true, true};
inline constexpr Message nd_no_axis{"the array has no axis to transform", true, true};
inline constexpr Message nd_axis_range{"axis %d is outside the %d axes of the array", true, true};
inline constexpr Message nd_axis_repeated{"axis %d is given twice (axes %s)", true, true};
// The %s in the middle is a plural noun that fits "were given", so one text serves the different
// settings given per axis.
inline constexpr Message nd_per_axis{"%zu %s were given for %zu axes (give one, or one per axis)", true, true};
inline constexpr Message nd_no_wavelet{"wavelet %zu is missing", true, true};
// The last argument is the number of letters expected: for 2, "ad" fits, while "a" and "ax" do
// not.
inline constexpr Message nd_key{"band key \"%.32s\" is not %zu letters 'a' or 'd'", true, true};
inline constexpr Message nd_no_band{"every band is absent", true, true};
inline constexpr Message nd_band_shape{"band \"%s\" has shape %s, expected %s", true, true};
// Level 0 is allowed here; swt_level below starts at 1.
inline constexpr Message nd_level{"the level must be at least 0, got %d", true, true};
inline constexpr Message nd_length{"a length of %d and a filter of %d taps: both must be at least 1", true, true};
inline constexpr Message nd_part{"part '%c' is not 'a' or 'd'", true, true};
inline constexpr Message nd_pad{"pad widths must be at least 0, got %d and %d", true, true};
// %td takes a std::ptrdiff_t. The order is samples, axis, exponent, level: 12 samples divide by
// 2^2 = 4 but not by 2^3 = 8.
inline constexpr Message swt_axis_length{"%td samples along axis %d do not divide by 2^%d (level %d)", true, true};
inline constexpr Message mode_dwt_only{"extension \"%s\" is for dwt only; %s takes sym or per", true, true};
inline constexpr Message extension_sym_per{"extension \"%s\" is for transform and transform2; %s takes sym or per", true, true};
inline constexpr Message swt_level{"the level must be at least 1, got %d (start level %d)", true, true};
// The four counts are std::size_t and are printed together, so one text covers both unequal
// lengths and an odd or too small common length.
inline constexpr Message bank_lengths{"the four filters of \"%.32s\" have %zu, %zu, %zu and %zu taps: they must have one even length of at least 2", true, true};
inline constexpr Message bank_not_finite{"filter %s of \"%.32s\" has a value that is not finite at tap %zu", true, true};
// Seven arguments of two types: kernels, scales and values of lines as %zu, the two sides of the
// lines as %td, then the size of out and the size needed as %zu.
inline constexpr Message integrated_cwt_sizes{"%zu kernels for %zu scales, %zu values of lines for %td x %td, %zu of out for %zu", true, true};
// One text covers two conditions, at least 2 values and a positive scale, and prints both numbers
// so the reader can see which one failed.
inline constexpr Message integrated_cwt_kernel{"kernel %zu has %zu values (at least 2) and scale %g (positive)", true, true};

// The size held is a std::size_t and the size needed a std::ptrdiff_t, hence the two different
// conversions.
inline constexpr Message nd_pad_out{"out holds %zu values, the padded array %td", true, true};
}  // namespace korvane::detail::msg
