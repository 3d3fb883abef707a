// The library's table of methods and the defaults every interface takes
// from it, and fixed per-level thresholds through the C settings record and
// the C++ options.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.h>
#include <korvane/korvane.hpp>

namespace {

using Vec = std::vector<double>;
using korvane::denoise_method;

Vec noisy(int n) {
  Vec x(static_cast<std::size_t>(n));
  unsigned s = 99;
  for (int i = 0; i < n; ++i) {
    s = s * 1103515245u + 12345u;
    x[static_cast<std::size_t>(i)] = std::sin(0.03 * i) * 4 + (i > n / 2 ? 2.0 : 0.0) + (((s >> 8) & 0xffff) / 65536.0 - 0.5);
  }
  return x;
}

void ignore_refusal(const char*, int) {}

TEST(MethodTable, OneRowPerMethodTheDefaultFirst) {
  const auto rows = korvane::method_table();
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows.front().method, korvane::default_denoise_method);
  std::set<std::string> names;
  for (const auto& r : rows) {
    names.insert(r.name);
    EXPECT_EQ(r.name, korvane::to_string(r.method));
    EXPECT_FALSE(r.transforms.empty()) << r.name;
    EXPECT_EQ(r.own_wavelets.empty(), !r.wavelet.empty()) << r.name;
    EXPECT_EQ(r.fixed_thresholds, r.own_wavelets.empty()) << r.name;
  }
  EXPECT_EQ(names.size(), rows.size());
  const auto visu = korvane::describe(denoise_method::visushrink);
  EXPECT_EQ(visu.wavelet, "sym8");
  EXPECT_EQ(visu.level_count, 4);
  EXPECT_EQ(visu.noise, "robust");
  EXPECT_EQ(visu.noise_mode, korvane::noise_estimate::robust);
  EXPECT_EQ(visu.transforms, (std::vector<korvane::method>{korvane::method::dwt, korvane::method::swt}));
  EXPECT_EQ(korvane::describe(denoise_method::bayesshrink).level_count, 0);
  EXPECT_FALSE(korvane::describe(denoise_method::modwtshrink).noise_mode);
  EXPECT_EQ(korvane::describe(denoise_method::sureselect).own_wavelets,
            (std::vector<std::string>{"haar", "db2", "sym4", "sym6", "sym8", "sym12"}));
}

// What the options leave unset is the table's: sym8, 4 levels or fewer for
// the three classic rules, the auto rule for the others, noise "robust"
// (modwtshrink: its own) and the guard, which a named noise estimate turns
// off unless it is asked for.
TEST(MethodTable, TheCxxOptionsTakeTheTablesDefaults) {
  const Vec x = noisy(1024), short_x = noisy(64);
  for (const auto m : {denoise_method::visushrink, denoise_method::sureshrink, denoise_method::modwtshrink,
                       denoise_method::bayesshrink, denoise_method::neighcoeff}) {
    korvane::denoise_options unset;
    unset.rule = m;
    korvane::denoise_options given = unset;
    given.wavelet = "sym8";
    const bool classic = m == denoise_method::visushrink || m == denoise_method::sureshrink ||
                         m == denoise_method::modwtshrink;
    if (m != denoise_method::modwtshrink) given.noise = korvane::noise_estimate::robust;
    given.guard = true;
    if (m == denoise_method::modwtshrink || m == denoise_method::modwtsure) given.transform = korvane::method::modwt;
    given.levels = classic ? 4 : korvane::auto_levels(1024, "sym8");
    EXPECT_EQ(korvane::denoise(x, unset), korvane::denoise(x, given)) << korvane::to_string(m);
    EXPECT_EQ(korvane::default_levels(m, 1024, "sym8"), *given.levels) << korvane::to_string(m);
    // 64 samples take 2 levels of sym8.
    given.levels = classic ? 2 : korvane::auto_levels(64, "sym8");
    EXPECT_EQ(korvane::denoise(short_x, unset), korvane::denoise(short_x, given)) << korvane::to_string(m);
  }
}

