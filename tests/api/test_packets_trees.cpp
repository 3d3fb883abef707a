// Wavelet packets and wavelet trees: perfect reconstruction from the best
// basis over a table of wavelets, extensions, lengths, levels and entropies;
// the basis search on signals whose answer is known (a tone, white noise,
// hand-priced two- and four-sample cases); tree nodes against the 1-D
// transform; refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "child_process.hpp"
#include "numeric_checks.hpp"
#include <korvane/korvane.h>

namespace {

using Basis = std::vector<std::pair<int, int>>;  // (level, position) in natural order

std::vector<double> noise(int n, unsigned seed, double offset = 0.0) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (auto& v : x) v = dist(gen) + offset;
  return x;
}

// Smooth trend, a burst of oscillation and noise: a basis that mixes levels.
std::vector<double> mixed_signal(int n, unsigned seed) {
  auto x = noise(n, seed);
  for (int i = 0; i < n; ++i) {
    x[static_cast<std::size_t>(i)] = 0.05 * x[static_cast<std::size_t>(i)] + 4.0 + 0.01 * i +
                                     (i > n / 3 && i < n / 2 ? 3.0 * std::sin(2.7 * i) : 0.0);
  }
  return x;
}

using korvane_test::max_abs;
using korvane_test::relative_error;
using korvane_test::roundtrip_tolerance;

Basis basis_of(const wpt_rec* p) {
  Basis b;
  for (int i = 0; i < p->basis_nodes; ++i) b.emplace_back(p->basis_level[i], p->basis_position[i]);
  return b;
}

double l1(const double* v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += std::fabs(v[i]);
  return s;
}

struct Entropy {
  const char* name;
  double p;
};
const Entropy entropies[] = {{"shannon", 0.0}, {"logenergy", 0.0}, {"threshold", 0.5},
                             {"norm", 1.0},    {"norm", 1.5}};

// The basis nodes tile the tree: consecutive dyadic intervals [p 2^-j, (p+1) 2^-j)
// covering [0, 1), and the coefficient count is the sum of their lengths.
void expect_tiling(const wpt_rec* p) {
  long long next = 0, total = 0;
  const int J = p->levels;
  for (int i = 0; i < p->basis_nodes; ++i) {
    const int j = p->basis_level[i], q = p->basis_position[i];
    ASSERT_GE(j, 0);
    ASSERT_LE(j, J);
    EXPECT_EQ(static_cast<long long>(q) << (J - j), next) << "node " << i;
    next = (static_cast<long long>(q) + 1) << (J - j);
    total += p->level_lengths[j];
  }
  EXPECT_EQ(next, 1LL << J);
  EXPECT_EQ(total, p->output_length);
}

TEST(Packets, RebuildFromTheBestBasisForEveryEntropyExtensionLengthAndLevel) {
  int mixed = 0;
  for (const char* wname : {"haar", "db4", "bior3.5", "coif2"}) {
    wave_rec* w = wave_init(wname);
    for (const char* ext : {"per", "sym"}) {
      for (int N : {1, 2, 7, 64, 97, 256, 811}) {
        const int jmax = wt_max_level("dwt", N);
        for (int J : {1, 2, 4, jmax}) {
          if (J > jmax) continue;
          const auto x = mixed_signal(N, static_cast<unsigned>(N + J));
          for (const auto& e : entropies) {
            SCOPED_TRACE(std::string(wname) + " " + ext + " " + e.name + " N=" + std::to_string(N) +
                         " J=" + std::to_string(J) + " p=" + std::to_string(e.p));
            wpt_rec* p = wpt_init(w, N, J);
            setDWPTExtension(p, ext);
            setDWPTEntropy(p, e.name, e.p);
            dwpt(p, x.data());
            expect_tiling(p);
            std::vector<double> out(static_cast<std::size_t>(N), -7.0);
            idwpt(p, out.data());
            EXPECT_LT(relative_error(x, out), roundtrip_tolerance(N, *w, J));
            int lo = J, hi = 0;
            for (int i = 0; i < p->basis_nodes; ++i) {
              lo = std::min(lo, p->basis_level[i]);
              hi = std::max(hi, p->basis_level[i]);
            }
            if (lo != hi) ++mixed;
            wpt_free(p);
          }
        }
      }
    }
    wave_free(w);
  }
  // The table must exercise synthesis across levels, not only uniform bases.
  EXPECT_GT(mixed, 50);
}

