// The packet and tree programs, run in a temporary working directory: the
// order of their output, the MAX line, the node printed, exit status 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.hpp"
#include <korvane/korvane.h>

using korvane_test::run_in_child;
using korvane_test::run_program;
using korvane_test::TempDir;

namespace {

// Runs two programs, one that reports the error of a packet round trip and one that prints a
// single tree node, and checks their text against the library's own output. The summaries are not
// spelled out here: run_in_child makes the same library calls and captures what they print, and
// the program's output must start with that text. The settings used in the children therefore have
// to match those inside the programs.
std::string program(const char* name) { return std::string(KORVANE_BIN_DIR) + "/" + name; }

std::string g_text(const std::vector<double>& v) {
  std::string s;
  char buf[64];
  for (double x : v) {
    std::snprintf(buf, sizeof buf, "%g ", x);
    s += buf;
  }
  return s;
}

TEST(PacketRoundtrip, SummaryThenASmallMax) {
  TempDir dir;
  const auto o = run_program(program("packet_roundtrip"), dir.path());
  ASSERT_EQ(o.status, 0) << o.output;

  // The library's own summary for the program's settings.
  const auto summary = run_in_child([] {
    wave_rec* w = wave_init("db4");
    std::vector<double> x(811);
    for (int i = 0; i < 811; ++i) x[static_cast<std::size_t>(i)] = i + 1;
    wpt_rec* p = wpt_init(w, 811, 4);
    setDWPTExtension(p, "per");
    setDWPTEntropy(p, "logenergy", 0.0);
    dwpt(p, x.data());
    wpt_summary(p);
    wpt_free(p);
    wave_free(w);
  });
  ASSERT_EQ(summary.status, 0);
  EXPECT_NE(summary.output.find("Entropy          logenergy (parameter 0)\n"), std::string::npos);
  EXPECT_NE(summary.output.find("Extension        per\n"), std::string::npos);

  ASSERT_EQ(o.output.compare(0, summary.output.size(), summary.output), 0) << o.output;
  const std::string tail = o.output.substr(summary.output.size());
  ASSERT_EQ(tail.compare(0, 6, "\n MAX "), 0) << tail;
  // Nine characters are the shortest valid tail: six for the opening, one digit, then the blank
  // and line break. Without this bound a tail with no number would be read by strtod as 0 and
  // pass.
  ASSERT_GE(tail.size(), 9u);
  EXPECT_EQ(tail.substr(tail.size() - 2), " \n") << tail;
  const double max = std::strtod(tail.c_str() + 6, nullptr);
  EXPECT_GE(max, 0.0);
  EXPECT_LT(max, 1e-10) << tail;
}

// Node (3, 5) is the high-pass of the low-pass of the high-pass of the signal
// (5 = binary 101 read from the root), each step one 1-D dwt level.
std::vector<double> expected_node_3_5() {
  std::vector<double> x(147);
  for (long long i = 1; i <= 147; ++i)
    x[static_cast<std::size_t>(i - 1)] = static_cast<double>(40 * i + 100 * i * i - i * i * i) / 4.0;
  wave_rec* w = wave_init("db3");
  // Each pass replaces x with one band of itself, so the next record must be made for the new
  // length: 147 samples shrink to 76, 40 and then 22.
  for (int band : {1, 0, 1}) {
    wt_rec* wt = wt_init(w, "dwt", static_cast<int>(x.size()), 1);
    setDWTExtension(wt, "sym");
    dwt(wt, x.data());
    const int na = wt->level_lengths[0];
    const double* start = wt->coefficients + (band == 0 ? 0 : na);
    // The band is copied out before wt_free releases the coefficients it is read from. In a
    // one-level record the approximation comes first and the detail starts right after it, at
    // index na.
    x.assign(start, start + wt->level_lengths[band == 0 ? 0 : 1]);
    wt_free(wt);
  }
  wave_free(w);
  return x;
}

TEST(TreeNodeDemo, SummaryLengthHeaderAndNode) {
  TempDir dir;
  const auto o = run_program(program("tree_node_demo"), dir.path());
  ASSERT_EQ(o.status, 0) << o.output;

  const auto summary = run_in_child([] {
    wave_rec* w = wave_init("db3");
    wtree_rec* t = wtree_init(w, 147, 3);
    setWTREEExtension(t, "sym");
    wtree_summary(t);
    wtree_free(t);
    wave_free(w);
  });
  ASSERT_EQ(summary.status, 0);
  EXPECT_EQ(summary.output.rfind("Wavelet tree\n", 0), 0u);

  const auto node = expected_node_3_5();
  ASSERT_EQ(node.size(), 22u);
  const std::string expected =
      summary.output + "\n 22\nNode [3 5] Coefficients : \n" + g_text(node) + "\n";
  EXPECT_EQ(o.output, expected);
}

}  // namespace
