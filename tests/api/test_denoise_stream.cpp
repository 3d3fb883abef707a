// The stream denoiser through the interfaces: the C record (defaults, the
// fields it keeps up to date, settings, reset) and the C++ object, which
// gives, bit for bit, what the record gives for the same settings. What the
// stream computes is tested on the engine (tests/unit/test_stream_denoiser);
// its refusals are rows of the refusal table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.hpp>

namespace {

using Vec = std::vector<double>;

// Sine plus a step of 1.5 over the first 120 of every 300 samples, under Gaussian noise of
// deviation 0.4. The generator is seeded on each call, so equal arguments give the same samples.
Vec noisy(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, 0.4);
  Vec x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.02 * i) + (i % 300 < 120 ? 1.5 : 0.0) + dist(gen);
  return x;
}

// Pushes x through the record in chunks of 1, 2, ... 97, 1, 2, ..., then flushes.
Vec through_record(denoise_stream_rec* s, const Vec& x) {
  // Sized for exactly one output per input: the pushes and the final flush together must fill it,
  // and each write starts where the previous one ended.
  Vec y(x.size(), -1.0);
  int written = 0, in = 0;
  // The chunk size wraps from 97 back to 1 (97 % 97 + 1), and the last chunk is cut to what is
  // left.
  for (int c = 1; in < static_cast<int>(x.size()); c = c % 97 + 1) {
    const int n = std::min(c, static_cast<int>(x.size()) - in);
    const int w = denoise_stream_push(s, x.data() + in, n, y.data() + written);
    // After k inputs, max(0, k - delay) outputs are due, so a push returns the difference of two
    // such counts. With a delay of 49, the tenth chunk takes the input from 45 to 55 samples and
    // yields 6 - 0 = 6.
    EXPECT_EQ(w, static_cast<int>(std::max(0LL, in + n - s->delay) - std::max(0LL, in - s->delay)));
    written += w;
    in += n;
    EXPECT_EQ(s->pushed, in);
    EXPECT_EQ(s->written, written);
  }
  // The flush hands out what the delay still holds back, which is the whole input when the stream
  // is shorter than the delay.
  EXPECT_EQ(denoise_stream_flush(s, y.data() + written), static_cast<int>(std::min<long long>(in, s->delay)));
  EXPECT_EQ(s->written, static_cast<long long>(x.size()));
  EXPECT_EQ(s->ended, 1);
  return y;
}

// One record is carried through the whole test, so each delay check depends on the setters called
// before it.
TEST(DenoiseStream, TheRecordShowsItsSettingsAndDelay) {
  denoise_stream_rec* s = denoise_stream_init("db4", "modwt", 3);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->wavelet_name, "db4");
  EXPECT_STREQ(s->transform_method, "modwt");
  EXPECT_EQ(s->levels, 3);
  EXPECT_EQ(s->filter_length, 8);
  EXPECT_STREQ(s->threshold_rule, "soft");
  EXPECT_STREQ(s->threshold_method, "universal");
  EXPECT_EQ(s->sigma, -1.0);
  EXPECT_EQ(s->window, 1024);
  EXPECT_EQ(s->nominal_length, 0);
  EXPECT_EQ(s->delay, 49);  // (2^3 - 1)(8 - 1)
  EXPECT_EQ(s->pushed, 0);
  EXPECT_EQ(s->ended, 0);

  setDenoiseStreamRule(s, "hard");
  setDenoiseStreamMethod(s, "sure");
  setDenoiseStreamWindow(s, 100);
  EXPECT_STREQ(s->threshold_rule, "hard");
  EXPECT_STREQ(s->threshold_method, "sure");
  EXPECT_EQ(s->delay, 49 + 99);  // a block rule waits for its block
  setDenoiseStreamSigma(s, 0.25);
  EXPECT_EQ(s->sigma, 0.25);
  setDenoiseStreamSigma(s, -3.0);  // back to the estimate
  EXPECT_EQ(s->sigma, -1.0);
  const double t[] = {0.5, 0.25, 0.125};
  // One threshold for each of the 3 levels. Fixed thresholds need no block, so the 99 samples of
  // waiting disappear from the delay.
  setDenoiseStreamThresholds(s, t, 3);
  EXPECT_STREQ(s->threshold_method, "fixed");
  EXPECT_EQ(s->delay, 49);
  setDenoiseStreamNominalLength(s, 5000);
  EXPECT_EQ(s->nominal_length, 5000);

  // Reset starts a new stream with the same settings, which may change again.
  const Vec x = noisy(500, 1);
  const Vec first = through_record(s, x);
  denoise_stream_reset(s);
  EXPECT_EQ(s->pushed, 0);
  EXPECT_EQ(s->written, 0);
  EXPECT_EQ(s->ended, 0);
  // Exact equality: anything left over from the first run, in the filters or the noise estimate,
  // would show here.
  EXPECT_EQ(through_record(s, x), first);
  denoise_stream_reset(s);
  setDenoiseStreamRule(s, "soft");
  // Only the rule differs from the earlier runs, so a different output shows that the change after
  // the reset took effect.
  EXPECT_NE(through_record(s, x), first);
  denoise_stream_free(s);
  denoise_stream_free(nullptr);
}

