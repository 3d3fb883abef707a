// korvane.hpp - the C++ interface of libkorvane: wavelets, the one- and
// two-dimensional transforms, the continuous transform, packets and trees,
// the shrinkage rules, statistics and helpers.
//
// Every class owns what it holds (RAII) and is move-only. Inputs are spans;
// results are vectors or views into the object (a view lives as long as the
// object and until its next forward transform). A refused request throws
// korvane::refusal (a std::invalid_argument) whose what() is the text the C
// interface prints for the same request; an allocation failure throws
// std::bad_alloc. Nothing here ends the process.
//
// Threads: distinct objects may be used from distinct threads at the same
// time; one object must not be used from two threads at once (the const
// member functions that only read may). The free functions keep no state.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "refusal.hpp"

namespace korvane {

// The library's own way into the objects below (defined inside it only).
struct internal_access;

// ---------------------------------------------------------------------------
// Keywords. Each enum has the C interface's keywords as its names; parse_*
// reads the keyword (exactly, case-sensitively) and refuses anything else,
// to_string gives it back.
// ---------------------------------------------------------------------------

enum class method { dwt, swt, modwt };
// sym and per keep their values; the others are the further extension modes
// of the decimated transform (see mode below: sym is mode::symmetric, per
// mode::periodization), taken by transform and transform2 with dwt.
enum class extension { sym, per, zero, constant, reflect, periodic, smooth, antisymmetric, antireflect };
enum class convolution { direct, fft };
enum class threshold_rule { soft, hard };
enum class noise_estimate { first, all, robust };   // the finest level for every level, or each level its own;
// robust: the level of the frequency bands free of signal, for every level (denoise/noise_level.hpp)
enum class entropy { shannon, logenergy, threshold, norm };
enum class cwt_family { morlet, paul, dog, morse };
enum class scale_type { pow, lin };
enum class band { A, H, V, D };             // 2-D blocks: approximation, horizontal, vertical, diagonal
enum class branch { appx, det };            // single-branch reconstruction

KORVANE_CXX_API method parse_method(std::string_view word);
KORVANE_CXX_API extension parse_extension(std::string_view word);
KORVANE_CXX_API convolution parse_convolution(std::string_view word);
KORVANE_CXX_API threshold_rule parse_threshold_rule(std::string_view word);
KORVANE_CXX_API noise_estimate parse_noise_estimate(std::string_view word);
KORVANE_CXX_API entropy parse_entropy(std::string_view word);
KORVANE_CXX_API cwt_family parse_cwt_family(std::string_view word);
KORVANE_CXX_API scale_type parse_scale_type(std::string_view word);
KORVANE_CXX_API band parse_band(std::string_view word);
KORVANE_CXX_API branch parse_branch(std::string_view word);

KORVANE_CXX_API const char* to_string(method m) noexcept;
KORVANE_CXX_API const char* to_string(extension e) noexcept;
KORVANE_CXX_API const char* to_string(convolution c) noexcept;
KORVANE_CXX_API const char* to_string(threshold_rule r) noexcept;
KORVANE_CXX_API const char* to_string(noise_estimate n) noexcept;
KORVANE_CXX_API const char* to_string(entropy e) noexcept;
KORVANE_CXX_API const char* to_string(cwt_family f) noexcept;
KORVANE_CXX_API const char* to_string(scale_type t) noexcept;
KORVANE_CXX_API const char* to_string(band b) noexcept;
KORVANE_CXX_API const char* to_string(branch b) noexcept;

// The library's version, "major.minor.patch".
KORVANE_CXX_API const char* version() noexcept;

// The most threads one call may use (korvane_set_threads in korvane.h: 1 by
// default or from KORVANE_THREADS; the same results for every count). A
// count outside 1 to 1024 is refused.
KORVANE_CXX_API void set_threads(int count);
KORVANE_CXX_API int threads() noexcept;

// ---------------------------------------------------------------------------
// Wavelets
// ---------------------------------------------------------------------------

// One discrete wavelet of the filter table: its four filters, all of
// filter_length() taps. Analysis: a[k] = sum_j dec_lo[j] x[2k + 1 - j].
class KORVANE_CXX_API wavelet {
 public:
  explicit wavelet(std::string_view name);  // refuses a name the table does not have
  // A wavelet of the caller's own four filters (copied), usable wherever a
  // table wavelet is. They must have one even length of at least 2 taps and
  // finite values. family() is "", vanishing_moments() 0, orthogonal() false.
  wavelet(std::string_view name, std::span<const double> dec_lo, std::span<const double> dec_hi,
          std::span<const double> rec_lo, std::span<const double> rec_hi);
  ~wavelet();
  wavelet(wavelet&&) noexcept;
  wavelet& operator=(wavelet&&) noexcept;
  wavelet(const wavelet&) = delete;
  wavelet& operator=(const wavelet&) = delete;

  const std::string& name() const noexcept;
  const std::string& family() const noexcept;   // "haar", "db", "sym", "coif", "bior", "rbio", "dmey"
  bool orthogonal() const noexcept;
  int vanishing_moments() const noexcept;       // -1 where not defined (dmey)
  int filter_length() const noexcept;
  std::span<const double> dec_lo() const noexcept;
  std::span<const double> dec_hi() const noexcept;
  std::span<const double> rec_lo() const noexcept;
  std::span<const double> rec_hi() const noexcept;

  // Every name of the table, in table order.
  static std::vector<std::string> names();

  struct impl;

 private:
  friend struct internal_access;
  std::unique_ptr<impl> impl_;
};

// ---------------------------------------------------------------------------
// One-dimensional transforms
// ---------------------------------------------------------------------------

// The largest number of levels a transform of N samples takes (0 if none).
KORVANE_CXX_API int max_level(method m, int N) noexcept;

// One dwt, swt or modwt transform of N samples to J levels (the C wt_rec).
// coefficients() holds [A_J, D_J, D_(J-1), ..., D_1]; level_lengths() has
// J + 2 entries: the J + 1 block lengths in that order, then N. Values may be
// changed in place between forward() and inverse().
// Defaults: dwt "sym"; swt periodic ("per", the only one); modwt "direct"
// convolution with "per" ("sym" needs "fft").
class KORVANE_CXX_API transform {
 public:
  transform(const wavelet& w, method m, int N, int J);
  ~transform();
  transform(transform&&) noexcept;
  transform& operator=(transform&&) noexcept;
  transform(const transform&) = delete;
  transform& operator=(const transform&) = delete;

  void set_extension(extension e);       // swt takes only per
  void set_convolution(convolution c);   // fft is for modwt only

  // The transform of the method, on signal_length() samples (a span of another
  // length is refused).
  void forward(std::span<const double> signal);
  // The same, keeping the approximation of every level on the way (swt and
  // modwt; dwt refuses it): what the levels compute anyway, so no extra cost
  // with "direct" convolution (one inverse FFT a level with "fft").
  void forward(std::span<const double> signal, bool keep_approximations);
  // The inverse into out (signal_length() values).
  void inverse(std::span<double> out);
  std::vector<double> inverse();

  std::span<double> coefficients() noexcept;
  std::span<const double> coefficients() const noexcept;
  std::span<const int> level_lengths() const noexcept;
  // A_J, and the detail block of a level (1 = finest .. J = coarsest).
  std::span<double> approximation() noexcept;
  std::span<double> detail(int level);
  // The approximation A_j of level j = 1 .. J of the last forward transform
  // (modwt_length() values for modwt, N for swt): level J is approximation()
  // as it is now; the others need that forward to have kept them, and stay
  // as computed (changes to the coefficients do not reach them).
  std::span<const double> approximation(int level) const;

