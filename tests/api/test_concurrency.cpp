// Independent calls on different data may run in parallel threads: eight
// threads run the denoising methods (and the transforms beneath them),
// streams of the stream denoiser, the continuous transform, the
// two-dimensional transforms and image denoising at the same time, each on
// its own signal, and every result must equal, bit for bit, the one the same
// call gives when it runs alone. Built with
// ThreadSanitizer (make test-tsan), the test also shows that no call touches
// memory another thread writes; FFTW's planner, the one shared resource, is
// used under its lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.h>
#include <korvane/korvane.hpp>

#include "korvane_test.hpp"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;

using Vec = std::vector<double>;

// A different noisy signal for every thread: its own length, shape and noise.
Vec thread_signal(int t, int N) {
  std::mt19937_64 gen(0x5eed0000u + static_cast<unsigned>(t));
  std::normal_distribution<double> noise(0.0, 0.3 + 0.05 * t);
  Vec x(static_cast<std::size_t>(N));
  for (int i = 0; i < N; ++i) {
    const double u = static_cast<double>(i) / N;
    const double clean = (u < 0.3 + 0.02 * t ? 1.5 : -0.5) + std::sin(2 * M_PI * (3 + t) * u);
    x[static_cast<std::size_t>(i)] = clean + noise(gen);
  }
  return x;
}

// Every call of one thread, with the outputs in a fixed order.
struct Outputs {
  std::vector<std::string> names;
  std::vector<Vec> values;

  void add(const char* name, Vec v) {
    names.emplace_back(name);
    values.push_back(std::move(v));
  }
};

