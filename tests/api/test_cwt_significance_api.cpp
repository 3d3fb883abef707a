// The significance tests through the C record and the C++ object: the NINO3
// example end to end (values of tools/reference/cwt_significance_reference.py),
// the C++ interface bit for bit against the C one, and refused calls that a
// handler returns from leaving the outputs as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <string>
#include <vector>

#include <korvane/korvane.h>
#include <korvane/korvane.hpp>

namespace {

// Reads until extraction fails, so a missing file yields an empty vector rather than an error, and
// a stray word cuts the series short; the size assertion in the first test tells those cases from
// a full series.
std::vector<double> nino3() {
  std::ifstream in(std::string(KORVANE_DATA_DIR) + "/sst_nino3.dat");
  std::vector<double> x;
  for (double v; in >> v;) x.push_back(v);
  return x;
}

// The tolerance is relative: for 0.5392375742 the allowed gap is about 5.4e-6. An expected value
// of 0 would demand exact equality.
void expect_close(double got, double want) { EXPECT_NEAR(got, want, 1e-5 * std::abs(want)); }

// Morlet 6, dt 0.25, s0 0.25, dj 0.25, 44 scales.
cwt_rec* nino3_record(const std::vector<double>& x) {
  // The length is fixed at 504 and not taken from x, so x must hold at least that many values. The
  // caller owns the record and releases it with cwt_free.
  cwt_rec* c = cwt_init("morlet", 6.0, 504, 0.25, 44);
  // Scale j is 0.25 * 2^(0.25 j), so index 12 is 2.0 and index 20 is 8.0. The scales must be in
  // place before cwt runs.
  setCWTScales(c, 0.25, 0.25, "pow", 2);
  cwt(c, x.data());
  return c;
}

TEST(CwtSignificanceApi, Nino3ThroughTheRecord) {
  const auto x = nino3();
  ASSERT_EQ(x.size(), 504u);
  cwt_rec* c = nino3_record(x);
  expect_close(c->signal_variance, 0.5392375742);
  expect_close(cwt_lag1(c), 0.72028849);

  std::vector<double> background(44), signif(44), power(44), gsignif(44), dof(44), average(504);
  cwt_background(c, 0.72, background.data());
  cwt_significance(c, 0.72, 0.95, signif.data());
  expect_close(background[12], 1.014087167);
  expect_close(signif[12], 1.638167974);
  expect_close(signif[20], 7.456745781);

  cwt_global_spectrum_count(c, 0.72, 0.95, "samples", power.data(), gsignif.data(), dof.data());
  expect_close(power[20], 1.368353849);
  expect_close(dof[20], 13.72409732);
  expect_close(gsignif[20], 4.229714123);
  cwt_global_spectrum(c, 0.72, 0.95, 1, power.data(), gsignif.data(), dof.data());
  expect_close(power[20], 1.210756521);
  expect_close(gsignif[20], 4.42567767);
  EXPECT_TRUE(std::isnan(power[30]) && std::isnan(gsignif[30]) && std::isnan(dof[30]));
  // The levels and degrees of freedom are optional.
  std::vector<double> alone(44);
  cwt_global_spectrum(c, 0.72, 0.95, 0, alone.data(), nullptr, nullptr);
  expect_close(alone[8], 0.1766843678);

  const cwt_band b = cwt_scale_average(c, 2.0, 8.0, 0.72, 0.95, average.data());
  EXPECT_EQ(b.first_scale, 12);
  EXPECT_EQ(b.last_scale, 19);
  expect_close(b.dof, 6.440646039);
  expect_close(b.signif, 0.4396666859);
  expect_close(average[400], 0.667170148);
  cwt_free(c);
}

TEST(CwtSignificanceApi, TheCxxObjectGivesWhatTheRecordGives) {
  const auto x = nino3();
  cwt_rec* c = nino3_record(x);
  korvane::cwt k(korvane::cwt_family::morlet, 6.0, 504, 0.25, 44);
  // No base is given here; the comparisons hold it to the base 2 that nino3_record passes. These
  // arguments must stay in step with that function.
  k.set_scales(0.25, 0.25, korvane::scale_type::pow);
  k.forward(x);

  EXPECT_EQ(k.signal_variance(), c->signal_variance);
  EXPECT_EQ(k.lag1(), cwt_lag1(c));
  std::vector<double> v(44), p(44), s(44), d(44), a(504);
  cwt_background(c, 0.6, v.data());
  EXPECT_EQ(k.background(0.6), v);
  cwt_significance(c, 0.6, 0.99, v.data());
  EXPECT_EQ(k.significance(0.6, 0.99), v);
  cwt_significance(c, 0.6, 0.95, v.data());
  EXPECT_EQ(k.significance(0.6), v);  // the default level
  cwt_global_spectrum(c, 0.6, 0.9, 0, p.data(), s.data(), d.data());
  // The object's call has no flag and is held to the C call with flag 0. Vector equality suits
  // that mode only while it yields no NaN, since NaN never equals itself.
  const auto g = k.global_spectrum(0.6, 0.9);
  EXPECT_EQ(g.power, p);
  EXPECT_EQ(g.signif, s);
  EXPECT_EQ(g.dof, d);
  // Neither bound is itself a scale: 1.5 lies between scales 10 and 11 (1.414 and 1.682), 10.0
  // between 21 and 22 (9.514 and 11.314).
  const cwt_band b = cwt_scale_average(c, 1.5, 10.0, 0.6, 0.9, a.data());
  const auto r = k.scale_average(1.5, 10.0, 0.6, 0.9);
  EXPECT_EQ(r.average, a);
  EXPECT_EQ(r.first_scale, b.first_scale);
  EXPECT_EQ(r.last_scale, b.last_scale);
  EXPECT_EQ(r.dof, b.dof);
  EXPECT_EQ(r.signif, b.signif);
  cwt_free(c);
}

// The time average of the power alone: the power of the global spectrum
// wherever the test exists (all samples, or outside the cone with its NaN
// scales), and the plain average of |W|^2 for a wavelet the test refuses.
TEST(CwtSignificanceApi, GlobalPowerIsTheSpectrumWithoutItsTest) {
  const auto x = nino3();
  korvane::cwt k(korvane::cwt_family::morlet, 6.0, 504, 0.25, 44);
  k.set_scales(0.25, 0.25, korvane::scale_type::pow);
  k.forward(x);
  for (const bool outside : {false, true}) {
    const auto want = k.global_spectrum(0.72, 0.95, outside).power;
    const auto got = k.global_power(outside);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t j = 0; j < want.size(); ++j)
      EXPECT_TRUE(std::isnan(want[j]) ? std::isnan(got[j]) : got[j] == want[j]) << outside << " scale " << j;
  }
  EXPECT_TRUE(std::isnan(k.global_power(true).back()));  // the longest period lies inside the cone everywhere