TEST(Packets, InverseWorksFromTheRecordsCoefficients) {
  wave_rec* w = wave_init("db3");
  const auto x = mixed_signal(300, 3);
  wpt_rec* p = wpt_init(w, 300, 4);
  setDWPTExtension(p, "sym");
  dwpt(p, x.data());
  for (int i = 0; i < p->output_length; ++i) p->coefficients[i] *= -2.0;
  std::vector<double> out(300);
  idwpt(p, out.data());
  for (auto& v : out) v /= -2.0;
  EXPECT_LT(relative_error(x, out), 1e-10);
  wpt_free(p);
  wave_free(w);
}

// Each basis node of a packet transform holds the values of the same node of
// the tree built with the same wavelet and extension.
TEST(Packets, BasisNodesAreTreeNodes) {
  wave_rec* w = wave_init("db4");
  const auto x = mixed_signal(811, 5);
  for (const char* ext : {"per", "sym"}) {
    wpt_rec* p = wpt_init(w, 811, 4);
    setDWPTExtension(p, ext);
    setDWPTEntropy(p, "logenergy", 0.0);
    dwpt(p, x.data());
    wtree_rec* t = wtree_init(w, 811, 4);
    setWTREEExtension(t, ext);
    wtree(t, x.data());
    int offset = 0;
    for (int i = 0; i < p->basis_nodes; ++i) {
      const int j = p->basis_level[i], q = p->basis_position[i];
      const int n = p->level_lengths[j];
      std::vector<double> node(static_cast<std::size_t>(n));
      if (j == 0) node = x;
      else getWTREECoeffs(t, j, q, node.data(), n);
      EXPECT_EQ(std::vector<double>(p->coefficients + offset, p->coefficients + offset + n), node)
          << ext << " node (" << j << ", " << q << ")";
      offset += n;
    }
    wtree_free(t);
    wpt_free(p);
  }
  wave_free(w);
}

// A cosine at the centre of the k-th band of width pi/8 (frequency order)
// sits in one level-3 packet: natural position k xor (k >> 1), since every
// high-pass step mirrors the band it leaves.
TEST(BestBasis, ATonePicksItsPacketAtTheDeepestLevel) {
  const int N = 1024, J = 3;
  wave_rec* w = wave_init("db8");
  for (const char* ext : {"per", "sym"}) {
    for (const auto& e : entropies) {
      for (int k = 0; k < 8; ++k) {
        std::vector<double> x(N);
        for (int i = 0; i < N; ++i) x[static_cast<std::size_t>(i)] = std::cos((k + 0.5) * M_PI / 8 * i);
        wpt_rec* p = wpt_init(w, N, J);
        setDWPTExtension(p, ext);
        setDWPTEntropy(p, e.name, e.p);
        dwpt(p, x.data());
        const Basis b = basis_of(p);
        const std::pair<int, int> want{J, k ^ (k >> 1)};
        EXPECT_NE(std::find(b.begin(), b.end(), want), b.end())
            << ext << " " << e.name << " band " << k;
        // The chosen basis is markedly sparser than the samples.
        EXPECT_LT(l1(p->coefficients, p->output_length), 0.7 * l1(x.data(), N)) << ext << " band " << k;
        wpt_free(p);
      }
    }
  }
  wave_free(w);
}

// White noise has no sparse form in any packet basis: the search gains almost
// nothing over the samples themselves, and where splitting costs extra
// boundary values ("sym") the shallow nodes stay.
TEST(BestBasis, WhiteNoiseNearlyKeepsTheShallowNodes) {
  const int N = 1024, J = 4;
  wave_rec* w = wave_init("db4");
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const auto x = noise(N, seed);
    for (const char* ext : {"per", "sym"}) {
      wpt_rec* p = wpt_init(w, N, J);
      setDWPTExtension(p, ext);
      setDWPTEntropy(p, "norm", 1.0);
      dwpt(p, x.data());
      EXPECT_GT(l1(p->coefficients, p->output_length), 0.95 * l1(x.data(), N)) << ext << " seed " << seed;
      if (std::string(ext) == "sym") {
        for (int i = 0; i < p->basis_nodes; ++i) EXPECT_LE(p->basis_level[i], 1) << "seed " << seed;
      }
      wpt_free(p);
    }
  }
  wave_free(w);
}