  int signal_length() const noexcept;
  int levels() const noexcept;
  int output_length() const noexcept;
  int modwt_length() const noexcept;     // samples the modwt works on (N, or 2N for sym); 0 otherwise
  method get_method() const noexcept;
  extension get_extension() const noexcept;
  convolution get_convolution() const noexcept;
  const std::string& wavelet_name() const noexcept;

  struct impl;

 private:
  friend struct internal_access;
  std::unique_ptr<impl> impl_;
};

// ---------------------------------------------------------------------------
// Two-dimensional transforms
// ---------------------------------------------------------------------------

// One dwt, swt or modwt transform of a rows x cols grid (row order) to J
// levels (the C wt2_rec). forward() keeps the coefficients: A_J, then H_J,
// V_J, D_J, then H, V, D of each finer level down to 1, each block in row
// order; block() finds one. The array is laid out (zeroed) from the start,
// so coefficients can be written before any forward() and inverted; a new
// extension lays it out again until the first forward(). Defaults: dwt
// "sym", swt and modwt "per".
class KORVANE_CXX_API transform2 {
 public:
  transform2(const wavelet& w, method m, int rows, int cols, int J);
  ~transform2();
  transform2(transform2&&) noexcept;
  transform2& operator=(transform2&&) noexcept;
  transform2(const transform2&) = delete;
  transform2& operator=(const transform2&) = delete;

  void set_extension(extension e);
  void forward(std::span<const double> grid);   // rows * cols values
  // The same, keeping the approximation of every level on the way (swt and
  // modwt; dwt refuses it), at no extra cost.
  void forward(std::span<const double> grid, bool keep_approximations);
  void inverse(std::span<double> out);          // rows * cols values
  std::vector<double> inverse();

  struct block_view {
    std::span<double> values;  // rows * cols values in row order
    int rows = 0, cols = 0;
  };
  // A at level J only; H, V, D at levels 1 .. J.
  block_view block(int level, band kind);
  struct approximation_view {
    std::span<const double> values;  // rows * cols values in row order
    int rows = 0, cols = 0;
  };
  // The approximation A_j of level j = 1 .. J of the last forward transform:
  // level J is block(J, A) as it is now; the others need that forward to
  // have kept them.
  approximation_view approximation(int level) const;
  std::span<double> coefficients() noexcept;
  std::span<const double> coefficients() const noexcept;

  int rows() const noexcept;
  int cols() const noexcept;
  int levels() const noexcept;
  int output_length() const noexcept;
  method get_method() const noexcept;
  extension get_extension() const noexcept;

  struct impl;

 private:
  friend struct internal_access;
  std::unique_ptr<impl> impl_;
};

// ---------------------------------------------------------------------------
// Continuous transform
// ---------------------------------------------------------------------------

// One continuous transform of N samples at J scales (the C cwt_rec); see
// korvane.h for the formulas. parameter <= 0 selects the family's default
// (morlet omega0 = 6, paul m = 4, dog m = 2); for morse the parameter is beta
// (0 selects 20, below 0 is refused) with gamma 3 until set_morse_gamma.
class KORVANE_CXX_API cwt {
 public:
  cwt(cwt_family family, double parameter, int N, double dt, int J);
  // The default J for N samples at scales from s0 by dj: the scales up to
  // N dt whose periods stay within sqrt(2) N dt (for morlet 6 and paul 4
  // that is every scale up to N dt, Torrence and Compo's count; dog and
  // morse, whose periods are 2.5 to 4 times their scales, stop earlier).
  // A double, as a tiny dj gives more than an int holds; 1 where s0 passes
  // either bound, NaN where the count is not finite. gamma is morse's.
  static double default_scale_count(cwt_family family, double parameter, int N, double dt, double s0, double dj,
                                    scale_type type = scale_type::pow, int power = 2, double gamma = 3.0);
  ~cwt();
  cwt(cwt&&) noexcept;
  cwt& operator=(cwt&&) noexcept;
  cwt(const cwt&) = delete;
  cwt& operator=(const cwt&) = delete;

  // "pow": s_j = s0 power^(j dj); "lin": s_j = s0 + j dj.
  void set_scales(double s0, double dj, scale_type type, int power = 2);
  // morse only (parameter = beta, gamma 3 at first): see setCWTMorseGamma.
  void set_morse_gamma(double gamma);
  double morse_gamma() const noexcept;            // 0 for the other wavelets
  // Synchrosqueezing (Daubechies, Lu and Wu 2011) of signal (N values) with
  // this transform's wavelet and scales: each coefficient W_n(s_j) with |W|
  // above threshold * max |W| moves to the bin of its instantaneous
  // frequency Im(d_t W / W) / 2 pi. Bin j is centred on 1 / period_j (cycles
  // per unit of dt), its edges half-way between neighbours in log frequency.
  // What moves is W's term of inverse(), so squeezed_band rebuilds a band of
  // the series and the whole plane the series less its mean. Refuses a
  // wavelet that is not analytic (dog) and a threshold outside [0, 1).
  struct squeezed {
    int signal_length = 0;
    std::vector<std::complex<double>> values;    // scale_count() rows of N, row j is bin j
    std::vector<double> frequencies;              // the bins' centres, falling with j
  };
  squeezed synchrosqueeze(std::span<const double> signal, double threshold = 1e-8) const;
  // The real part of the bins with frequencies in [f1, f2], summed (N values).
  static std::vector<double> squeezed_band(const squeezed& plane, double f1, double f2);
  void forward(std::span<const double> signal);   // N values
  void inverse(std::span<double> out);            // N values
  std::vector<double> inverse();

  // scale_count() rows of N values; row j starts at j * N.
  std::span<const std::complex<double>> coefficients() const noexcept;
  // The same values, to be changed in place before inverse(), which rebuilds
  // the signal from their real parts.
  std::span<std::complex<double>> coefficients() noexcept;
  std::span<const std::complex<double>> row(int j) const;
  std::span<const double> scales() const noexcept;
  std::span<const double> periods() const noexcept;
  std::span<const double> coi() const noexcept;   // cone of influence, as a period, per sample

  int signal_length() const noexcept;
  int scale_count() const noexcept;
  int padded_length() const noexcept;
  double dt() const noexcept;
  double parameter() const noexcept;
  double signal_mean() const noexcept;
  double fourier_factor() const noexcept;
  double efolding_factor() const noexcept;
  double psi0() const noexcept;
  double cdelta() const noexcept;                  // 0 when none exists
  cwt_family family() const noexcept;

  // Significance against red (lag1 > 0) or white noise, after Torrence and
  // Compo (1998), for the series of the last forward(); the formulas and the
  // refusals are those of cwt_lag1 .. cwt_scale_average in korvane.h. Levels
  // are in the units of the power; level lies in (0, 1), lag1 in [0, 1).
  double signal_variance() const noexcept;         // divisor N - 1
  double lag1() const;                             // AR(1) estimate (r1 + sqrt(r2)) / 2
  std::vector<double> background(double lag1) const;                        // per scale, unit variance
  std::vector<double> significance(double lag1, double level = 0.95) const;  // local level per scale
  struct spectrum {
    std::vector<double> power, signif, dof;        // per scale; NaN where no sample was averaged
  };
  // What the degrees of freedom of the global spectrum count at scale s:
  // trimmed N - s (s in the units of dt, at least 1; the published NINO3
  // convention, the default), samples N, outside_coi the samples outside
  // the cone of influence (which alone are averaged).
  enum class global_count { trimmed, samples, outside_coi };
  // The time average of the power (only outside the cone of influence with
  // outside_coi) with its level and degrees of freedom; they count N - s
  // samples at scale s, or outside the cone the samples averaged (the C
  // cwt_global_spectrum).
  spectrum global_spectrum(double lag1, double level = 0.95, bool outside_coi = false) const;
  // The same with the count named (cwt_global_spectrum_count).
  spectrum global_spectrum(double lag1, double level, global_count count) const;
  // The time average of the power alone, without its test (so for any
  // wavelet and series): the power of global_spectrum, NaN at a scale with
  // no sample outside the cone of influence when outside_coi.
  std::vector<double> global_power(bool outside_coi = false) const;
  struct band_average {
    std::vector<double> average;                   // N values
    int first_scale = 0, last_scale = 0;           // the scales whose periods lie in the band
    double dof = 0, signif = 0;
  };
  // The power averaged over the periods p1 to p2, with its test.
  band_average scale_average(double p1, double p2, double lag1, double level = 0.95) const;

