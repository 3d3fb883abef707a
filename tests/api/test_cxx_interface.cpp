// The C++ interface gives, bit for bit, what the C interface gives for the
// same request: every transform family, the shrinkage rules, the statistics
// and the helpers; and its objects own what they hold (moves, views).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.h>
#include <korvane/korvane.hpp>
#include <korvane/signal_aux.h>

#include "korvane_test.hpp"

namespace {

using Vec = std::vector<double>;

using korvane_test::same_bits;

// The length stays an int here because the C calls in these tests take the same number. Equal n
// and seed are meant to give equal data, and each test picks its own seed.
Vec noisy(int n, unsigned seed) { return korvane_test::noisy_pulses(static_cast<std::size_t>(n), seed, 0.4); }

// The C record and the C++ object are both looked up by name and then compared field by field. Bit
// equality of the filters shows that the object uses the same table values, not recomputed ones.
TEST(CxxInterface, WaveletsAreTheTableEntries) {
  wave_rec* c = wave_init("bior3.5");
  const korvane::wavelet w("bior3.5");
  EXPECT_EQ(w.name(), "bior3.5");
  EXPECT_EQ(w.family(), c->family);
  EXPECT_EQ(w.orthogonal(), c->orthogonal != 0);
  EXPECT_EQ(w.filter_length(), c->filter_length);
  // One length serves both filters: the record's filter_length bounds the reads, which is why the
  // lengths are compared first.
  EXPECT_TRUE(same_bits(w.dec_lo().data(), c->dec_lo, static_cast<std::size_t>(c->filter_length)));
  EXPECT_TRUE(same_bits(w.rec_hi().data(), c->rec_hi, static_cast<std::size_t>(c->filter_length)));
  wave_free(c);
  const auto names = korvane::wavelet::names();
  // The count is pinned, so adding or removing a wavelet name means changing this number too.
  EXPECT_EQ(names.size(), 106u);
  EXPECT_NE(std::find(names.begin(), names.end(), "haar"), names.end());
}

// Each row runs one request through a C record and a C++ object, then compares the output length,
// coefficients, level lengths, inverse and finest detail. The inverse is compared with the C
// inverse rather than with the input, so this test says nothing about reconstruction error.
TEST(CxxInterface, OneDimensionalTransformsEqualTheCRecords) {
  struct Case { const char* method; const char* ext; const char* conv; int N, J; };
  // The rows mix even and odd lengths (300 against 301 and 177), both extensions and both
  // convolutions. The swt length 256 is a multiple of 2^3, as its three levels of doubling call
  // for.
  const Case cases[] = {{"dwt", "sym", "direct", 300, 4}, {"dwt", "per", "direct", 301, 3}, {"swt", "per", "direct", 256, 3},
                        {"modwt", "per", "direct", 177, 2}, {"modwt", "sym", "fft", 200, 3}, {"modwt", "per", "fft", 128, 4}};
  const korvane::wavelet w("db4");
  // One C wavelet record serves all the rows, so it is freed only after the last transform record
  // built from it.
  wave_rec* cw = wave_init("db4");
  for (const Case& c : cases) {
    const Vec x = noisy(c.N, 3);
    wt_rec* t = wt_init(cw, c.method, c.N, c.J);
    setWTConv(t, c.conv);
    // For swt neither interface is given an extension, so the "per" in that row is a label and
    // both sides run with what they start with.
    if (std::string(c.method) != "swt") setDWTExtension(t, c.ext);
    korvane::transform k(w, korvane::parse_method(c.method), c.N, c.J);
    k.set_convolution(korvane::parse_convolution(c.conv));
    if (std::string(c.method) != "swt") k.set_extension(korvane::parse_extension(c.ext));
    Vec yc(x.size());
    const std::string m = c.method;
    // The C interface has one pair of functions for each method, while the C++ object chose its
    // method when it was built. The C inverse runs at once, so yc is ready before the C++ side
    // starts.
    if (m == "dwt") {
      dwt(t, x.data());
      idwt(t, yc.data());
    } else if (m == "swt") {
      swt(t, x.data());
      iswt(t, yc.data());
    } else {
      modwt(t, x.data());
      imodwt(t, yc.data());
    }
    k.forward(x);
    // This has to stop the test on a mismatch, because the next comparison reads t->output_length
    // values from both arrays.
    ASSERT_EQ(k.output_length(), t->output_length) << m;
    EXPECT_TRUE(same_bits(k.coefficients().data(), t->coefficients, static_cast<std::size_t>(t->output_length))) << m;
    // There are J + 2 entries. Index 0 is the approximation and index J + 1 - level is the detail
    // of a level, so with J = 4 the level 1 detail has its length at index 4.
    EXPECT_EQ(std::vector<int>(k.level_lengths().begin(), k.level_lengths().end()),
              std::vector<int>(t->level_lengths, t->level_lengths + c.J + 2));
    EXPECT_EQ(k.modwt_length(), t->modwt_length);
    EXPECT_TRUE(same_bits(k.inverse(), yc)) << m;
    // detail(level) is the block getDWTDetail copies.
    Vec d(static_cast<std::size_t>(t->level_lengths[c.J]));
    // The C call copies the block into d, whose size came from level_lengths[J], while k.detail(1)
    // is a view into the object's own array.
    getDWTDetail(t, d.data(), t->level_lengths[c.J], 1);
    EXPECT_TRUE(same_bits(Vec(k.detail(1).begin(), k.detail(1).end()), d)) << m;
    wt_free(t);
  }
  wave_free(cw);
}

// Moving must carry the coefficients along, and the views taken from the new object must lead to
// the array its inverse reads.
TEST(CxxInterface, ObjectsMoveAndKeepTheirCoefficients) {
  const korvane::wavelet w("db2");
  const Vec x = noisy(64, 5);
  korvane::transform a(w, korvane::method::dwt, 64, 3);
  a.forward(x);
  // The values are copied out before the move, since a view of a's coefficients could not be
  // relied on once a has been moved from.
  const Vec before(a.coefficients().begin(), a.coefficients().end());
  korvane::transform b = std::move(a);
  EXPECT_TRUE(same_bits(Vec(b.coefficients().begin(), b.coefficients().end()), before));
  // Coefficients changed in place reach the inverse.
  for (double& v : b.detail(1)) v = 0.0;
  // c is the control: the same transform with the same detail cleared, but never moved. Equal
  // inverses show that b lost nothing in the move and that the zeros written through its view were
  // used.
  korvane::transform c(w, korvane::method::dwt, 64, 3);
  c.forward(x);
  for (double& v : c.detail(1)) v = 0.0;
  EXPECT_TRUE(same_bits(b.inverse(), c.inverse()));
}

// What a J-level forward keeps of a level j is the approximation of the
// j-level transform, bit for bit, and keeping them changes no coefficient.
TEST(CxxInterface, UndecimatedTransformsKeepEveryLevelsApproximation) {
  struct Case { korvane::method m; korvane::extension e; korvane::convolution c; };
  using korvane::convolution;
  using korvane::extension;
  using korvane::method;
  const Case cases[] = {{method::swt, extension::per, convolution::direct},
                        {method::modwt, extension::per, convolution::direct},
                        {method::modwt, extension::per, convolution::fft},
                        {method::modwt, extension::sym, convolution::fft}};
  const korvane::wavelet w("db3");
  // 150 is not a multiple of 2^4 = 16, so the four levels are also checked at a length that the
  // dyadic steps do not divide.
  const int N = 150, J = 4;
  const Vec x = noisy(N, 11);
  for (const Case& c : cases) {
    auto make = [&](int levels) {
      korvane::transform t(w, c.m, N, levels);
      // The setter is called only when the wanted extension differs from the one a new object
      // reports, so a method that already starts with it is left alone.
      if (c.e != t.get_extension()) t.set_extension(c.e);
      t.set_convolution(c.c);
      return t;
    };
    korvane::transform kept = make(J), plain = make(J);
    // The second argument asks the forward to keep the approximation of every level; plain runs
    // without it and shows that the coefficients stay the same.
    kept.forward(x, true);
    plain.forward(x);
    EXPECT_TRUE(same_bits(Vec(kept.coefficients().begin(), kept.coefficients().end()),
                          Vec(plain.coefficients().begin(), plain.coefficients().end())));
    for (int j = 1; j <= J; ++j) {
      // A separate transform with only j levels is the reference: its final approximation is what
      // the longer transform passed through at level j.
      korvane::transform short_one = make(j);
      short_one.forward(x);
      const auto a = kept.approximation(j);
      ASSERT_EQ(a.size(), short_one.approximation().size());
      EXPECT_TRUE(same_bits(a.data(), short_one.approximation().data(), a.size()))
          << korvane::to_string(c.m) << " " << korvane::to_string(c.e) << " " << korvane::to_string(c.c) << " " << j;
    }
    // Level J is the approximation block as it is now.
    kept.approximation()[0] = 42.0;
    // The write comes after the level loop, so the comparisons above still saw the computed block.
    EXPECT_EQ(kept.approximation(J)[0], 42.0);
  }

  // The sides differ, so exchanging rows and columns would show up in the block shapes.
  const int R = 20, C = 13;
  Vec g(static_cast<std::size_t>(R * C));
  for (std::size_t i = 0; i < g.size(); ++i) g[i] = std::cos(0.3 * static_cast<double>(i)) + static_cast<double>(i % 5);
  // The empty braces value-initialise the convolution, which the two-dimensional make below does
  // not read.
  for (const Case& c : {Case{method::swt, extension::per, {}}, Case{method::modwt, extension::per, {}},
                        Case{method::modwt, extension::sym, {}}}) {
    auto make = [&](int levels) {
      korvane::transform2 t(w, c.m, R, C, levels);
      if (c.e != t.get_extension()) t.set_extension(c.e);
      return t;
    };
    korvane::transform2 kept = make(3), plain = make(3);
    kept.forward(g, true);
    plain.forward(g);
    EXPECT_TRUE(same_bits(kept.coefficients().data(), plain.coefficients().data(), kept.coefficients().size()));
    for (int j = 1; j <= 3; ++j) {
      korvane::transform2 short_one = make(j);
      short_one.forward(g);
      const auto a = kept.approximation(j);
      // With j levels in total, level j is the deepest one, so its A block is the final
      // approximation of the short transform.
      const auto b = short_one.block(j, korvane::band::A);
      ASSERT_EQ(a.rows, b.rows);
      ASSERT_EQ(a.cols, b.cols);
      EXPECT_TRUE(same_bits(a.values.data(), b.values.data(), a.values.size())) << korvane::to_string(c.m) << j;
    }
  }
}

// The coefficient array exists before any forward: written there, it is what
// the inverse reads, as the C record's array.
TEST(CxxInterface, TwoDimensionalCoefficientsBeforeAnyForward) {
  const korvane::wavelet w("db2");
  wave_rec* cw = wave_init("db2");
  for (const char* m : {"dwt", "swt", "modwt"}) {
    for (const char* e : {"sym", "per"}) {
      // The pairing of swt with sym is left out here and in the comparison with the C records
      // below; swt is run with per only.
      if (std::string(m) == "swt" && std::string(e) == "sym") continue;
      korvane::transform2 k(w, korvane::parse_method(m), 18, 11, 2);
      k.set_extension(korvane::parse_extension(e));
      ASSERT_EQ(k.coefficients().size(), static_cast<std::size_t>(k.output_length())) << m << e;
      // The sine fill is not the transform of any image in particular; the inverse only has to
      // read what is in the array.
      for (std::size_t i = 0; i < k.coefficients().size(); ++i) k.coefficients()[i] = std::sin(0.7 * static_cast<double>(i));
      // One value is changed through the block view. Since the C side gets its copy of the array
      // afterwards, the results agree only if the view writes into the array that the inverse
      // reads.
      k.block(1, korvane::band::H).values[3] += 1.0;
      wt2_rec* t = wt2_init(cw, m, 18, 11, 2);
      setDWT2Extension(t, e);
      // The C inverse interprets the C++ coefficients by its own record, so the lengths must agree
      // before the array is handed over.
      ASSERT_EQ(t->output_length, k.output_length());
      Vec yc(18 * 11);
      // The C inverse works on a copy, so nothing it does to its input can reach the array that
      // k.inverse() reads next.
      Vec c(k.coefficients().begin(), k.coefficients().end());
      if (std::string(m) == "dwt") idwt2(t, c.data(), yc.data());
      else if (std::string(m) == "swt") iswt2(t, c.data(), yc.data());
      else imodwt2(t, c.data(), yc.data());
      EXPECT_TRUE(same_bits(k.inverse(), yc)) << m << e;
      wt2_free(t);
    }
  }
  wave_free(cw);
}

TEST(CxxInterface, TwoDimensionalTransformsEqualTheCRecords) {
  const korvane::wavelet w("db2");
  wave_rec* cw = wave_init("db2");
  const int R = 20, C = 17;
  Vec g(static_cast<std::size_t>(R * C));
  for (std::size_t i = 0; i < g.size(); ++i) g[i] = std::cos(0.3 * static_cast<double>(i)) + static_cast<double>(i % 7);
  for (const char* m : {"dwt", "swt", "modwt"}) {
    for (const char* e : {"sym", "per"}) {
      const std::string ms = m;
      if (ms == "swt" && std::string(e) == "sym") continue;
      wt2_rec* t = wt2_init(cw, m, R, C, 2);
      setDWT2Extension(t, e);
      // The C forward returns a newly allocated coefficient array that belongs to the caller. It
      // is needed until the inverse has run and is then released with std::free, separately from
      // the record.
      double* cc = ms == "dwt" ? dwt2(t, g.data()) : ms == "swt" ? swt2(t, g.data()) : modwt2(t, g.data());
      korvane::transform2 k(w, korvane::parse_method(m), R, C, 2);
      k.set_extension(korvane::parse_extension(e));
      k.forward(g);
      ASSERT_EQ(k.output_length(), t->output_length);
      EXPECT_TRUE(same_bits(k.coefficients().data(), cc, static_cast<std::size_t>(t->output_length))) << m << e;
      int r = 0, q = 0;
      const double* d1 = getWT2Coeffs(t, cc, 1, "D", &r, &q);
      const auto blk = k.block(1, korvane::band::D);
      EXPECT_EQ(blk.rows, r);
      EXPECT_EQ(blk.cols, q);
      // The two arrays lie at different addresses, so the offsets of the D block from the start of
      // each are compared; equal offsets mean the same layout.
      EXPECT_EQ(blk.values.data() - k.coefficients().data(), d1 - cc);
      Vec yc(g.size());
      if (ms == "dwt") idwt2(t, cc, yc.data());
      else if (ms == "swt") iswt2(t, cc, yc.data());
      else imodwt2(t, cc, yc.data());
      EXPECT_TRUE(same_bits(k.inverse(), yc)) << m << e;
      std::free(cc);
      wt2_free(t);
    }
  }
  wave_free(cw);
}

TEST(CxxInterface, ContinuousTransformEqualsTheCRecord) {
  const Vec x = noisy(300, 9);
  cwt_rec* c = cwt_init("paul", 4, 300, 0.5, 12);
  setCWTScales(c, 1.0, 0.3, "pow", 2);
  cwt(c, x.data());
  korvane::cwt k(korvane::cwt_family::paul, 4, 300, 0.5, 12);
  k.set_scales(1.0, 0.3, korvane::scale_type::pow);
  k.forward(x);
  // An array of std::complex<double> may be read as pairs of doubles, real part first, so 12
  // scales of 300 samples make 2 * 12 * 300 = 7200 values.
  EXPECT_TRUE(same_bits(reinterpret_cast<const double*>(k.coefficients().data()), c->coefficients, 2 * 12 * 300));
  EXPECT_TRUE(same_bits(k.periods().data(), c->periods, 12));
  EXPECT_TRUE(same_bits(k.coi().data(), c->coi, 300));
  EXPECT_EQ(k.signal_mean(), c->signal_mean);
  EXPECT_EQ(k.cdelta(), c->cdelta);
  Vec y(300);
  icwt(c, y.data());
  EXPECT_TRUE(same_bits(k.inverse(), y));
  // Rows are stored scale after scale, 300 samples each, so row 3 starts at element 900. Comparing
  // addresses shows that row() is a view and not a copy.
  EXPECT_EQ(k.row(3).data(), k.coefficients().data() + 3 * 300);
  cwt_free(c);
}

TEST(CxxInterface, PacketsAndTreesEqualTheCRecords) {
  const korvane::wavelet w("db3");
  wave_rec* cw = wave_init("db3");
  const Vec x = noisy(200, 13);
  wpt_rec* p = wpt_init(cw, 200, 3);
  // The entropy is set before the forward on both sides, because the choice of basis depends on
  // it.
  setDWPTEntropy(p, "logenergy", 0.0);
  dwpt(p, x.data());
  korvane::packets k(w, 200, 3);
  k.set_entropy(korvane::entropy::logenergy);
  k.forward(x);
  // The node counts must match before the loop indexes both lists, and the order of the nodes is
  // compared as well as their set.
  ASSERT_EQ(static_cast<int>(k.basis().size()), p->basis_nodes);
  for (int i = 0; i < p->basis_nodes; ++i) {
    EXPECT_EQ(k.basis()[static_cast<std::size_t>(i)].level, p->basis_level[i]);
    EXPECT_EQ(k.basis()[static_cast<std::size_t>(i)].position, p->basis_position[i]);
  }
  EXPECT_TRUE(same_bits(k.coefficients().data(), p->coefficients, static_cast<std::size_t>(p->output_length)));
  Vec y(200);
  idwpt(p, y.data());
  EXPECT_TRUE(same_bits(k.inverse(), y));
  wpt_free(p);

  wtree_rec* t = wtree_init(cw, 200, 3);
  wtree(t, x.data());
  korvane::tree kt(w, 200, 3);
  kt.forward(x);
  const int n = getWTREENodelength(t, 3);
  EXPECT_EQ(kt.node_length(3), n);
  Vec node(static_cast<std::size_t>(n));
  // Node 5 is one of the 2^3 = 8 nodes at level 3; its length is asked for first so that the
  // buffer fits.
  getWTREECoeffs(t, 3, 5, node.data(), n);
  EXPECT_TRUE(same_bits(Vec(kt.node(3, 5).begin(), kt.node(3, 5).end()), node));
  // A packet node of the full tree is the same node of the tree (both sym here).
  korvane::packets ks(w, 200, 3);
  ks.set_extension(korvane::extension::sym);
  ks.forward(x);
  EXPECT_TRUE(same_bits(Vec(ks.node(3, 5).begin(), ks.node(3, 5).end()), node));
  wtree_free(t);
  wave_free(cw);
}

// The C rules take every choice as a word and the C++ ones take an options object, so equal output
// also checks how the words map to the options and what the defaults are.
TEST(CxxInterface, ShrinkageRulesEqualTheCRules) {
  const Vec x = noisy(1024, 17);
  Vec c(x.size());
  visushrink(x.data(), 1024, 4, "db5", "swt", "per", "hard", "first", c.data());
  korvane::shrink_options o;
  o.transform = korvane::method::swt;
  o.rule = korvane::threshold_rule::hard;
  o.noise = korvane::noise_estimate::first;
  EXPECT_TRUE(same_bits(korvane::visushrink(x, 4, "db5", o), c));

  sureshrink(x.data(), 1024, 4, "db5", "dwt", "sym", "soft", "all", c.data());
  // No options are passed, so this pins the defaults to the words of the C call above: dwt, sym,
  // soft, all.
  EXPECT_TRUE(same_bits(korvane::sureshrink(x, 4, "db5"), c));

  modwtshrink(x.data(), 1024, 4, "db5", "fft", "sym", "soft", c.data());
  // A new options object is used so that the hard rule and the first-level noise estimate set on o
  // do not carry over.
  korvane::shrink_options m;
  m.ext = korvane::extension::sym;
  m.conv = korvane::convolution::fft;
  EXPECT_TRUE(same_bits(korvane::modwtshrink(x, 4, "db5", m), c));
}

TEST(CxxInterface, AKnownSigmaReplacesTheEstimate) {
  // On white noise of known sigma the estimate is close to it, so the two
  // results are close; with sigma = 0 nothing is thresholded at all.
  std::mt19937 gen(1);
  std::normal_distribution<double> dist(0.0, 1.0);
  Vec x(4096);
  for (double& v : x) v = dist(gen);
  using Rule = Vec (*)(std::span<const double>, int, std::string_view, const korvane::shrink_options&);
  // All three rules share one signature, so a single loop can run them through function pointers;
  // the position in this array is used below to recognise modwtshrink.
  const Rule rules[] = {korvane::visushrink, korvane::sureshrink, korvane::modwtshrink};
  for (const Rule rule : rules) {
    korvane::shrink_options o;
    if (rule == rules[2]) o.ext = korvane::extension::per;
    const Vec estimated = rule(x, 4, "db4", o);
    o.sigma = 1.0;
    const Vec known = rule(x, 4, "db4", o);
    // The squared difference is measured against the energy of the input. For 4096 samples of unit
    // variance the energy is near 4096, so the 5% bound allows a total of about 205.
    double diff = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      diff += (known[i] - estimated[i]) * (known[i] - estimated[i]);
      energy += x[i] * x[i];
    }
    EXPECT_LT(diff, 0.05 * energy);
    // Zero must count as a given sigma and not as a request for an estimate: the threshold then
    // vanishes and the input comes back up to rounding.
    o.sigma = 0.0;
    const Vec kept = rule(x, 4, "db4", o);
    double err = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) err = std::max(err, std::fabs(kept[i] - x[i]));
    EXPECT_LT(err, 1e-12);
  }
}

