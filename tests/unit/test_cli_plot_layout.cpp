// The pictures' layout choices: titles wrapped to fit, period labels of a
// recording in a unit whose numbers fit, and a global-spectrum axis that
// holds the level curve.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot.hpp"

using namespace kcli;

TEST(CliPlotLayout, TitlesWrapAtWordsIntoAtMostTheLinesGiven) {
  const std::string stereo =
      "ecg.wav: sureselect: channel 1 chose sym4, 9 levels, the pilot alone; channel 2 chose sym4, 9 levels, the "
      "pilot alone";
  const auto lines = wrapped(stereo, 57, 3);
  ASSERT_EQ(lines.size(), 3u);
  std::string joined;
  for (const auto& l : lines) {
    EXPECT_LE(l.size(), 57u) << l;
    joined += (joined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(joined, stereo);
  EXPECT_EQ(wrapped("short title", 57, 3), std::vector<std::string>{"short title"});
  // Words left over end the last line with "...".
  EXPECT_EQ(wrapped("a b c d e f", 3, 2), (std::vector<std::string>{"a b", "c d ..."}));
}

TEST(CliPlotLayout, PeriodsOfARecordingInMilliseconds) {
  std::string unit;
  double factor = 0;
  period_unit("s", 1.0 / 512, unit, factor);   // a 1 kHz recording: from 2 ms
  EXPECT_EQ(unit, "ms");
  EXPECT_EQ(factor, 1e3);
  char label[16];
  std::snprintf(label, sizeof label, "%.4g", (1.0 / 128) * factor);
  EXPECT_STREQ(label, "7.812");   // was 0.0078125, cut at the picture's edge
  period_unit("s", 2e-5, unit, factor);
  EXPECT_EQ(unit, "us");
  period_unit("s", 2.0, unit, factor);
  EXPECT_EQ(unit, "s");
  period_unit("years", 0.25, unit, factor);
  EXPECT_EQ(unit, "years");
  EXPECT_EQ(factor, 1.0);
}

TEST(CliPlotLayout, TheGlobalPanelHoldsItsLevelCurve) {
  // Quarterly NINO3: the 95% curve rises far above the spectrum at long periods.
  const std::vector<double> power{0.1, 2.6, 1.2, 0.7}, level{0.3, 1.7, 4.2, 9.1};
  EXPECT_GE(global_panel_top(power, level), 9.1);
  EXPECT_NEAR(global_panel_top(power, {}), 2.86, 1e-12);
  EXPECT_EQ(global_panel_top({NAN}, {NAN}), 1.0);
}

TEST(CliPlotLayout, TheGlobalPanelsPowerAxisNeedsNoExponentOfItsOwn) {
  // A tone of amplitude 0.1 squeezes to a top near 1.7e-3: the axis reads
  // 0 .. 1.7 in units of 10^-3 (the label says so), not 0.0017 with the
  // plotting library's exponent over the label.
  struct Case {
    double top;
    int exponent;
  };
  for (const Case c : {Case{1.87e-3, -3}, Case{0.0695, -2}, Case{0.1, 0}, Case{2.86, 0}, Case{999.0, 0},
                       Case{1000.0, 3}, Case{4.2e7, 7}, Case{0.0, 0}, Case{NAN, 0}}) {
    EXPECT_EQ(power_axis_exponent(c.top), c.exponent) << c.top;
    if (c.exponent != 0) {
      const double shown = c.top / std::pow(10.0, c.exponent);
      EXPECT_GE(shown, 1.0) << c.top;
      EXPECT_LT(shown, 10.0) << c.top;
    }
  }
}
