// The stream denoiser against the offline transforms: with fixed thresholds
// its output is the offline shrinkage of the signal followed by its mirror
// image (everywhere) and of the signal itself (away from the first and last
// D samples), whatever the chunking; the adaptive thresholds against a
// reference computed on whole coefficient arrays; the delay; the refusals;
// the memory over a long stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <korvane/refusal.hpp>
#include "denoise/shrinkage.hpp"
#include "denoise/sliding_median.hpp"
#include "denoise/stream_denoiser.hpp"
#include "kernels/shrinkage_kernels.hpp"
#include "kernels/threshold_formulas.hpp"
#include "transforms/transform_steps.hpp"
#include "wavelets/filter_bank.hpp"

namespace {

using korvane::detail::FilterBank;
using korvane::detail::UndecimatedFilters;
using korvane::detail::Workspace;
using korvane::detail::Rule;
using korvane::detail::StreamDenoiser;
using korvane::detail::StreamSettings;
using korvane::detail::StreamThresholds;
using korvane::detail::StreamTransform;
using Vec = std::vector<double>;

// As a threshold it removes a detail whatever its size; as a sample it must be refused.
const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

// The streams and the offline references are built from the same filters, so a difference between
// them comes from the streaming and not from the taps.
UndecimatedFilters filters_of(const char* name) { return UndecimatedFilters(FilterBank(korvane::detail::find_wavelet(name))); }

// A piecewise smooth signal with Gaussian noise of standard deviation noise.
Vec noisy(std::size_t n, unsigned seed, double noise = 0.4) {
  // A fixed seed gives the same series on each run, so a failure can be repeated with the same
  // numbers.
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, noise);
  Vec x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 512.0;
    // The step has a period of 3 * 512 = 1536 samples: 2 for the first 615 of them (1.2 * 512 =
    // 614.4), then -1. The jumps give large details next to the small ones of the noise, so a
    // threshold both keeps and removes coefficients.
    x[i] = (std::fmod(t, 3.0) < 1.2 ? 2.0 : -1.0) + std::sin(5.0 * t) + dist(gen);
  }
  return x;
}

// Chunk sizes that add up to n: random ones (zeros among them), ones, or one chunk.
std::vector<std::size_t> random_chunks(std::size_t n, unsigned seed, std::size_t largest) {
  // The largest size must be at least 1: a draw of zero adds an empty chunk without advancing the
  // total, so a range holding only zero would never end. The last draw is cut to what is left,
  // which makes the sizes add up to n exactly, and n = 0 gives no chunks.
  std::mt19937 gen(seed);
  std::uniform_int_distribution<std::size_t> size(0, largest);
  std::vector<std::size_t> c;
  for (std::size_t total = 0; total < n;) {
    const std::size_t s = std::min(size(gen), n - total);
    c.push_back(s);
    total += s;
  }
  return c;
}
std::vector<std::size_t> ones(std::size_t n) { return std::vector<std::size_t>(n, 1); }

// Pushes x in the given chunks, checks after every push that exactly
// max(0, P - delay) outputs have been written, then flushes.
Vec run_stream(StreamDenoiser& s, const Vec& x, const std::vector<std::size_t>& chunks) {
  // One cell more than the signal, filled with a value the filter is not expected to produce. It
  // is looked at again after the flush, to catch a write past the last sample.
  Vec y(x.size() + 1, -12345.0);
  std::size_t in = 0, out = 0;
  for (const std::size_t c : chunks) {
    // Room for c outputs is enough for a push of c samples, since the number ready, max(0, P -
    // delay), grows by at most c. An empty chunk must write nothing.
    out += s.push({x.data() + in, c}, {y.data() + out, c});
    in += c;
    // Signed arithmetic is needed here: until the delay has passed, the difference is negative and
    // has to be clamped to 0 instead of wrapping round.
    const long long ready = std::max<long long>(0, static_cast<long long>(in) - s.delay());
    EXPECT_EQ(static_cast<long long>(out), ready) << "after " << in << " samples";
  }
  // What has gone in but not come out is P - max(0, P - delay) = min(P, delay). A stream shorter
  // than its delay therefore still holds every sample at this point, and the flush writes them
  // all.
  EXPECT_EQ(s.pending(), std::min<std::size_t>(x.size(), static_cast<std::size_t>(s.delay())));
  out += s.flush({y.data() + out, s.pending()});
  EXPECT_EQ(out, x.size());
  EXPECT_EQ(y[x.size()], -12345.0) << "written past the output";
  y.resize(x.size());
  return y;
}

// Offline: the circular transform of x, detail of level j (1 = finest)
// shrunk by shrink(j, block), inverted.
template <class Shrink>
Vec offline(const UndecimatedFilters& f, StreamTransform tr, int J, const Vec& x, Shrink shrink) {
  // The coefficients are J + 1 blocks of n values. The first is the coarse approximation, then
  // come the details from the coarsest level to the finest. With J = 3, level 3 is block 1 and
  // level 1 is block 3, which is the offset (J - j + 1) * n used in the loop. Block 0 is never
  // handed to shrink.
  const std::size_t n = x.size();
  Vec c((J + 1) * n), y(n);
  Workspace work;
  if (tr == StreamTransform::modwt)
    korvane::detail::modwt_forward_direct(x, f, J, c, work);
  else
    korvane::detail::swt_forward(x, f, J, c, work);
  for (int j = 1; j <= J; ++j) shrink(j, std::span<double>(c.data() + (J - j + 1) * n, n));
  if (tr == StreamTransform::modwt)
    korvane::detail::modwt_inverse_direct(c, f, J, y, work);
  else
    korvane::detail::swt_inverse(c, f, J, y, work);
  return y;
}