// Haar costs worked out by hand. With x = [a, b] the children of the root are
// [(a + b) / sqrt2] and [(a - b) / sqrt2] (up to the sign of the detail).
TEST(BestBasis, HandPricedCasesAndTheTieRule) {
  struct Case {
    const char* what;
    const char* entropy;
    double p;
    std::vector<double> x;
    int J;
    Basis want;
  };
  const Basis root{{0, 0}}, halves{{1, 0}, {1, 1}};
  const Case cases[] = {
      // counts of |s| > 1.5: root {3} = 1, children {2.83} = 1: equal, the parent stays
      {"threshold tie", "threshold", 1.5, {3, 1}, 1, root},
      // root {3, 3} = 2, children {4.24} = 1
      {"threshold split", "threshold", 1.5, {3, 3}, 1, halves},
      // root 0, children -2 log 2
      {"shannon split", "shannon", 0.0, {1, 1}, 1, halves},
      // root 0, children 2 (-0.5 log 0.5) = log 2
      {"shannon keep", "shannon", 0.0, {1, 0}, 1, root},
      // root log 1 = 0 (the zero left out), children 2 log 0.5
      {"logenergy split", "logenergy", 0.0, {1, 0}, 1, halves},
      // root 0, children log 2 (the zero detail left out)
      {"logenergy keep", "logenergy", 0.0, {1, 1}, 1, root},
      // root 1, children sqrt2
      {"norm keep", "norm", 1.0, {1, 0}, 1, root},
      // root 2, children sqrt2
      {"norm split", "norm", 1.0, {1, 1}, 1, halves},
      // four samples, counts of |s| > 0.5: root 4; (1,0) = {1.41, 1.41} 2, (1,1) = {0, 0} 0;
      // (2,0) = {2} 1, (2,1) = (2,2) = (2,3) = {0} 0. (1,0) splits (2 > 1), (1,1) ties
      // with its children (0 = 0) and stays, the root splits (4 > 1 + 0).
      {"threshold tie below the root", "threshold", 0.5, {1, 1, 1, 1}, 2, {{2, 0}, {2, 1}, {1, 1}}},
  };
  wave_rec* w = wave_init("haar");
  for (const auto& c : cases) {
    const int N = static_cast<int>(c.x.size());
    wpt_rec* p = wpt_init(w, N, c.J);
    setDWPTExtension(p, "per");
    setDWPTEntropy(p, c.entropy, c.p);
    dwpt(p, c.x.data());
    EXPECT_EQ(basis_of(p), c.want) << c.what;
    std::vector<double> out(static_cast<std::size_t>(N));
    idwpt(p, out.data());
    for (int i = 0; i < N; ++i) EXPECT_NEAR(out[static_cast<std::size_t>(i)], c.x[static_cast<std::size_t>(i)], 1e-14) << c.what;
    wpt_free(p);
  }
  wave_free(w);
}

// ---- trees ----------------------------------------------------------------

std::vector<double> node_of(wtree_rec* t, int j, int p) {
  std::vector<double> v(static_cast<std::size_t>(getWTREENodelength(t, j)));
  getWTREECoeffs(t, j, p, v.data(), static_cast<int>(v.size()));
  return v;
}

// One decimated level of x through the public 1-D API: (approximation, detail).
std::pair<std::vector<double>, std::vector<double>> one_level(const wave_rec* w, const char* ext,
                                                              const std::vector<double>& x) {
  wt_rec* wt = wt_init(w, "dwt", static_cast<int>(x.size()), 1);
  setDWTExtension(wt, ext);
  dwt(wt, x.data());
  const int na = wt->level_lengths[0];
  std::pair<std::vector<double>, std::vector<double>> r{
      {wt->coefficients, wt->coefficients + na},
      {wt->coefficients + na, wt->coefficients + na + wt->level_lengths[1]}};
  wt_free(wt);
  return r;
}

