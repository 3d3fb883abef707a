// The pictures' sizes, axes and text: what the commands need before any
// drawing (no plotting library here, so a run without a picture never loads
// one; plot.cpp draws).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot.hpp"

namespace kcli {

// Works out a picture's size, axis wording, wrapped text and axis scaling as plain values, without
// drawing. The functions share no state, so they can be called in any order. A size reads like
// 640x480, and out is left untouched when the text is refused.
bool parse_plot_size(const std::string& text, plot_size& out) {
  int w = 0, h = 0;
  char x = 0, extra = 0;
  // A fourth match means trailing text, so 640x480a is refused.
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (w < 100 || h < 100 || w > 8000 || h > 8000) return false;
  out.width = w;
  out.height = h;
  return true;
}

std::string time_axis::label() const {
  if (!unit.empty()) return "time (" + unit + ")";
  return dt == 1.0 ? "sample" : "time";
}

std::vector<std::string> wrapped(const std::string& text, std::size_t width, std::size_t most) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t e = std::min(text.find(' ', i), text.size());
    const std::string word = text.substr(i, e - i);
    i = e + 1;
    if (word.empty()) continue;
    // A word longer than width still gets a whole line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  if (lines.size() > most) {
    lines.resize(most);
    // Added after the cut, so this line can pass width by four characters.
    lines.back() += " ...";
  }
  return lines;
}

void period_unit(const std::string& unit, double shortest, std::string& shown, double& factor) {
  shown = unit;
  factor = 1.0;
  if (unit != "s") return;
  if (shortest < 1e-3) {
    shown = "us";
    // Multiplying by factor converts seconds: 0.02 becomes 20 ms.
    factor = 1e6;
  } else if (shortest < 1.0) {
    shown = "ms";
    factor = 1e3;
  }
}

double global_panel_top(const std::vector<double>& power, const std::vector<double>& level) {
  double hi = 0.0;
  for (const std::vector<double>* v : {&power, &level})
    for (double x : *v)
      if (std::isfinite(x)) hi = std::max(hi, x);
  hi *= 1.1;
  // Keeps the axis from having zero height.
  return hi > 0 ? hi : 1.0;
}

int power_axis_exponent(double top) {
  if (!(top > 0) || !std::isfinite(top) || (top >= 0.1 && top < 1000.0)) return 0;
  // 2500 gives 3, 0.05 gives -2.
  return static_cast<int>(std::floor(std::log10(top)));
}

}  // namespace kcli
