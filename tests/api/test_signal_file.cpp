// The signal-file reader: values in order, the count, and its refusals.
#include <gtest/gtest.h>

#include <string>

#include "child_process.hpp"
#include "signal_file.h"

using korvane_test::run_in_child;
using korvane_test::TempDir;

namespace {

// Each row ends up in the same scratch array, so the checks on its first and last filled cells
// prove order and conversion.
TEST(SignalFile, ReadsNumbersInOrderWithOrWithoutFinalNewline) {
  TempDir dir;
  const struct {
    const char* text;
    int count;
    double last;
  } cases[] = {
      {"1\n2.5\n-3e2\n", 3, -300.0},
      {"1\n2.5\n-3e2", 3, -300.0},
      {"  1 2.5\t-3e2  \n\n", 3, -300.0},
      {"+.5E+1", 1, 5.0},
  };
  for (const auto& c : cases) {
    dir.write("s.txt", c.text);
    double scratch[8] = {0};
    EXPECT_EQ(read_signal_file(dir.file("s.txt").c_str(), scratch, 8), c.count) << c.text;
    // The single-value row starts with 5.0, since .5E+1 is 0.5 times 10; the other rows start with
    // 1.0.
    EXPECT_EQ(scratch[0], c.count == 1 ? 5.0 : 1.0);
    EXPECT_EQ(scratch[c.count - 1], c.last) << c.text;
  }
}

TEST(SignalFile, FillsExactlyTheCapacity) {
  TempDir dir;
  dir.write("s.txt", "1 2 3 4\n");
  // The reader is told 4 although the array has 5 cells, so the 99 would change if it wrote one
  // past the capacity.
  double scratch[5] = {0, 0, 0, 0, 99};
  EXPECT_EQ(read_signal_file(dir.file("s.txt").c_str(), scratch, 4), 4);
  EXPECT_EQ(scratch[4], 99);
}

TEST(SignalFile, TooFewValuesForAProgram) {
  // Too few values end the calling process, so the call runs in a child.
  auto o = run_in_child([] { require_signal_values("signal.txt", 10, 256); });
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.output, "signal.txt: holds 10 values, 256 are needed\n");
  // Exactly enough counts as enough: the child ends normally.
  o = run_in_child([] { require_signal_values("signal.txt", 256, 256); });
  EXPECT_EQ(o.status, 0);
}

}  // namespace