TEST(CxxInterface, StatisticsAndHelpersEqualTheCFunctions) {
  Vec x{4.0, 1.0, 3.0, 2.0, 100.0, -0.5};
  EXPECT_EQ(korvane::mean(x), mean(x.data(), 6));
  EXPECT_EQ(korvane::var(x), var(x.data(), 6));
  EXPECT_EQ(korvane::minindex(x), minindex(x.data(), 6));
  // The C median gets a scratch copy, so x stays in its original order for the calls that follow;
  // the copy is refreshed before mad for the same reason.
  Vec copy = x;
  EXPECT_EQ(korvane::median(x), median(copy.data(), 6));
  EXPECT_EQ(x[0], 4.0);  // the C++ median leaves its input as it was
  copy = x;
  EXPECT_EQ(korvane::mad(x), mad(copy.data(), 6));
  Vec ac(4);
  autocorr(x.data(), 6, ac.data(), 4);
  EXPECT_TRUE(same_bits(korvane::autocorrelation(x, 4), ac));
  autocovar(x.data(), 6, ac.data(), 4);
  EXPECT_TRUE(same_bits(korvane::autocovariance(x, 4), ac));
  // Asking for more lags than there are samples is cut to the sample count: 99 lags of six values
  // give six results.
  EXPECT_EQ(korvane::autocovariance(x, 99).size(), 6u);
  EXPECT_TRUE(korvane::all_finite(x));
  x[2] = INFINITY;
  EXPECT_FALSE(korvane::all_finite(x));
  EXPECT_EQ(korvane_all_finite(x.data(), 6), 0);
  x[2] = NAN;
  // The infinity has been replaced by a NaN at index 2, so a count of 2 stops just before it and a
  // count of 3 includes it.
  EXPECT_EQ(korvane_all_finite(x.data(), 2), 1);  // only the first two are read
  EXPECT_EQ(korvane_all_finite(x.data(), 3), 0);
}

