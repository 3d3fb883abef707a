// The two implementations of the tap kernels, the plain loops and the vector
// loops on every instruction set this processor runs among those compiled
// in, give the same bits: against a direct evaluation of each kernel's
// formula, and through every transform family on every wavelet length.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/layout.hpp"
#include "kernel_paths.hpp"
#include "korvane_test.hpp"
#include "kernels/tap_kernels.hpp"
#include "stats/branch_reconstruction.hpp"
#include "transforms/transform_1d.hpp"
#include "transforms/transform_2d.hpp"
#include "transforms/transform_steps.hpp"
#include "wavelets/filter_bank.hpp"
#include "wavelets/wavelet_table.hpp"

using namespace korvane::detail;

namespace {

using Vec = std::vector<double>;

using korvane_test::bit_for_bit;
using korvane_test::same_bits;

// Data with the awkward values mixed in: signed zeros, subnormals, huge and
// infinite values and NaN, so that the order of every operation shows.
Vec data(std::size_t n, unsigned seed, bool special) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  Vec v(n);
  for (auto& x : v) x = normal(gen) * std::exp2(static_cast<int>(gen() % 40) - 20);
  if (special && n > 16) {
    const double odd[] = {-0.0, 0.0, 4.9e-324, -2.2e-308, 1e308, -1e308,
                          std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (std::size_t k = 0; k < 8; ++k) v[(gen() % n)] = odd[k];
  }
  return v;
}

using Path = korvane_test::KernelPath;
using korvane_test::kernel_paths;

std::vector<Path> paths() { return kernel_paths(); }

template <class Body>
void with_path(const Path& p, Body&& body) {
  korvane_test::with_kernel_path(p, std::forward<Body>(body));
}

// The library reads the processor itself; it must take what Highway's own
// detection takes, no more (an instruction the processor lacks) and no less.
TEST(KernelPaths, TheProcessorsTargetsAreHighwaysOwn) {
  EXPECT_EQ(korvane::detail::processor_targets() & HWY_TARGETS, hwy::SupportedTargets() & HWY_TARGETS);
  const auto compiled = korvane::detail::vector_targets();
  ASSERT_FALSE(compiled.empty());
  EXPECT_EQ(korvane::detail::vector_target(), compiled.front());
}

TEST(KernelPaths, SeveralPathsAreTested) {
  const auto p = paths();
  ASSERT_GE(p.size(), 2u);
  for (const Path& path : p) {
    if (path.target == 0) continue;
    with_path(path, [&] { EXPECT_STREQ(vector_target_name(), path.name.c_str()); });
  }
}

// Each kernel against its formula, evaluated here one output at a time, for
// counts around the vector widths and tap counts around the sweep groups.
TEST(KernelPaths, EveryKernelComputesItsFormulaExactly) {
  const int tap_counts[] = {1, 2, 3, 8, 15, 16, 17, 33, 102};
  const std::size_t counts[] = {0, 1, 3, 4, 7, 8, 15, 16, 17, 31, 33, 64, 127, 513, 1100};
  for (const Path& path : paths()) {
    with_path(path, [&] {
      const TapKernels& k = tap_kernels();
      for (const int taps : tap_counts) {
        for (const std::size_t count : counts) {
          const std::size_t n = count + 3 * static_cast<std::size_t>(taps) + 8;
          const Vec x0 = data(n, static_cast<unsigned>(taps * 1000 + count), true);
          const Vec x1 = data(n, static_cast<unsigned>(taps * 1000 + count + 7), true);
          const Vec c0 = data(static_cast<std::size_t>(taps), 3, false), c1 = data(static_cast<std::size_t>(taps), 4, false);
          // Tap m reads from offset 3m (overlapping runs, as the decimated steps read them).
          std::vector<const double*> s0(static_cast<std::size_t>(taps)), s1(s0.size());
          for (int m = 0; m < taps; ++m) {
            s0[static_cast<std::size_t>(m)] = x0.data() + 3 * m;
            s1[static_cast<std::size_t>(m)] = x1.data() + 3 * m + 1;
          }
          Vec a0(count), a1(count), b(count), b1(count), want0(count), want1(count), wantb(count), wantb1(count);
          for (std::size_t i = 0; i < count; ++i) {
            double u = 0.0, v = 0.0, w = 0.0, z = 0.0;
            for (int m = 0; m < taps; ++m) {
              const auto mm = static_cast<std::size_t>(m);
              u += c0[mm] * s0[mm][i];
              v += c1[mm] * s0[mm][i];
              w += c0[mm] * s0[mm][i] + c1[mm] * s1[mm][i];
              z += c0[mm] * s0[mm][i];
            }
            want0[i] = u;
            want1[i] = v;
            wantb[i] = w;
            wantb1[i] = z;
          }
          k.analysis(s0.data(), c0.data(), c1.data(), taps, count, a0.data(), a1.data());
          Vec single(count);
          k.analysis(s0.data(), c0.data(), nullptr, taps, count, single.data(), nullptr);
          k.synthesis(s0.data(), s1.data(), c0.data(), c1.data(), taps, count, b.data());
          k.synthesis(s0.data(), nullptr, c0.data(), nullptr, taps, count, b1.data());
          const std::string what = path.name + ", " + std::to_string(taps) + " taps, " + std::to_string(count);
          EXPECT_TRUE(bit_for_bit(want0, a0)) << what;
          EXPECT_TRUE(bit_for_bit(want1, a1)) << what;
          EXPECT_TRUE(bit_for_bit(want0, single)) << what;
          EXPECT_TRUE(bit_for_bit(wantb, b)) << what;
          EXPECT_TRUE(bit_for_bit(wantb1, b1)) << what;
          // Both phases interleaved, reading backwards from a base (x[i - m]):
          // one input run for both phases and one run each; two bands and one.
          for (const int shift : {0, 1}) {
            const double* pa0 = x0.data() + taps;
            const double* pd0 = x1.data() + taps;
            const double* pa1 = pa0 + shift;
            const double* pd1 = pd0 + shift;
            for (const bool two : {true, false}) {
              Vec want(2 * count), got(2 * count, -1.0);
              for (std::size_t i = 0; i < count; ++i) {
                double e = 0.0, o = 0.0;
                for (int m = 0; m < taps; ++m) {
                  const auto mm = static_cast<std::size_t>(m);
                  const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) - m;
                  e += two ? c0[mm] * pa0[at] + c1[mm] * pd0[at] : c0[mm] * pa0[at];
                  o += two ? c1[mm] * pa1[at] + c0[mm] * pd1[at] : c1[mm] * pa1[at];
                }
                want[2 * i] = e;
                want[2 * i + 1] = o;
              }
              k.synthesis_pairs(pa0, two ? pd0 : nullptr, pa1, two ? pd1 : nullptr, c0.data(), c1.data(), c1.data(),
                                c0.data(), taps, count, got.data());
              EXPECT_TRUE(bit_for_bit(want, got)) << what << ", pairs, shift " << shift << (two ? ", two bands" : ", one band");
            }
          }
        }
      }
      for (const std::size_t pairs : counts) {
        const Vec x = data(2 * pairs + 1, static_cast<unsigned>(pairs), true);
        Vec even(pairs), odd(pairs), back(2 * pairs);
        k.deinterleave(x.data(), pairs, even.data(), odd.data());
        k.interleave(even.data(), odd.data(), pairs, back.data());
        EXPECT_TRUE(bit_for_bit(Vec(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(2 * pairs)), back))
            << path.name << ", " << pairs << " pairs";
        for (std::size_t i = 0; i < pairs; ++i) {
          EXPECT_TRUE(same_bits(even[i], x[2 * i]) && same_bits(odd[i], x[2 * i + 1])) << path.name << ", pair " << i;
        }
      }
    });
  }
}