Outputs run_calls(int t) {
  const int N = 2048 + 96 * t;  // not a power of two for t > 0
  const Vec x = thread_signal(t, N);
  Outputs out;
  auto rule = [&](const char* name, auto&& call) {
    Vec y(static_cast<std::size_t>(N), -1.0);
    call(y.data());
    out.add(name, std::move(y));
  };
  rule("visushrink dwt sym soft all",
       [&](double* y) { visushrink(x.data(), N, 5, "db4", "dwt", "sym", "soft", "all", y); });
  rule("visushrink swt hard first",
       [&](double* y) { visushrink(x.data(), N, 3, "bior3.5", "swt", "per", "hard", "first", y); });
  rule("sureshrink dwt per hard all",
       [&](double* y) { sureshrink(x.data(), N, 4, "db5", "dwt", "per", "hard", "all", y); });
  rule("sureshrink swt soft first",
       [&](double* y) { sureshrink(x.data(), N, 2, "db2", "swt", "per", "soft", "first", y); });
  rule("modwtshrink direct per",
       [&](double* y) { modwtshrink(x.data(), N, 4, "db4", "direct", "per", "soft", y); });
  rule("modwtshrink fft per",
       [&](double* y) { modwtshrink(x.data(), N, 4, "db3", "fft", "per", "hard", y); });
  rule("modwtshrink fft sym",
       [&](double* y) { modwtshrink(x.data(), N, 3, "bior3.1", "fft", "sym", "soft", y); });
  rule("bayesshrink modwt per", [&](double* y) { bayesshrink(x.data(), N, 4, "sym4", "modwt", "per", "soft", "first", y); });
  rule("modwtsure fft sym", [&](double* y) { modwtsure(x.data(), N, 3, "db4", "fft", "sym", "soft", "all", y); });
  rule("empbayes swt", [&](double* y) {
    denoise_rec* obj = denoise_init(N, 4, "sym8");
    setDenoiseMethod(obj, "empbayes");
    setDenoiseWTMethod(obj, "swt");
    setDenoiseParameters(obj, "soft", "first");
    denoise(obj, x.data(), y);
    denoise_free(obj);
  });
  rule("neighblock dwt 4 shifts", [&](double* y) {
    denoise_rec* obj = denoise_init(N, 4, "db4");
    setDenoiseMethod(obj, "neighblock");
    setDenoiseShifts(obj, 4);
    denoise(obj, x.data(), y);
    denoise_free(obj);
  });
  rule("sureselect", [&](double* y) { sureselect(x.data(), N, y); });

  // Streams: pushed in chunks whose sizes depend on the thread, flushed.
  auto stream = [&](const char* name, denoise_stream_rec* s) {
    Vec y(static_cast<std::size_t>(N), -1.0);
    int written = 0;
    for (int in = 0, c = 1; in < N; in += c, c = (c * 7 + t) % 900 + 1) {
      const int n = std::min(c, N - in);
      written += denoise_stream_push(s, x.data() + in, n, y.data() + written);
    }
    denoise_stream_flush(s, y.data() + written);
    denoise_stream_free(s);
    out.add(name, std::move(y));
  };
  {
    denoise_stream_rec* s = denoise_stream_init("db4", "modwt", 4);
    setDenoiseStreamWindow(s, 128);
    stream("stream modwt universal estimated", s);
  }
  {
    denoise_stream_rec* s = denoise_stream_init("sym4", "swt", 3);
    setDenoiseStreamMethod(s, "sure");
    setDenoiseStreamWindow(s, 256);
    stream("stream swt sure", s);
  }
  {
    denoise_stream_rec* s = denoise_stream_init("db3", "modwt", 3);
    setDenoiseStreamMethod(s, "bayes");
    setDenoiseStreamSigma(s, 0.3);
    stream("stream modwt bayes known sigma", s);
  }
  {
    denoise_stream_rec* s = denoise_stream_init("haar", "swt", 5);
    const double thresholds[] = {0.9, 0.7, 0.5, 0.4, 0.3};
    setDenoiseStreamThresholds(s, thresholds, 5);
    setDenoiseStreamRule(s, "hard");
    stream("stream swt fixed hard", s);
  }

  // The continuous transform: every coefficient, and the reconstruction.
  {
    const int J = 12 + t % 3;
    cwt_rec* c = cwt_init(t % 2 ? "morlet" : "paul", 0, N, 0.25, J);
    setCWTScales(c, 0.5, 0.25, "pow", 2);
    cwt(c, x.data());
    out.add("cwt", Vec(c->coefficients, c->coefficients + 2 * static_cast<std::size_t>(J) * N));
    Vec y(static_cast<std::size_t>(N), -1.0);
    icwt(c, y.data());
    out.add("icwt", std::move(y));
    cwt_free(c);
  }

  // The two-dimensional transforms on a grid made of the signal's first
  // samples: the coefficient array of dwt2 and modwt2, and both inverses.
  {
    const int rows = 40 + t, cols = 48;
    wave_rec* w = wave_init("db3");
    for (const char* method : {"dwt", "modwt"}) {
      const bool decimated = std::strcmp(method, "dwt") == 0;
      wt2_rec* g = wt2_init(w, method, rows, cols, 3);
      setDWT2Extension(g, decimated ? "per" : "sym");
      double* c = decimated ? dwt2(g, x.data()) : modwt2(g, x.data());
      out.add(decimated ? "dwt2" : "modwt2", Vec(c, c + g->output_length));
      Vec y(static_cast<std::size_t>(rows) * cols, -1.0);
      if (decimated)
        idwt2(g, c, y.data());
      else
        imodwt2(g, c, y.data());
      out.add(decimated ? "idwt2" : "imodwt2", std::move(y));
      std::free(c);
      wt2_free(g);
    }
    wave_free(w);
  }

  // Image denoising on the same grid: the default (the fused two-tap
  // passes) and a spun decimated rule.
  {
    const int rows = 40 + t, cols = 48;
    denoise2_rec* d = denoise2_init(rows, cols, 0, nullptr);
    Vec y(static_cast<std::size_t>(rows) * cols, -1.0);
    denoise2(d, x.data(), y.data());
    out.add("denoise2 default", y);
    setDenoise2Method(d, "bayesshrink");
    setDenoise2WTMethod(d, "dwt");
    setDenoise2Parameters(d, "soft", 2);
    denoise2(d, x.data(), y.data());
    out.add("denoise2 bayesshrink dwt spun", std::move(y));
    denoise2_free(d);
  }
  return out;
}

using korvane_test::same_bits;

TEST(Concurrency, EightThreadsGiveTheSingleThreadedResultsBitForBit) {
  std::vector<Outputs> alone;
  for (int t = 0; t < kThreads; ++t) alone.push_back(run_calls(t));

  // Every thread runs all its calls kRounds times; a barrier lines the
  // threads up before each round so that the calls overlap.
  std::vector<std::vector<Outputs>> together(kThreads);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &start, &together] {
      for (int r = 0; r < kRounds; ++r) {
        start.arrive_and_wait();
        together[static_cast<std::size_t>(t)].push_back(run_calls(t));
      }
    });
  for (auto& th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    const Outputs& want = alone[static_cast<std::size_t>(t)];
    ASSERT_EQ(together[static_cast<std::size_t>(t)].size(), static_cast<std::size_t>(kRounds));
    for (int r = 0; r < kRounds; ++r) {
      const Outputs& got = together[static_cast<std::size_t>(t)][static_cast<std::size_t>(r)];
      ASSERT_EQ(got.values.size(), want.values.size());
      for (std::size_t c = 0; c < want.values.size(); ++c)
        EXPECT_TRUE(same_bits(got.values[c], want.values[c]))
            << want.names[c] << ", thread " << t << ", round " << r;
    }
  }
}

// A call that wrote nothing would compare equal to itself: every output must
// be filled with finite values.
TEST(Concurrency, EveryCallFillsItsOutput) {
  const Outputs a = run_calls(3);
  for (std::size_t c = 0; c < a.values.size(); ++c) {
    bool all_written = true;
    for (double v : a.values[c]) all_written = all_written && std::isfinite(v) && v != -1.0;
    EXPECT_TRUE(all_written) << a.names[c];
  }
}

