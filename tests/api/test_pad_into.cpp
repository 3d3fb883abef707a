// pad_into: every mode and layout gives pad()'s values bit for bit, the pads
// that copy values (one pass over the output) included, at the limits where
// that pass stops serving (a pad as long as the axis, reflect one shorter);
// a wrong output size is refused.
#include <korvane/korvane.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using korvane::array_view;
using korvane::mode;

std::vector<double> values(int n) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = std::sin(1.3 * i) * (1 + i % 5) - 0.25 * i;
  return v;
}

std::vector<double> padded(const array_view& x, const std::vector<std::pair<int, int>>& w, mode m) {
  std::size_t total = 1;
  for (std::size_t k = 0; k < x.shape.size(); ++k) {
    const auto [b, a] = w[w.size() == 1 ? 0 : k];
    const auto n = x.shape[k] + (m == mode::periodization ? x.shape[k] % 2 : 0);
    total *= static_cast<std::size_t>(n + b + a);
  }
  std::vector<double> out(total, -7.0);
  korvane::pad_into(x, w, m, out);
  return out;
}

TEST(PadInto, EqualsPadInEveryModeLayoutAndWidth) {
  const auto data = values(8 * 6 * 4);
  // a 3 x 5 x 2 block of the 8 x 6 x 4 array: C order, stepped, and reversed along the last axis
  const std::vector<array_view> views = {
      array_view(data.data(), {3, 5, 2}, {24, 4, 1}),
      array_view(data.data() + 1, {3, 3, 2}, {48, 8, 2}),
      array_view(data.data() + 3, {2, 5, 3}, {24, 4, -1}),
      array_view(data.data(), {7}),
      array_view(data.data(), {1, 4}),
  };
  const std::vector<std::vector<std::pair<int, int>>> widths = {
      {{0, 0}}, {{1, 2}}, {{2, 1}, {0, 3}, {1, 1}}, {{3, 3}}, {{5, 0}}, {{0, 6}}};
  for (mode m : {mode::zero, mode::constant, mode::symmetric, mode::reflect, mode::periodic, mode::smooth,
                 mode::antisymmetric, mode::antireflect, mode::periodization})
    for (const auto& x : views)
      for (auto w : widths) {
        if (w.size() != 1 && w.size() != x.shape.size()) w.resize(x.shape.size(), {1, 0});
        const korvane::ndarray want = korvane::pad(x, w, m);
        EXPECT_EQ(padded(x, w, m), want.data) << korvane::to_string(m) << " rank " << x.shape.size() << " widths "
                                             << w[0].first << "," << w[0].second;
      }
}

TEST(PadInto, CopyingModesGiveTheMirrorAndPeriodValues) {
  const std::vector<double> x = {1, 2, 3, 4};
  const array_view v(x.data(), {4});
  struct row {
    mode m;
    std::vector<double> want;
  };
  for (const row& r : {row{mode::zero, {0, 0, 0, 1, 2, 3, 4, 0, 0, 0}},
                       row{mode::constant, {1, 1, 1, 1, 2, 3, 4, 4, 4, 4}},
                       row{mode::symmetric, {3, 2, 1, 1, 2, 3, 4, 4, 3, 2}},
                       row{mode::reflect, {4, 3, 2, 1, 2, 3, 4, 3, 2, 1}},
                       row{mode::periodic, {2, 3, 4, 1, 2, 3, 4, 1, 2, 3}},
                       row{mode::periodization, {2, 3, 4, 1, 2, 3, 4, 1, 2, 3}}})
    EXPECT_EQ(padded(v, {{3, 3}}, r.m), r.want) << korvane::to_string(r.m);
  // periodization evens an odd line by its last value first, with or without pads
  const std::vector<double> odd = {1, 2, 3};
  const array_view o(odd.data(), {3});
  EXPECT_EQ(padded(o, {{2, 3}}, mode::periodization), (std::vector<double>{3, 3, 1, 2, 3, 3, 1, 2, 3}));
  EXPECT_EQ(padded(o, {{0, 0}}, mode::periodization), (std::vector<double>{1, 2, 3, 3}));
}

TEST(PadInto, RefusesAnOutputOfAnotherSize) {
  const auto x = values(6);
  std::vector<double> out(9);
  std::string got;
  try {
    korvane::pad_into(array_view(x.data(), {6}), std::vector<std::pair<int, int>>{{1, 1}}, mode::symmetric, out);
  } catch (const korvane::refusal& r) {
    got = r.what();
  }
  EXPECT_NE(got.find("pad_into: out holds 9 values, the padded array 8"), std::string::npos) << got;
  got.clear();
  try {  // periodization: the odd line is one longer
    korvane::pad_into(array_view(x.data(), {5}), std::vector<std::pair<int, int>>{{1, 1}}, mode::periodization, out);
  } catch (const korvane::refusal& r) {
    got = r.what();
  }
  EXPECT_NE(got.find("pad_into: out holds 9 values, the padded array 8"), std::string::npos) << got;
}

}  // namespace
