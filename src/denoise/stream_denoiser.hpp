// Wavelet shrinkage of an unbounded stream of samples with a fixed delay and
// memory that does not depend on the stream's length.
//
// The transform is the maximal-overlap one (causal analysis, anti-causal
// synthesis) or the stationary one (both centred), J levels of a wavelet of
// L taps, run level by level over a sliding stretch of every coefficient
// sequence instead of over the whole signal.
//
// What the stream computes. Let x[0..N) be the samples pushed and x~ the
// half-sample symmetric extension of x to all integers (x~[-1-i] = x[i],
// x~[N+i] = x[N-1-i], period 2N). The output y[0..N) is the undecimated
// analysis of x~, shrunk, then synthesised, restricted to [0, N). Since x~ is
// periodic, that is exactly the offline (circular) transform of the 2N
// samples x followed by its mirror image, shrunk and inverted, first N
// values. Where no coefficient in reach of an output wraps around, it also
// equals the offline circular shrinkage of x itself: with fixed thresholds
// the two agree everywhere except the first and the last D samples.
//
// Delay. y[t] depends on x~[t - D .. t + D], D = (2^J - 1)(L - 1), for both
// transforms: the maximal-overlap analysis of level j reaches 2^(j-1)(L - 1)
// samples back and its synthesis as far ahead; the stationary step of level
// j reaches 2^(j-1) L/2 ahead in the analysis and 2^(j-1)(L/2 - 1) ahead in
// the synthesis, which adds up to the same. The block rules (SURE and
// BayesShrink per block) wait for a whole block of W coefficients as well:
// delay D + W - 1. push() writes y[t] as soon as x[t + delay()] is in, so
// after P samples exactly max(0, P - delay()) outputs have been written.
// The left extension needs the first D samples, which have all arrived by
// then; flush() feeds the right extension (delay() samples of x~ past the
// end) and writes the last min(P, delay()) outputs. A stream shorter than D
// is extended with period 2N as well, so its output is the same formula.
//
// Thresholds, per level j (1 = finest):
//   fixed      T_j given.
//   universal  the universal threshold of the offline rules with a known
//              sigma, M the nominal length (0: the window length W): for
//              the maximal-overlap transform modwtshrink's, sqrt(2 ln M /
//              2^j) s_j with s_j = sqrt 2 sigma 2^(-j/2) (what its level
//              estimate gives for white noise); for the stationary one
//              visushrink's, sqrt(2 ln M') sigma with M' = (J + 1) M, the
//              coefficient count of an M-sample signal. With sigma given the
//              thresholds are fixed, and the stream equals those offline
//              calls on M = N samples away from the ends. With sigma
//              estimated, coefficient t of every level is shrunk with
//              sigma(t): the median of |w_1| over the last W finest
//              coefficients up to index t (fewer at the start of the
//              extended series) / 0.6745, times sqrt 2 for the maximal-
//              overlap transform (whose finest filter has norm 1/sqrt 2).
//              The window median is kept by two heaps (SlidingMedian),
//              O(log W) per sample.
//   sure       per block: the coefficient indices of every level are cut
//              into blocks [kW, (k+1)W); block k of level j is shrunk with
//              sureshrink's choice tau(d / s_j) s_j on its own coefficients
//              d, s_j = sigma_k nu_j the level's noise deviation, nu_j =
//              2^(-j/2) (maximal overlap) or 1 (stationary), sigma_k given
//              or the median estimate of the finest level's block k.
//   bayes      per block as sure, T = bayes_threshold(s_j, mean(d^2)):
//              s_j^2 / sqrt(mean(d^2) - s_j^2), every coefficient zeroed
//              when mean(d^2) <= s_j^2.
// Blocks at the start hold the coefficients the extended series has there
// (from the first index the analysis of the level produces).
//
// Samples must be finite: push refuses a chunk with NaN or an infinity,
// naming the sample's position in the stream, before it changes anything,
// so the stream carries on as if that chunk had not been offered.
//
// Memory: every coefficient sequence is held as a sliding stretch (Line)
// of at most twice the span its readers need plus one batch of 1024; the
// detail of level j waits for the coarser levels' reconstruction, about
// (2^J - 2^(j-1))(L - 1) samples, so the whole holds O(J L 2^J + J W)
// doubles, made at construction; pushes allocate nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/types.hpp"
#include "denoise/sliding_median.hpp"
#include "transforms/transform_steps.hpp"

namespace korvane::detail {

enum class StreamTransform { modwt, swt };
enum class StreamThresholds { fixed, universal, sure, bayes };

struct StreamSettings {
  StreamTransform transform = StreamTransform::modwt;
  int levels = 4;
  Rule rule = Rule::soft;
  StreamThresholds thresholds = StreamThresholds::universal;
  std::vector<double> fixed;     // fixed: one per level, finest first
  std::optional<double> sigma;   // universal, sure, bayes; none: estimated from the stream
  long long nominal_length = 0;  // universal: M; 0 = the window length
  int window = 1024;             // W: noise window, block length of sure and bayes
};

// A sliding stretch of one sequence: indices [begin(), end()) contiguous in
// memory. Values below the index a reader still needs are dropped when room
// runs out, so the buffer stays at the size it was given.
class Line {
 public:
  void reserve(std::size_t capacity) { buf_.assign(capacity, 0.0); }
  void reset(long long start) {
    base_ = start;
    used_ = 0;
  }
  long long begin() const { return base_; }
  long long end() const { return base_ + static_cast<long long>(used_); }
  double* at(long long i) { return buf_.data() + (i - base_); }
  const double* at(long long i) const { return buf_.data() + (i - base_); }
  // Room for n values at end(); values below keep_from may go first.
  double* extend(std::size_t n, long long keep_from) {
    if (used_ + n > buf_.size()) make_room(n, keep_from);
    double* p = buf_.data() + used_;
    used_ += n;
    return p;
  }
  std::size_t capacity() const { return buf_.size(); }

