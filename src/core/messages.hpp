// Every refusal text of the library, in one table: the transforms, the
// denoising rules and the helpers. A text names the function that refuses
// (as its first %s, where it has one) and what was wrong; line_break says
// whether the C interface prints a line break after it. An unnamed text
// (third field true) states what was wrong only: the C entry point or the
// C++ function the request came through puts its own name before it. Some texts are the
// denoising library's historic wording and are kept byte for byte.
#pragma once

#include "core/refusal.hpp"

namespace korvane::detail::msg {

// ---- any function ----------------------------------------------------------
inline constexpr Message out_of_memory{"%s: out of memory", true};
inline constexpr Message internal_error{"%s: internal error", true};
// function, what the keyword names, the word given, the accepted words
inline constexpr Message unknown_keyword{"%s: %s \"%.32s\" is not one of %s", true};
inline constexpr Message no_record{"%s: no transform record", true};
inline constexpr Message no_wavelet{"%s: no wavelet", true};
inline constexpr Message signal_length{"%s: the signal length must be at least 1, got %d", true};
inline constexpr Message level_outside{"%s: level %d is outside 1 to %d", true};
inline constexpr Message span_length{"%s: %zu values were given, %d are needed", true};
inline constexpr Message not_finite{"%s: sample %zu is not finite (%g)", true};

// ---- threads ---------------------------------------------------------------
inline constexpr Message thread_count{"korvane_set_threads: the thread count must lie in 1 to %d, got %d", true};

// ---- wavelets --------------------------------------------------------------
inline constexpr Message unknown_wavelet{"wave_init: unknown wavelet \"%s\"", true};

// ---- one-dimensional transforms ----------------------------------------------
inline constexpr Message wt_levels{"wt_init: %s of %d samples takes 1 to %d levels, got %d", true};
inline constexpr Message vector_too_large{"%s: %d levels of %d samples do not fit one coefficient vector", true};
inline constexpr Message swt_periodic{"%s: swt is periodic; only \"per\" is available", true};
inline constexpr Message fft_modwt_only{"fft convolution is available for modwt only", true, true};
inline constexpr Message sym_needs_fft{"%s: symmetric extension needs the fft convolution (setWTConv \"fft\")", true};
inline constexpr Message wrong_method{"%s: the transform record was made for method \"%s\"", true};
inline constexpr Message approximations_undecimated{"%s: only swt and modwt keep the approximation of every level", true};
inline constexpr Message approximations_not_kept{"%s: the approximation of level %d was not kept (forward with keep_approximations)", true};

// ---- two-dimensional transforms ----------------------------------------------
inline constexpr Message grid_empty{"wt2_init: the grid must have at least 1 x 1 values, got %d x %d", true};
inline constexpr Message grid_beyond_int{"wt2_init: a %d x %d grid has more values than an int counts", true};
inline constexpr Message wt2_levels{"wt2_init: %s of a %d x %d grid takes 1 to %d levels, got %d", true};
inline constexpr Message array_too_large{"%s: %d levels of a %d x %d grid do not fit one coefficient array", true};
inline constexpr Message approximation_level{"getWT2Coeffs: the approximation \"A\" is kept at level %d only, got level %d", true};

// ---- continuous transform ----------------------------------------------------
inline constexpr Message cwt_unknown_wavelet{"cwt_init: unknown wavelet \"%.*s\" (morlet, paul, dog or morse)", true};
inline constexpr Message cwt_parameter{"cwt_init: the wavelet parameter must be a number, got %g", true};
inline constexpr Message cwt_order{"cwt_init: the order of the %s wavelet must be a whole number, got %g", true};
inline constexpr Message cwt_dt{"cwt_init: the sampling interval must be positive, got %g", true};
inline constexpr Message cwt_scale_count{"cwt_init: the number of scales must be at least 1, got %d", true};
inline constexpr Message cwt_too_long{"cwt_init: %d samples are more than the transform can pad", true};
inline constexpr Message scale_type{"setCWTScales: unknown scale type \"%.*s\" (pow or lin)", true};
inline constexpr Message smallest_scale{"setCWTScales: the smallest scale must be positive, got %g", true};
inline constexpr Message scale_spacing{"setCWTScales: the scale spacing must be positive, got %g", true};
inline constexpr Message scale_power{"setCWTScales: the power of \"pow\" scales must be at least 2, got %d", true};
// function, smallest scale, spacing, sampling interval
inline constexpr Message cwt_scales_not_finite{"%s: the scales from %g by %g with sampling interval %g have periods or frequencies that are not finite", true};
inline constexpr Message cwt_dt_not_finite{"cwt_init: the sampling interval %g gives frequencies or a span of the series that are not finite", true};
// function, count, smallest scale, spacing, largest scale, 2 M dt, largest count
inline constexpr Message cwt_scales_beyond{"%s: %d scales from %g by %g reach %g, beyond twice the padded series' span (%g); at most %d scales are allowed", true};
inline constexpr Message cwt_smallest_beyond{"%s: the smallest scale %g is beyond twice the padded series' span (%g)", true};
inline constexpr Message no_inverse{"icwt: the %s wavelet of order %g has psi_0(0) = 0 and no inverse", true};
// function, gamma, beta
inline constexpr Message morse_parameters{"%s: the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma %g and beta %g", true};
inline constexpr Message morse_only{"setCWTMorseGamma: the transform's wavelet is %s, not morse", true};
inline constexpr Message squeeze_not_analytic{"%s: the %s wavelet with parameter %g is not analytic: its phase gives no frequency (morlet, paul or morse)", true};
inline constexpr Message squeeze_threshold{"%s: the threshold must lie in [0, 1) (a fraction of the largest |W|), got %g", true};
inline constexpr Message squeeze_band{"%s: the band must be two positive frequencies, the lower first, got %g:%g", true};
inline constexpr Message squeeze_plane_shape{"squeezed_band: a plane of %zu values does not hold %zu bins of %d samples", true};
inline constexpr Message squeeze_empty_band{"%s: no bin has its frequency in the band, got %g:%g", true};
inline constexpr Message squeeze_not_run{"%s: no series has been squeezed yet (sst)", true};
inline constexpr Message no_cdelta{"icwt: no reconstruction factor for the %s wavelet with parameter %g", true};

// ---- continuous transform: significance tests -----------------------------------
inline constexpr Message cwt_untransformed{"%s: no series has been transformed yet", true};
inline constexpr Message significance_level{"%s: the significance level must lie between 0 and 1, got %g", true};
inline constexpr Message lag1_range{"%s: the lag-1 autocorrelation must lie in [0, 1), got %g", true};
inline constexpr Message lag1_samples{"%s: the lag-1 autocorrelation needs at least 3 samples, got %zu", true};
inline constexpr Message lag1_constant{"%s: the lag-1 autocorrelation of a constant series is undefined", true};
inline constexpr Message no_decorrelation{
    "%s: no decorrelation factors for the %s wavelet with parameter %g "
    "(they are tabulated for morlet 6, paul 4, dog 2 and dog 6)", true};
inline constexpr Message band_order{"%s: the band must be two positive periods, the shorter first, got %g:%g", true};
inline constexpr Message empty_band{"%s: no scale has its period in the band, got %g:%g", true};
inline constexpr Message band_cdelta{"%s: no reconstruction factor for the %s wavelet with parameter %g", true};
inline constexpr Message band_scale_type{"%s: the scale average needs \"pow\" scales, got \"%s\"", true};

// ---- packets and trees ---------------------------------------------------------
inline constexpr Message tree_levels{"%s: %d samples take 1 to %d levels, got %d", true};
inline constexpr Message threshold_entropy{"setDWPTEntropy: \"threshold\" takes a finite parameter of at least 0, got %g", true};
inline constexpr Message norm_entropy{"setDWPTEntropy: \"norm\" takes a finite parameter of at least 1, got %g", true};
inline constexpr Message no_basis{"idwpt: there is no basis to rebuild from; run dwpt first", true};
inline constexpr Message node_position{"getWTREECoeffs: position %d is outside 0 to %d on level %d", true};
inline constexpr Message node_length{"getWTREECoeffs: nodes of level %d hold %d coefficients, not %d", true};

// ---- denoising (the settings record, dispatch and the rules) ---------------------
inline constexpr Message name_too_long{"denoise_init: the wavelet name \"%.16s%s\" is longer than %d characters", true};
inline constexpr Message denoise_methods{
    "Acceptable Denoising methods are - sureshrink, visushrink, modwtshrink, modwtsure, bayesshrink, empbayes, "
    "neighcoeff, neighblock and sureselect",
    true};
inline constexpr Message decomposition_methods{"Wavelet decomposition method can be one of dwt, modwt or swt.", true};
inline constexpr Message extension_per_sym{"Signal extension can be either per or sym", false};
inline constexpr Message thresholding_rules{"Thresholding Method - soft or hard", false};
inline constexpr Message noise_levels{"Noise Estimation at level - first or all", false};
inline constexpr Message sureshrink_pairing{
    "sureshrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct method", true};
inline constexpr Message visushrink_pairing{
    "visushrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct method", true};
inline constexpr Message modwtsure_pairing{
    "modwtsure method only works with modwt. Please use setDenoiseWTMethod to set the correct method", true};
inline constexpr Message modwtshrink_pairing{
    "modwtshrink method only works with modwt. Please use setDenoiseWTMethod to set the correct method", true};
inline constexpr Message level_count{"\n Error - The Signal Can only be iterated %d times using this wavelet. Exiting", true};
inline constexpr Message levels_at_least_one{"%s: the number of levels must be at least 1, got %d", true};
inline constexpr Message noise_modes{"Acceptable Noise estimation level values are - first and all ", true};
inline constexpr Message dwt_or_swt{"Acceptable WT methods are - dwt and swt", true};
inline constexpr Message symmetric_direct{"Symmetric Extension is not available for direct method", false};
inline constexpr Message levels_keyword{"%s: levels \"%.32s\" are neither auto nor a whole number of at least 1", true};
inline constexpr Message shifts_at_least_one{"%s: the number of shifts must be at least 1, got %d", true};
inline constexpr Message shifts_beyond_length{"%s: %d shifts are more than the %d samples", true};
inline constexpr Message laplace_scale{"%s: the Laplace scale must be a finite number above 0, got %g", true};
inline constexpr Message known_sigma{"%s: the noise level must be a finite number of at least 0, got %g", true};

// ---- denoising streams -------------------------------------------------------------
inline constexpr Message no_stream{"%s: no stream record", true};
inline constexpr Message stream_levels{"%s: the number of levels must be from 1 to 20, got %d", true};
inline constexpr Message stream_delay{"%s: %d levels of %d taps delay a stream by %lld samples, more than 1048576", true};
inline constexpr Message stream_filters{"%s: the four filters must be finite and have one even length of at least 2 taps", true};
inline constexpr Message stream_threshold_count{"%s: %d thresholds were given for %d levels", true};
inline constexpr Message stream_threshold_value{"%s: the threshold of level %d must be a number of at least 0, got %g", true};
inline constexpr Message stream_sigma{"%s: sigma must be a finite number (below 0: estimated from the stream), got %g", true};
inline constexpr Message stream_nominal_length{"%s: the nominal length must be at least 0 (0: the window), got %lld", true};
inline constexpr Message stream_nominal_too_long{"%s: the nominal length must be at most 2^53 = 9007199254740992, got %lld", true};
inline constexpr Message stream_window{"%s: the window must hold 1 to 1048576 coefficients, got %d", true};
inline constexpr Message stream_chunk{"%s: the number of samples must be at least 0, got %d", true};
inline constexpr Message stream_output{"%s: the output holds %zu values, %zu are written", true};
inline constexpr Message stream_ended{"%s: the stream has ended; reset it to start another", true};
inline constexpr Message stream_started{"%s: the stream has started; settings change only after denoise_stream_reset", true};

// ---- helpers ------------------------------------------------------------------
inline constexpr Message decomposition_levels{"The decomposition only has 1,..,%d levels", false};
inline constexpr Message approximation_count{"getDWTAppx: the approximation block holds %d values, %d were asked for", true};
inline constexpr Message detail_count{"getDWTDetail: the detail block of level %d holds %d values, %d were asked for", true};
inline constexpr Message branch_spans_all{"getDWTRecCoeff: the approximation branch spans all %d levels; level %d was given", true};
inline constexpr Message periodic_pass_short{"getDWTRecCoeff: a periodic pass on %d values needs at least %d with %d filter taps", true};
inline constexpr Message cannot_open{"%s: \"%s\" cannot be opened", true};
inline constexpr Message not_a_number{"%s: value %d is not a number", true};
inline constexpr Message no_values{"%s: holds no values", true};
inline constexpr Message too_many_values{"%s: holds more than %d values", true};

// ---- image denoising ------------------------------------------------------------
inline constexpr Message image_shape{"%s: the image must have at least 1 x 1 values, got %d x %d", true};
inline constexpr Message image_beyond_int{"%s: a %d x %d image has more values than an int counts", true};
inline constexpr Message image_levels{"%s: a %d x %d image takes 1 to %d levels (0: the default), got %d", true};
inline constexpr Message image_shifts{"%s: a %d x %d image takes 1 to %d shifts per axis, got %d", true};
inline constexpr Message image_sigma{
    "%s: the noise level must be a finite number (a negative one: estimate it), got %g", true};
inline constexpr Message image_range{"%s: the value range must have low <= high and no NaN, got [%g, %g]", true};
inline constexpr Message image_no_block{
    "%s: a %d x %d image holds no 2 x 2 block to estimate the noise level from; give the noise level", true};
inline constexpr Message no_settings{"%s: no settings record", true};
inline constexpr Message volume_shape{"%s: the volume must have at least 1 x 1 x 1 values, got %d x %d x %d", true};
inline constexpr Message volume_beyond_int{"%s: a %d x %d x %d volume has more values than an int counts", true};
inline constexpr Message volume_levels{
    "%s: a %d x %d x %d volume takes 1 to %d levels (0: the default), got %d", true};
inline constexpr Message volume_shifts{"%s: a %d x %d x %d volume takes 1 to %d shifts per axis, got %d", true};
inline constexpr Message volume_no_block{
    "%s: a %d x %d x %d volume holds no 2 x 2 x 2 block to estimate the noise level from; give the noise level", true};
inline constexpr Message image_channels{
    "%s: an image has 1 to 4 channels (grey, grey + alpha, RGB, RGBA), got %d", true};
inline constexpr Message image_channels_beyond_int{
    "%s: a %d x %d image of %d channels has more values than an int counts", true};
inline constexpr Message no_array{"%s: no %s array", true};

// ---- two series: cross-wavelet transform and coherence --------------------------
inline constexpr Message cross_grid{"%s: the two transforms differ in %s", true};
inline constexpr Message series_lengths{"%s: the two series must have the same length, got %zu and %zu", true};
inline constexpr Message series_steps{"%s: the two series must have the same step, got %g and %g", true};
inline constexpr Message coherence_scale_type{"%s: the coherence needs \"pow\" scales, got \"%s\"", true};
inline constexpr Message surrogate_count{"%s: the surrogate count must lie in 1 to %d, got %d", true};
inline constexpr Message surrogate_threads{"%s: the thread count must lie in 1 to %d, got %d", true};
inline constexpr Message sample_range{"%s: samples %zu to %zu are not a range within the %zu samples", true};
inline constexpr Message no_coherence{"%s: no pair of series has been transformed yet", true};
// ---- signals too short for the C++ and Python interfaces ------------------------
// (The C rules keep their historic level-count text.)
inline constexpr Message signal_holds_no_values{"%s: the signal holds no values", true};
// ---- fixed thresholds ------------------------------------------------------------
inline constexpr Message threshold_count{"%s: %zu fixed thresholds were given for %d levels (one per level)", true};
inline constexpr Message threshold_value{"%s: fixed threshold %zu must be a finite number of at least 0, got %g", true};
inline constexpr Message threshold_count_negative{"%s: the number of thresholds must be at least 0, got %d", true};
inline constexpr Message thresholds_not_for{"%s: chooses its own thresholds; fixed thresholds are for the other methods", true};
inline constexpr Message token_not_a_number{"%s: value %d, \"%s\", is not a number", true};
inline constexpr Message signal_too_short{"%s: %d samples, too few for one level with %s (at least %d)", true};
// ---- extension modes and n-dimensional transforms -------------------------------
inline constexpr Message nd_rank{"%s: %zu strides were given for %zu axes", true};
inline constexpr Message nd_empty{"%s: the array has no element (shape %s)", true};
inline constexpr Message nd_no_axis{"%s: the array has no axis to transform", true};
inline constexpr Message nd_axis_range{"%s: axis %d is outside the %d axes of the array", true};
inline constexpr Message nd_axis_repeated{"%s: axis %d is given twice (axes %s)", true};
inline constexpr Message nd_per_axis{"%s: %zu %s were given for %zu axes (give one, or one per axis)", true};
inline constexpr Message nd_no_wavelet{"%s: wavelet %zu is missing", true};
inline constexpr Message nd_key{"%s: band key \"%.32s\" is not %zu letters 'a' or 'd'", true};
inline constexpr Message nd_no_band{"%s: every band is absent", true};
inline constexpr Message nd_band_shape{"%s: band \"%s\" has shape %s, expected %s", true};
inline constexpr Message nd_level{"%s: the level must be at least 0, got %d", true};
inline constexpr Message nd_length{"%s: a length of %d and a filter of %d taps: both must be at least 1", true};
inline constexpr Message nd_part{"%s: part '%c' is not 'a' or 'd'", true};
inline constexpr Message nd_pad{"%s: pad widths must be at least 0, got %d and %d", true};
inline constexpr Message swt_axis_length{"%s: %td samples along axis %d do not divide by 2^%d (level %d)", true};
inline constexpr Message mode_dwt_only{"%s: extension \"%s\" is for dwt only; %s takes sym or per", true};
inline constexpr Message extension_sym_per{"%s: extension \"%s\" is for transform and transform2; %s takes sym or per", true};
inline constexpr Message swt_level{"%s: the level must be at least 1, got %d (start level %d)", true};
inline constexpr Message bank_lengths{"wavelet: the four filters of \"%.32s\" have %zu, %zu, %zu and %zu taps: they must have one even length of at least 2", true};
inline constexpr Message bank_not_finite{"wavelet: filter %s of \"%.32s\" has a value that is not finite at tap %zu", true};
inline constexpr Message integrated_cwt_sizes{"integrated_cwt_fft: %zu kernels for %zu scales, %zu values of lines for %td x %td, %zu of out for %zu", true};
inline constexpr Message integrated_cwt_kernel{"integrated_cwt_fft: kernel %zu has %zu values (at least 2) and scale %g (positive)", true};

}  // namespace korvane::detail::msg