  struct impl;

 private:
  friend struct internal_access;
  std::unique_ptr<impl> impl_;
};

// ---------------------------------------------------------------------------
// Wavelet packets and trees
// ---------------------------------------------------------------------------

struct node_id {
  int level = 0;
  int position = 0;
  friend bool operator==(const node_id&, const node_id&) = default;
};

// Wavelet packets with best-basis selection (the C wpt_rec). Defaults:
// extension per, entropy shannon.
class KORVANE_CXX_API packets {
 public:
  packets(const wavelet& w, int N, int J);
  ~packets();
  packets(packets&&) noexcept;
  packets& operator=(packets&&) noexcept;
  packets(const packets&) = delete;
  packets& operator=(const packets&) = delete;

  void set_extension(extension e);                 // discards an earlier basis
  void set_entropy(entropy e, double p = 0.0);
  void forward(std::span<const double> signal);    // full tree, then the best basis
  void inverse(std::span<double> out);             // refused before forward()
  std::vector<double> inverse();

  std::span<const node_id> basis() const noexcept;       // natural order
  std::span<double> coefficients() noexcept;             // the basis nodes one after another
  std::span<const int> level_lengths() const noexcept;   // J + 1 entries
  // The values of every node of the full tree computed by the last forward().
  std::span<const double> node(int level, int position) const;

  int signal_length() const noexcept;
  int levels() const noexcept;

  struct impl;

 private:
  friend struct internal_access;
  std::unique_ptr<impl> impl_;
};

// The full wavelet tree (the C wtree_rec). Default extension sym.
class KORVANE_CXX_API tree {
 public:
  tree(const wavelet& w, int N, int J);
  ~tree();
  tree(tree&&) noexcept;
  tree& operator=(tree&&) noexcept;
  tree(const tree&) = delete;
  tree& operator=(const tree&) = delete;

  void set_extension(extension e);
  void forward(std::span<const double> signal);
  int node_length(int level) const;
  std::span<const double> node(int level, int position) const;
  std::span<const double> coefficients() const noexcept;   // level 1, then 2, ..., J

  int signal_length() const noexcept;
  int levels() const noexcept;

  struct impl;