 private:
  void make_room(std::size_t n, long long keep_from);
  std::vector<double> buf_;
  long long base_ = 0;
  std::size_t used_ = 0;
};

// Refusals name the C function of the request: the constructors the one
// given (denoise_stream_init by default, or the setter that changed the
// settings), push denoise_stream_push, flush denoise_stream_flush.
class StreamDenoiser {
 public:
  StreamDenoiser(const UndecimatedFilters& filters, const StreamSettings& settings);
  // From the wavelet's four filters (dec_lo, dec_hi, rec_lo, rec_hi).
  StreamDenoiser(std::span<const double> dec_lo, std::span<const double> dec_hi,
                 std::span<const double> rec_lo, std::span<const double> rec_hi,
                 const StreamSettings& settings);

  // (2^J - 1)(L - 1): the delay of the transform alone.
  static long long transform_delay(int levels, int filter_length);
  // The stream's delay: transform_delay, plus W - 1 for the block rules.
  long long delay() const { return total_delay_; }

  // Takes in (any length, 0 included) and writes the outputs that become
  // ready to out, which must hold them (in.size() values always suffice);
  // returns how many were written. out may start where in starts: the
  // outputs never overtake the samples read (in-place denoising).
  std::size_t push(std::span<const double> in, std::span<double> out);
  // Ends the stream: writes the last pending() outputs; returns how many.
  std::size_t flush(std::span<double> out);
  // Back to an empty stream with the same settings.
  void reset();

  long long pushed() const { return pushed_; }
  long long written() const { return written_; }
  std::size_t pending() const { return static_cast<std::size_t>(pushed_ - written_); }
  bool ended() const { return ended_; }
  int levels() const { return J_; }
  int filter_length() const { return L_; }
  // The thresholds of the levels, finest first, when they are fixed (fixed,
  // or universal with sigma given); empty otherwise.
  std::span<const double> fixed_thresholds() const {
    return fixed_ ? std::span<const double>(threshold_).subspan(1) : std::span<const double>();
  }
  // Doubles and ints the object holds (independent of the stream's length).
  std::size_t footprint() const;

 private:
  void init(std::vector<double> lo, std::vector<double> hi, std::vector<double> ilo,
            std::vector<double> ihi, const StreamSettings& settings);
  void prime(long long N);
  void feed(const double* values, std::size_t n, double*& out);
  void run(double*& out);
  void analyse(int j);
  void shrink_new(int j, long long a, long long b);
  void shrink_blocks(int j, long long a, long long b);
  void synthesise(int j, double*& out);
  std::size_t ready_after(long long P) const {
    return P > total_delay_ ? static_cast<std::size_t>(P - total_delay_) : 0;
  }

  // Filters: analysis (lo, hi) and synthesis (ilo, ihi).
  std::vector<double> lo_, hi_, ilo_, ihi_;
  StreamTransform transform_;
  Rule rule_;
  StreamThresholds mode_;
  int L_ = 0, J_ = 0, W_ = 0;
  bool fixed_ = false;      // one threshold per level for the whole stream
  bool estimate_ = false;   // sigma from the stream
  double sigma_ = 0.0;      // given sigma
  long long D_ = 0, E_ = 0, total_delay_ = 0;

  // Per level, index 1..J: dilation, analysis and synthesis reach ahead
  // (la) and back (lb), analysis lead A (sum of la_a up to j), synthesis
  // lag (what the synthesis of level j trails the newest sample by).
  std::vector<int> dil_;
  std::vector<long long> la_a_, lb_a_, la_s_, lb_s_, lead_, lag_;
  std::vector<long long> first_a_, first_s_;  // first index each stage produces
  std::vector<long long> next_a_, next_s_, next_shrink_;
  std::vector<double> threshold_;  // fixed: T_j; universal estimated: T_j / s_j
  std::vector<double> scale_;      // universal estimated: s_j / sigma (maximal overlap)
  std::vector<double> nu_;         // sure, bayes: noise deviation of level j over sigma

  Line x_;                     // x~
  std::vector<Line> v_, w_;    // analysis: approximation and detail of level j
  std::vector<Line> r_;        // synthesis: reconstructed approximation of level j (1..J-1)
  Line sigma_line_;            // universal estimated: sigma(t) by finest index
  Line block_sigma_;           // block rules, estimated: sigma of block k
  SlidingMedian median_;
  std::vector<double> edge_;    // the first samples before priming, the last ones at flush
  std::vector<double> scratch_; // extension samples on their way in
  std::vector<double> work_, risk_, cumsum_;  // a block's scratch (sure, median)

  long long newest_ = 0;  // index of the newest sample of x~ fed
  long long pushed_ = 0, written_ = 0;
  bool primed_ = false, ended_ = false;
};

// The stream of a wavelet of the filter table, by name (an unknown name is
// refused with wave_init's message).
StreamDenoiser make_stream_denoiser(std::string_view wavelet, const StreamSettings& settings);

}  // namespace korvane::detail
