// korvane coherence: the wavelet coherence and phase of two series, with
// the cross-wavelet power and both tests, as CSV and as a picture.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

#include "../commands.hpp"
#include "../engine_coherence.hpp"
#include "../failure.hpp"
#include "../io/files.hpp"
#include "../io/numbers.hpp"
#include "../plot_coherence.hpp"

namespace kcli {

namespace {

// "morlet", "paul:4", "dog:6", "morse" (gamma 3, beta 20) or "morse:GAMMA,BETA";
// the coherence needs a delta j0 (tabulated, or morse's derived one).
void parse_wavelet(const std::string& text, std::string& family, double& parameter, double& gamma) {
  // Without a colon, substr up to npos takes the whole text as the family.
  const auto colon = text.find(':');
  family = text.substr(0, colon);
  // 0 marks a parameter that was not given. The picture's title in run_coherence relies on this
  // and shows the default in its place.
  parameter = 0.0;
  gamma = 3.0;
  if (family == "morse") {
    // Plain "morse" keeps gamma 3 and leaves the parameter at 0.
    if (colon == std::string::npos) return;
    const std::string rest = text.substr(colon + 1);
    // "morse:3,20" gives gamma 3 and parameter 20. "morse:3" has no comma, so both numbers stay
    // empty and the text is refused.
    const auto comma = rest.find(',');
    const auto g = comma == std::string::npos ? std::nullopt : parse_number(rest.substr(0, comma));
    const auto b = comma == std::string::npos ? std::nullopt : parse_number(rest.substr(comma + 1));
    // Written as !(x > 0) so that NaN is refused too; isfinite then catches infinity.
    if (!g || !b || !(*g > 0) || !(*b > 0) || !std::isfinite(*g) || !std::isfinite(*b))
      throw bad_usage("--wavelet " + quote_token(text) + ": morse takes :GAMMA,BETA, two positive numbers",
                      "for instance morse:3,20 (the default)");
    gamma = *g;
    parameter = *b;
    return;
  }
  if (family != "morlet" && family != "paul" && family != "dog")
    throw bad_usage("--wavelet " + quote_token(text) +
                        ": choose morlet, paul or dog (with :PARAMETER if wanted), or morse (with :GAMMA,BETA if wanted)",
                    "the coherence takes morlet:6, paul:4, dog:2, dog:6 and any morse");
  if (colon != std::string::npos) {
    const auto v = parse_number(text.substr(colon + 1));
    if (!v || !(*v > 0) || !std::isfinite(*v))
      throw bad_usage("--wavelet " + quote_token(text) + ": the parameter after ':' must be a positive number");
    parameter = *v;
  }
}

// "auto", "A" (both) or "A:B", each in [0, 1).
void parse_lag1_pair(const std::string& text, std::optional<double>& a, std::optional<double>& b) {
  // Leaves both optionals untouched, so unset values reach the engine as unset.
  if (text == "auto") return;
  const auto colon = text.find(':');
  const auto first = parse_number(text.substr(0, colon));
  // "0.7" stands for both series, while "0.7:0.5" gives 0.7 to the first and 0.5 to the second.
  const auto second = colon == std::string::npos ? first : parse_number(text.substr(colon + 1));
  // 1 itself is shut out because an AR(1) process with that coefficient has no finite variance.
  // NaN fails the comparisons and is refused as well.
  auto ok = [](const std::optional<double>& v) { return v && *v >= 0.0 && *v < 1.0; };
  if (!ok(first) || !ok(second))
    throw bad_usage("--lag1 " + quote_token(text) + ": give the lag-1 autocorrelations A:B (or one for both), each "
                    "from 0 to below 1, or auto",
                    "0 tests against white noise");
  a = first;
  b = second;
}

// Equal periods are allowed and make a band of a single period. Checking that P2 is finite also
// bounds P1, which may not exceed it.
void parse_band(const std::string& text, double& p1, double& p2) {
  const auto colon = text.find(':');
  const auto a = colon == std::string::npos ? std::nullopt : parse_number(text.substr(0, colon));
  const auto b = colon == std::string::npos ? std::nullopt : parse_number(text.substr(colon + 1));
  if (!a || !b || !(*a > 0) || !(*b >= *a) || !std::isfinite(*b))
    throw bad_usage("--band " + quote_token(text) + ": give the periods P1:P2, 0 < P1 <= P2, in the units of --dt",
                    "e.g. --band 2:8");
  p1 = *a;
  p2 = *b;
}

// One of the two inputs to the coherence. After align has run, values is cut to the common span
// but time keeps its full length, so the two no longer match entry by entry; from then on t0 and
// dt describe the grid.
struct series {
  std::string name;               // for messages and the picture
  std::vector<double> time;       // empty without --time
  std::vector<double> values;
};

// Returns exactly two series, A before B, or throws; run_coherence indexes both without a further
// check. They come either from two columns of one input or from one series in each of two inputs.
std::vector<series> read_series(const coherence_options& o) {
  const auto& inputs = o.files.inputs;
  if (inputs.empty() || inputs.size() > 2)
    throw bad_usage("give two series: two files A B, or one table and two --column",
                    "e.g. korvane coherence a.txt b.txt, or korvane coherence table.csv --column a,b");
  // Columns: with one input the two series' columns; with two, one column
  // for both or one for each.
  std::vector<std::string> columns;
  // "--column a,b" and "--column a --column b" give the same list. The loop runs while start <=
  // size, so a trailing comma yields an empty name instead of being dropped.
  for (const auto& c : o.files.columns) {
    std::size_t start = 0;
    while (start <= c.size()) {
      const auto comma = c.find(',', start);
      columns.push_back(c.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (inputs.size() == 1 && columns.size() != 2)
    throw bad_usage(display_name(inputs[0]) + ": one input holds the two series as two columns",
                    "choose them with --column A,B, or give two files");
  if (inputs.size() == 2 && columns.size() > 2)
    throw bad_usage("--column: one column for both files, or one for each (A,B)");
  read_options ro = reading(o.files);
  const nan_policy np = nan_of(o.files);
  std::vector<series> out;
  auto take = [&](const std::string& input, const std::vector<std::string>& wanted) {
    read_options r = ro;
    r.columns.clear();
    // The time column is asked for ahead of the others because the code below takes channel 0 as
    // the time.
    if (!o.time.empty()) r.columns.push_back(o.time);
    for (const auto& w : wanted) r.columns.push_back(w);
    dataset d;
    try {
      d = read_dataset(input, read_bytes(input), r);
      apply_nan_policy(d, np);
    } catch (const failure& f) {
      // Names the input in the message, since with two files the reader's own text would not tell
      // which one failed.
      throw prefixed(display_name(input), f);
    }
    if (d.is_image()) throw bad_usage(display_name(input) + ": is an image; the coherence takes series");
    // Index of the first channel that holds a series: 1 when channel 0 is the time, else 0. With
    // --time and two wanted columns, 3 channels are expected.
    const std::size_t first = o.time.empty() ? 0 : 1;
    const std::size_t expected = first + (wanted.empty() ? 1 : wanted.size());
    if (d.channels.size() != expected)
      throw bad_usage(display_name(input) + ": holds " + std::to_string(d.channels.size() - first) +
                          " series, and each input gives one here",
                      "choose one with --column");
    for (std::size_t c = first; c < d.channels.size(); ++c) {
      series s;
      s.name = title_name(input) + (wanted.empty() ? std::string() : ":" + wanted[c - first]);
      // Each series gets its own copy of the time column, so align treats one table and two files
      // alike.
      if (first) s.time = d.channels[0];
      s.values = d.channels[c];
      out.push_back(std::move(s));
    }
  };
  if (inputs.size() == 1) {
    take(inputs[0], columns);
  } else {
    for (std::size_t k = 0; k < 2; ++k) {
      std::vector<std::string> w;
      // One name serves both files, two names are dealt out in file order, and with none the list
      // stays empty, so each file must hold a single series.
      if (columns.size() == 1) w = columns;
      if (columns.size() == 2) w = {columns[k]};
      take(inputs[k], w);
    }
  }
  return out;
}

// The step of an evenly spaced time column.
double step_of(const series& s) {
  const std::size_t n = s.time.size();
  if (n < 2) throw bad_data(s.name + ": a time column needs at least two samples");
  // The mean step over the whole column, which spreads the rounding of single time stamps better
  // than the first difference would.
  const double d = (s.time[n - 1] - s.time[0]) / static_cast<double>(n - 1);
  if (!(d > 0) || !std::isfinite(d)) throw bad_data(s.name + ": the time column must grow");
  // Each step may differ from the mean by a millionth of it. Times 0, 1, 2, 4 have a mean step of
  // 4/3, so the first step of 1 is already refused, and is reported at sample 2 because the
  // message counts from 1.
  for (std::size_t i = 1; i < n; ++i)
    if (std::abs(s.time[i] - s.time[i - 1] - d) > 1e-6 * d) {
      char text[160];
      std::snprintf(text, sizeof text, ": the time column is not evenly spaced (step %.9g at sample %zu, %.9g overall)",
                    s.time[i] - s.time[i - 1], i + 1, d);
      throw bad_data(s.name + text);
    }
  return d;
}

// Both series on their common span of one time grid; t0 and dt from it.
void align(series& a, series& b, double& t0, double& dt) {
  // Both steps are checked first, because the cut below measures the two series with the step of A
  // alone.
  const double da = step_of(a), db = step_of(b);
  if (std::abs(da - db) > 1e-6 * da) {
    char text[200];
    std::snprintf(text, sizeof text, "the two series must have the same step, got %.9g (%s) and %.9g (%s)", da,
                  a.name.c_str(), db, b.name.c_str());
    throw bad_data(text, "resample one of them onto the other's grid");
  }
  // The span runs from the later start to the earlier end. If A covers 0 to 10 and B covers 3 to
  // 15, both with step 1, it is 3 to 10: A is cut from sample 3, B from sample 0, and each keeps 8
  // values.
  const double start = std::max(a.time.front(), b.time.front()), end = std::min(a.time.back(), b.time.back());
  if (end < start)
    throw bad_data("the two series have no time in common (" + a.name + " and " + b.name + ")");
  auto cut = [&](series& s) {
    // Never negative, as start is the later of the two first times. A value that is not whole
    // within 1e-6 means the samples of the two grids fall at different times, and nothing is
    // interpolated here.
    const double k = (start - s.time.front()) / da;
    const auto first = static_cast<std::size_t>(std::llround(k));
    if (std::abs(k - static_cast<double>(first)) > 1e-6)
      throw bad_data("the time grids of " + a.name + " and " + b.name + " are offset by a fraction of a step",
                     "resample one of them onto the other's grid");
    // The 1e-6 keeps a span of 6.9999999 steps, a rounded 7, from losing its last sample. Both
    // cuts use the same start, end and step, so the two series come out equally long.
    const auto count = static_cast<std::size_t>(std::floor((end - start) / da + 1e-6)) + 1;
    s.values = std::vector<double>(s.values.begin() + static_cast<std::ptrdiff_t>(first),
                                   s.values.begin() + static_cast<std::ptrdiff_t>(first + count));
  };
  cut(a);
  cut(b);
  t0 = start;
  dt = da;
}

// Writes one row for each period and time, with the time running fastest. Coherence, phase and
// cross power have an entry per pair, the two levels one per period, and the cone of influence one
// per time.
std::string table(const engine::coherence_result& r, std::size_t N, double t0, double dt) {
  std::string out = "period,time,coherence,phase,cross_power,coherence_level,cross_level,inside_coi\n";
  out.reserve(r.coherence.size() * 90);
  for (std::size_t j = 0; j < r.periods.size(); ++j)
    for (std::size_t i = 0; i < N; ++i) {
      // The grids are stored period by period, N times each: with N = 100, period 2 at time 5 is
      // entry 205.
      const std::size_t k = j * N + i;
      for (double v : {r.periods[j], t0 + static_cast<double>(i) * dt, r.coherence[k], r.phase[k], r.cross_power[k],
                       r.coherence_level[j], r.cross_level[j]}) {
        append_number(out, v);
        out += ',';
      }
      // The cone value at a time is the longest period still counted as inside, so a period equal
      // to it gets 1.
      out += r.periods[j] <= r.coi[i] ? "1\n" : "0\n";
    }
  return out;
}

}  // namespace

// Checks the options and output paths before reading any data, so a mistyped option costs no
// computation. The series are then read, brought to equal length and passed to the engine, and the
// table, the notes and the picture are written from its one result.
int run_coherence(const coherence_options& o) {
  engine::coherence_request r;
  parse_wavelet(o.wavelet, r.family, r.parameter, r.gamma);
  double dt = 1.0;
  std::string unit;
  if (!parse_dt(o.dt, dt, unit))
    throw bad_usage("--dt " + quote_token(o.dt) + ": give a positive number, with its unit if any (e.g. 0.25years)");
  // dt_given is needed because the default text "1" looks the same as an explicit --dt 1.
  if (!o.time.empty() && o.dt_given)
    throw bad_usage("--dt with --time: the step comes from the time column", "give one of them");
  parse_lag1_pair(o.lag1, r.lag1_x, r.lag1_y);
  if (!(o.level > 0.0 && o.level < 1.0))
    throw bad_usage("--significance " + std::to_string(o.level) + ": give a level between 0 and 1 (e.g. 0.95)");
  r.level = o.level;
  if (o.surrogates < 1 || o.surrogates > 100000)
    throw bad_usage("--surrogates " + std::to_string(o.surrogates) + ": the surrogate count must lie in 1 to 100000",
                    "300 gives the 95% level to about 0.01");
  r.surrogates = o.surrogates;
  r.seed = o.seed;
  // A thread count of 0 or less becomes 1 here.
  r.threads = o.files.threads > 0 ? o.files.threads : 1;
  r.dj = o.dj;
  r.scales = o.scales;
  if (!o.band.empty()) {
    double p1 = 0, p2 = 0;
    parse_band(o.band, p1, p2);
    r.band_p1 = p1;
    r.band_p2 = p2;
  }
  plot_size size;
  if (!parse_plot_size(o.plot_size, size))
    throw bad_usage("--plot-size " + o.plot_size + ": give WIDTHxHEIGHT in pixels, each 100 to 8000");
  if (!o.plot.empty() && format_of_path(o.plot) != format::png)
    throw bad_usage("--plot " + o.plot + ": the picture is a PNG file", "name it FILE.png");
  if (!o.files.outdir.empty()) throw bad_usage("--outdir: the coherence of a pair writes one table; give -o FILE.csv");
  {
    // Before any work: no output over an input or over the other output.
    std::vector<planned_output> outputs;
    // "-" is standard output, not a file, so it cannot collide with an input or with the picture.
    if (!o.files.output.empty() && o.files.output != "-") outputs.push_back({o.files.output, "-o"});
    if (!o.plot.empty()) outputs.push_back({o.plot, "--plot"});
    check_paths(o.files.inputs, outputs, false);
  }

  std::vector<series> s = read_series(o);
  series& a = s[0];
  series& b = s[1];
  double t0 = o.t0;
  // align replaces both t0 and dt with those of the common grid. Without a time column nothing
  // tells how the series lie against each other, so only equal lengths are accepted.
  if (!o.time.empty()) {
    align(a, b, t0, dt);
  } else if (a.values.size() != b.values.size()) {
    throw bad_data("the two series must have the same length, got " + std::to_string(a.values.size()) + " (" +
                       a.name + ") and " + std::to_string(b.values.size()) + " (" + b.name + ")",
                   "give both a time column with --time to use their common span");
  }
  // Checked after align, since two long series may share only a sample or two.
  if (a.values.size() < 3) throw bad_data("the series have " + std::to_string(a.values.size()) + " samples in common; the coherence needs at least 3");
  r.dt = dt;
  // Left alone when not given, so the request keeps its own initial value.
  if (o.s0) r.s0 = *o.s0;
  const engine::coherence_result c = engine::coherence(a.values, b.values, r);
  const std::size_t N = a.values.size();

  // The table is left out only when a picture is asked for without -o.
  const bool write_table = !o.files.output.empty() || o.plot.empty();
  if (write_table) write_output(o.files.output.empty() ? "-" : o.files.output, table(c, N, t0, dt));
  char line[200];
  std::snprintf(line, sizeof line, "lag-1 %.4g (%s) and %.4g (%s); %d surrogate pairs\n", c.lag1_x, a.name.c_str(),
                c.lag1_y, b.name.c_str(), r.surrogates);
  if (!o.files.quiet && !o.files.output.empty()) std::fputs(line, stderr);
  if (c.band_angle) {
    // The angle is in radians and printed in degrees: pi/2 becomes 90.
    std::snprintf(line, sizeof line, "mean phase %.4g degrees (resultant %.3g, %zu values%s)\n",
                  *c.band_angle * 180.0 / std::numbers::pi, *c.band_resultant, c.band_count,
                  c.band_significant_only ? ", where significant" : ", no significant value: all of the band");
    // When the table goes to standard output for want of -o, this line moves to standard error so
    // that it does not end up among the CSV rows.
    std::fputs(line, write_table && o.files.output.empty() ? stderr : stdout);
  }
  if (o.plot.empty()) return status_ok;
  coherence_picture pic;
  pic.t.dt = dt;
  pic.t.unit = unit;
  pic.t0 = t0;
  pic.periods = c.periods;
  pic.coi = c.coi;
  pic.coherence = c.coherence;
  pic.phase = c.phase;
  pic.level = c.coherence_level;
  char text[64];
  // A level of 0.95 becomes "95%", used for both the label and the title.
  std::snprintf(text, sizeof text, "%g%%", 100.0 * r.level);
  pic.level_label = text;
  char param[64];
  if (r.family == "morse")
    std::snprintf(param, sizeof param, "%g,%g", r.gamma, r.parameter > 0 ? r.parameter : 20.0);
  else
    std::snprintf(param, sizeof param, "%g", r.parameter > 0 ? r.parameter : r.family == "morlet" ? 6.0 : r.family == "paul" ? 4.0 : 2.0);
  pic.title = "Coherence of A = " + a.name + " and B = " + b.name + ": " + r.family + " " + param + ", " +
              std::to_string(c.periods.size()) + " scales, " + text + " level of " + std::to_string(r.surrogates) +
              " AR(1) pairs";
  plot_coherence(o.plot, pic, size);
  return status_ok;
}

}  // namespace kcli