 private:
  friend struct internal_access;
  std::unique_ptr<impl> impl_;
};

// ---------------------------------------------------------------------------
// Shrinkage rules
// ---------------------------------------------------------------------------

// What the rules take beside the signal. The defaults are those of the C
// settings record, except the transform, which each rule checks itself.
struct shrink_options {
  method transform = method::dwt;            // visushrink, sureshrink: dwt or swt
  extension ext = extension::sym;            // dwt; modwtshrink: per, or sym with fft
  convolution conv = convolution::direct;    // modwtshrink
  threshold_rule rule = threshold_rule::soft;
  noise_estimate noise = noise_estimate::all;  // visushrink, sureshrink
  // A known noise level: used for every level instead of the estimate.
  std::optional<double> sigma;
  // Refuse a signal holding NaN or an infinity (by default the rules compute
  // with them as the C rules do; see the README's policy).
  bool refuse_non_finite = false;
};

// The C rules with the same arguments: out receives x.size() values.
KORVANE_CXX_API void visushrink(std::span<const double> x, int J, std::string_view wavelet,
                                const shrink_options& options, std::span<double> out);
KORVANE_CXX_API void sureshrink(std::span<const double> x, int J, std::string_view wavelet,
                                const shrink_options& options, std::span<double> out);
KORVANE_CXX_API void modwtshrink(std::span<const double> x, int J, std::string_view wavelet,
                                 const shrink_options& options, std::span<double> out);
KORVANE_CXX_API std::vector<double> visushrink(std::span<const double> x, int J, std::string_view wavelet,
                                               const shrink_options& options = {});
KORVANE_CXX_API std::vector<double> sureshrink(std::span<const double> x, int J, std::string_view wavelet,
                                               const shrink_options& options = {});
KORVANE_CXX_API std::vector<double> modwtshrink(std::span<const double> x, int J, std::string_view wavelet,
                                                const shrink_options& options = {});

// The most levels the rules take for N samples with a filter of L taps:
// log2(N / (L - 1)), truncated toward zero.
KORVANE_CXX_API int shrink_level_limit(int N, int filter_length) noexcept;

// BayesShrink per level, over dwt, swt or modwt (the C bayesshrink; the
// transform and extension, and the convolution of modwt, come from the
// options). A known sigma is the noise level of every dwt and swt level and
// gives sigma 2^(-j/2) at modwt level j.
KORVANE_CXX_API void bayesshrink(std::span<const double> x, int J, std::string_view wavelet,
                                 const shrink_options& options, std::span<double> out);
KORVANE_CXX_API std::vector<double> bayesshrink(std::span<const double> x, int J, std::string_view wavelet,
                                                const shrink_options& options = {});
// The SURE rule per level over modwt (the C modwtsure); the options'
// transform is not read.
KORVANE_CXX_API void modwtsure(std::span<const double> x, int J, std::string_view wavelet,
                               const shrink_options& options, std::span<double> out);
KORVANE_CXX_API std::vector<double> modwtsure(std::span<const double> x, int J, std::string_view wavelet,
                                              const shrink_options& options = {});

// ---------------------------------------------------------------------------
// Denoising by method: every rule of the C settings record, by name
// ---------------------------------------------------------------------------

// The methods of the C record (setDenoiseMethod), with the same words:
//   sureshrink, visushrink   SURE / universal threshold over dwt or swt
//   modwtshrink, modwtsure   level-scaled universal / SURE threshold over modwt
//   bayesshrink              BayesShrink per level over dwt, swt or modwt
//   empbayes                 empirical Bayes posterior median per level
//   neighcoeff, neighblock   block shrinkage of Cai and Silverman
//   sureselect               the default: SURE-selected translation-invariant
//                            two-stage shrinkage over its own wavelets
// The README's "Denoising" section gives every formula and its source.
enum class denoise_method {
  sureshrink, visushrink, modwtshrink, modwtsure, bayesshrink, empbayes, neighcoeff, neighblock, sureselect
};
// The nonzero part of the empirical Bayes prior: Laplace or quasi-Cauchy.
enum class prior { laplace, cauchy };

KORVANE_CXX_API denoise_method parse_denoise_method(std::string_view word);
KORVANE_CXX_API prior parse_prior(std::string_view word);
KORVANE_CXX_API const char* to_string(denoise_method m) noexcept;
KORVANE_CXX_API const char* to_string(prior p) noexcept;

// The library's best one-dimensional method (the C KORVANE_DEFAULT_DENOISE_METHOD).
inline constexpr denoise_method default_denoise_method = denoise_method::sureselect;

// One row of the library's table of methods: what a method runs over and
// the defaults it takes for what is left unset (the options below, the
// Python package and the command-line tool read them; the C settings record
// keeps the historic defaults that denoise_init sets).
struct method_info {
  denoise_method method;
  std::string name;                        // its word
  std::vector<korvane::method> transforms;  // those it runs over; the first is the default
  std::vector<std::string> own_wavelets;   // those it chooses among (sureselect); empty for the others
  std::string wavelet;                     // the default wavelet ("" with own wavelets)
  // The default level count: `level_count` levels, or the most the signal
  // takes when fewer (level_count > 0); 0: the auto rule (auto_levels; for
  // sureselect, for each of its wavelets).
  int level_count = 0;
  std::string noise;                       // the noise estimate by default: "first", "all" or the method's own
  std::optional<noise_estimate> noise_mode;  // the default of the noise option, where one can be chosen
  std::optional<threshold_rule> rule;      // the default rule, where one can be chosen
  bool prior = false;                      // takes the empirical Bayes prior and its scale
  bool fixed_thresholds = false;           // fixed per-level thresholds may replace its own
  std::string summary;                     // in a few words
};
// Every method, the default first.
KORVANE_CXX_API std::vector<method_info> method_table();
KORVANE_CXX_API method_info describe(denoise_method m);

// Everything a method takes. The defaults give the default method with its
// own parameters; what is left unset takes the method's default of the
// table (method_table()).
struct denoise_options {
  denoise_method rule = default_denoise_method;
  // The wavelet of every method but sureselect (which has haar, db2, sym4,
  // sym6, sym8 and sym12); "": the method's default.
  std::string wavelet;
  // The level count; nullopt: the method's default (4 or fewer for
  // sureshrink, visushrink and modwtshrink, the auto rule auto_levels for
  // the others; for sureselect, for each of its wavelets). sureselect takes
  // a given count as the most levels of each wavelet, within that wavelet's
  // level-count check.
  std::optional<int> levels;
  method transform = method::dwt;              // sureshrink, visushrink: dwt or swt;
                                               // bayesshrink, empbayes, neighcoeff, neighblock: any;
                                               // modwtshrink, modwtsure: modwt whatever this says
  std::optional<extension> ext;                // dwt; modwt: per, or sym with fft;
                                               // nullopt: sym for dwt, per for swt and modwt
  convolution conv = convolution::direct;      // modwt
  threshold_rule threshold = threshold_rule::soft;  // the threshold rules
  // Every method but modwtshrink; nullopt: the method's default of the
  // method table (robust for every method but modwtshrink, which has its
  // own); a given estimate turns the guard off unless `guard` says on.
  // sureselect: robust (the floor of the short-time spectrum), first (the
  // finest periodic sym4 details) or all (each maximal-overlap level its
  // own, for coloured noise).
  std::optional<noise_estimate> noise;
  prior eb_prior = prior::laplace;             // empbayes
  // empbayes with the Laplace prior: a fixed scale a > 0 instead of the
  // estimate.
  std::optional<double> laplace_scale;
  // Cycle spinning over the shifts 0 .. shifts - 1 (1 to the signal length)
  // for the methods over dwt; the others are shift invariant and ignore it.
  int shifts = 1;
  // A known noise level of the signal instead of the estimate (modwt
  // levels: sigma 2^(-j/2) at level j).
  std::optional<double> sigma;
  bool refuse_non_finite = false;
  // Fixed thresholds instead of the method's own (every method but
  // sureselect): one per level from the finest, each at least 0, as many as
  // the levels; the method's transform, wavelet, extension and rule stay.
  std::vector<double> thresholds;
  // sureselect beyond 131,072 samples: the exact method over the whole
  // signal (its cost grows as J^2 N log N, its memory with it) instead of
  // the choice made on the decimated transform and on probe blocks and only
  // the chosen estimate run over the signal (N log N, a few N of memory).
  bool exact = false;
  // The guard against an estimate worse than the noisy input. sureselect:
  // its own (the input where no estimate's risk is below 95% of the
  // input's), and with the robust noise level the same test once more at
  // nine tenths of that level, which signal can raise (the blend or the
  // input where it fails). The other methods: Stein's unbiased risk estimate of the
  // method's estimate (its divergence read along a fixed probe, one more
  // run of the method) with the known sigma or 0.9 times the robust noise
  // level; where
  // it is not below 95% of the input's, the output is the least-risk blend
  // x + a (estimate - x) of the two, or the input. Not over fixed
  // thresholds. nullopt: on, except where `noise` is given for a method
  // other than sureselect (a named estimate asks for the historic rule as
  // it is); modwtshrink, whose noise cannot be given, has it on.
  std::optional<bool> guard;
};
// The level count a method takes by default for N samples with the wavelet
// (0 when not even one level is allowed; sureselect: the auto rule).
KORVANE_CXX_API int default_levels(denoise_method m, int N, std::string_view wavelet);

// The auto level rule for N samples and the wavelet's filter of L taps:
// min(max(floor(log2 N) - 3, 1), shrink_level_limit(N, L)); 0 when not even
// one level is allowed.
KORVANE_CXX_API int auto_levels(int N, std::string_view wavelet);

// Denoises x by the options' method: out receives x.size() values; the C
// record with the same settings gives the same values.
KORVANE_CXX_API void denoise(std::span<const double> x, const denoise_options& options, std::span<double> out);
KORVANE_CXX_API std::vector<double> denoise(std::span<const double> x, const denoise_options& options = {});

// What sureselect chose for a signal.
struct sureselect_choice {
  std::string wavelet;     // empty before the first run (and for a signal whose noise level is 0)
  int levels = 0;
  bool two_stage = false;  // the empirical Wiener stage (true) or the pilot alone
  double risk = 0.0;       // its Stein unbiased risk estimate, per sample
  double sigma = 0.0;      // the noise level used
  // The guard fired: no estimate's risk was below the noisy input's, and
  // the output is the input (wavelet and levels name the best estimate).
  bool input_kept = false;
  // The other methods (denoiser::last_choice): wavelet and levels are the
  // method's, risk its estimate's risk estimate and sigma the noise level of
  // the guard; weight is the estimate's share a of the output
  // x + a (estimate - x): 1 the estimate (the guard did not fire or is
  // off), 0 the input (input_kept), in between the blend.
  double weight = 1.0;
};

// A method set up once for signals of one length: the default's FFT plan and
// working arrays are made once, its level spectra and pair kernels at the
// first run and kept while together they take at most 128 MB (about 2^15
// samples), so a series of signals of that length pays for them once.
// Other methods run as denoise() does.
// The progress of a long run: called with the share done (0 to 1) on the
// calling thread between pieces of work (levels, level pairs, candidates);
// returning false cancels the run.
using progress_function = std::function<bool(double)>;
// What a cancelled run throws; its output is left as it was.
class KORVANE_CXX_API cancelled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KORVANE_CXX_API denoiser {
 public:
  explicit denoiser(int N, const denoise_options& options = {});   // checks the settings
  ~denoiser();
  denoiser(denoiser&&) noexcept;
  denoiser& operator=(denoiser&&) noexcept;
  denoiser(const denoiser&) = delete;
  denoiser& operator=(const denoiser&) = delete;

  void run(std::span<const double> x, std::span<double> out);   // N values each
  std::vector<double> run(std::span<const double> x);
  // sureselect: the choice of the last run; the other methods: what their
  // guard did (sureselect_choice::weight).
  const sureselect_choice& last_choice() const noexcept;
  // Progress of the runs to come (empty: none); a cancelled run throws
  // korvane::cancelled and writes nothing. The other methods report 0 and 1.
  void set_progress(progress_function progress);
  int signal_length() const noexcept;
  const denoise_options& options() const noexcept;

  struct impl;