// T is ordered from the finest level, T[0] belonging to level 1, while the coefficient blocks run
// the other way; offline does the translation by passing the level number j.
Vec offline_fixed(const UndecimatedFilters& f, StreamTransform tr, int J, const Vec& x,
                  std::span<const double> T, Rule rule) {
  return offline(f, tr, J, x, [&](int j, std::span<double> d) {
    korvane::detail::apply_threshold(d, T[static_cast<std::size_t>(j - 1)], rule);
  });
}

// The end samples are repeated: a b c becomes a b c c b a. Read circularly, c meets c in the
// middle and a meets a at the wrap, so the circular transform of this series is that of the
// symmetric extension, with period 2N and no jump at either end.
Vec mirrored(const Vec& x) {
  Vec z(x);
  z.insert(z.end(), x.rbegin(), x.rend());
  return z;
}

// Largest absolute difference over the half-open range [from, to); an empty range gives 0.
double max_diff(const Vec& a, const Vec& b, std::size_t from, std::size_t to) {
  double m = 0.0;
  for (std::size_t i = from; i < to; ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

// Only the library's own refusal type counts. Another exception passes through and fails the test,
// so a crash deeper down is not mistaken for a refusal.
bool refused(const std::function<void()>& call) {
  try {
    call();
  } catch (const korvane::refusal&) {
    return true;
  }
  return false;
}

// Returns a fixed text when nothing was thrown, so that one string comparison can assert either an
// exact message or that the call was accepted.
std::string refusal_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const korvane::refusal& e) {
    return e.what();
  }
  return "(no refusal)";
}

// ---- fixed thresholds: equal to the offline shrinkage ------------------------

struct FixedCase {
  const char* wavelet;
  StreamTransform transform;
  int levels;
  Rule rule;
  bool from_sigma;  // universal from sigma and a nominal length, else given thresholds
};

// GoogleTest finds this overload by argument-dependent lookup and prints it for a failing case, in
// place of the raw bytes of the struct.
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.wavelet << " J=" << c.levels; }

class FixedThresholds : public ::testing::TestWithParam<FixedCase> {};

// The stream is held to two references: the shrinkage of the mirrored signal for every sample, and
// that of the signal alone for the samples at least D from both ends, which its circular wrap does
// not reach. The chunkings are then compared with one another bit for bit.
TEST_P(FixedThresholds, EqualTheOfflineShrinkageWhateverTheChunking) {
  const FixedCase& p = GetParam();
  const UndecimatedFilters f = filters_of(p.wavelet);
  StreamSettings s;
  s.transform = p.transform;
  s.levels = p.levels;
  s.rule = p.rule;
  if (p.from_sigma) {
    s.thresholds = StreamThresholds::universal;
    s.sigma = 0.4;
    s.nominal_length = 4096;
  } else {
    s.thresholds = StreamThresholds::fixed;
    // Odd levels get 1.1 / j and even ones 1.1 / (j / 2), so levels 1 to 5 have 1.1, 1.1, 0.367,
    // 0.55 and 0.22. The sequence does not fall steadily, so a list read in the wrong order would
    // show in the output.
    for (int j = 1; j <= p.levels; ++j) s.fixed.push_back(1.1 / (j % 2 ? j : 0.5 * j));
  }
  StreamDenoiser stream(f, s);
  // A filter at level j is spread by 2^(j-1) and reaches (L - 1) * 2^(j-1) samples; summed over J
  // levels this is (2^J - 1)(L - 1). For haar with J = 1 it is 1, for db4 (8 taps) with J = 3 it
  // is 7 * 7 = 49.
  const long long D = (((1LL << p.levels) - 1) * (f.L - 1));
  ASSERT_EQ(stream.delay(), D);
  // The thresholds are read back from the stream, so the offline side shrinks with the very values
  // in use, whether they were given or derived from sigma. The span is a view, valid only while
  // the stream lives.
  const std::span<const double> T = stream.fixed_thresholds();
  ASSERT_EQ(T.size(), static_cast<std::size_t>(p.levels));

  // More than 2D samples are needed for the middle range [D, N - D) to hold anything; this length
  // leaves D + 700 samples in it.
  const std::size_t N = static_cast<std::size_t>(3 * D + 700);
  // A trend, so that the circular transform sees a jump at the ends.
  Vec x = noisy(N, 7u + static_cast<unsigned>(p.levels));
  for (std::size_t i = 0; i < N; ++i) x[i] += 4.0 * static_cast<double>(i) / static_cast<double>(N);
  const Vec whole = offline_fixed(f, p.transform, p.levels, x, T, p.rule);
  Vec ends = offline_fixed(f, p.transform, p.levels, mirrored(x), T, p.rule);
  // The mirrored series has 2N values, of which the first N belong to the signal.
  ends.resize(N);

  const std::vector<std::vector<std::size_t>> chunkings = {
      random_chunks(N, 1, 97), random_chunks(N, 2, 3 * N / 4), ones(N), {N}};
  Vec first;
  for (const auto& chunks : chunkings) {
    // run_stream ends with a flush, after which pushes are refused, so the stream has to be reset
    // before each chunking. It also clears the history the previous run left behind.
    stream.reset();
    const Vec y = run_stream(stream, x, chunks);
    // A small tolerance, because the stream and the offline transform need not add in the same
    // order. Between chunkings there is no such allowance: the stream must do the same arithmetic
    // however its input is cut.
    EXPECT_LE(max_diff(y, ends, 0, N), 1e-12);
    EXPECT_LE(max_diff(y, whole, static_cast<std::size_t>(D), N - static_cast<std::size_t>(D)), 1e-12);
    if (first.empty())
      first = y;
    else
      EXPECT_EQ(std::memcmp(first.data(), y.data(), N * sizeof(double)), 0) << "chunking changed the output";
  }
  // The ends do differ from the circular shrinkage: the comparison above is not vacuous.
  EXPECT_GT(max_diff(first, whole, 0, static_cast<std::size_t>(D)), 1e-3);
}