TEST(CxxInterface, BranchReconstructionEqualsTheCFunction) {
  const korvane::wavelet w("db4");
  wave_rec* cw = wave_init("db4");
  const Vec x = noisy(256, 23);
  for (const char* ext : {"sym", "per"}) {
    wt_rec* t = wt_init(cw, "dwt", 256, 3);
    setDWTExtension(t, ext);
    dwt(t, x.data());
    korvane::transform k(w, korvane::method::dwt, 256, 3);
    k.set_extension(korvane::parse_extension(ext));
    k.forward(x);
    for (int level = 1; level <= 3; ++level) {
      // With three levels the detail length sits at index 4 - level: level 1 uses index 3 and
      // level 3 uses index 1.
      Vec block(static_cast<std::size_t>(t->level_lengths[4 - level])), out(256);
      getDWTDetail(t, block.data(), static_cast<int>(block.size()), level);
      // The C function is handed everything separately: the block, the lengths, both
      // reconstruction filters, the filter length 8 of db4 and the signal length 256. The C++ call
      // takes all of this from k.
      getDWTRecCoeff(block.data(), t->level_lengths, "det", ext, level, 3, cw->rec_lo, cw->rec_hi, 8, 256, out.data());
      EXPECT_TRUE(same_bits(korvane::reconstruct_branch(k, korvane::branch::det, level), out)) << ext << level;
    }
    Vec appx(static_cast<std::size_t>(t->level_lengths[0])), out(256);
    getDWTAppx(t, appx.data(), t->level_lengths[0]);
    // The approximation exists only at the deepest level, so the level and the number of levels
    // are both 3, and its length is at index 0.
    getDWTRecCoeff(appx.data(), t->level_lengths, "appx", ext, 3, 3, cw->rec_lo, cw->rec_hi, 8, 256, out.data());
    EXPECT_TRUE(same_bits(korvane::reconstruct_branch(k, korvane::branch::appx, 3), out)) << ext;
    wt_free(t);
  }
  wave_free(cw);
}