 private:
  std::unique_ptr<impl> impl_;
};

// One signal as denoise() does it (nothing is kept for a next signal, so a
// single signal costs less than a denoiser's first run), with what sureselect
// chose written to `choice` (left as it was by the other methods).
KORVANE_CXX_API void denoise(std::span<const double> x, const denoise_options& options, std::span<double> out,
                             sureselect_choice& choice);

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

// How a stream chooses its thresholds (see denoise.h, denoise_stream_rec).
enum class stream_thresholds { universal, sure, bayes, fixed };
KORVANE_CXX_API stream_thresholds parse_stream_thresholds(std::string_view word);
KORVANE_CXX_API const char* to_string(stream_thresholds t) noexcept;

struct stream_options {
  method transform = method::modwt;             // modwt or swt
  threshold_rule rule = threshold_rule::soft;
  stream_thresholds thresholds = stream_thresholds::universal;
  std::vector<double> fixed;                    // fixed: one threshold per level, finest first
  std::optional<double> sigma;                  // a known noise level; none: estimated from the stream
  long long nominal_length = 0;                 // universal: M of sqrt(2 ln M); 0 = the window
  int window = 1024;                            // noise window; block length of sure and bayes
};

// Shrinkage of an unbounded signal (the C denoise_stream_rec): push() takes
// chunks of any length and writes the outputs that are ready, output t once
// sample t + delay() is in; flush() ends the stream with the last pending()
// outputs. Memory does not grow with the stream. A chunk holding NaN or an
// infinity is refused before anything changes.
class KORVANE_CXX_API stream_denoiser {
 public:
  stream_denoiser(const wavelet& w, int levels, const stream_options& options = {});
  stream_denoiser(std::string_view wavelet, int levels, const stream_options& options = {});
  ~stream_denoiser();
  stream_denoiser(stream_denoiser&&) noexcept;
  stream_denoiser& operator=(stream_denoiser&&) noexcept;
  stream_denoiser(const stream_denoiser&) = delete;
  stream_denoiser& operator=(const stream_denoiser&) = delete;

  // out must hold the outputs that become ready (in.size() values always
  // do); returns how many were written. out may start where in starts.
  std::size_t push(std::span<const double> in, std::span<double> out);
  std::vector<double> push(std::span<const double> in);
  // out must hold pending() values.
  std::size_t flush(std::span<double> out);
  std::vector<double> flush();
  // Back to an empty stream with the same settings.
  void reset();

  long long delay() const noexcept;
  long long pushed() const noexcept;
  long long written() const noexcept;
  std::size_t pending() const noexcept;   // pushed() - written(): what flush() writes
  bool ended() const noexcept;
  int levels() const noexcept;
  int filter_length() const noexcept;

  struct impl;

 private:
  friend struct internal_access;
  std::unique_ptr<impl> impl_;
};

// ---------------------------------------------------------------------------
// Image denoising
// ---------------------------------------------------------------------------

// The methods of the C record denoise2_rec (denoise.h has their formulas):
// bayeswiener, the empirical Wiener gain from a BayesShrink pilot (the
// default), or one threshold per detail subband.
enum class image_method { bayeswiener, bayesshrink, visushrink, sureshrink };
KORVANE_CXX_API image_method parse_image_method(std::string_view word);
KORVANE_CXX_API const char* to_string(image_method m) noexcept;

// A closed range of values.
struct value_range {
  double low = 0.0, high = 1.0;
};

// The settings of denoise_image, with the defaults of denoise2_rec: the
// default method is bayeswiener over modwt "per" with haar at 4 levels
// (up to 6 where the image is smooth below 4: image_denoise_levels).
struct image_denoise_options {
  image_method method = image_method::bayeswiener;
  korvane::method transform = korvane::method::modwt;  // dwt, swt or modwt
  std::optional<extension> ext;              // empty: dwt sym; swt, modwt per (modwt sym: the mirrored image)
  threshold_rule rule = threshold_rule::soft;  // bayeswiener: the pilot's
  std::string wavelet = "haar";
  int levels = 0;                            // 0: 4, or floor(log2(min(rows, cols))) when smaller
  int shifts = 1;                            // cycle spinning: shifts per axis (K x K estimates)
  std::optional<double> sigma;               // a known noise level instead of the estimate
  // The range the image is known to lie in ([0, 1] for an 8- or 16-bit
  // image scaled by its largest value): the result is clamped to it.
  std::optional<value_range> range;
  bool refuse_non_finite = false;
  // bayeswiener over modwt per (the default): a third stage, the empirical
  // Wiener filter over the DCT of every 8 x 8 window with the two-stage
  // estimate as pilot, each window weighted by 1 / the sum of its squared
  // gains. 0.1 to 1.3 dB better on photographs, text and textures (up to 3
  // on line art), 0.2 dB worse on a smooth micrograph, 2.4 times slower
  // (docs/images.md); skipped below 8 pixels a side and where the guard
  // blended the estimate back.
  bool dct_stage = false;
};

// Denoises a rows x cols image (row order; image.size() == rows * cols).
// out may be the image itself.
KORVANE_CXX_API void denoise_image(std::span<const double> image, int rows, int cols,
                                   const image_denoise_options& options, std::span<double> out);
KORVANE_CXX_API std::vector<double> denoise_image(std::span<const double> image, int rows, int cols,
                                                  const image_denoise_options& options = {});
// What the guard of the default found on one image: where Stein's unbiased
// risk estimate of the two-stage estimate (bayeswiener over modwt per) is
// above the noisy image's (sigma^2 a pixel), the result is the blend
// image + weight (estimate - image) of least estimated risk instead.
struct image_guard_report {
  bool checked = false;        // the setting has the guard
  bool fired = false;          // the estimate lost to the noisy image
  double weight = 1.0;         // the estimate's weight in the result
  double estimate_risk = 0.0;  // the estimate's estimated risk a pixel
  double noisy_risk = 0.0;     // the noisy image's, sigma^2
};
// denoise_image, with what the guard found.
KORVANE_CXX_API void denoise_image(std::span<const double> image, int rows, int cols,
                                   const image_denoise_options& options, std::span<double> out,
                                   image_guard_report& report);
// The noise level denoise_image estimates: the least median(|c|) / 0.6745
// over the H, V, D Haar bands of the complete 2 x 2 blocks and their level-2
// Haar packet nodes (denoise.h; at least one complete block needed).
KORVANE_CXX_API double estimate_image_noise(std::span<const double> image, int rows, int cols);
// The level count denoise_image takes for this image and these options:
// options.levels when given; by default 4, and for the default method more
// (up to 6) where the image is smooth at the scales below 4 levels (a flat
// or slowly varying image). Estimates the noise level unless options.sigma
// gives it.
KORVANE_CXX_API int image_denoise_levels(std::span<const double> image, int rows, int cols,
                                         const image_denoise_options& options = {});

// Colour images: C channels (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA),
// interleaved (rows x cols x C, pixel by pixel) or planar (C grids of
// rows x cols). The colour channels go through a decorrelating transform
// (opponent: the orthonormal opponent transform, the default and the best
// measured; ycbcr: JPEG's full-range luma/chroma; none), each transformed
// channel is denoised by denoise_image with the options given and its own
// estimated noise level (one_sigma: one estimate, the median of the input
// channels', for all; a known options.sigma: one level for every input
// channel), and comes back through the inverse. Alpha is copied as it is;
// options.range clamps the colour channels only.
enum class color_transform { opponent, ycbcr, none };
enum class channel_layout { interleaved, planar };
struct color_options {
  int channels = 3;
  channel_layout layout = channel_layout::interleaved;
  color_transform transform = color_transform::opponent;
  bool one_sigma = false;
};
KORVANE_CXX_API color_transform parse_color_transform(std::string_view word);
KORVANE_CXX_API channel_layout parse_channel_layout(std::string_view word);
// image.size() == out.size() == rows * cols * channels; out may be the image.
KORVANE_CXX_API void denoise_color_image(std::span<const double> image, int rows, int cols, const color_options& color,
                                         const image_denoise_options& options, std::span<double> out);
KORVANE_CXX_API std::vector<double> denoise_color_image(std::span<const double> image, int rows, int cols,
                                                        const color_options& color = {},
                                                        const image_denoise_options& options = {});

// Volumes: a depth x rows x cols grid (row order, planes of rows x cols)
// denoised by the image default's two-stage method (7 detail bands a
// level, each band's BayesShrink pilot, then the empirical Wiener gain)
// over a periodic 3-D Haar transform. Noise: median(|d|) / 0.6745 over the
// finest all-detail band of the decimated 3-D Haar transform on the
// complete 2 x 2 x 2 blocks.
// By default the decimated orthonormal transform, at up to 3 levels while
// every side divides by 2^J, cycle-spun over the 2 shifts (0, 0, 0) and
// (1, 1, 1) (diagonal_shifts; false: the shifts^3 shifts per axis):
// 3 grids of working storage (4 in place). With the default levels, sides
// that 8 (2^J) does not divide are extended by their mirror image to the
// next multiple, denoised and cut back (2 more grids of the extended size);
// with levels given, a side that 2^levels does not divide takes the
// maximal-overlap path. maximal_overlap true takes the maximal-overlap
// transform instead, 3 levels (fewer when the shortest side is below 8):
// at 128^3 about 2.4 dB better and 20 times slower, 7 J + 3 grids.
struct volume_denoise_options {
  bool maximal_overlap = false;
  int shifts = 2;                   // the decimated path's cycle spinning
  int levels = 0;                   // 0: the default
  std::optional<double> sigma;      // a known noise level instead of the estimate
  std::optional<value_range> range; // the result is clamped to it
  bool refuse_non_finite = false;
  // The decimated path's shifts along the diagonal only, (s, s, s) for s
  // in 0 .. shifts - 1: shifts estimates instead of shifts^3 (2: about 0.6
  // dB below the 8 shifts, 3.5 times faster at 128^3).
  bool diagonal_shifts = true;
};
// volume.size() == out.size() == depth * rows * cols; out may be the volume.
KORVANE_CXX_API void denoise_volume(std::span<const double> volume, int depth, int rows, int cols,
                                    const volume_denoise_options& options, std::span<double> out);
KORVANE_CXX_API std::vector<double> denoise_volume(std::span<const double> volume, int depth, int rows, int cols,
                                                   const volume_denoise_options& options = {});
KORVANE_CXX_API double estimate_volume_noise(std::span<const double> volume, int depth, int rows, int cols);

// ---------------------------------------------------------------------------
// Statistics and helpers
// ---------------------------------------------------------------------------

KORVANE_CXX_API double mean(std::span<const double> x) noexcept;      // NaN when empty
KORVANE_CXX_API double var(std::span<const double> x) noexcept;       // population variance
// Unlike the C functions, these leave x as it is (they work on a copy).
KORVANE_CXX_API double median(std::span<const double> x);
KORVANE_CXX_API double mad(std::span<const double> x);                // no scale factor
KORVANE_CXX_API int minindex(std::span<const double> x) noexcept;
// Biased sample autocovariance and autocorrelation of lags 0 .. lags - 1
// (lags is clamped to 0 .. x.size(), silently).
KORVANE_CXX_API std::vector<double> autocovariance(std::span<const double> x, int lags);
KORVANE_CXX_API std::vector<double> autocorrelation(std::span<const double> x, int lags);
// True when every value is finite (no NaN, no infinity).
KORVANE_CXX_API bool all_finite(std::span<const double> x) noexcept;

// The share of the signal that one branch of a decimated transform carries,
// rebuilt at the signal's length: the approximation (level J) or the detail
// block of a level (1 .. J), from the transform's current coefficients.
KORVANE_CXX_API std::vector<double> reconstruct_branch(const transform& t, branch b, int level);

// The numbers of a signal text file (decimal numbers separated by white
// space). Refuses a file that cannot be opened, a token that is not a
// number, and a file with no number.
KORVANE_CXX_API std::vector<double> read_signal(const std::string& path);

// ---------------------------------------------------------------------------
// Two series: cross-wavelet transform and wavelet coherence
// ---------------------------------------------------------------------------

// The continuous transforms of two series on one time grid and what the
// pair gives: the cross transform W_xy = W_x conj(W_y), the coherence R^2
// and its phase (0 in phase, +pi/2 when x leads y by a quarter period),
// with their tests; the formulas and refusals are those of wtc_rec in
// korvane.h. Arrays are scale_count() rows of N values, row j at j * N.
class KORVANE_CXX_API coherence {
 public:
  coherence(cwt_family family, double parameter, int N, double dt, int J);
  ~coherence();
  coherence(coherence&&) noexcept;
  coherence& operator=(coherence&&) noexcept;
  coherence(const coherence&) = delete;
  coherence& operator=(const coherence&) = delete;

