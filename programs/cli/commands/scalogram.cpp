// korvane scalogram
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "../commands.hpp"
#include "../engine.hpp"
#include "../failure.hpp"
#include "../io/files.hpp"
#include "../io/numbers.hpp"

namespace kcli {

namespace {

// "morse" (gamma 3, beta 20) or "morse:GAMMA,BETA".
void parse_morse(const std::string& text, double& gamma, double& beta) {
  // Both outputs are set before the early return, so a bare "morse" leaves beta at 0. A typed beta
  // must be above 0, so 0 can only mean that none was given; the engine reports the parameter
  // really used in its result.
  gamma = 3.0;
  beta = 0.0;
  const auto colon = text.find(':');
  if (colon == std::string::npos) return;
  const std::string rest = text.substr(colon + 1);
  const auto comma = rest.find(',');
  // Without a comma both numbers stay empty, so "morse:3" is refused rather than read as a gamma
  // alone.
  const auto g = comma == std::string::npos ? std::nullopt : parse_number(rest.substr(0, comma));
  const auto b = comma == std::string::npos ? std::nullopt : parse_number(rest.substr(comma + 1));
  // Written as !(x > 0) so that a NaN, which fails every comparison, is refused too.
  if (!g || !b || !(*g > 0) || !(*b > 0) || !std::isfinite(*g) || !std::isfinite(*b))
    throw bad_usage("--wavelet " + quote_token(text) + ": morse takes :GAMMA,BETA, two positive numbers",
                    "for instance morse:3,20 (the default)");
  gamma = *g;
  beta = *b;
}

// "morlet", "paul:4", "dog:6", "morse:3,20".
void parse_cwt_wavelet(const std::string& text, std::string& family, double& parameter, double& gamma) {
  const auto colon = text.find(':');
  family = text.substr(0, colon);
  parameter = 0.0;
  // For morse the parameter slot carries beta: "morse:3,20" gives parameter 20 and gamma 3. For
  // the other families gamma is not written and keeps the value the caller's request started with.
  if (family == "morse") return parse_morse(text, gamma, parameter);
  if (family != "morlet" && family != "paul" && family != "dog")
    throw bad_usage("--wavelet " + quote_token(text) +
                    ": choose morlet, paul or dog (with :PARAMETER if wanted), or morse (with :GAMMA,BETA if wanted)");
  // "paul:4" gives parameter 4; a bare "paul" leaves the 0 set above, which cannot be typed.
  if (colon != std::string::npos) {
    const auto v = parse_number(text.substr(colon + 1));
    if (!v || !(*v > 0) || !std::isfinite(*v))
      throw bad_usage("--wavelet " + quote_token(text) + ": the parameter after ':' must be a positive number");
    parameter = *v;
  }
}

// Writes one row per scale and one column per sample, with the sample times in the header. The
// power lies row after row, so scale j at sample i is at j * n + i, and n must be the length of
// the series that was transformed.
std::string power_table(const engine::scalogram_result& s, std::size_t n, double t0, double dt) {
  std::string out = "scale,period";
  for (std::size_t i = 0; i < n; ++i) {
    out += ',';
    // Each time is computed from its index rather than by adding dt again and again, so rounding
    // does not build up. With t0 10 and dt 0.5 the header reads 10, 10.5, 11.
    append_number(out, t0 + static_cast<double>(i) * dt);
  }
  out += '\n';
  for (std::size_t j = 0; j < s.scales.size(); ++j) {
    append_number(out, s.scales[j]);
    out += ',';
    append_number(out, s.periods[j]);
    for (std::size_t i = 0; i < n; ++i) {
      out += ',';
      append_number(out, s.power[j * n + i]);
    }
    out += '\n';
  }
  return out;
}

// The squeezed power |T|^2, one row per bin: its frequency (1 / period) and period.
std::string squeezed_table(const engine::scalogram_result& s, std::size_t n, double t0, double dt) {
  std::string out = "frequency,period";
  for (std::size_t i = 0; i < n; ++i) {
    out += ',';
    append_number(out, t0 + static_cast<double>(i) * dt);
  }
  out += '\n';
  for (std::size_t j = 0; j < s.periods.size(); ++j) {
    // A bin of period 4 is written with frequency 0.25; the rows keep the order of the periods.
    append_number(out, 1.0 / s.periods[j]);
    out += ',';
    append_number(out, s.periods[j]);
    for (std::size_t i = 0; i < n; ++i) {
      out += ',';
      append_number(out, s.squeezed_power[j * n + i]);
    }
    out += '\n';
  }
  return out;
}

// One row per sample, unlike the planes above, which put time across the columns. An empty band
// gives the header alone.
std::string squeezed_band_table(const std::vector<double>& band, double t0, double dt) {
  std::string out = "time,band\n";
  for (std::size_t i = 0; i < band.size(); ++i) {
    append_number(out, t0 + static_cast<double>(i) * dt);
    out += ',';
    append_number(out, band[i]);
    out += '\n';
  }
  return out;
}

// The global spectrum and the levels per scale, in the units of the power.
std::string spectrum_table(const engine::scalogram_result& s) {
  std::string out = "scale,period,global_power,signif,global_signif\n";
  for (std::size_t j = 0; j < s.scales.size(); ++j) {
    // These four take a comma after them; the fifth value is written apart so that the row ends
    // without one. Every vector must have an entry per scale, which is why --spectrum sets both a
    // level and global_test_required in run_scalogram.
    for (double v : {s.scales[j], s.periods[j], s.global_power[j], s.signif[j]}) {
      append_number(out, v);
      out += ',';
    }
    append_number(out, s.global_signif[j]);
    out += '\n';
  }
  return out;
}

// The same layout as squeezed_band_table under another header, for the average that --band asks
// for.
std::string band_table(const engine::scale_average& b, double t0, double dt) {
  std::string out = "time,scale_average\n";
  for (std::size_t i = 0; i < b.average.size(); ++i) {
    append_number(out, t0 + static_cast<double>(i) * dt);
    out += ',';
    append_number(out, b.average[i]);
    out += '\n';
  }
  return out;
}

// "0.95"; "" (the option without a value) is 0.95.
double parse_level_option(const std::string& text) {
  if (text.empty()) return 0.95;
  const auto v = parse_number(text);
  // Both ends are excluded, and the level is a share and not a percentage: 0.95 passes, 95 is
  // refused.
  if (!v || !(*v > 0.0 && *v < 1.0))
    throw bad_usage("--significance " + quote_token(text) + ": give a level between 0 and 1 (e.g. 0.95)");
  return *v;
}

// "auto" (nothing: estimated) or a value in [0, 1).
std::optional<double> parse_lag1(const std::string& text) {
  // No value has two effects in run_scalogram: auto alone does not ask for the tests, and when
  // something else does, the engine estimates the lag from the series.
  if (text == "auto") return std::nullopt;
  const auto v = parse_number(text);
  if (!v || !(*v >= 0.0 && *v < 1.0))
    throw bad_usage("--lag1 " + quote_token(text) + ": give a lag-1 autocorrelation from 0 to below 1, or auto",
                    "0 tests against white noise");
  return *v;
}

// "P1:P2", 0 < P1 <= P2 (option: --band or --squeeze-band).
void parse_band(const std::string& text, double& p1, double& p2, const std::string& option = "--band") {
  const auto colon = text.find(':');
  const auto a = colon == std::string::npos ? std::nullopt : parse_number(text.substr(0, colon));
  const auto b = colon == std::string::npos ? std::nullopt : parse_number(text.substr(colon + 1));
  // "2:8" passes and so does "4:4", while "8:2" is refused. Only the upper end needs the finite
  // test, as the lower one is not above it.
  if (!a || !b || !(*a > 0) || !(*b >= *a) || !std::isfinite(*b))
    throw bad_usage(option + " " + quote_token(text) + ": give the periods P1:P2, 0 < P1 <= P2, in the units of --dt",
                    "e.g. " + option + " 2:8");
  p1 = *a;
  p2 = *b;
}

// Held by the items of a batch while each prints its scale-average line, so that lines of
// different files do not mix on standard output.
std::mutex print_lock;

}  // namespace

// Turns the options into one engine request shared by all inputs, checks every combination before
// any file is read, then runs each item. An item copies the request, fits the time step to its
// file, calls the engine once and makes from that single result whichever of the table, band,
// spectrum and picture were asked for.
int run_scalogram(const scalogram_options& o) {
  engine::scalogram_request r;
  parse_cwt_wavelet(o.wavelet, r.family, r.parameter, r.gamma);
  double dt = 1.0;
  std::string unit;
  if (!parse_dt(o.dt, dt, unit))
    throw bad_usage("--dt " + quote_token(o.dt) + ": give a positive number, with its unit if any (e.g. 0.25years)");
  // The text is compared, not the number: "1" leaves an audio file to its sample rate, while "1.0"
  // counts as given and overrides it.
  const bool dt_given = o.dt != "1";
  r.dj = o.dj;
  r.scales = o.scales;
  // The tests: asked by --significance, and needed by --spectrum and --band
  // (at 0.95 unless --significance says otherwise); a --lag1 asks for them too.
  const std::optional<double> lag1 = parse_lag1(o.lag1);
  if (!o.band_out.empty() && o.band.empty())
    throw bad_usage("--band-out needs the periods of --band", "e.g. --band 2:8 --band-out average.csv");
  if (o.significance_given || !o.spectrum.empty() || !o.band.empty() || lag1) {
    r.level = o.significance_given ? parse_level_option(o.significance) : 0.95;
    // May still be empty here, as when --spectrum alone asked for the tests; the engine then
    // estimates it.
    r.lag1 = lag1;
  }
  // --outside-coi and --global-count outside are two ways to ask for the same count. The check
  // below lets trimmed stand beside --outside-coi, but samples contradicts it.
  r.outside_coi = o.outside_coi || o.global_count == "outside";
  if (o.outside_coi && o.global_count != "trimmed" && o.global_count != "outside")
    throw bad_usage("--outside-coi counts the samples outside the cone: it goes without --global-count " +
                    o.global_count);
  r.count_all_samples = o.global_count == "samples";
  // The engine may go without the global test when the library refuses it, except here, where the
  // spectrum file needs its levels for each scale.
  r.global_test_required = !o.spectrum.empty();
  if (!o.band.empty()) {
    double p1 = 0, p2 = 0;
    parse_band(o.band, p1, p2);
    r.band_p1 = p1;
    r.band_p2 = p2;
  }
  // Synchrosqueezing: the squeezed plane replaces the scalogram in -o and
  // --plot; the tests are the scalogram's and go without it.
  const bool squeeze = o.synchrosqueeze || !o.squeeze_band.empty() || !o.squeeze_band_out.empty();
  if (squeeze) {
    if (!o.squeeze_band_out.empty() && o.squeeze_band.empty())
      throw bad_usage("--squeeze-band-out needs the periods of --squeeze-band",
                      "e.g. --squeeze-band 2:8 --squeeze-band-out band.csv");
    if (!o.squeeze_band.empty() && o.squeeze_band_out.empty())
      throw bad_usage("--squeeze-band needs a file for its series", "e.g. --squeeze-band 2:8 --squeeze-band-out band.csv");
    if (r.family == "dog")
      throw bad_usage("--synchrosqueeze needs an analytic wavelet, and dog is real: its phase gives no frequency",
                      "choose -w morlet, paul or morse");
    // The lag counts only when it is a number, so --lag1 auto goes together with --synchrosqueeze.
    for (const auto& [given, option] : {std::pair{o.significance_given || lag1.has_value(), "--significance/--lag1"},
                                        std::pair{!o.spectrum.empty(), "--spectrum"},
                                        std::pair{!o.band.empty(), "--band"}})
      if (given)
        throw bad_usage(std::string(option) + " tests the scalogram, and --synchrosqueeze shows the squeezed plane",
                        "run the two apart");
    r.synchrosqueeze = true;
    if (!o.squeeze_band.empty()) {
      double p1 = 0, p2 = 0;
      parse_band(o.squeeze_band, p1, p2, "--squeeze-band");
      r.squeeze_p1 = p1;
      r.squeeze_p2 = p2;
    }
  }
  plot_size size;
  if (!parse_plot_size(o.plot_size, size))
    throw bad_usage("--plot-size " + o.plot_size + ": give WIDTHxHEIGHT in pixels, each 100 to 8000");
  if (!o.plot.empty() && format_of_path(o.plot) != format::png)
    throw bad_usage("--plot " + o.plot + ": the picture is a PNG file", "name it FILE.png");
  // With a picture, a spectrum or a band and no -o, only those are made.
  file_options files = o.files;
  // The table is dropped only when no output was named and something else was asked for: --plot
  // a.png alone makes just the picture, and with -o t.csv as well it makes both. The two band
  // files need no mention, as each has been checked to come with its band.
  const bool table = !(files.output.empty() && files.outdir.empty() &&
                       (!o.plot.empty() || !o.spectrum.empty() || !o.band.empty() || !o.squeeze_band.empty()));
  check_output_folder("--plot", o.plot);
  check_output_folder("--spectrum", o.spectrum);
  check_output_folder("--band-out", o.band_out);
  check_output_folder("--squeeze-band-out", o.squeeze_band_out);
  std::vector<batch_item> items = plan_outputs(files, "scalogram", ".csv");
  // The items are still planned, since they carry the inputs; an empty output tells the item
  // function below to skip the table.
  if (!table)
    for (auto& item : items) item.output.clear();
  const read_options ro = reading(files);
  const nan_policy np = nan_of(files);
  const bool batch = items.size() > 1;
  {
    // The spectrum, band and picture files too: none may replace an input
    // or another output.
    std::vector<std::string> inputs;
    std::vector<planned_output> outputs;
    // Names are built here with the same plot_name_for calls as in the item function, so what is
    // checked is what gets written. A new kind of output file has to be added to both places.
    for (const auto& item : items) {
      inputs.push_back(item.input);
      outputs.push_back({item.output, "-o"});
    }
    for (const auto& [name, option] : {std::pair{o.spectrum, "--spectrum"}, std::pair{o.band_out, "--band-out"},
                                       std::pair{o.plot, "--plot"}, std::pair{o.squeeze_band_out, "--squeeze-band-out"}})
      if (!name.empty())
        for (const auto& item : items) outputs.push_back({plot_name_for(name, item.input, batch), option});
    check_paths(inputs, outputs, false);
  }
  batch_options bo;
  bo.command = "scalogram";
  bo.done_word = "done";
  bo.jobs = files.jobs;
  bo.quiet = files.quiet;
  bo.keep_going = files.keep_going;
  return run_batch(
      items,
      [&](const batch_item& item) {
        dataset d = read_dataset(item.input, read_bytes(item.input), ro);
        apply_nan_policy(d, np);
        const std::vector<double>& x = one_series(d);
        // A copy for each item, because dt and s0 may differ from file to file while r is shared
        // by all of them.
        engine::scalogram_request req = r;
        req.dt = dt;
        std::string u = unit;
        // Audio at 8000 samples a second gets dt 0.000125 and the unit s, unless --dt was given.
        // The tables, the band and the picture all use req.dt, so their times agree.
        if (d.is_audio() && !dt_given) {
          req.dt = 1.0 / d.audio.samplerate;
          u = "s";
        }
        if (o.s0) req.s0 = *o.s0;
        const engine::scalogram_result s = engine::scalogram(x, req);
        if (!item.output.empty())
          write_output(item.output, squeeze ? squeezed_table(s, x.size(), o.t0, req.dt)
                                            : power_table(s, x.size(), o.t0, req.dt));
        if (!o.squeeze_band_out.empty())
          write_output(plot_name_for(o.squeeze_band_out, item.input, batch),
                       squeezed_band_table(s.squeezed_band, o.t0, req.dt));
        if (!o.spectrum.empty()) write_output(plot_name_for(o.spectrum, item.input, batch), spectrum_table(s));
        if (s.band) {
          if (!o.band_out.empty())
            write_output(plot_name_for(o.band_out, item.input, batch), band_table(*s.band, o.t0, req.dt));
          char line[96];
          std::snprintf(line, sizeof line, "scale-average dof=%.6g signif=%.6g\n", s.band->dof, s.band->signif);
          // The line is put together before the lock is taken, so the lock covers only the write
          // and the flush.
          const std::string text = (batch ? display_name(item.input) + ": " : std::string()) + line;
          const std::lock_guard<std::mutex> lock(print_lock);
          std::fputs(text.c_str(), stdout);
          std::fflush(stdout);
        }
        if (o.plot.empty()) return;
        scalogram_picture pic;
        pic.t.dt = req.dt;
        pic.t.unit = u;
        pic.t0 = o.t0;
        pic.periods = s.periods;
        pic.coi = s.coi;
        pic.power = squeeze ? s.squeezed_power : s.power;
        pic.variance = s.variance;
        pic.global_power = squeeze ? s.squeezed_global : s.global_power;
        pic.global_signif = s.global_signif;
        if (squeeze) {
          pic.colour_label = "log#d2#u(squeezed power / variance)";
          pic.global_label = "squeezed power";
          pic.squeezed = true;
        }
        char param[64];
        // The parameter comes from the result and not from the request, so the title shows a
        // number even when none was typed.
        if (r.family == "morse")
          std::snprintf(param, sizeof param, "gamma %g beta %g", r.gamma, s.parameter);
        else
          std::snprintf(param, sizeof param, "%g", s.parameter);
        pic.title = title_name(item.input) + ": " + (squeeze ? "synchrosqueezed, " : "") + r.family + " " + param +
                    ", " + std::to_string(s.scales.size()) + (squeeze ? " bins" : " scales");
        // The picture gets the ratio of the power to its scale's level: a power of 6 against a
        // level of 3 gives 2, and values above 1 pass the test.
        if (req.level) {
          const std::size_t N = x.size();
          pic.significance.resize(s.power.size());
          for (std::size_t j = 0; j < s.scales.size(); ++j)
            for (std::size_t i = 0; i < N; ++i) pic.significance[j * N + i] = s.power[j * N + i] / s.signif[j];
          char test[96];
          std::snprintf(test, sizeof test, "%g%%", 100.0 * *req.level);
          pic.level_label = test;
          std::snprintf(test, sizeof test, ", %g%% level against %s noise (lag-1 %.3g)", 100.0 * *req.level,
                        s.lag1 > 0 ? "red" : "white", s.lag1);
          pic.title += test;
        }
        plot_scalogram(plot_name_for(o.plot, item.input, batch), pic, size);
      },
      bo);
}

}  // namespace kcli
