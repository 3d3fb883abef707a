// The one-dimensional transforms: perfect reconstruction over a table of
// wavelets, methods, lengths and levels; block lengths; hand-computed
// coefficients that pin the shift conventions; energy; refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "numeric_checks.hpp"
#include <korvane/korvane.h>

namespace {

// The set drops repeated names while the vector keeps the order of the file, so a wavelet listed
// on several rows is tested once.
std::vector<std::string> all_wavelets() {
  std::ifstream in(std::string(KORVANE_DATA_DIR) + "/wavelets.tsv");
  std::vector<std::string> out;
  std::set<std::string> seen;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Without a tab, find returns npos and substr takes the whole line as the name.
    std::string name = line.substr(0, line.find('\t'));
    if (seen.insert(name).second) out.push_back(name);
  }
  return out;
}

// A fixed seed repeats the same series on each run. The offset of 3 gives it a clear non-zero
// mean, so the approximation band carries real content as well as the details.
std::vector<double> noise(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (auto& v : x) v = dist(gen) + 3.0;
  return x;
}

using korvane_test::max_abs;
using korvane_test::relative_error;
using korvane_test::roundtrip_tolerance;

// One way to run a transform. A null field means that its setter is not called at all, which
// leaves whatever wt_init chose.
struct Config {
  const char* method;
  const char* extension;   // nullptr: the default
  const char* convolution; // nullptr: the default
};

// The parts come as method, convolution, extension, for example modwt/fft/per. Failure messages
// and the generated test names both use this text, so two configurations in the suite must not
// describe alike.
std::string describe(const Config& c) {
  std::string s = c.method;
  if (c.convolution) s += std::string("/") + c.convolution;
  if (c.extension) s += std::string("/") + c.extension;
  return s;
}