  void set_scales(double s0, double dj, scale_type type = scale_type::pow, int power = 2);
  // morse only (parameter = beta, gamma 3 at first): both transforms take
  // this gamma (setWTCMorseGamma); transform again.
  void set_morse_gamma(double gamma);
  // N values each; refused: another length, a sample that is not finite.
  void transform(std::span<const double> x, std::span<const double> y);

  std::span<const std::complex<double>> cross() const noexcept;
  std::span<const double> coherence_values() const noexcept;  // R^2
  std::span<const double> phase() const noexcept;             // radians
  std::span<const double> scales() const noexcept;
  std::span<const double> periods() const noexcept;
  std::span<const double> coi() const noexcept;
  int signal_length() const noexcept;
  int scale_count() const noexcept;
  double dt() const noexcept;
  // Of the series of the last transform(): NaN before it (and the lag-1
  // estimate of a constant series).
  double lag1_x() const noexcept;
  double lag1_y() const noexcept;
  double variance_x() const noexcept;
  double variance_y() const noexcept;

  // Per scale: the eq. 30 level of |W_xy|, and the Monte Carlo level of R^2
  // (count pairs of AR(1) surrogates, the same for every thread count).
  std::vector<double> cross_significance(double lag1_x, double lag1_y, double level = 0.95) const;
  std::vector<double> montecarlo(double lag1_x, double lag1_y, int count = 300, std::uint64_t seed = 1,
                                 int threads = 1, double level = 0.95) const;
  struct phase_average {
    double angle = 0, resultant = 0;  // mean direction (radians), mean resultant length
    std::size_t count = 0;            // values averaged
  };
  // The phase over samples n1 .. n2 - 1 of the periods p1 to p2 (where mask,
  // J N values, is nonzero when given).
  phase_average mean_phase(double p1, double p2, std::size_t n1, std::size_t n2,
                           std::span<const unsigned char> mask = {}) const;

  struct impl;

 private:
  std::unique_ptr<impl> impl_;
};

}  // namespace korvane