const char* name_of(StreamTransform t) { return t == StreamTransform::modwt ? "modwt" : "swt"; }
// Any rule other than hard is named soft, which is enough for the two rules used in these cases.
const char* name_of(Rule r) { return r == Rule::hard ? "hard" : "soft"; }
const char* name_of(StreamThresholds m) {
  switch (m) {
    case StreamThresholds::fixed: return "fixed";
    case StreamThresholds::universal: return "universal";
    case StreamThresholds::sure: return "sure";
    case StreamThresholds::bayes: return "bayes";
  }
  return "";
}
// Parameter names in GoogleTest may hold only letters, digits and underscores, so "bior3.5"
// becomes "bior3_5". The cast is needed because std::isalnum is undefined for a negative char.
std::string alnum(std::string s) {
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedThresholds,
    ::testing::Values(FixedCase{"haar", StreamTransform::modwt, 1, Rule::hard, false},
                      FixedCase{"db4", StreamTransform::modwt, 3, Rule::soft, true},
                      FixedCase{"db4", StreamTransform::swt, 3, Rule::hard, true},
                      FixedCase{"sym5", StreamTransform::modwt, 5, Rule::hard, false},
                      FixedCase{"coif2", StreamTransform::swt, 5, Rule::soft, false},
                      FixedCase{"bior3.5", StreamTransform::modwt, 4, Rule::soft, true},
                      FixedCase{"bior3.5", StreamTransform::swt, 2, Rule::hard, false},
                      FixedCase{"db1", StreamTransform::swt, 7, Rule::soft, true}),
    [](const ::testing::TestParamInfo<FixedCase>& i) {
      // Each case must get a name of its own, or the suite is not accepted. The third from last
      // reads "bior3_5_modwt_J4_soft_sigma".
      const FixedCase& c = i.param;
      return alnum(std::string(c.wavelet) + "_" + name_of(c.transform) + "_J" + std::to_string(c.levels) + "_" +
                   name_of(c.rule) + (c.from_sigma ? "_sigma" : "_given"));
    });

// With a known sigma and the nominal length N, the universal thresholds are
// those of modwtshrink ("per", direct) and visushrink ("swt") given the same
// sigma for the N samples: the stream equals those calls away from the ends.
TEST(StreamDenoiser, UniversalThresholdsFromSigmaAreThoseOfTheOfflineRules) {
  for (const StreamTransform tr : {StreamTransform::modwt, StreamTransform::swt}) {
    for (const Rule rule : {Rule::soft, Rule::hard}) {
      const FilterBank fb(korvane::detail::find_wavelet("sym4"));
      const int J = 4;
      const std::size_t N = 3000;
      StreamSettings s;
      s.transform = tr;
      s.levels = J;
      s.rule = rule;
      // The threshold mode is left at its default, universal. With both sigma and a nominal length
      // given, the thresholds are constant, and so can be compared with one offline call over the
      // N samples.
      s.sigma = 0.4;
      s.nominal_length = static_cast<long long>(N);
      StreamDenoiser stream(UndecimatedFilters(fb), s);
      const std::size_t D = static_cast<std::size_t>(stream.delay());
      const Vec x = noisy(N, 21);
      korvane::detail::ShrinkOptions o;
      o.rule = rule;
      o.sigma = 0.4;
      Vec offline_y(N);
      if (tr == StreamTransform::modwt) {
        o.ext = korvane::detail::Extension::per;
        korvane::detail::modwtshrink(x, J, fb, o, offline_y);
      } else {
        o.method = korvane::detail::Method::swt;
        korvane::detail::visushrink(x, J, fb, o, offline_y);
      }
      const Vec y = run_stream(stream, x, random_chunks(N, 5, 700));
      // Only [D, N - D) is compared, because the offline rules treat the signal as circular while
      // the stream mirrors it. For sym4 (8 taps) with J = 4, D is 15 * 7 = 105.
      EXPECT_LE(max_diff(y, offline_y, D, N - D), 1e-12);
      EXPECT_GT(max_diff(offline_y, x, D, N - D), 0.1);  // the thresholds do remove something
    }
  }
}

TEST(StreamDenoiser, StreamsShorterThanTheDelayAreTheMirroredShrinkageToo) {
  const UndecimatedFilters f = filters_of("db4");
  for (const StreamTransform tr : {StreamTransform::modwt, StreamTransform::swt}) {
    StreamSettings s;
    s.transform = tr;
    s.levels = 3;
    s.thresholds = StreamThresholds::fixed;
    s.fixed = {0.3, 0.5, 0.2};
    StreamDenoiser stream(f, s);
    const std::size_t D = static_cast<std::size_t>(stream.delay());  // 49
    // The lengths sit on both sides of the delay. Up to N = D the pushes write nothing and the
    // flush writes everything. At N = 1 the mirrored series has only two values, so the filters
    // run round it many times and the extension must be a repeated reflection, not a single one.
    for (const std::size_t N : {std::size_t{1}, std::size_t{2}, std::size_t{7}, D - 1, D, D + 1, 2 * D}) {
      const Vec x = noisy(N, static_cast<unsigned>(N));
      Vec ref = offline_fixed(f, tr, 3, mirrored(x), s.fixed, Rule::soft);
      ref.resize(N);
      for (const auto& chunks : {ones(N), std::vector<std::size_t>{N}}) {
        stream.reset();
        EXPECT_LE(max_diff(run_stream(stream, x, chunks), ref, 0, N), 1e-12) << "N = " << N;
      }
    }
  }
}