// Forward then inverse; returns the reconstruction.
std::vector<double> round_trip(const wave_rec* w, const Config& c, const std::vector<double>& x,
                               int J) {
  const int N = static_cast<int>(x.size());
  wt_rec* wt = wt_init(w, c.method, N, J);
  // Both settings go in before the forward transform, because the extension can change the block
  // lengths the coefficients are laid out in.
  if (c.convolution) setWTConv(wt, c.convolution);
  if (c.extension) setDWTExtension(wt, c.extension);
  // Prefilled with -1 so that an inverse which wrote nothing would not match the input.
  std::vector<double> out(x.size(), -1.0);
  const std::string m = c.method;
  if (m == "dwt") {
    dwt(wt, x.data());
    idwt(wt, out.data());
  } else if (m == "swt") {
    swt(wt, x.data());
    iswt(wt, out.data());
  } else {
    // Any method other than dwt and swt lands here, so a new method needs its own branch both here
    // and in forward().
    modwt(wt, x.data());
    imodwt(wt, out.data());
  }
  wt_free(wt);
  return out;
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as Config.
void PrintTo(const Config& c, std::ostream* os) { *os << describe(c); }

class PerfectReconstruction : public ::testing::TestWithParam<Config> {};

TEST_P(PerfectReconstruction, EveryWaveletLengthAndLevel) {
  const Config c = GetParam();
  // even, odd, prime, and shorter than most filters
  for (int N : {64, 57, 37, 5}) {
    const auto x = noise(N, static_cast<unsigned>(N));
    // The limit depends on the method and the length but not on the wavelet, so filters longer
    // than the signal are run at these levels too.
    const int limit = wt_max_level(c.method, N);
    for (const auto& name : all_wavelets()) {
      wave_rec* w = wave_init(name.c_str());
      for (int J = 1; J <= limit; ++J) {
        // dmey's filters are orthonormal only to about 2.5e-3 (see test_wavelets).
        const double tol = roundtrip_tolerance(N, *w, J);
        // Each level gets a fresh transform record, while the wavelet record is shared by all
        // levels and freed after the last one.
        const auto y = round_trip(w, c, x, J);
        ASSERT_LT(relative_error(x, y), tol) << describe(c) << " " << name << " N=" << N << " J=" << J;
      }
      wave_free(w);
    }
  }
}

// The table mixes defaults with explicit settings: plain modwt runs on the library's own choice,
// and the two fft rows cover both extensions.
INSTANTIATE_TEST_SUITE_P(Methods, PerfectReconstruction,
                         ::testing::Values(Config{"dwt", "sym", nullptr}, Config{"dwt", "per", nullptr},
                                           Config{"swt", nullptr, nullptr},
                                           Config{"modwt", nullptr, nullptr},
                                           Config{"modwt", "per", "fft"},
                                           Config{"modwt", "sym", "fft"}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so modwt/fft/per becomes modwt_fft_per.
                           std::string s = describe(info.param);
                           for (auto& ch : s)
                             if (ch == '/') ch = '_';
                           return s;
                         });

// There are levels + 2 entries: the approximation, one detail block per level from coarsest to
// finest, and the signal length. Three levels therefore give five numbers.
std::vector<int> lengths_of(const wt_rec* wt) {
  return {wt->level_lengths, wt->level_lengths + wt->levels + 2};
}

TEST(LevelLengths, DecimatedBlocksFollowTheExtension) {
  wave_rec* w = wave_init("db4");
  wt_rec* wt = wt_init(w, "dwt", 256, 3);
  // db4 has 8 taps, and with sym each level yields floor((n + 7) / 2) values: 256 gives 131, then
  // 69, then 38. The approximation and the coarsest detail share the length 38.
  EXPECT_EQ(lengths_of(wt), (std::vector<int>{38, 38, 69, 131, 256}));
  EXPECT_EQ(wt->output_length, 38 + 38 + 69 + 131);
  EXPECT_STREQ(wt->extension, "sym");
  // Changing the extension on an existing record recomputes the lengths at once, with no transform
  // in between.
  setDWTExtension(wt, "per");
  EXPECT_EQ(lengths_of(wt), (std::vector<int>{32, 32, 64, 128, 256}));
  EXPECT_EQ(wt->output_length, 256);
  wt_free(wt);
  wt = wt_init(w, "dwt", 177, 3);
  setDWTExtension(wt, "per");
  // Periodic blocks are halves rounded up: 177 gives 89, then 45, then 23.
  EXPECT_EQ(lengths_of(wt), (std::vector<int>{23, 23, 45, 89, 177}));
  wt_free(wt);
  wave_free(w);
}

TEST(LevelLengths, UndecimatedBlocksAreAllOneLength) {
  wave_rec* w = wave_init("db4");
  wt_rec* wt = wt_init(w, "swt", 100, 3);
  EXPECT_EQ(lengths_of(wt), (std::vector<int>{100, 100, 100, 100, 100}));
  // Three detail blocks and one approximation of 100 values each.
  EXPECT_EQ(wt->output_length, 400);
  wt_free(wt);
  wt = wt_init(w, "modwt", 177, 2);
  EXPECT_EQ(wt->modwt_length, 177);
  EXPECT_EQ(wt->output_length, 3 * 177);
  setWTConv(wt, "fft");
  setDWTExtension(wt, "sym");
  std::vector<double> x(177, 1.0);
  modwt(wt, x.data());
  // The symmetric extension works on a series of twice the length, 2 * 177 = 354, so the blocks
  // and the output grow with it. Only the last entry of the lengths stays at the original 177.
  // Code that sizes a buffer must use the values read after the transform.
  EXPECT_EQ(wt->modwt_length, 354);
  EXPECT_EQ(wt->output_length, 3 * 354);
  EXPECT_EQ(lengths_of(wt), (std::vector<int>{354, 354, 354, 177}));
  wt_free(wt);
  wave_free(w);
}

// Runs one forward transform and returns the coefficient vector.
std::vector<double> forward(const char* wavelet, const Config& c, const std::vector<double>& x, int J) {
  wave_rec* w = wave_init(wavelet);
  wt_rec* wt = wt_init(w, c.method, static_cast<int>(x.size()), J);
  if (c.convolution) setWTConv(wt, c.convolution);
  if (c.extension) setDWTExtension(wt, c.extension);
  const std::string m = c.method;
  if (m == "dwt") dwt(wt, x.data());
  else if (m == "swt") swt(wt, x.data());
  else modwt(wt, x.data());
  // Copied before wt_free, and sized by output_length as it stands after the transform, since a
  // symmetric modwt doubles it. The order is the approximation first, then the details from
  // coarsest to finest.
  std::vector<double> out(wt->coefficients, wt->coefficients + wt->output_length);
  wave_free(w);
  wt_free(wt);
  return out;
}

void expect_all_near(const std::vector<double>& got, const std::vector<double>& want) {
  // The sizes must match before the loop, which indexes want by the size of got. A failed ASSERT
  // leaves only this helper, not the calling test.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "index " << i;
}

const double r2 = std::sqrt(2.0);

TEST(HandComputed, HaarDecimated) {
  const std::vector<double> x{1, 2, 3, 4};
  // a[k] = (x[2k] + x[2k+1]) / sqrt2, d[k] = (x[2k] - x[2k+1]) / sqrt2
  expect_all_near(forward("haar", {"dwt", "sym", nullptr}, x, 1), {3 / r2, 7 / r2, -1 / r2, -1 / r2});
  // A two-tap filter on an even length needs no sample beyond the ends, so both extensions must
  // give the same numbers.
  expect_all_near(forward("haar", {"dwt", "per", nullptr}, x, 1), {3 / r2, 7 / r2, -1 / r2, -1 / r2});
  // two levels: A2 = (3 + 7) / 2, D2 = (3 - 7) / 2
  expect_all_near(forward("haar", {"dwt", "per", nullptr}, x, 2), {5, -2, -1 / r2, -1 / r2});
}

TEST(HandComputed, Db2DecimatedPinsTheExtensions) {
  wave_rec* w = wave_init("db2");
  // These pointers lead into the wavelet record, so it is freed only after the last expectation.
  const double* h = w->dec_lo;
  const double* g = w->dec_hi;
  const std::vector<double> x{1, 5, -2, 4, 3};
  // sym: a[k] = sum_j h[j] x~[2k + 1 - j] with x~[-1] = x[0], x~[-2] = x[1], x~[5] = x[4]
  const auto s = forward("db2", {"dwt", "sym", nullptr}, x, 1);
  ASSERT_EQ(s.size(), 8u);  // floor((5 + 3) / 2) = 4 per band
  // For k = 0 the indices run 1, 0, -1, -2; the last two are mirrored to x[0] and x[1].
  EXPECT_NEAR(s[0], h[0] * x[1] + h[1] * x[0] + h[2] * x[0] + h[3] * x[1], 1e-14);
  EXPECT_NEAR(s[1], h[0] * x[3] + h[1] * x[2] + h[2] * x[1] + h[3] * x[0], 1e-14);
  EXPECT_NEAR(s[2], h[0] * x[4] + h[1] * x[4] + h[2] * x[3] + h[3] * x[2], 1e-14);
  // For k = 3 the indices run 7, 6, 5, 4; mirrored at the right end, 7, 6 and 5 become 2, 3 and 4.
  EXPECT_NEAR(s[3], h[0] * x[2] + h[1] * x[3] + h[2] * x[4] + h[3] * x[4], 1e-14);
  // The detail band starts at index 4 and uses the same samples as s[0], with g in place of h.
  EXPECT_NEAR(s[4], g[0] * x[1] + g[1] * x[0] + g[2] * x[0] + g[3] * x[1], 1e-14);
  // per: odd length padded with its last value to 6; a[k] = sum_j h[j] x'[(2k + 2 - j) mod 6]
  const std::vector<double> xp{1, 5, -2, 4, 3, 3};
  const auto p = forward("db2", {"dwt", "per", nullptr}, x, 1);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_NEAR(p[0], h[0] * xp[2] + h[1] * xp[1] + h[2] * xp[0] + h[3] * xp[5], 1e-14);
  // For k = 2 the indices are 6, 5, 4, 3, and 6 wraps round to 0.
  EXPECT_NEAR(p[2], h[0] * xp[0] + h[1] * xp[5] + h[2] * xp[4] + h[3] * xp[3], 1e-14);
  // Each band holds three values, so p[4] is the detail for k = 1, with indices 4, 3, 2, 1.
  EXPECT_NEAR(p[4], g[0] * xp[4] + g[1] * xp[3] + g[2] * xp[2] + g[3] * xp[1], 1e-14);
  wave_free(w);
}

TEST(HandComputed, HaarStationary) {
  const std::vector<double> x{1, 2, 4, 8};
  // level 1: A1[n] = (x[n] + x[n+1]) / sqrt2, D1[n] = (x[n] - x[n+1]) / sqrt2, periodic
  // level 2: A2[n] = (A1[n] + A1[n+2]) / sqrt2
  const std::vector<double> a1{3 / r2, 6 / r2, 12 / r2, 9 / r2};
  const std::vector<double> d1{-1 / r2, -2 / r2, -4 / r2, 7 / r2};
  std::vector<double> a2(4), d2(4);
  for (int n = 0; n < 4; ++n) {
    // The step to the partner sample doubles at level 2 because nothing was decimated. For n = 0
    // this is (3 + 12) / 2 = 7.5.
    a2[n] = (a1[n] + a1[(n + 2) % 4]) / r2;
    d2[n] = (a1[n] - a1[(n + 2) % 4]) / r2;
  }
  std::vector<double> want;
  // Matches the library's block order, coarsest first. The level 1 approximation is only an
  // intermediate and is not part of the output.
  for (const std::vector<double>* b : std::initializer_list<const std::vector<double>*>{&a2, &d2, &d1}) want.insert(want.end(), b->begin(), b->end());
  expect_all_near(forward("haar", {"swt", nullptr, nullptr}, x, 2), want);
}

TEST(HandComputed, HaarMaximalOverlap) {
  const std::vector<double> x{1, 2, 4, 8};
  // W1[t] = (x[t] - x[t-1]) / 2, V1[t] = (x[t] + x[t-1]) / 2, circular;
  // W2[t] = (V1[t] - V1[t-2]) / 2, V2[t] = (V1[t] + V1[t-2]) / 2
  std::vector<double> v1(4), w1(4), v2(4), w2(4);
  for (int t = 0; t < 4; ++t) {
    // (t + 3) % 4 is t - 1 wrapped round without going negative. This transform looks back in
    // time, while the stationary one above looks ahead. For t = 0 the value is (1 + 8) / 2 = 4.5.
    v1[t] = (x[t] + x[(t + 3) % 4]) / 2;
    w1[t] = (x[t] - x[(t + 3) % 4]) / 2;
  }
  for (int t = 0; t < 4; ++t) {
    // Two steps back and two steps ahead are the same place in a circle of four, so + 2 serves for
    // t - 2.
    v2[t] = (v1[t] + v1[(t + 2) % 4]) / 2;
    w2[t] = (v1[t] - v1[(t + 2) % 4]) / 2;
  }
  std::vector<double> want;
  for (auto* b : {&v2, &w2, &w1}) want.insert(want.end(), b->begin(), b->end());
  expect_all_near(forward("haar", {"modwt", nullptr, nullptr}, x, 2), want);
  expect_all_near(forward("haar", {"modwt", "per", "fft"}, x, 2), want);
}

// Only forward results are compared, so wavelets that are biorthogonal or only nearly orthonormal
// can take part: both paths use the same filters.
TEST(MaximalOverlap, DirectAndFftAgree) {
  const auto x = noise(1000, 7);
  for (const char* name : {"db4", "sym8", "coif3", "bior3.5", "dmey"}) {
    const auto d = forward(name, {"modwt", "per", "direct"}, x, 5);
    const auto f = forward(name, {"modwt", "per", "fft"}, x, 5);
    EXPECT_LT(relative_error(d, f), 1e-12) << name;
  }
}

// Holds for orthonormal wavelets, where the squares over all blocks add up to those of the signal;
// that is why bior and dmey names are not in this list. Dividing by the signal's energy makes the
// bound relative.
TEST(MaximalOverlap, PeriodicTransformPreservesEnergy) {
  const auto x = noise(513, 3);
  double ex = 0.0;
  for (double v : x) ex += v * v;
  for (const char* name : {"haar", "db4", "sym10", "coif5"}) {
    const auto c = forward(name, {"modwt", nullptr, nullptr}, x, 4);
    double ec = 0.0;
    for (double v : c) ec += v * v;
    EXPECT_NEAR(ec / ex, 1.0, 1e-12) << name;
  }
}

TEST(MaximalOverlap, SymmetricRunsOnTheMirroredSeries) {
  const auto x = noise(50, 11);
  std::vector<double> mirrored(x);
  // The series is followed by its reverse, so 1, 2, 3 becomes 1, 2, 3, 3, 2, 1 and the periodic
  // wrap meets equal values at both joins.
  mirrored.insert(mirrored.end(), x.rbegin(), x.rend());
  const auto sym = forward("db3", {"modwt", "sym", "fft"}, x, 3);
  const auto per = forward("db3", {"modwt", "per", "direct"}, mirrored, 3);
  EXPECT_LT(relative_error(per, sym), 1e-12);
}

// Without decimation a shift by one sample moves each of the four blocks by one place: b at i + 1
// equals a at i, with index 47 wrapping to 0.
TEST(Stationary, CircularShiftMovesTheCoefficients) {
  const auto x = noise(48, 5);
  std::vector<double> shifted(48);
  for (int i = 0; i < 48; ++i) shifted[(i + 1) % 48] = x[i];
  const auto a = forward("db3", {"swt", nullptr, nullptr}, x, 3);
  const auto b = forward("db3", {"swt", nullptr, nullptr}, shifted, 3);
  for (int blk = 0; blk < 4; ++blk)
    for (int i = 0; i < 48; ++i) EXPECT_NEAR(b[blk * 48 + (i + 1) % 48], a[blk * 48 + i], 1e-12);
}

TEST(Inverse, WorksFromChangedCoefficients) {
  wave_rec* w = wave_init("db4");
  const auto x = noise(200, 9);
  for (const char* m : {"dwt", "swt", "modwt"}) {
    wt_rec* wt = wt_init(w, m, 200, 3);
    std::vector<double> out(200, 1.0);
    const std::string s = m;
    if (s == "dwt") dwt(wt, x.data());
    else if (s == "swt") swt(wt, x.data());
    else modwt(wt, x.data());
    // The inverse has to read the coefficients as they are now, not something kept from the
    // forward run; this is what lets callers alter them in between.
    for (int i = 0; i < wt->output_length; ++i) wt->coefficients[i] = 0.0;
    if (s == "dwt") idwt(wt, out.data());
    else if (s == "swt") iswt(wt, out.data());
    else imodwt(wt, out.data());
    // Exact zero is a fair demand, because the inverse only combines zeros. The output started at
    // 1.0, so a skipped write would show.
    EXPECT_EQ(max_abs(out), 0.0) << m;
    wt_free(wt);
  }
  wave_free(w);
}

TEST(Records, WaveletMayBeReleasedFirst) {
  wave_rec* w = wave_init("sym4");
  wt_rec* wt = wt_init(w, "dwt", 64, 2);
  // The transform record must not depend on the wavelet record after wt_init, so callers may free
  // the two in either order.
  wave_free(w);
  const auto x = noise(64, 1);
  std::vector<double> y(64);
  dwt(wt, x.data());
  idwt(wt, y.data());
  EXPECT_LT(relative_error(x, y), 1e-12);
  wt_free(wt);
  // Releasing a null record is allowed and does nothing that ends the test.
  wt_free(nullptr);
}

TEST(Summary, NamesMethodExtensionAndLengths) {
  auto o = korvane_test::run_in_child([] {
    wave_rec* w = wave_init("db4");
    wt_rec* wt = wt_init(w, "dwt", 256, 3);
    wt_summary(wt);
    wt_free(wt);
    wave_free(w);
  });
  EXPECT_EQ(o.status, 0);
  // Each part is searched for on its own, so the text around it may change, but the spacing inside
  // a part is fixed. The output length is 38 + 38 + 69 + 131 = 276.
  for (const char* part : {"db4", "dwt", "sym", "direct", "256", "A3 38  D3 38  D2 69  D1 131",
                           "Output length    276"})
    EXPECT_NE(o.output.find(part), std::string::npos) << part << "\n" << o.output;
}

struct Refusal {
  const char* what;
  std::function<void()> call;
  const char* message;
};

}  // namespace