// Every result of every method, flattened. The library's own objects (the
// kernel path is a setting of this copy of the internals).
Vec transform_results(const std::string& name, int n) {
  const Vec x = data(static_cast<std::size_t>(n), static_cast<unsigned>(n), false);
  Vec all;
  auto keep = [&all](const double* p, std::size_t len) { all.insert(all.end(), p, p + len); };
  const FilterBank fb(find_wavelet(name));
  struct OneD {
    Method method;
    Extension ext;
  };
  for (const OneD& m : {OneD{Method::dwt, Extension::sym}, OneD{Method::dwt, Extension::per},
                        OneD{Method::swt, Extension::per}, OneD{Method::modwt, Extension::per}}) {
    const int J = max_level(n);
    Transform1D t(fb, m.method, n, J > 3 ? J - 1 : J);
    if (m.method == Method::dwt) t.set_extension(m.ext);
    t.forward(x.data());
    keep(t.coefficients().data(), t.coefficients().size());
    Vec y(static_cast<std::size_t>(n));
    t.inverse(y.data());
    keep(y.data(), y.size());
    if (m.method == Method::dwt && m.ext == Extension::sym) {
      // The single-branch reconstruction (the one-band synthesis step).
      branch_reconstruct(t.coefficients().data(), t.lengths(), Branch::appx, m.ext, t.levels(), t.levels(), fb.rec_lo,
                         fb.rec_hi, n, y.data());
      keep(y.data(), y.size());
    }
  }
  const int rows = 19 + n % 5, cols = n / 6 + 3;
  const Vec grid = data(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 99, false);
  for (const Method method : {Method::dwt, Method::swt, Method::modwt}) {
    for (const Extension ext : {Extension::sym, Extension::per}) {
      if (method == Method::swt && ext == Extension::sym) continue;
      Transform2D g(fb, method, rows, cols, 2);
      g.set_extension(ext);
      Vec c(static_cast<std::size_t>(g.output_length()));
      g.forward(grid.data(), c.data());
      keep(c.data(), c.size());
      Vec z(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
      g.inverse(c.data(), z.data());
      keep(z.data(), z.size());
    }
  }
  return all;
}

// One wavelet of every filter length of the table, on lengths below and
// above the filter's and the vector widths: the plain loops and every vector
// path give the same coefficients and reconstructions.
TEST(KernelPaths, EveryTransformGivesTheSameBitsOnEveryPath) {
  std::vector<std::string> names;
  std::vector<int> lengths;
  for (const auto& entry : wavelet_table()) {
    const std::string name = entry.name;
    const int L = FilterBank(find_wavelet(name)).length();
    if (std::find(lengths.begin(), lengths.end(), L) != lengths.end()) continue;
    lengths.push_back(L);
    names.push_back(name);
  }
  const auto all = paths();
  for (const std::string& name : names) {
    for (const int n : {13, 150, 1037}) {
      Vec want;
      for (const Path& p : all) {
        Vec got;
        with_path(p, [&] { got = transform_results(name, n); });
        if (p.target == 0)
          want = std::move(got);
        else
          EXPECT_TRUE(bit_for_bit(want, got)) << name << ", " << n << " samples, " << p.name;
      }
    }
  }
}

// The decimated forward transform of long signals runs its long levels as a
// cascade, with its own order of computation and edge handling: it gives
// the coefficients of the level-by-level run, to the bit, for lengths around
// the cascade's rounds, short and long filters, both extensions and level
// counts that end inside, at and beyond the cascade.
TEST(DecimatedCascade, GivesTheLevelByLevelCoefficients) {
  for (const int n : {32768, 32771, 40001, 65536, 200003}) {
    const Vec x = data(static_cast<std::size_t>(n), static_cast<unsigned>(n), false);
    for (const char* name : {"haar", "db4", "bior3.5", "coif9", "dmey"}) {
      const FilterBank fb(find_wavelet(name));
      for (const Extension ext : {Extension::sym, Extension::per}) {
        for (const int J : {2, 3, 7, 8, max_level(n)}) {
          const auto lengths = decimated_lengths(n, fb.length(), ext, J);
          const auto total = static_cast<std::size_t>(coefficient_total(lengths, J));
          Vec cascade(total), levels(total);
          Workspace w1, w2;
          dwt_forward(x, fb, ext, lengths, J, cascade, w1);
          dwt_forward_levels(x, fb, ext, lengths, J, levels, w2);
          EXPECT_TRUE(bit_for_bit(levels, cascade)) << name << ", " << n << " samples, J = " << J
                                                     << (ext == Extension::sym ? ", sym" : ", per");
        }
      }
    }
  }
}

}  // namespace