// ---------------------------------------------------------------------------
// Signal extension modes and n-dimensional decimated and stationary transforms
// ---------------------------------------------------------------------------
//
// These functions follow PyWavelets' conventions exactly (shapes, band
// order, keys, lengths, values), so code written for it carries over:
//
// * Extension at the ends of a signal x[0 .. N-1], for the decimated
//   analysis (and for pad()):
//     zero           ... 0 0 | x0 .. xN-1 | 0 0 ...
//     constant       ... x0 x0 | x0 .. xN-1 | xN-1 xN-1 ...
//     symmetric      ... x1 x0 | x0 x1 .. xN-1 | xN-1 xN-2 ...   (the C "sym")
//     reflect        ... x2 x1 | x0 x1 .. xN-1 | xN-2 xN-3 ...
//     periodic       ... xN-2 xN-1 | x0 .. xN-1 | x0 x1 ...
//     smooth         the straight line through the first (last) two samples
//     antisymmetric  ... -x1 -x0 | x0 .. xN-1 | -xN-1 -xN-2 ...
//     antireflect    ... 2x0-x2 2x0-x1 | x0 .. xN-1 | 2xN-1-xN-2 ...
//     periodization  periodic, with an odd N first padded by its last sample;
//                    the bands have ceil(N/2) values (the C "per")
//   Outside periodization a band holds floor((N + L - 1) / 2) values (L the
//   filter length): a[k] = sum_j dec_lo[j] x~[2k + 1 - j], d likewise with
//   dec_hi, x~ the extended signal.
// * Inverse (one level, band length n): outside periodization the output has
//   2n - L + 2 values, out[i] = sum_k rec_lo[i + L - 2 - 2k] a[k] +
//   rec_hi[i + L - 2 - 2k] d[k] (the mode is not used); periodization gives
//   2n values. An absent band (empty span / view) counts as zeros; both
//   absent is refused.
// * Multilevel lists are coarsest first: wavedec gives [cA_n, cD_n, ...,
//   cD_1]; waverec takes the same. Before each inverse level an approximation
//   one longer than the details of that level is cut to their length (as
//   PyWavelets does for odd lengths); any other mismatch is refused.
// * n-D arrays: array_view is a read-only strided view (strides counted in
//   elements, not bytes; NumPy's strides / sizeof(double)); results are
//   ndarray, C order (last axis fastest). Axes may be negative (-1 the last);
//   an empty axes list means every axis, in order. Repeated axes, axes out of
//   range and arrays with no element are refused.
// * n-D bands are keyed by one letter per transformed axis, in the order of
//   `axes`: 'a' approximation, 'd' detail; "ad" = approximation along
//   axes[0], detail along axes[1]. Maps iterate in PyWavelets' key order
//   ("aa", "ad", "da", "dd"). The transform runs along axes[0] first, then
//   axes[1], ... (the inverse in the reverse order). A band missing from an
//   inverse's map counts as zeros; every band given must have the shape its
//   neighbours imply (refused otherwise, naming both shapes).
// * Per-axis wavelets and modes: a span of one entry applies to every axis;
//   otherwise it must have one entry per transformed axis.
// * dwt2 = dwtn over axes (-2, -1) by default: cA = "aa", cH = "da",
//   cV = "ad", cD = "dd".
// * wavedecn gives [cA_n, {details of level n}, ..., {details of level 1}];
//   a details map holds every key but the all-'a' one.
// * swtn (periodic, the stationary transform): every axis length must be a
//   multiple of 2^(start_level + level); gives levels coarsest first, each a
//   map holding the all-'a' key too (unless trim_approx, where only the
//   coarsest approximation is kept, in its own entry: see swtn_result).
// * The default level of wavedec / wavedecn / fswavedecn (level < 0 or
//   nullopt) is dwt_max_level / dwtn_max_level; a larger level is allowed
//   (PyWavelets warns; we do what it does).
// Only doubles; the binder converts other dtypes.