  korvane::cwt odd(korvane::cwt_family::dog, 4.0, 504, 0.25, 20);
  odd.set_scales(0.5, 0.25, korvane::scale_type::pow);
  odd.forward(x);
  EXPECT_THROW(odd.global_spectrum(0.72), korvane::refusal);
  const auto power = odd.global_power();
  const auto w = odd.coefficients();
  for (std::size_t j = 0; j < 20; ++j) {
    double sum = 0.0;
    for (std::size_t n = 0; n < 504; ++n) sum += std::norm(w[j * 504 + n]);
    EXPECT_EQ(power[j], sum / 504) << "scale " << j;
  }
}

// Returning hands control back to the refusing function, which is the path this test needs.
void ignore_refusal(const char*, int) {}

TEST(CwtSignificanceApi, ARefusedCallLeavesTheOutputs) {
  const auto x = nino3();
  cwt_rec* c = nino3_record(x);
  // This record never gets a transform, so calls that need a series are refused on it even with
  // good arguments.
  cwt_rec* fresh = cwt_init("morlet", 6.0, 504, 0.25, 44);
  korvane_refusal_handler* before = korvane_set_refusal_handler(ignore_refusal);
  // All the refused calls share these buffers, so one comparison at the end covers them. The 504
  // entries also reveal writes beyond the 44 that a per-scale output would fill.
  std::vector<double> out(504, -7.0), more(44, -7.0);
  cwt_background(c, 1.0, out.data());
  cwt_significance(c, 0.72, 1.0, out.data());
  cwt_global_spectrum(c, -1.0, 0.95, 0, out.data(), more.data(), more.data());
  cwt_global_spectrum(fresh, 0.72, 0.95, 0, out.data(), more.data(), more.data());
  const cwt_band b = cwt_scale_average(c, 100.0, 90.0, 0.72, 0.95, out.data());
  EXPECT_EQ(b.first_scale, -1);
  EXPECT_TRUE(std::isnan(b.dof) && std::isnan(b.signif));
  EXPECT_TRUE(std::isnan(cwt_lag1(fresh)));
  // The message belongs to the latest refusal, so no other refused call may come between cwt_lag1
  // and this check.
  EXPECT_STREQ(korvane_last_refusal(), "cwt_lag1: no series has been transformed yet");
  korvane_set_refusal_handler(before);
  EXPECT_EQ(out, std::vector<double>(504, -7.0));
  EXPECT_EQ(more, std::vector<double>(44, -7.0));
  cwt_free(fresh);
  cwt_free(c);
}