TEST(Trees, NodesAgreeWithTheOneDimensionalTransform) {
  for (const char* wname : {"db3", "bior3.5"}) {
    wave_rec* w = wave_init(wname);
    for (const char* ext : {"sym", "per"}) {
      for (int N : {147, 256}) {
        const int J = 3;
        const auto x = mixed_signal(N, 11);
        wtree_rec* t = wtree_init(w, N, J);
        setWTREEExtension(t, ext);
        wtree(t, x.data());
        SCOPED_TRACE(std::string(wname) + " " + ext + " N=" + std::to_string(N));

        const auto [a1, d1] = one_level(w, ext, x);
        EXPECT_EQ(node_of(t, 1, 0), a1);
        EXPECT_EQ(node_of(t, 1, 1), d1);
        // (j, 0) is the j-level approximation.
        for (int j = 1; j <= J; ++j) {
          wt_rec* wt = wt_init(w, "dwt", N, j);
          setDWTExtension(wt, ext);
          dwt(wt, x.data());
          EXPECT_EQ(node_of(t, j, 0), std::vector<double>(wt->coefficients, wt->coefficients + wt->level_lengths[0]))
              << "level " << j;
          EXPECT_EQ(getWTREENodelength(t, j), wt->level_lengths[0]);
          wt_free(wt);
        }
        // Natural order: (j, 2p) and (j, 2p + 1) are one step of (j - 1, p).
        for (int j = 2; j <= J; ++j) {
          for (int p = 0; p < (1 << (j - 1)); ++p) {
            const auto [a, d] = one_level(w, ext, node_of(t, j - 1, p));
            EXPECT_EQ(node_of(t, j, 2 * p), a) << "(" << j << ", " << 2 * p << ")";
            EXPECT_EQ(node_of(t, j, 2 * p + 1), d) << "(" << j << ", " << 2 * p + 1 << ")";
          }
        }
        // The public vector holds the levels one after another.
        int offset = 0;
        for (int j = 1; j <= J; ++j) {
          for (int p = 0; p < (1 << j); ++p) {
            const auto v = node_of(t, j, p);
            EXPECT_EQ(std::vector<double>(t->coefficients + offset, t->coefficients + offset + v.size()), v);
            offset += static_cast<int>(v.size());
          }
        }
        EXPECT_EQ(offset, t->output_length);
        EXPECT_EQ(t->nodes, 14);
        wtree_free(t);
      }
    }
    wave_free(w);
  }
}

TEST(Trees, NodeLengthsFollowTheExtension) {
  wave_rec* w = wave_init("db3");  // 6 taps
  wtree_rec* t = wtree_init(w, 147, 3);
  // sym: floor((n + 5) / 2) per level
  EXPECT_EQ(getWTREENodelength(t, 1), 76);
  EXPECT_EQ(getWTREENodelength(t, 2), 40);
  EXPECT_EQ(getWTREENodelength(t, 3), 22);
  EXPECT_EQ(t->output_length, 2 * 76 + 4 * 40 + 8 * 22);
  setWTREEExtension(t, "per");
  // per: ceil(n / 2)
  EXPECT_EQ(getWTREENodelength(t, 1), 74);
  EXPECT_EQ(getWTREENodelength(t, 2), 37);
  EXPECT_EQ(getWTREENodelength(t, 3), 19);
  EXPECT_EQ(t->output_length, 2 * 74 + 4 * 37 + 8 * 19);
  wtree_free(t);
  wave_free(w);
}

// ---- summaries, release, refusals --------------------------------------------

TEST(Summaries, NameTheSettingsAndTheBasis) {
  auto o = korvane_test::run_in_child([] {
    wave_rec* w = wave_init("haar");
    wpt_rec* p = wpt_init(w, 4, 2);
    wpt_summary(p);
    setDWPTEntropy(p, "threshold", 0.5);
    const double x[] = {1, 1, 1, 1};
    dwpt(p, x);
    wpt_summary(p);
    wtree_rec* t = wtree_init(w, 147, 3);
    wtree_summary(t);
    wave_free(w);
    wpt_free(p);
    wtree_free(t);
  });
  EXPECT_EQ(o.status, 0);
  for (const char* part :
       {"Extension        per\n", "Entropy          shannon (parameter 0)\n",
        "Best basis       none yet (dwpt has not run)\n", "Entropy          threshold (parameter 0.5)\n",
        "Node lengths     L0 4  L1 2  L2 1\n", "Best basis       3 nodes, 4 coefficients\n",
        "    (2, 0)  1\n    (2, 1)  1\n    (1, 1)  2\n", "Wavelet tree\n", "Extension        sym\n",
        "Level 3          8 nodes of 19 coefficients, positions 0 to 7\n", "Nodes            14\n"})
    EXPECT_NE(o.output.find(part), std::string::npos) << part << "\n" << o.output;
}

TEST(Release, FreeAcceptsNull) {
  wpt_free(nullptr);
  wtree_free(nullptr);
}

struct Refusal {
  const char* what;
  std::function<void()> call;
  const char* message;
};

}  // namespace