namespace korvane {

enum class mode { zero, constant, symmetric, reflect, periodic, smooth, antisymmetric, antireflect, periodization };
// The words above; also "sym" (symmetric) and "per" (periodization), the C
// interface's words. Anything else is refused with the list of words.
KORVANE_CXX_API mode parse_mode(std::string_view word);
KORVANE_CXX_API const char* to_string(mode m) noexcept;   // PyWavelets' word
// The same extension named both ways (sym = symmetric, per = periodization);
// parse_extension keeps to "sym" and "per", so a word of another mode comes
// through parse_mode and extension_of.
KORVANE_CXX_API extension extension_of(mode m) noexcept;
KORVANE_CXX_API mode mode_of(extension e) noexcept;

// A read-only strided n-D view of doubles (it does not own the values).
struct array_view {
  const double* data = nullptr;
  std::vector<std::ptrdiff_t> shape;     // one size per axis
  std::vector<std::ptrdiff_t> strides;   // in elements, one per axis (may be negative)
  array_view() = default;
  // C order over data.
  array_view(const double* d, std::vector<std::ptrdiff_t> s) : data(d), shape(std::move(s)) {
    strides.assign(shape.size(), 1);
    for (std::size_t i = shape.size(); i-- > 1;) strides[i - 1] = strides[i] * shape[i];
  }
  array_view(const double* d, std::vector<std::ptrdiff_t> s, std::vector<std::ptrdiff_t> st)
      : data(d), shape(std::move(s)), strides(std::move(st)) {}
  // Absent (no data): an inverse treats it as zeros.
  bool empty() const noexcept { return data == nullptr; }
  std::ptrdiff_t size() const noexcept {
    std::ptrdiff_t n = 1;
    for (auto s : shape) n *= s;
    return n;
  }
};

// An owning n-D array of doubles in C order.
struct ndarray {
  std::vector<std::ptrdiff_t> shape;
  std::vector<double> data;
  array_view view() const { return array_view(data.data(), shape); }
};

using band_map = std::map<std::string, ndarray>;           // results
using band_view_map = std::map<std::string, array_view>;   // inputs of the inverses

// ---- helpers ----
// Band length of one level: ceil(N/2) for periodization, else
// floor((N + L - 1) / 2). Refuses N < 1 or L < 1.
KORVANE_CXX_API int dwt_coeff_len(int data_len, int filter_len, mode m);
// floor(log2(N / (L - 1))), 0 when N < L - 1 or L < 2.
KORVANE_CXX_API int dwt_max_level(int data_len, int filter_len);
KORVANE_CXX_API int dwt_max_level(int data_len, const wavelet& w);
// The least dwt_max_level over the transformed axes (per-axis wavelets).
KORVANE_CXX_API int dwtn_max_level(std::span<const std::ptrdiff_t> shape, std::span<const wavelet* const> wavelets,
                                   std::span<const int> axes = {});
// How many times N halves exactly (0 for odd N).
KORVANE_CXX_API int swt_max_level(int input_len);
// x extended by `before` values at the start and `after` at the end by the
// mode, the extension the decimated transform uses: periodization first
// gives an odd x its last sample once more (one value more), then both
// periodic modes repeat with the period however long the pad (PyWavelets
// 1.1's pad stops being periodic past one period; we do not copy that).
KORVANE_CXX_API std::vector<double> pad(std::span<const double> x, int before, int after, mode m);
// The same along every axis i by widths[i] = {before, after} (one entry: all axes).
KORVANE_CXX_API ndarray pad(const array_view& x, std::span<const std::pair<int, int>> widths, mode m);
// The same into out (pad()'s shape, C order: in periodization an odd axis
// counts one value more; a span of another size is refused). Pads that only
// copy values (zero, constant, symmetric, periodic, periodization no longer
// than their axis, reflect shorter) are one pass over out.
KORVANE_CXX_API void pad_into(const array_view& x, std::span<const std::pair<int, int>> widths, mode m,
                              std::span<double> out);

// ---- one dimension ----
struct dwt_result {
  std::vector<double> a, d;
};
KORVANE_CXX_API dwt_result dwt(std::span<const double> x, const wavelet& w, mode m = mode::symmetric);
// a or d may be empty (absent); both present must have equal lengths.
KORVANE_CXX_API std::vector<double> idwt(std::span<const double> a, std::span<const double> d, const wavelet& w,
                                         mode m = mode::symmetric);
// [cA_n, cD_n, ..., cD_1]; level < 0: dwt_max_level; level 0 gives [x].
KORVANE_CXX_API std::vector<std::vector<double>> wavedec(std::span<const double> x, const wavelet& w,
                                                         mode m = mode::symmetric, int level = -1);
// coeffs[0] may be empty (an absent approximation, zeros).
KORVANE_CXX_API std::vector<double> waverec(const std::vector<std::vector<double>>& coeffs, const wavelet& w,
                                            mode m = mode::symmetric);
// One branch: part 'a' or 'd'. downcoef: `level` analysis steps along the
// approximation, the last one keeping `part`. upcoef: from coefficients of
// `part` at `level`, the inverse of that many levels with the other band
// absent and no cutting, each level giving 2n + L - 2 values (n the input of
// the level); take > 0 keeps the `take` central values as PyWavelets does.
KORVANE_CXX_API std::vector<double> downcoef(char part, std::span<const double> x, const wavelet& w,
                                             mode m = mode::symmetric, int level = 1);
KORVANE_CXX_API std::vector<double> upcoef(char part, std::span<const double> coeffs, const wavelet& w, int level = 1,
                                           int take = 0);

// ---- n dimensions, one level ----
KORVANE_CXX_API band_map dwtn(const array_view& x, std::span<const wavelet* const> wavelets,
                              std::span<const mode> modes, std::span<const int> axes = {});
KORVANE_CXX_API band_map dwtn(const array_view& x, const wavelet& w, mode m = mode::symmetric,
                              std::span<const int> axes = {});
// Every key must have one letter per axis; at least one band present.
KORVANE_CXX_API ndarray idwtn(const band_view_map& bands, std::span<const wavelet* const> wavelets,
                              std::span<const mode> modes, std::span<const int> axes = {});
KORVANE_CXX_API ndarray idwtn(const band_view_map& bands, const wavelet& w, mode m = mode::symmetric,
                              std::span<const int> axes = {});

struct dwt2_result {
  ndarray a, h, v, d;   // "aa", "da", "ad", "dd"
};
// axes: two distinct axes (default the last two).
KORVANE_CXX_API dwt2_result dwt2(const array_view& x, const wavelet& w, mode m = mode::symmetric,
                                 std::span<const int> axes = {});
// Any of a, h, v, d may be empty (absent).
KORVANE_CXX_API ndarray idwt2(const array_view& a, const array_view& h, const array_view& v, const array_view& d,
                              const wavelet& w, mode m = mode::symmetric, std::span<const int> axes = {});

// ---- n dimensions, multilevel ----
struct wavedecn_result {
  ndarray approx;                    // cA_n
  std::vector<band_map> details;     // details[0]: level n (coarsest) .. details[n-1]: level 1
};
KORVANE_CXX_API wavedecn_result wavedecn(const array_view& x, std::span<const wavelet* const> wavelets,
                                         std::span<const mode> modes, int level = -1, std::span<const int> axes = {});
KORVANE_CXX_API wavedecn_result wavedecn(const array_view& x, const wavelet& w, mode m = mode::symmetric,
                                         int level = -1, std::span<const int> axes = {});
// approx may be empty (zeros); details coarsest first, as wavedecn gives them.
KORVANE_CXX_API ndarray waverecn(const array_view& approx, const std::vector<band_view_map>& details,
                                 std::span<const wavelet* const> wavelets, std::span<const mode> modes,
                                 std::span<const int> axes = {});
KORVANE_CXX_API ndarray waverecn(const array_view& approx, const std::vector<band_view_map>& details,
                                 const wavelet& w, mode m = mode::symmetric, std::span<const int> axes = {});

// Fully separable: wavedec along axes[0] of every line, then along axes[1]
// of the result, ...; one array of the input's rank whose length along
// axis axes[i] is the sum of lengths[i] (the block lengths of wavedec along
// that axis, [cA_n, cD_n, ..., cD_1]).
struct fswavedecn_result {
  ndarray coeffs;
  std::vector<int> axes;                     // normalised (non-negative)
  std::vector<int> levels;                   // per axis
  std::vector<std::vector<int>> lengths;     // per axis: block lengths, coarsest first
  std::vector<mode> modes;                   // per axis
  std::vector<std::string> wavelets;         // per axis
};
// levels: one entry (all axes), one per axis, or empty (each axis its
// dwt_max_level).
KORVANE_CXX_API fswavedecn_result fswavedecn(const array_view& x, std::span<const wavelet* const> wavelets,
                                             std::span<const mode> modes, std::span<const int> levels = {},
                                             std::span<const int> axes = {});
// The result's coeffs may have been changed in place; wavelets and modes are
// taken from the result.
KORVANE_CXX_API ndarray fswaverecn(const fswavedecn_result& r);

// ---- stationary, n dimensions ----
struct swtn_result {
  // levels[0]: level start_level + level (coarsest) .. last: start_level + 1.
  // Each map holds every key, the all-'a' one (that level's approximation)
  // too; with trim_approx the all-'a' key is left out of every level and the
  // coarsest approximation is `approx` (empty otherwise).
  std::vector<band_map> levels;
  ndarray approx;
};
// norm: the filters scaled by 1/sqrt(2) (orthogonal wavelets: an energy-
// preserving transform), as PyWavelets' norm=True.
KORVANE_CXX_API swtn_result swtn(const array_view& x, const wavelet& w, int level, int start_level = 0,
                                 std::span<const int> axes = {}, bool trim_approx = false, bool norm = false);
// levels coarsest first as swtn gives them; with trim_approx the coarsest
// approximation comes as approx (absent: zeros), otherwise from levels[0].
KORVANE_CXX_API ndarray iswtn(const std::vector<band_view_map>& levels, const array_view& approx, const wavelet& w,
                              std::span<const int> axes = {}, bool norm = false);

// ---- the continuous transform of a sampled, integrated wavelet ----
// For each scale s with its kernel k (at least 2 values: the integrated
// wavelet sampled at that scale, reversed) and each of `rows` lines x of n
// values (C order in `lines`): out[s][line][t] = -sqrt(s) (c[t + 1 + o] -
// c[t + o]) for t < n, c = x * k the full convolution by FFTs of a length of
// at least n + K - 1 with no prime factor above 5 (real ones when every value
// is real),
// o = (K - 2) / 2. out holds scales x rows x n values.
KORVANE_CXX_API void integrated_cwt_fft(std::span<const std::complex<double>> lines, std::ptrdiff_t rows,
                                        std::ptrdiff_t n,
                                        const std::vector<std::vector<std::complex<double>>>& kernels,
                                        std::span<const double> scales, std::span<std::complex<double>> out);

// ---- the stationary transform of one periodic line from a start level ----
// Levels start_level + 1 .. start_level + level of x (its length divisible by
// 2^(start_level + level)): level j filters with dec_lo and dec_hi spread
// 2^(j - 1) apart over the periodic line, each from the approximation of the
// level before (x for the first). approx[i] and detail[i] receive the n values
// of the i-th level done (finest first); an approx[i] may be null (not kept).
// norm divides the filters by sqrt(2).
KORVANE_CXX_API void swt_line(std::span<const double> x, const wavelet& w, int level, int start_level, bool norm,
                              std::span<double* const> approx, std::span<double* const> detail);

// Doubles in the library's working memory (a block released to the calling
// thread's cache of blocks when destroyed, so that a call repeated on one
// thread works in memory already mapped). The values are not initialised.
class KORVANE_CXX_API double_block {
 public:
  explicit double_block(std::size_t count);  // throws std::bad_alloc
  ~double_block();
  double_block(const double_block&) = delete;
  double_block& operator=(const double_block&) = delete;
  double* data() noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  double* data_;
  std::size_t size_;
};

}  // namespace korvane