TEST(StreamDenoiser, ConstructionFromFiltersOrNameGivesTheSameStream) {
  const FilterBank fb(korvane::detail::find_wavelet("bior3.5"));
  const UndecimatedFilters f(fb);
  const Vec x = noisy(3000, 3);
  for (const StreamTransform tr : {StreamTransform::modwt, StreamTransform::swt}) {
    StreamSettings s;
    s.transform = tr;
    s.levels = 3;
    s.thresholds = StreamThresholds::universal;  // estimated: every coefficient counts
    s.window = 200;
    StreamDenoiser a(f, s);
    // The order is analysis low-pass, analysis high-pass, then the two synthesis filters. In
    // bior3.5 the analysis and synthesis filters differ, so an exchanged pair would change the
    // output.
    StreamDenoiser b(fb.dec_lo, fb.dec_hi, fb.rec_lo, fb.rec_hi, s);
    StreamDenoiser c = korvane::detail::make_stream_denoiser("bior3.5", s);
    const Vec ya = run_stream(a, x, {x.size()});
    const Vec yb = run_stream(b, x, {x.size()});
    const Vec yc = run_stream(c, x, {x.size()});
    EXPECT_EQ(std::memcmp(ya.data(), yb.data(), x.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(ya.data(), yc.data(), x.size() * sizeof(double)), 0);
  }
}

TEST(StreamDenoiser, PushesInPlaceGiveTheSameOutput) {
  StreamSettings s;
  s.levels = 3;
  s.window = 100;
  StreamDenoiser stream = korvane::detail::make_stream_denoiser("db3", s);
  const Vec x = noisy(5000, 4);
  const Vec expected = run_stream(stream, x, {x.size()});
  stream.reset();
  Vec buf = x, y;
  std::size_t in = 0;
  for (const std::size_t c : random_chunks(x.size(), 6, 3000)) {
    // Input and output are the same memory, so push must have taken in a sample before writing
    // over it. It writes n outputs at the front of the chunk, with n smaller than c while the
    // delay fills up.
    const std::size_t n = stream.push({buf.data() + in, c}, {buf.data() + in, c});
    // The outputs are gathered chunk by chunk because they do not lie end to end in the buffer:
    // whenever a push writes fewer than c values, the rest of its range is not output.
    y.insert(y.end(), buf.begin() + static_cast<std::ptrdiff_t>(in), buf.begin() + static_cast<std::ptrdiff_t>(in + n));
    in += c;
  }
  Vec tail(stream.pending());
  stream.flush(tail);
  y.insert(y.end(), tail.begin(), tail.end());
  EXPECT_EQ(y, expected);
}

// ---- delay --------------------------------------------------------------------

TEST(StreamDenoiser, DelayIsAsDocumentedAndNoShorterWouldDo) {
  struct Row {
    const char* wavelet;
    int L, J;
    StreamThresholds mode;
    int window;
    long long delay;
  };
  // A universal threshold looks back over its window and adds no delay. The sure and bayes ones
  // are set from a whole block of W coefficients, so the first of a block waits for W - 1 more: W
  // = 100 adds 99, and W = 1 adds nothing.
  const Row rows[] = {
      {"haar", 2, 1, StreamThresholds::fixed, 0, 1},
      {"db4", 8, 3, StreamThresholds::fixed, 0, 49},
      {"sym8", 16, 4, StreamThresholds::universal, 64, 225},
      {"db4", 8, 3, StreamThresholds::sure, 100, 49 + 99},
      {"db4", 8, 3, StreamThresholds::bayes, 1, 49},
  };
  for (const Row& r : rows) {
    for (const StreamTransform tr : {StreamTransform::modwt, StreamTransform::swt}) {
      StreamSettings s;
      s.transform = tr;
      s.levels = r.J;
      s.thresholds = r.mode;
      if (r.mode == StreamThresholds::fixed) s.fixed.assign(static_cast<std::size_t>(r.J), inf);
      // A window of 0 in the table means that the setting keeps its default, as fixed thresholds
      // do not use it.
      if (r.window) s.window = r.window;
      StreamDenoiser stream(filters_of(r.wavelet), s);
      EXPECT_EQ(StreamDenoiser::transform_delay(r.J, r.L), ((1LL << r.J) - 1) * (r.L - 1));
      EXPECT_EQ(stream.delay(), r.delay) << r.wavelet << " " << r.J;
    }
  }
  // With every detail removed the output is the coarse approximation, which
  // reaches exactly D samples ahead and back: changing x[t + D] changes y[t],
  // so no stream could write y[t] any sooner.
  const UndecimatedFilters f = filters_of("db4");
  for (const StreamTransform tr : {StreamTransform::modwt, StreamTransform::swt}) {
    StreamSettings s;
    s.transform = tr;
    s.levels = 3;
    s.thresholds = StreamThresholds::fixed;
    s.fixed = {inf, inf, inf};
    StreamDenoiser stream(f, s);
    // t lies more than D from both ends, so the mirrored ends play no part in y[t]. The samples
    // changed are x[349], the last one y[300] depends on, and x[350], which first counts for
    // y[301].
    const std::size_t D = 49, t = 300, N = 700;
    const Vec x = noisy(N, 5);
    Vec ahead = x, beyond = x;
    ahead[t + D] += 1.0;
    beyond[t + D + 1] += 1.0;
    const Vec y = run_stream(stream, x, ones(N));
    stream.reset();
    const Vec ya = run_stream(stream, ahead, ones(N));
    stream.reset();
    const Vec yb = run_stream(stream, beyond, ones(N));
    // The furthest sample is reached only through the end taps of the filters at every level,
    // whose product is small, hence the low bound. The sample beyond it must leave y[t] exactly
    // equal, not merely close.
    EXPECT_GT(std::fabs(ya[t] - y[t]), 1e-9);
    EXPECT_EQ(yb[t], y[t]);
    EXPECT_GT(std::fabs(yb[t + 1] - y[t + 1]), 1e-9);
  }
}

// ---- adaptive thresholds against whole-array references --------------------

// The coefficients of the infinite symmetric extension x~: the circular
// transform of the mirrored series, read with period 2N; shrunk by a rule of
// the index, inverted on the mirrored series, first N values.
struct Reference {
  // The filters and the signal are held by reference and must outlive this object.
  const UndecimatedFilters& f;
  StreamTransform tr;
  int J;
  const Vec& x;
  long long D;
  Vec c;  // (J + 1) blocks of 2N
  // The period, 2N, of the mirrored series and so of its coefficients.
  long long P;

  Reference(const UndecimatedFilters& filters, StreamTransform t, int levels, const Vec& signal)
      : f(filters), tr(t), J(levels), x(signal), D(((1LL << levels) - 1) * (filters.L - 1)) {
    const Vec z = mirrored(x);
    P = static_cast<long long>(z.size());
    c.resize(static_cast<std::size_t>(J + 1) * z.size());
    Workspace work;
    if (tr == StreamTransform::modwt)
      korvane::detail::modwt_forward_direct(z, f, J, c, work);
    else
      korvane::detail::swt_forward(z, f, J, c, work);
  }
  // The remainder is made non-negative, since % keeps the sign of t: with P = 10, t = -3 gives -3,
  // then 7. The block offset is the one offline uses, coarse approximation first.
  double& at(Vec& coeffs, int j, long long t) const {
    const long long q = ((t % P) + P) % P;
    return coeffs[static_cast<std::size_t>((J - j + 1) * P + q)];
  }
  // The cast only lets reading share the index arithmetic of at(); c is not changed through it.
  double raw(int j, long long t) const { return at(const_cast<Vec&>(c), j, t); }
  // First index of level j the stream's analysis produces.
  long long first(int j) const {
    // The stream's input begins with D mirrored samples, at index -D, and each level uses up some
    // history before its first output. For db3 (6 taps) with J = 3 and D = 35, modwt levels 1 to 3
    // start at -30, -20 and 0. The swt filters look back only L / 2 - 1 = 2 steps per level, which
    // gives -33, -29 and -21.
    const long long per_level = tr == StreamTransform::modwt ? f.L - 1 : f.L / 2 - 1;
    return -D + ((1LL << j) - 1) * per_level;
  }
  // threshold(j, t) for every index in [lo, hi); the rest stays as it is.
  template <class Threshold>
  Vec output(long long lo, long long hi, Rule rule, Threshold threshold) const {
    // Shrinking works on a copy and reads from the original c, so a threshold rule that looks at
    // neighbouring coefficients sees them unshrunk. The range [lo, hi) must not be longer than P,
    // or an index would be written twice, with two different thresholds.
    Vec s = c;
    for (int j = 1; j <= J; ++j)
      for (long long t = lo; t < hi; ++t) at(s, j, t) = korvane::detail::shrink_value(raw(j, t), threshold(j, t), rule);
    Vec y(static_cast<std::size_t>(P));
    Workspace work;
    if (tr == StreamTransform::modwt)
      korvane::detail::modwt_inverse_direct(s, f, J, y, work);
    else
      korvane::detail::swt_inverse(s, f, J, y, work);
    y.resize(x.size());
    return y;
  }
  // Both ends are included, so from must not exceed to; callers clip from to the first coefficient
  // the stream has.
  double median_of(int j, long long from, long long to) const {  // |w_j| over [from, to]
    Vec v, work;
    for (long long t = from; t <= to; ++t) v.push_back(raw(j, t));
    work.resize(v.size());
    return korvane::detail::median_magnitude(v, work);
  }
  // 0.6745 is the median magnitude of a standard normal variable. The level 1 modwt coefficients
  // of white noise have standard deviation sigma / sqrt(2), which the factor sqrt(2) undoes; the
  // swt ones have sigma itself.
  double sigma_of(double median) const {
    return tr == StreamTransform::modwt ? (median * 1.4142135623730951) / 0.6745 : median / 0.6745;
  }
};

// Universal threshold over sigma, level j, nominal length M.
double universal_factor(StreamTransform tr, int J, int j, long long M) {
  if (tr == StreamTransform::swt) {
    // This is sqrt(2 ln((J + 1) M)), counting all J + 1 blocks of coefficients. With J = 3 and M =
    // 64 it is sqrt(2 ln 256), about 3.33.
    const double ln_m = std::log(static_cast<double>((J + 1) * M));
    return std::sqrt(ln_m + ln_m);
  }
  // Level sigmas of 1 make the library's thresholds plain factors, to be multiplied by the real
  // level figure. They come coarsest first, so with J = 3 level 1 is t[2].
  Vec ones_(static_cast<std::size_t>(J), 1.0), t(static_cast<std::size_t>(J));
  korvane::detail::modwt_thresholds(ones_, static_cast<int>(M), t);
  return t[static_cast<std::size_t>(J - j)];
}

struct AdaptiveCase {
  StreamTransform transform;
  StreamThresholds mode;
  Rule rule;
  int window;
  bool given_sigma;
  long long nominal_length = 0;  // universal: 0 = the window length
};

void PrintTo(const AdaptiveCase& c, std::ostream* os) { *os << "W=" << c.window; }

class AdaptiveThresholds : public ::testing::TestWithParam<AdaptiveCase> {};

// The reference recomputes each threshold from its definition on whole coefficient arrays, with no
// state carried from one index to the next. The stream has to reach the same values from its
// running windows and blocks.
TEST_P(AdaptiveThresholds, EqualTheRuleAppliedToTheWholeExtendedSeries) {
  const AdaptiveCase& p = GetParam();
  const UndecimatedFilters f = filters_of("db3");
  const int J = 3;
  StreamSettings s;
  s.transform = p.transform;
  s.levels = J;
  s.rule = p.rule;
  s.thresholds = p.mode;
  s.window = p.window;
  // Left unset, sigma makes the stream estimate the noise from its level 1 coefficients.
  if (p.given_sigma) s.sigma = 0.35;
  s.nominal_length = p.nominal_length;
  StreamDenoiser stream(f, s);
  const long long W = p.window;
  // For db3 (6 taps) and J = 3: (2^3 - 1) * 5.
  const long long D = 35;
  ASSERT_EQ(stream.delay(), D + (p.mode == StreamThresholds::universal ? 0 : W - 1));

  // Noise that drifts: the estimate has something to follow.
  const std::size_t N = static_cast<std::size_t>(2 * D + 4 * W + 900);
  Vec x = noisy(N, 11, 0.1);
  std::mt19937 gen(12);
  std::normal_distribution<double> g(0.0, 1.0);
  // The standard deviation of this added noise grows from 0.1 to nearly 0.9 along the signal.
  for (std::size_t i = 0; i < N; ++i) x[i] += g(gen) * (0.1 + 0.8 * static_cast<double>(i) / N);

  const Reference ref(f, p.transform, J, x);
  // Output samples 0 to N - 1 depend on coefficients up to D away, and these on windows or blocks
  // of W, so the range covers them all. Its length, N + 2D + 4W, stays below the period 2N because
  // N was chosen as 2D + 4W + 900, so no coefficient is shrunk twice.
  const long long lo = -(D + 2 * W), hi = static_cast<long long>(N) + D + 2 * W;
  Vec expected;
  if (p.mode == StreamThresholds::universal) {
    expected = ref.output(lo, hi, p.rule, [&](int j, long long t) {
      if (t < ref.first(j)) return 0.0;
      // A sliding window over level 1 that ends at t itself, whatever level is being shrunk. Near
      // the start it is shorter: for modwt with W = 64 and t = -10 it runs from -30, the first
      // coefficient, and holds 21 values.
      const double m = ref.median_of(1, std::max(t - W + 1, ref.first(1)), t);
      const double sigma = ref.sigma_of(m);
      // modwtshrink's level figure for white noise of that sigma.
      const double sj = p.transform == StreamTransform::modwt ? 1.4142135623730951 * sigma * std::pow(2.0, -0.5 * j) : sigma;
      return universal_factor(p.transform, J, j, p.nominal_length ? p.nominal_length : W) * sj;
    });
  } else {
    expected = ref.output(lo, hi, p.rule, [&](int j, long long t) {
      if (t < ref.first(j)) return 0.0;  // before the stream's coefficients; never read
      // Division rounding down, where / alone rounds towards zero. With W = 50, t = -1 and t = -50
      // both give -1, the block [-50, -1], and t = -51 gives -2. Blocks are thus counted from
      // sample 0 and not from the first coefficient.
      const long long k = (t >= 0 ? t : t - W + 1) / W;
      // The last block runs to its full length, past the end of the signal into the mirrored part,
      // so at the flush the stream has to fill its blocks in the same way.
      const long long end = (k + 1) * W - 1;
      const double sigma =
          p.given_sigma ? 0.35 : ref.sigma_of(ref.median_of(1, std::max(k * W, ref.first(1)), end));
      // Here sj is the standard deviation of the noise in level j itself: for modwt sigma /
      // 2^(j/2), that is 0.707, 0.5 and 0.354 times sigma at levels 1 to 3, and for swt sigma at
      // every level.
      const double sj = sigma * (p.transform == StreamTransform::modwt ? 1.0 / std::sqrt(std::ldexp(1.0, j)) : 1.0);
      Vec d;
      // The block that holds the level's first coefficient is cut there, so it has fewer than W
      // values. It is never empty, since t is itself one of its indices.
      for (long long i = std::max(k * W, ref.first(j)); i <= end; ++i) d.push_back(ref.raw(j, i));
      if (p.mode == StreamThresholds::bayes) {
        // The mean square is taken without subtracting a mean, over the number of values actually
        // in the block, not over W.
        double e = 0.0;
        for (const double v : d) e += v * v;
        return korvane::detail::bayes_threshold(sj, e / static_cast<double>(d.size()));
      }
      Vec w1(d.size()), w2(d.size()), w3(d.size());
      // sure_threshold gives its answer in units of the noise level, hence the product with sj.
      return korvane::detail::sure_threshold(d, sj, w1, w2, w3) * sj;
    });
  }
  for (const auto& chunks : {random_chunks(N, 4, 150), ones(N), std::vector<std::size_t>{N}}) {
    // The reset has to empty the median window and the coefficient blocks too; anything left from
    // the last run would alter the first thresholds of this one.
    stream.reset();
    EXPECT_LE(max_diff(run_stream(stream, x, chunks), expected, 0, N), 1e-12);
  }
  // The rule is doing something: the output is neither the input nor plain smoothing of it.
  EXPECT_GT(max_diff(expected, x, 0, N), 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdaptiveThresholds,
    ::testing::Values(AdaptiveCase{StreamTransform::modwt, StreamThresholds::universal, Rule::soft, 64, false},
                      AdaptiveCase{StreamTransform::swt, StreamThresholds::universal, Rule::hard, 101, false},
                      AdaptiveCase{StreamTransform::modwt, StreamThresholds::universal, Rule::hard, 1, false, 4096},
                      AdaptiveCase{StreamTransform::modwt, StreamThresholds::sure, Rule::soft, 128, false},
                      AdaptiveCase{StreamTransform::swt, StreamThresholds::sure, Rule::hard, 77, true},
                      AdaptiveCase{StreamTransform::modwt, StreamThresholds::bayes, Rule::soft, 96, false},
                      AdaptiveCase{StreamTransform::swt, StreamThresholds::bayes, Rule::soft, 50, false},
                      AdaptiveCase{StreamTransform::modwt, StreamThresholds::bayes, Rule::hard, 64, true}),
    [](const ::testing::TestParamInfo<AdaptiveCase>& i) {
      // For example "modwt_sure_soft_W128_estimated".
      const AdaptiveCase& c = i.param;
      return std::string(name_of(c.transform)) + "_" + name_of(c.mode) + "_" + name_of(c.rule) + "_W" +
             std::to_string(c.window) + (c.given_sigma ? "_sigma" : "_estimated");
    });

TEST(SlidingMedian, EqualsTheMedianOfTheLastWValues) {
  std::mt19937 gen(9);
  std::uniform_int_distribution<int> small(0, 6);  // many ties
  std::normal_distribution<double> wide(0.0, 3.0);
  // Odd and even lengths, since the middle of an even count is found differently, and 1, where
  // each push replaces the whole window.
  for (const int W : {1, 2, 3, 8, 33}) {
    korvane::detail::SlidingMedian m(W);
    // Before the first push there is no median, and NaN says so.
    EXPECT_TRUE(std::isnan(m.median()));
    Vec seen;
    for (int i = 0; i < 1500; ++i) {
      // The values are kept non-negative because the reference takes the median of magnitudes. The
      // change of distribution at 700 also makes windows that hold both ties and spread values.
      const double v = i < 700 ? small(gen) : std::fabs(wide(gen));
      m.push(v);
      seen.push_back(v);
      // Until W values have been pushed, the median is that of the values seen so far.
      const std::size_t n = std::min<std::size_t>(seen.size(), static_cast<std::size_t>(W));
      const Vec last(seen.end() - static_cast<std::ptrdiff_t>(n), seen.end());
      Vec work(n);
      ASSERT_EQ(m.median(), korvane::detail::median_magnitude(last, work)) << "W " << W << " at " << i;
    }
  }
}

TEST(ThresholdFormulas, BayesThreshold) {
  struct Row {
    double sigma, variance, expected;
  };
  // The threshold is sigma^2 / sigma_x with sigma_x = sqrt(variance - sigma^2): for sigma 1 and
  // variance 5 it is 1 / 2, for 3 and 10 it is 9 / 1. Zero noise is decided first, so a block of
  // zeros without noise gives 0 and not infinity. The numbers are exact in binary, which allows
  // comparison by equality.
  const Row rows[] = {
      {1.0, 5.0, 0.5},   // sigma_x = 2
      {3.0, 10.0, 9.0},  // sigma_x = 1
      {2.0, 4.0, inf},   // no signal above the noise: every coefficient goes
      {1.0, 0.5, inf},
      {0.0, 4.0, 0.0},  // no noise: every coefficient stays
      {0.0, 0.0, 0.0},
  };
  for (const Row& r : rows) EXPECT_EQ(korvane::detail::bayes_threshold(r.sigma, r.variance), r.expected);
  // A NaN in either argument must come out as NaN, and not fall into the branch for no noise or
  // for no signal.
  EXPECT_TRUE(std::isnan(korvane::detail::bayes_threshold(nan_value, 1.0)));
  EXPECT_TRUE(std::isnan(korvane::detail::bayes_threshold(1.0, nan_value)));
}

// ---- refusals and the state they leave --------------------------------------

// The texts of these refusals are rows of the refusal table
// (tests/refusals); here, what a refusal leaves behind.
TEST(StreamDenoiser, NonFiniteSamplesAreRefusedAndChangeNothing) {
  const UndecimatedFilters f = filters_of("db2");
  StreamSettings s;
  s.levels = 2;
  s.window = 32;  // universal, estimated
  const Vec x = noisy(400, 8);
  StreamDenoiser clean(f, s);
  const Vec expected = run_stream(clean, x, {150, 250});

  // The bad sample is the first, an early, a middle and the last one of the second chunk. The last
  // shows that the whole chunk must be checked before any of it is processed or written.
  for (const std::size_t at : {150u, 153u, 260u, 399u}) {
    for (const double bad_value : {nan_value, inf, -inf}) {
      StreamDenoiser stream(f, s);
      Vec y(400, -7.0);
      // With db2 (4 taps) and two levels the delay is 9, so this push writes 141 values and the
      // stream is in mid-run, with history to lose, when the bad chunk arrives.
      std::size_t out = stream.push({x.data(), 150}, {y.data(), 150});
      const Vec before = y;
      Vec bad(x.begin() + 150, x.end());
      bad[at - 150] = bad_value;
      EXPECT_TRUE(refused([&] { stream.push(bad, {y.data() + out, 250}); }));
      // The count of accepted samples stays at 150: a refused chunk is refused as a whole, not up
      // to the bad sample.
      EXPECT_EQ(stream.pushed(), 150);
      EXPECT_EQ(std::memcmp(y.data(), before.data(), y.size() * sizeof(double)), 0) << "written on refusal";
      // The stream goes on as if the bad chunk had never come.
      out += stream.push({x.data() + 150, 250}, {y.data() + out, 250});
      out += stream.flush({y.data() + out, stream.pending()});
      ASSERT_EQ(out, 400u);
      // Equality bit for bit with the undisturbed stream also covers the hidden state, as a trace
      // of the refused chunk in the noise estimate or the filters would show in later outputs.
      EXPECT_EQ(std::memcmp(y.data(), expected.data(), y.size() * sizeof(double)), 0);
    }
  }
}

TEST(StreamDenoiser, EndOfStreamAndShortOutputs) {
  StreamSettings s;
  s.thresholds = StreamThresholds::fixed;
  s.levels = 2;
  s.fixed = {0.5, 0.5};
  StreamDenoiser stream(filters_of("db2"), s);  // D = 9
  ASSERT_EQ(stream.delay(), 9);
  const Vec x = noisy(30, 1);
  Vec y(40, 0.0);
  EXPECT_EQ(stream.push({}, {}), 0u);  // nothing in, nothing needed
  // 30 samples at a delay of 9 make 21 outputs. Too little room is refused before anything is
  // taken in, so the same push succeeds below once it has room.
  EXPECT_TRUE(refused([&] { stream.push(x, {y.data(), 20}); }));  // 21 become ready
  EXPECT_EQ(stream.pushed(), 0);
  EXPECT_EQ(stream.push(x, {y.data(), 21}), 21u);
  EXPECT_EQ(stream.push({}, {}), 0u);
  // A refused flush does not end the stream; the next one, with room for all 9 pending samples,
  // does.
  EXPECT_TRUE(refused([&] { stream.flush({y.data(), 8}); }));
  EXPECT_EQ(stream.flush({y.data() + 21, 9}), 9u);
  EXPECT_TRUE(stream.ended());
  // y has room for 40 values, so it is the ended stream that is refused here and not the output
  // size. After the end even an empty push is refused, unlike before it.
  EXPECT_TRUE(refused([&] { stream.push(x, y); }));
  EXPECT_TRUE(refused([&] { stream.push({}, {}); }));
  EXPECT_TRUE(refused([&] { stream.flush(y); }));
  stream.reset();  // a new stream with the same settings
  EXPECT_FALSE(stream.ended());
  // Ending a stream that received nothing is allowed and writes nothing.
  EXPECT_EQ(stream.flush({}), 0u);
}

// Filters only reach the stream from the table through the interfaces; the
// constructor from filter vectors checks them itself.
TEST(StreamDenoiser, FiltersAreChecked) {
  const Vec good = {0.5, 0.5}, odd = {1, 2, 3}, bad = {nan_value, 1.0};
  const std::string text =
      "the four filters must be finite and have one even length of at least 2 taps";
  // Three ways to break the rule: an odd length throughout, one filter of another length, and a
  // NaN in a single filter. They share one message.
  EXPECT_EQ(refusal_of([&] { StreamDenoiser(odd, odd, odd, odd, StreamSettings{}); }), text);
  EXPECT_EQ(refusal_of([&] { StreamDenoiser(good, good, good, odd, StreamSettings{}); }), text);
  EXPECT_EQ(refusal_of([&] { StreamDenoiser(good, bad, good, good, StreamSettings{}); }), text);
  // Settings a rule does not use are not checked.
  StreamSettings unused;
  unused.thresholds = StreamThresholds::fixed;
  unused.levels = 1;
  unused.fixed = {1};
  // A window of 0 would be no window at all, but fixed thresholds estimate nothing, so it is
  // accepted.
  unused.window = 0;
  EXPECT_EQ(refusal_of([&] { StreamDenoiser(good, good, good, good, unused); }), "(no refusal)");
}

// ---- memory -------------------------------------------------------------------

TEST(StreamDenoiser, MemoryDoesNotGrowWithTheStream) {
  struct Row {
    const char* wavelet;
    StreamTransform tr;
    StreamThresholds mode;
    int J;
  };
  for (const Row& r : {Row{"db4", StreamTransform::modwt, StreamThresholds::universal, 5},
                       Row{"sym4", StreamTransform::swt, StreamThresholds::sure, 4},
                       Row{"coif1", StreamTransform::modwt, StreamThresholds::bayes, 8}}) {
    StreamSettings s;
    s.transform = r.tr;
    s.thresholds = r.mode;
    s.levels = r.J;
    s.window = 500;
    StreamDenoiser stream = korvane::detail::make_stream_denoiser(r.wavelet, s);
    // Taken before any sample arrives: the buffers must have their final size from construction
    // on.
    const std::size_t made = stream.footprint();
    const Vec x = noisy(1 << 16, 2);
    Vec y(x.size());
    std::mt19937 gen(3);
    std::uniform_int_distribution<std::size_t> size(1, 20000);
    // 2^16 samples first, then 2^19 more in chunks of any size: many times
    // the span of every buffer.
    stream.push(x, y);
    const std::size_t early = stream.footprint();
    for (int round = 0; round < 8; ++round)
      for (std::size_t in = 0; in < x.size();) {
        const std::size_t c = std::min(size(gen), x.size() - in);
        // The outputs of each push go to the start of y and overwrite the last ones, since only
        // the footprint matters here. Room for c values is always enough.
        stream.push({x.data() + in, c}, {y.data(), c});
        in += c;
      }
    // Equality, not a bound: a buffer that grew even once, for the largest chunk for instance,
    // would show here.
    EXPECT_EQ(stream.footprint(), made) << r.wavelet;
    EXPECT_EQ(early, made);
    // O(J L 2^J + J W), not the stream's length.
    const std::size_t L = static_cast<std::size_t>(stream.filter_length());
    // For db4 (8 taps) with J = 5 the limit is 8 * 7 * (7 * 32) + 65536 + 8000 = 86080. The terms
    // stand for the filter history, a fixed allowance and the window of 500; none depends on how
    // many samples were pushed.
    EXPECT_LT(made, 8 * (static_cast<std::size_t>(r.J) + 2) * ((L - 1) << r.J) + 64 * 1024 + 16 * 500);
  }
}

}  // namespace
