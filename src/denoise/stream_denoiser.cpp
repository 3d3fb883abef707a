/*
 * Runs samples through a wavelet shrinkage pipeline in which every stage works on absolute indices
 * of the mirrored input. push() first collects D_ samples in edge_, from which prime() builds the
 * left extension; from then on feed() appends batches to x_ and run() brings every level up to
 * date. Each analysis step shrinks its new details in place in w_ before synthesis reads them, and
 * level 1 of the synthesis writes to the caller's buffer. The next_* indices record how far each
 * stage has come and decide which values a Line may drop. flush() feeds the right extension and
 * ends the stream until reset().
 */
#include "denoise/stream_denoiser.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/messages.hpp"
#include "core/refusal.hpp"
#include "denoise/noise_scale.hpp"
#include "kernels/dilated_fir.hpp"
#include "kernels/shrinkage_kernels.hpp"
#include "kernels/threshold_formulas.hpp"

namespace korvane::detail {
namespace {

// Samples taken into the pipeline at a time: chunks of any length go
// through buffers of a fixed size.
constexpr std::size_t kBatch = 1024;
constexpr double kInvSqrt2 = 0.70710678118654752440;
// The largest transform delay accepted, which bounds the buffers. 20 levels fit only with 2 taps
// (2^20 - 1); with 4 taps 18 levels give 786429, while 19 give 1572861 and are refused.
constexpr long long kMaxDelay = 1LL << 20;
constexpr int kMaxWindow = 1 << 20;

std::vector<double> scaled(std::span<const double> f, double s) {
  std::vector<double> out(f.size());
  for (std::size_t i = 0; i < f.size(); ++i) out[i] = f[i] * s;
  return out;
}

// Division rounding towards minus infinity, for b > 0 the number of the block holding index a.
// Plain division truncates towards zero and would put index -3 in block 0 for b = 4; here it gives
// -1, the block [-4, 0).
long long floor_div(long long a, long long b) {
  const long long q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Index into x[0..N) of x~[p], the half-sample symmetric extension.
long long symmetric_index(long long p, long long N) {
  // N must be positive. The remainder takes the sign of p, so negative ones are lifted into [0,
  // 2N) before the upper half is mirrored: with N = 3, p = -1 becomes 5 and then 0, and p = 3
  // becomes 2.
  long long q = p % (2 * N);
  if (q < 0) q += 2 * N;
  return q < N ? q : 2 * N - 1 - q;
}

void check_filters(std::span<const double> a, std::span<const double> b,
                   std::span<const double> c, std::span<const double> d) {
  const std::size_t L = a.size();
  // An even length is needed because the stationary reaches in init() split the taps at L / 2, and
  // init() takes the length of all four filters from the first.
  bool ok = L >= 2 && L % 2 == 0 && b.size() == L && c.size() == L && d.size() == L;
  for (const auto f : {a, b, c, d})
    for (const double v : f) ok = ok && std::isfinite(v);
  if (!ok) refuse(msg::stream_filters);
}

// sqrt((ln M + ln M) / 2^j) for j = 1..J (index j), the level factors of
// modwt_thresholds, computed the same way.
std::vector<double> modwt_level_factors(int J, long long M) {
  std::vector<double> f(static_cast<std::size_t>(J) + 1, 0.0);
  const double lnM = std::log(static_cast<double>(M));
  // c starts at 2^J and is halved after each level, so level j divides by 2^j. For J = 2 and M =
  // 1024 the factors are about 1.862 at level 2 and 2.633 at level 1.
  double c = std::pow(2.0, static_cast<double>(J));
  for (int j = J; j >= 1; --j) {
    f[static_cast<std::size_t>(j)] = std::sqrt((lnM + lnM) / c);
    c /= 2.0;
  }
  return f;
}

}  // namespace

void Line::make_room(std::size_t n, long long keep_from) {
  // The clamp drops nothing when keep_from lies before the line and at most what is held. With
  // base_ 100, used_ 50 and keep_from 130, 30 values go and the other 20 move to the front.
  // Raising base_ by the same amount keeps absolute indices valid, but pointers taken from at()
  // earlier are not.
  const long long drop = std::clamp<long long>(keep_from - base_, 0, static_cast<long long>(used_));
  if (drop > 0) {
    const std::size_t d = static_cast<std::size_t>(drop);
    std::memmove(buf_.data(), buf_.data() + d, (used_ - d) * sizeof(double));
    base_ += drop;
    used_ -= d;
  }
  // Only if the readers need more than the room made at construction.
  if (used_ + n > buf_.size()) buf_.resize(std::max(used_ + n, 2 * buf_.size()));
}

// The sum of 2^(j-1) (L - 1) over the levels: 4 levels of 8 taps give 15 * 7 = 105. init() checks
// the level count before it comes here, which keeps the shift in range.
long long StreamDenoiser::transform_delay(int levels, int filter_length) {
  return ((1LL << levels) - 1) * (filter_length - 1);
}

StreamDenoiser::StreamDenoiser(const UndecimatedFilters& f, const StreamSettings& s)
    : median_(1) {
  if (s.transform == StreamTransform::swt) {
    check_filters(f.swt_lo, f.swt_hi, f.swt_inv_lo, f.swt_inv_hi);
    init(f.swt_lo, f.swt_hi, f.swt_inv_lo, f.swt_inv_hi, s);
  } else {
    check_filters(f.modwt_lo, f.modwt_hi, f.modwt_inv_lo, f.modwt_inv_hi);
    init(f.modwt_lo, f.modwt_hi, f.modwt_inv_lo, f.modwt_inv_hi, s);
  }
}

// The maximal-overlap transform analyses with the reconstruction pair and synthesises with the
// decomposition pair, each scaled by 1/sqrt 2. The stationary one leaves the analysis unscaled and
// puts the whole factor 1/2 on the synthesis.
StreamDenoiser::StreamDenoiser(std::span<const double> dec_lo, std::span<const double> dec_hi,
                               std::span<const double> rec_lo, std::span<const double> rec_hi,
                               const StreamSettings& s)
    : median_(1) {
  check_filters(dec_lo, dec_hi, rec_lo, rec_hi);
  // The filters UndecimatedFilters derives, with the same arithmetic.
  if (s.transform == StreamTransform::swt)
    init({dec_lo.begin(), dec_lo.end()}, {dec_hi.begin(), dec_hi.end()}, scaled(rec_lo, 0.5),
         scaled(rec_hi, 0.5), s);
  else
    init(scaled(rec_lo, kInvSqrt2), scaled(rec_hi, kInvSqrt2), scaled(dec_lo, kInvSqrt2),
         scaled(dec_hi, kInvSqrt2), s);
}

// The order matters: thresholds set W_ and E_, these and the reaches set the lags, the lags set
// the buffer sizes, and reset() comes last because it starts every line at the first indices found
// here.
void StreamDenoiser::init(std::vector<double> lo, std::vector<double> hi, std::vector<double> ilo,
                          std::vector<double> ihi, const StreamSettings& s) {
  lo_ = std::move(lo);
  hi_ = std::move(hi);
  ilo_ = std::move(ilo);
  ihi_ = std::move(ihi);
  transform_ = s.transform;
  L_ = static_cast<int>(lo_.size());
  J_ = s.levels;
  if (J_ < 1 || J_ > 20) refuse(msg::stream_levels, J_);
  D_ = transform_delay(J_, L_);
  if (D_ > kMaxDelay) refuse(msg::stream_delay, J_, L_, D_);
  rule_ = s.rule;
  mode_ = s.thresholds;
  const bool modwt = transform_ == StreamTransform::modwt;
  const std::size_t levels = static_cast<std::size_t>(J_) + 1;
  threshold_.assign(levels, 0.0);
  nu_.assign(levels, 1.0);
  scale_.assign(levels, 1.0);
  for (int j = 1; j <= J_; ++j) {
    nu_[static_cast<std::size_t>(j)] = modwt ? modwt_level_scale_by_root(j) : 1.0;
    scale_[static_cast<std::size_t>(j)] = modwt_level_scale(j);
  }

  // W_ is set only for settings that use a window and otherwise stays 0, which reset() tests
  // before dividing by it.
  auto check_window = [&] {
    if (s.window < 1 || s.window > kMaxWindow) refuse(msg::stream_window, s.window);
    W_ = s.window;
  };
  auto check_sigma = [&] {
    if (!(std::isfinite(*s.sigma) && *s.sigma >= 0.0)) refuse(msg::known_sigma, *s.sigma);
    sigma_ = *s.sigma;
  };
  // The universal threshold over the level's noise figure s_j, per level;
  // the nominal length 0 stands for the window.
  auto universal_factors = [&] {
    if (s.nominal_length < 0) refuse(msg::stream_nominal_length, s.nominal_length);
    // Beyond 2^53 a length is no longer exact in double precision (and
    // (J + 1) M would overflow a long long soon after).
    if (s.nominal_length > (1LL << 53)) refuse(msg::stream_nominal_too_long, s.nominal_length);
    if (s.nominal_length == 0) check_window();
    const long long M = s.nominal_length > 0 ? s.nominal_length : W_;
    if (modwt) return modwt_level_factors(J_, M);
    // The product is formed in double, so a large M cannot overflow an integer. For J = 4 and M =
    // 1024 the factor is sqrt(2 ln 5120), about 4.133, at every level.
    const double ln_m = std::log(static_cast<double>(J_ + 1) * static_cast<double>(M));
    return std::vector<double>(levels, std::sqrt(ln_m + ln_m));
  };

  switch (mode_) {
    case StreamThresholds::fixed:
      if (s.fixed.size() != static_cast<std::size_t>(J_))
        refuse(msg::stream_threshold_count, static_cast<int>(s.fixed.size()), J_);
      for (int j = 1; j <= J_; ++j) {
        const double t = s.fixed[static_cast<std::size_t>(j - 1)];
        // Written as a negation so that NaN is refused along with negative values.
        if (!(t >= 0.0)) refuse(msg::stream_threshold_value, j, t);
        threshold_[static_cast<std::size_t>(j)] = t;
      }
      fixed_ = true;
      break;
    case StreamThresholds::universal:
      if (s.sigma) {
        check_sigma();
        const std::vector<double> f = universal_factors();
        for (int j = 1; j <= J_; ++j) {
          const auto u = static_cast<std::size_t>(j);
          // modwtshrink's level figure for a known sigma, in its order of operations.
          const double sj = modwt ? 1.4142135623730951 * sigma_ * modwt_level_scale(j) : sigma_;
          threshold_[u] = f[u] * sj;
        }
        fixed_ = true;
      } else {
        check_window();
        threshold_ = universal_factors();
        // The stationary factors fill every entry, including the unused index 0, which is cleared
        // here.
        threshold_[0] = 0.0;
        estimate_ = true;
      }
      break;
    case StreamThresholds::sure:
    case StreamThresholds::bayes:
      check_window();
      if (s.sigma)
        check_sigma();
      else
        estimate_ = true;
      // The first coefficient of a block is shrunk only when the last one is in, W - 1 indices
      // later.
      E_ = W_ - 1;
      break;
  }
  total_delay_ = D_ + E_;

  // The reach of every stage.
  dil_.assign(levels, 0);
  la_a_.assign(levels, 0);
  lb_a_.assign(levels, 0);
  la_s_.assign(levels, 0);
  lb_s_.assign(levels, 0);
  lead_.assign(levels, 0);
  lag_.assign(levels + 1, 0);
  first_a_.assign(levels, 0);
  first_s_.assign(levels, 0);
  for (int j = 1; j <= J_; ++j) {
    const auto u = static_cast<std::size_t>(j);
    dil_[u] = 1 << (j - 1);
    const long long span = static_cast<long long>(dil_[u]) * (L_ - 1);
    // Reach ahead and reach back add up to the span of the dilated filter. With 8 taps at level 3
    // the span is 28: the stationary analysis reads 16 ahead and 12 back and its synthesis 12
    // ahead and 16 back; the maximal-overlap analysis reads 28 back and its synthesis 28 ahead.
    la_a_[u] = modwt ? 0 : static_cast<long long>(dil_[u]) * (L_ / 2);
    lb_a_[u] = span - la_a_[u];
    la_s_[u] = modwt ? span : static_cast<long long>(dil_[u]) * (L_ / 2 - 1);
    lb_s_[u] = span - la_s_[u];
    lead_[u] = lead_[u - 1] + la_a_[u];
    // A level starts at the first index whose whole reach back exists in its input, so the start
    // moves up by lb_a_ per level from -D_.
    first_a_[u] = (j == 1 ? -D_ : first_a_[u - 1]) + lb_a_[u];
    // Output starts at 0, and each coarser level must start early enough for the finer one to read
    // back from it. The coarsest synthesis then reads from exactly first_a_[J], where its
    // coefficients begin.
    first_s_[u] = j == 1 ? 0 : first_s_[u - 1] - lb_s_[u - 1];
  }
  // The synthesis of level j produces index newest - lag_[j].
  lag_[levels] = E_ + lead_[static_cast<std::size_t>(J_)];
  for (int j = J_; j >= 1; --j)
    lag_[static_cast<std::size_t>(j)] = lag_[static_cast<std::size_t>(j) + 1] + la_s_[static_cast<std::size_t>(j)];

  // Buffers: twice what the readers of a line need, plus one batch.
  auto room = [](long long need) { return 2 * static_cast<std::size_t>(need) + kBatch + 16; };
  const bool blocks = mode_ == StreamThresholds::sure || mode_ == StreamThresholds::bayes;
  x_.reserve(room(std::max<long long>(L_ - 1, total_delay_)));
  v_.assign(levels, Line());
  w_.assign(levels, Line());
  r_.assign(levels, Line());
  for (int j = 1; j <= J_; ++j) {
    const auto u = static_cast<std::size_t>(j);
    // The distance from the newest detail of the level back to the oldest one its synthesis still
    // reads. The block rules add W_ below for details waiting for their block to fill.
    const long long synthesis_need = lag_[u] - lead_[u] + lb_s_[u];
    v_[u].reserve(room(j < J_ ? la_a_[u + 1] + lb_a_[u + 1] : synthesis_need));
    w_[u].reserve(room(synthesis_need + (blocks ? W_ : 0)));
    if (j < J_) r_[u].reserve(room(la_s_[u] + lb_s_[u]));
  }
  // How far the coarsest analysis trails the finest. A noise figure made at level 1 has to be kept
  // until level J reaches the same index.
  const long long spread = lead_[static_cast<std::size_t>(J_)] - lead_[1];
  if (estimate_ && mode_ == StreamThresholds::universal) {
    sigma_line_.reserve(room(spread));
    median_ = SlidingMedian(W_);
  }
  if (estimate_ && blocks) block_sigma_.reserve(room(spread / W_ + 2));
  if (blocks || estimate_) {
    work_.assign(static_cast<std::size_t>(W_), 0.0);
    if (mode_ == StreamThresholds::sure) {
      risk_.assign(static_cast<std::size_t>(W_), 0.0);
      cumsum_.assign(static_cast<std::size_t>(W_), 0.0);
    }
  }
  // Holds D_ samples before priming and up to total_delay_ at flush; the second is never the
  // smaller.
  edge_.assign(static_cast<std::size_t>(total_delay_), 0.0);
  scratch_.assign(kBatch, 0.0);
  next_a_.assign(levels, 0);
  next_s_.assign(levels, 0);
  next_shrink_.assign(levels, 0);
  reset();
}

void StreamDenoiser::reset() {
  x_.reset(-D_);
  for (int j = 1; j <= J_; ++j) {
    const auto u = static_cast<std::size_t>(j);
    v_[u].reset(first_a_[u]);
    w_[u].reset(first_a_[u]);
    // r_[j] is written by the synthesis of level j + 1, so it starts where that stage does.
    if (j < J_) r_[u].reset(first_s_[u + 1]);
    next_a_[u] = first_a_[u];
    next_s_[u] = first_s_[u];
    next_shrink_[u] = first_a_[u];
  }
  sigma_line_.reset(first_a_[1]);
  block_sigma_.reset(W_ > 0 ? floor_div(first_a_[1], W_) : 0);
  median_.clear();
  // One before the first extension sample, so the first value fed gets index -D_.
  newest_ = -D_ - 1;
  pushed_ = written_ = 0;
  primed_ = ended_ = false;
}

std::size_t StreamDenoiser::footprint() const {
  std::size_t n = x_.capacity() + sigma_line_.capacity() + block_sigma_.capacity();
  for (const auto* lines : {&v_, &w_, &r_})
    for (const Line& l : *lines) n += l.capacity();
  n += edge_.size() + scratch_.size() + work_.size() + risk_.size() + cumsum_.size();
  n += median_.footprint() + lo_.size() * 4 + threshold_.size() + nu_.size() + scale_.size();
  n += dil_.size() + la_a_.size() * 11;
  return n;
}

// ---- the pipeline ---------------------------------------------------------

void StreamDenoiser::feed(const double* values, std::size_t n, double*& out) {
  while (n > 0) {
    const std::size_t c = std::min(n, kBatch);
    // Two readers hold samples back: the finest analysis, which reads lb_a_ behind its next index,
    // and flush(), which copies the last total_delay_ samples from x_.
    const long long keep = std::min(next_a_[1] - lb_a_[1], x_.end() - total_delay_);
    double* dst = x_.extend(c, keep);
    if (c == 1)
      *dst = *values;
    else
      std::memcpy(dst, values, c * sizeof(double));
    newest_ += static_cast<long long>(c);
    run(out);
    values += c;
    n -= c;
  }
}

// Analysis goes from fine to coarse because each level reads the approximation of the one before;
// synthesis goes back from coarse to fine for the same reason.
void StreamDenoiser::run(double*& out) {
  for (int j = 1; j <= J_; ++j) analyse(j);
  for (int j = J_; j >= 1; --j) synthesise(j, out);
}

void StreamDenoiser::analyse(int j) {
  const auto u = static_cast<std::size_t>(j);
  const long long a = next_a_[u];
  // The last index whose reach ahead is covered by the samples fed. It can lie before a, for
  // instance at coarse levels during priming, and then there is nothing to do yet.
  const long long b = newest_ - lead_[u];
  if (b < a) return;
  const auto count = static_cast<int>(b - a + 1);
  const double* in = (j == 1 ? x_ : v_[u - 1]).at(a - lb_a_[u]);
  const long long keep_v = j < J_ ? next_a_[u + 1] - lb_a_[u + 1] : next_s_[u] - lb_s_[u];
  // Details stay until they are both shrunk and past the reach of the synthesis.
  const long long keep_w = std::min(next_s_[u] - lb_s_[u], next_shrink_[u]);
  double* vo = v_[u].extend(static_cast<std::size_t>(count), keep_v);
  double* wo = w_[u].extend(static_cast<std::size_t>(count), keep_w);
  detail::dilated_analysis(in, lo_, hi_, dil_[u], count, vo, wo);
  next_a_[u] = b + 1;
  if (mode_ == StreamThresholds::sure || mode_ == StreamThresholds::bayes)
    shrink_blocks(j, a, b);
  else
    shrink_new(j, a, b);
}

void StreamDenoiser::shrink_new(int j, long long a, long long b) {
  const auto u = static_cast<std::size_t>(j);
  double* w = w_[u].at(a);
  const std::size_t n = static_cast<std::size_t>(b - a + 1);
  if (fixed_) {
    // apply_threshold's formula, inline: a stream pushed sample by sample
    // shrinks one value per level at a time.
    const double t = threshold_[u];
    if (rule_ == Rule::hard)
      for (std::size_t i = 0; i < n; ++i) w[i] = shrink_value(w[i], t, Rule::hard);
    else
      for (std::size_t i = 0; i < n; ++i) w[i] = shrink_value(w[i], t, Rule::soft);
    next_shrink_[u] = b + 1;
    return;
  }
  if (j == 1) {
    // sigma(t) for the new finest coefficients, before any is shrunk.
    long long keep = a;
    // The coarser levels have not run for this batch yet, so their next indices are the oldest
    // ones that will still ask for sigma(t).
    for (int k = 2; k <= J_; ++k) keep = std::min(keep, next_a_[static_cast<std::size_t>(k)]);
    double* sig = sigma_line_.extend(n, keep);
    const bool modwt = transform_ == StreamTransform::modwt;
    for (std::size_t i = 0; i < n; ++i) {
      // One value at a time, so sigma(t) sees only coefficients up to t and does not depend on how
      // the input was cut into chunks.
      median_.push(std::fabs(w[i]));
      const double m = median_.median();
      sig[i] = modwt ? modwt_robust_scale_of_median(m) : robust_scale_of_median(m);
    }
  }
  const double* sig = sigma_line_.at(a);
  const double factor = threshold_[u];
  if (transform_ == StreamTransform::modwt) {
    const double scale = scale_[u];
    for (std::size_t i = 0; i < n; ++i) w[i] = shrink_value(w[i], factor * (1.4142135623730951 * sig[i] * scale), rule_);
  } else {
    for (std::size_t i = 0; i < n; ++i) w[i] = shrink_value(w[i], factor * sig[i], rule_);
  }
  next_shrink_[u] = b + 1;
}

void StreamDenoiser::shrink_blocks(int j, long long /*a*/, long long b) {
  const auto u = static_cast<std::size_t>(j);
  const bool modwt = transform_ == StreamTransform::modwt;
  // Only blocks complete up to b are shrunk; the rest wait for a later call. The first block may
  // be short: with W = 1024 and a first index of -98, block -1 covers [-1024, 0) but holds just 98
  // coefficients.
  for (long long k = floor_div(next_shrink_[u], W_);; ++k) {
    const long long end = (k + 1) * W_;  // one past the block
    if (end - 1 > b) break;
    const long long start = next_shrink_[u];
    const std::span<double> d(w_[u].at(start), static_cast<std::size_t>(end - start));
    double sigma = sigma_;
    if (estimate_) {
      if (j == 1) {
        long long keep = k;
        for (int l = 2; l <= J_; ++l) keep = std::min(keep, floor_div(next_shrink_[static_cast<std::size_t>(l)], W_));
        // Measured before apply_threshold() changes d, since shrunk coefficients would give too
        // small a noise figure. Coarser levels read the result by block number.
        const double m = median_magnitude(d, work_);
        *block_sigma_.extend(1, keep) = modwt ? modwt_robust_scale_of_median(m) : robust_scale_of_median(m);
      }
      sigma = *block_sigma_.at(k);
    }
    const double s = sigma * nu_[u];
    double t;
    if (mode_ == StreamThresholds::sure) {
      t = sure_threshold(d, s, work_, risk_, cumsum_) * s;
    } else {
      double energy = 0.0;
      for (const double v : d) energy += v * v;
      // Divides by the coefficients actually present, which matters for a short first block.
      t = bayes_threshold(s, energy / static_cast<double>(d.size()));
    }
    apply_threshold(d, t, rule_);
    next_shrink_[u] = end;
  }
}

void StreamDenoiser::synthesise(int j, double*& out) {
  const auto u = static_cast<std::size_t>(j);
  const long long a = next_s_[u];
  const long long b = newest_ - lag_[u];
  if (b < a) return;
  const auto count = static_cast<int>(b - a + 1);
  const double* approx = (j == J_ ? v_[u] : r_[u]).at(a - lb_s_[u]);
  const double* detail = w_[u].at(a - lb_s_[u]);
  // Only level 1 writes to the caller. While prime() runs, its b is still below 0, so the null
  // output pointer passed there is not written through.
  double* dst = j == 1 ? out : r_[u - 1].extend(static_cast<std::size_t>(count), next_s_[u - 1] - lb_s_[u - 1]);
  detail::dilated_synthesis(approx, ilo_, detail, ihi_, dil_[u], count, dst);
  next_s_[u] = b + 1;
  if (j == 1) {
    out += count;
    written_ += count;
  }
}

// ---- the ends of the stream -----------------------------------------------

void StreamDenoiser::prime(long long N) {
  // x~[-D .. -1] from the first samples (edge_), then the samples themselves.
  double* none = nullptr;
  // A negative N means that D_ samples have arrived, so the plain mirror -1 - q stays within
  // edge_. Otherwise N is the whole length of a shorter stream, and symmetric_index() wraps around
  // as often as needed.
  for (long long p = -D_; p < 0;) {
    const std::size_t c = static_cast<std::size_t>(std::min<long long>(-p, kBatch));
    for (std::size_t i = 0; i < c; ++i) {
      const long long q = p + static_cast<long long>(i);
      scratch_[i] = edge_[static_cast<std::size_t>(N < 0 ? -1 - q : symmetric_index(q, N))];
    }
    feed(scratch_.data(), c, none);
    p += static_cast<long long>(c);
  }
  feed(edge_.data(), static_cast<std::size_t>(N < 0 ? D_ : N), none);
  primed_ = true;
}

std::size_t StreamDenoiser::push(std::span<const double> in, std::span<double> out) {
  if (ended_) refuse(msg::stream_ended);
  // The whole chunk is checked before any state changes.
  for (std::size_t i = 0; i < in.size(); ++i)
    if (!std::isfinite(in[i]))
      refuse(msg::not_finite, static_cast<std::size_t>(pushed_) + i, in[i]);
  const long long n = static_cast<long long>(in.size());
  // With a delay of 105, 100 samples pushed and 10 more offered, ready_after() goes from 0 to 5,
  // so 5 outputs must fit.
  const std::size_t need = ready_after(pushed_ + n) - ready_after(pushed_);
  if (out.size() < need) refuse(msg::stream_output, out.size(), need);

  double* o = out.data();
  std::size_t i = 0;
  if (!primed_) {
    // Samples go to edge_ only until D_ have been collected; the rest of the chunk goes straight
    // to feed() after priming.
    const std::size_t take = static_cast<std::size_t>(std::min<long long>(n, D_ - pushed_));
    std::copy_n(in.data(), take, edge_.data() + pushed_);
    pushed_ += static_cast<long long>(take);
    i = take;
    if (pushed_ == D_) prime(-1);
  }
  if (i < in.size()) {
    feed(in.data() + i, in.size() - i, o);
    pushed_ += static_cast<long long>(in.size() - i);
  }
  return static_cast<std::size_t>(o - out.data());
}

std::size_t StreamDenoiser::flush(std::span<double> out) {
  if (ended_) refuse(msg::stream_ended);
  const std::size_t need = pending();
  if (out.size() < need) refuse(msg::stream_output, out.size(), need);
  ended_ = true;
  const long long N = pushed_;
  // An empty stream has nothing to mirror, and symmetric_index() would divide by zero.
  if (N == 0) return 0;
  double* o = out.data();
  // The last samples, x[first .. N), where the right extension reads.
  long long first = 0;
  if (!primed_) {
    prime(N);
  } else {
    // Copied out because feeding the extension may drop these samples from x_. With N = 1000 and a
    // delay of 105, first is 895; index 1000 then reads x[999] from edge_[104], and index 1104
    // reads x[895] from edge_[0].
    first = N - std::min(N, total_delay_);
    std::copy_n(x_.at(first), static_cast<std::size_t>(N - first), edge_.data());
  }
  // total_delay_ extension samples bring the finest synthesis to index N - 1, the last output
  // owed.
  for (long long p = N; p < N + total_delay_;) {
    const std::size_t c = static_cast<std::size_t>(std::min<long long>(N + total_delay_ - p, kBatch));
    for (std::size_t i = 0; i < c; ++i)
      scratch_[i] = edge_[static_cast<std::size_t>(symmetric_index(p + static_cast<long long>(i), N) - first)];
    feed(scratch_.data(), c, o);
    p += static_cast<long long>(c);
  }
  return static_cast<std::size_t>(o - out.data());
}

}  // namespace korvane::detail