// ---- one call on several threads -------------------------------------------

// Calls large enough that every threaded piece of work splits into ranges:
// undecimated levels and long decimated ones, the row and column passes of
// the grids (decimated and undecimated), the scales of the continuous
// transform and its inverse. Every output, in a fixed order.
Outputs run_large_calls(int seed) {
  const int N = 3 * (1 << 15) + 5 + seed;  // odd, not a power of two
  const Vec x = thread_signal(seed, N);
  Outputs out;
  wave_rec* w = wave_init(seed % 2 ? "sym5" : "db4");
  struct OneD {
    const char* name;
    const char* method;
    const char* extension;
    const char* conv;
    int J;
  };
  for (const OneD& m : {OneD{"dwt sym", "dwt", "sym", nullptr, 6}, OneD{"dwt per", "dwt", "per", nullptr, 3},
                        OneD{"swt", "swt", nullptr, nullptr, 4}, OneD{"modwt", "modwt", "per", "direct", 5}}) {
    wt_rec* t = wt_init(w, m.method, N, m.J);
    if (m.conv) setWTConv(t, m.conv);
    if (m.extension) setDWTExtension(t, m.extension);
    Vec y(static_cast<std::size_t>(N), -1.0);
    const std::string name = m.method;
    if (name == "dwt") dwt(t, x.data());
    else if (name == "swt") swt(t, x.data());
    else modwt(t, x.data());
    out.add(m.name, Vec(t->coefficients, t->coefficients + t->output_length));
    if (name == "dwt") idwt(t, y.data());
    else if (name == "swt") iswt(t, y.data());
    else imodwt(t, y.data());
    out.add(m.name, std::move(y));
    wt_free(t);
  }
  Vec y(static_cast<std::size_t>(N), -1.0);
  sureshrink(x.data(), N, 4, "db5", "swt", "per", "soft", "all", y.data());
  out.add("sureshrink swt", y);
  {
    const int rows = 301, cols = 259;
    for (const char* method : {"dwt", "swt", "modwt"}) {
      wt2_rec* g = wt2_init(w, method, rows, cols, 3);
      const std::string name = method;
      double* c = name == "dwt" ? dwt2(g, x.data()) : name == "swt" ? swt2(g, x.data()) : modwt2(g, x.data());
      out.add(method, Vec(c, c + g->output_length));
      Vec z(static_cast<std::size_t>(rows) * cols, -1.0);
      if (name == "dwt") idwt2(g, c, z.data());
      else if (name == "swt") iswt2(g, c, z.data());
      else imodwt2(g, c, z.data());
      out.add(method, std::move(z));
      std::free(c);
      wt2_free(g);
    }
  }
  {
    const int n = 40000, J = 16;
    cwt_rec* c = cwt_init("morlet", 0, n, 0.25, J);
    setCWTScales(c, 0.5, 0.5, "pow", 2);
    cwt(c, x.data());
    out.add("cwt", Vec(c->coefficients, c->coefficients + 2 * static_cast<std::size_t>(J) * n));
    Vec z(static_cast<std::size_t>(n), -1.0);
    icwt(c, z.data());
    out.add("icwt", std::move(z));
    cwt_free(c);
  }
  wave_free(w);
  return out;
}

void expect_same(const Outputs& want, const Outputs& got, const std::string& what) {
  ASSERT_EQ(got.values.size(), want.values.size()) << what;
  for (std::size_t c = 0; c < want.values.size(); ++c)
    EXPECT_TRUE(same_bits(got.values[c], want.values[c])) << want.names[c] << ", " << what;
}

// One call may use several threads on request: every count gives the results
// of one thread, bit for bit, also while several callers share the pool.
TEST(Threads, EveryThreadCountGivesTheSameBits) {
  korvane_set_threads(1);
  const Outputs alone = run_large_calls(0);
  for (int count : {2, 3, 8}) {
    korvane_set_threads(count);
    EXPECT_EQ(korvane_threads(), count);
    expect_same(alone, run_large_calls(0), std::to_string(count) + " threads");
  }

  // Four callers at once, each call on four threads of the shared pool.
  korvane::set_threads(4);
  EXPECT_EQ(korvane::threads(), 4);
  std::vector<Outputs> got(4);
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) callers.emplace_back([t, &got] { got[static_cast<std::size_t>(t)] = run_large_calls(t % 2); });
  for (auto& th : callers) th.join();
  korvane_set_threads(1);
  const Outputs other = run_large_calls(1);
  for (int t = 0; t < 4; ++t) expect_same(t % 2 ? other : alone, got[static_cast<std::size_t>(t)], "caller " + std::to_string(t));
}

}  // namespace