// Fixed thresholds: each detail level of the method's transform shrunk by
// its own, the same through the C record and the C++ options.
TEST(MethodTable, FixedThresholdsPerLevel) {
  const Vec x = noisy(512);
  const Vec t{0.4, 0.9, 1.5};
  for (const bool soft : {true, false}) {
    const korvane::threshold_rule rule = soft ? korvane::threshold_rule::soft : korvane::threshold_rule::hard;
    for (const auto tr : {korvane::method::dwt, korvane::method::swt}) {
      korvane::denoise_options o;
      o.rule = denoise_method::visushrink;
      o.wavelet = "db4";
      o.levels = 3;
      o.transform = tr;
      o.ext = tr == korvane::method::dwt ? korvane::extension::sym : korvane::extension::per;
      o.threshold = rule;
      o.thresholds = t;
      SCOPED_TRACE(std::string(soft ? "soft " : "hard ") + korvane::to_string(tr));
      const Vec got = korvane::denoise(x, o);
      // By hand: the transform, each level shrunk, inverted.
      korvane::transform w(korvane::wavelet("db4"), tr, 512, 3);
      if (tr == korvane::method::dwt) w.set_extension(korvane::extension::sym);
      w.forward(x);
      for (int j = 1; j <= 3; ++j)
        for (double& v : w.detail(j)) {
          const double a = std::fabs(v), l = t[static_cast<std::size_t>(j - 1)];
          if (l > a) v = 0.0;
          else if (soft) v = (a - l) * (v < 0 ? -1.0 : 1.0);
        }
      EXPECT_EQ(got, w.inverse());
      // Any method that takes them gives the same; the C record too.
      o.rule = denoise_method::bayesshrink;
      EXPECT_EQ(korvane::denoise(x, o), got);
      denoise_rec* r = denoise_init(512, 3, "db4");
      setDenoiseMethod(r, "visushrink");
      setDenoiseWTMethod(r, tr == korvane::method::dwt ? "dwt" : "swt");
      setDenoiseWTExtension(r, tr == korvane::method::dwt ? "sym" : "per");
      setDenoiseParameters(r, soft ? "soft" : "hard", "all");
      setDenoiseThresholds(r, t.data(), 3);
      Vec c(512);
      denoise(r, x.data(), c.data());
      EXPECT_EQ(c, got);
      // Count 0 goes back to the method's own thresholds.
      setDenoiseThresholds(r, nullptr, 0);
      denoise(r, x.data(), c.data());
      korvane::shrink_options s;
      s.transform = tr;
      s.ext = *o.ext;
      s.rule = rule;
      s.noise = korvane::noise_estimate::all;
      EXPECT_EQ(c, korvane::visushrink(x, 3, "db4", s));
      denoise_free(r);
    }
  }
  // Over modwt, and zero thresholds give the signal back.
  korvane::denoise_options m;
  m.rule = denoise_method::modwtshrink;
  m.wavelet = "db2";
  m.levels = 2;
  m.thresholds = {0, 0};
  const Vec back = korvane::denoise(x, m);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(back[i], x[i], 1e-10);
}

TEST(MethodTable, FixedThresholdRefusals) {
  const Vec x = noisy(256);
  auto refused = [&](korvane::denoise_options o) {
    try {
      korvane::denoise(x, o);
    } catch (const korvane::refusal& e) {
      return std::string(e.what());
    }
    return std::string("not refused");
  };
  korvane::denoise_options o;
  o.rule = denoise_method::visushrink;
  o.levels = 3;
  o.thresholds = {1, 2};
  EXPECT_EQ(refused(o), "visushrink: 2 fixed thresholds were given for 3 levels (one per level)");
  o.thresholds = {1, NAN, 2};
  EXPECT_EQ(refused(o), "visushrink: fixed threshold 2 must be a finite number of at least 0, got nan");
  o.rule = denoise_method::sureselect;
  o.levels.reset();
  o.thresholds = {1};
  EXPECT_EQ(refused(o), "sureselect: chooses its own thresholds; fixed thresholds are for the other methods");
  // The C record: a negative count, and the count checked by denoise.
  korvane_refusal_handler* before = korvane_set_refusal_handler(ignore_refusal);
  denoise_rec* r = denoise_init(256, 3, "db4");
  setDenoiseMethod(r, "visushrink");
  setDenoiseThresholds(r, x.data(), -1);
  EXPECT_STREQ(korvane_last_refusal(), "setDenoiseThresholds: the number of thresholds must be at least 0, got -1");
  const double two[] = {1, 2};
  setDenoiseThresholds(r, two, 2);
  Vec out(256, -7.0);
  denoise(r, x.data(), out.data());
  EXPECT_STREQ(korvane_last_refusal(), "visushrink: 2 fixed thresholds were given for 3 levels (one per level)");
  EXPECT_EQ(out, Vec(256, -7.0));
  korvane_set_refusal_handler(before);
  denoise_free(r);
}

}  // namespace