// The global spectrum's 95% level of the NINO3 example with its count of
// N - s samples at scale s (s in years), to the three decimals of the
// published table (recomputed from the paper's formulas by
// tools/reference/global_spectrum_nino3.py): Morlet 6, dt 0.25, s0 = 2 dt,
// dj 0.25, 29 scales, lag-1 0.72. Counting N instead, the levels of the
// scales from 16 years on fall 0.8 to 1.8% below it.
TEST(CwtSignificanceApi, GlobalLevelOfTheNino3ExampleToThreeDecimals) {
  const double table[29] = {0.102, 0.113, 0.135, 0.170, 0.221, 0.295, 0.399, 0.540, 0.730, 0.979,
                            1.295, 1.680, 2.129, 2.630, 3.164, 3.708, 4.245, 4.762, 5.256, 5.727,
                            6.179, 6.616, 7.041, 7.455, 7.853, 8.230, 8.577, 8.884, 9.146};
  const auto x = nino3();
  korvane::cwt k(korvane::cwt_family::morlet, 6.0, 504, 0.25, 29);
  k.set_scales(0.5, 0.25, korvane::scale_type::pow);
  k.forward(x);
  const auto by_default = k.global_spectrum(0.72);
  const auto trimmed = k.global_spectrum(0.72, 0.95, korvane::cwt::global_count::trimmed);
  const auto all = k.global_spectrum(0.72, 0.95, korvane::cwt::global_count::samples);
  for (int j = 0; j < 29; ++j) {
    EXPECT_NEAR(by_default.signif[j], table[j], 0.0005) << j;
    EXPECT_EQ(by_default.signif[j], trimmed.signif[j]) << j;
    EXPECT_EQ(by_default.power[j], all.power[j]) << j;   // the same average of all N samples
  }
  EXPECT_NEAR(504 - k.scales()[23], 477.1, 0.01);
  for (int j = 20; j < 29; ++j) EXPECT_LT(all.signif[j], table[j] * 0.993) << j;
  // The C record: outside_coi 0 is the same count; a word of its own names each.
  cwt_rec* c = cwt_init("morlet", 6.0, 504, 0.25, 29);
  setCWTScales(c, 0.5, 0.25, "pow", 2);
  cwt(c, x.data());
  std::vector<double> p(29), s(29), d(29), p2(29), s2(29), d2(29);
  cwt_global_spectrum(c, 0.72, 0.95, 0, p.data(), s.data(), d.data());
  cwt_global_spectrum_count(c, 0.72, 0.95, "trimmed", p2.data(), s2.data(), d2.data());
  EXPECT_EQ(s, by_default.signif);
  EXPECT_EQ(s2, by_default.signif);
  EXPECT_EQ(d2, by_default.dof);
  cwt_global_spectrum_count(c, 0.72, 0.95, "outside", p2.data(), s2.data(), d2.data());
  cwt_global_spectrum(c, 0.72, 0.95, 1, p.data(), s.data(), d.data());
  for (int j = 0; j < 29; ++j)
    if (!std::isnan(s[j])) {
      EXPECT_EQ(s2[j], s[j]) << j;
    }
  korvane_refusal_handler* before = korvane_set_refusal_handler(ignore_refusal);
  cwt_global_spectrum_count(c, 0.72, 0.95, "half", p2.data(), s2.data(), d2.data());
  EXPECT_STREQ(korvane_last_refusal(),
               "cwt_global_spectrum_count: count \"half\" is not one of trimmed, samples, outside");
  korvane_set_refusal_handler(before);
  cwt_free(c);
}

}  // namespace