TEST(DenoiseStream, TheCxxObjectGivesWhatTheRecordGives) {
  struct Case {
    const char* wavelet;
    const char* transform;
    int J;
    const char* rule;
    const char* method;  // nullptr: fixed thresholds
    double sigma;        // < 0: estimated
    int window;
  };
  const Vec x = noisy(6000, 2);
  // The case with fixed thresholds has J = 3 to match the three values supplied below.
  for (const Case& c : {Case{"db4", "modwt", 4, "soft", "universal", -1, 256}, Case{"sym5", "swt", 3, "hard", "universal", 0.4, 512},
                        Case{"coif1", "modwt", 5, "soft", "sure", -1, 300}, Case{"db2", "swt", 2, "soft", "bayes", 0.4, 128},
                        Case{"bior3.5", "modwt", 3, "hard", nullptr, -1, 1024}}) {
    denoise_stream_rec* s = denoise_stream_init(c.wavelet, c.transform, c.J);
    setDenoiseStreamRule(s, c.rule);
    setDenoiseStreamWindow(s, c.window);
    setDenoiseStreamSigma(s, c.sigma);
    korvane::stream_options o;
    o.transform = korvane::parse_method(c.transform);
    o.rule = korvane::parse_threshold_rule(c.rule);
    o.window = c.window;
    // A negative sigma goes to the record as it is, while the options simply keep their default to
    // ask for the estimate.
    if (c.sigma >= 0) o.sigma = c.sigma;
    const Vec fixed = {0.6, 0.4, 0.3};
    if (c.method == nullptr) {
      setDenoiseStreamThresholds(s, fixed.data(), 3);
      o.thresholds = korvane::stream_thresholds::fixed;
      o.fixed = fixed;
    } else {
      setDenoiseStreamMethod(s, c.method);
      const std::string m = c.method;
      // Any name other than sure or bayes falls through to universal, so a further method in the
      // table needs its own branch here.
      o.thresholds = m == "sure"    ? korvane::stream_thresholds::sure
                     : m == "bayes" ? korvane::stream_thresholds::bayes
                                    : korvane::stream_thresholds::universal;
    }
    const Vec want = through_record(s, x);

    korvane::stream_denoiser named(c.wavelet, c.J, o);
    EXPECT_EQ(named.delay(), s->delay);
    EXPECT_EQ(named.filter_length(), s->filter_length);
    Vec got;
    // The length of 6000 is a multiple of 1000; subspan would run past the end if the last chunk
    // were shorter.
    for (std::size_t in = 0; in < x.size(); in += 1000) {
      const Vec y = named.push(std::span(x).subspan(in, 1000));
      got.insert(got.end(), y.begin(), y.end());
    }
    // Holds because the input is longer than the delay in each case.
    EXPECT_EQ(named.pending(), static_cast<std::size_t>(s->delay));
    const Vec tail = named.flush();
    got.insert(got.end(), tail.begin(), tail.end());
    EXPECT_TRUE(named.ended());
    // The record took chunks of 1 to 97 samples and this object chunks of 1000, so equality also
    // shows that the chunking does not affect the values.
    EXPECT_EQ(got, want) << c.wavelet << " " << c.transform;

    // From a wavelet object, moved half way through the stream.
    const korvane::wavelet w(c.wavelet);
    korvane::stream_denoiser a(w, c.J, o);
    Vec y(x.size());
    std::size_t written = a.push(std::span(x).first(2500), y);
    // The samples still pending and the counts must move along: b continues at sample 2500 and
    // reports all 6000 as pushed.
    korvane::stream_denoiser b(std::move(a));
    written += b.push(std::span(x).subspan(2500), std::span(y).subspan(written));
    EXPECT_EQ(b.pushed(), 6000);
    b.flush(std::span(y).subspan(written));
    EXPECT_EQ(y, want);
    denoise_stream_free(s);
  }
}

}  // namespace