TEST(CxxInterface, KeywordsRoundTrip) {
  for (const char* m : {"dwt", "swt", "modwt"}) EXPECT_STREQ(korvane::to_string(korvane::parse_method(m)), m);
  for (const char* e : {"shannon", "logenergy", "threshold", "norm"})
    EXPECT_STREQ(korvane::to_string(korvane::parse_entropy(e)), e);
  for (const char* b : {"appx", "det"}) EXPECT_STREQ(korvane::to_string(korvane::parse_branch(b)), b);
  for (const char* t : {"universal", "sure", "bayes", "fixed"})
    EXPECT_STREQ(korvane::to_string(korvane::parse_stream_thresholds(t)), t);
  // The parser is passed in as a generic argument, so one helper serves parsers with different
  // result types. If nothing is thrown it returns a marker text, and the comparison then fails
  // with a readable message.
  auto refusal_of = [](auto parse, const char* word) {
    try {
      parse(word);
    } catch (const korvane::refusal& r) {
      return std::string(r.what());
    }
    return std::string("(not refused)");
  };
  EXPECT_EQ(refusal_of(korvane::parse_branch, "approx"), "parse_branch: branch \"approx\" is not one of appx, det");
  // Keywords are case sensitive: "Fixed" is refused although "fixed" is accepted, and the message
  // quotes the word as it was given.
  EXPECT_EQ(refusal_of(korvane::parse_stream_thresholds, "Fixed"),
            "parse_stream_thresholds: threshold method \"Fixed\" is not one of universal, sure, bayes, fixed");
  EXPECT_THROW(korvane::parse_method("DWT"), korvane::refusal);
  try {
    korvane::parse_extension("zpd");
  } catch (const korvane::refusal& r) {
    EXPECT_STREQ(r.what(), "parse_extension: extension \"zpd\" is not one of sym, per");
  }
  // The version is compared with a literal, so it has to be changed here together with the
  // library's own.
  EXPECT_STREQ(korvane::version(), "1.1.0");
}

TEST(CxxInterface, ReadsASignalFile) {
  const Vec x = korvane::read_signal(std::string(KORVANE_DATA_DIR) + "/signal.txt");
  // The C reader stores an allocated array in c, which the caller releases with std::free; the C++
  // reader returns a vector that owns its values.
  double* c = nullptr;
  const signal_read_result r = read_signal((std::string(KORVANE_DATA_DIR) + "/signal.txt").c_str(), &c);
  // The result kind is checked first because the count and the array are used only for a read that
  // gave values.
  ASSERT_EQ(r.kind, SIGNAL_READ_VALUES);
  ASSERT_EQ(static_cast<int>(x.size()), r.count);
  EXPECT_TRUE(same_bits(x.data(), c, x.size()));
  std::free(c);
}

}  // namespace
