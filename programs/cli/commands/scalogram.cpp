// korvane scalogram
#include <cmath>
#include <string>

#include "../commands.hpp"
#include "../engine.hpp"
#include "../failure.hpp"
#include "../io/files.hpp"
#include "../io/numbers.hpp"

namespace kcli {

namespace {

// "morlet", "paul:4", "dog:6".
void parse_cwt_wavelet(const std::string& text, std::string& family, double& parameter) {
  const auto colon = text.find(':');
  family = text.substr(0, colon);
  parameter = 0.0;
  if (family != "morlet" && family != "paul" && family != "dog")
    throw bad_usage("--wavelet " + quote_token(text) + ": choose morlet, paul or dog (with :PARAMETER if wanted)");
  if (colon != std::string::npos) {
    const auto v = parse_number(text.substr(colon + 1));
    if (!v || !(*v > 0) || !std::isfinite(*v))
      throw bad_usage("--wavelet " + quote_token(text) + ": the parameter after ':' must be a positive number");
    parameter = *v;
  }
}

std::string power_table(const engine::scalogram_result& s, std::size_t n, double t0, double dt) {
  std::string out = "scale,period";
  for (std::size_t i = 0; i < n; ++i) {
    out += ',';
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

}  // namespace

int run_scalogram(const scalogram_options& o) {
  engine::scalogram_request r;
  parse_cwt_wavelet(o.wavelet, r.family, r.parameter);
  double dt = 1.0;
  std::string unit;
  if (!parse_dt(o.dt, dt, unit))
    throw bad_usage("--dt " + quote_token(o.dt) + ": give a positive number, with its unit if any (e.g. 0.25years)");
  const bool dt_given = o.dt != "1";
  r.dj = o.dj;
  r.scales = o.scales;
  plot_size size;
  if (!parse_plot_size(o.plot_size, size))
    throw bad_usage("--plot-size " + o.plot_size + ": give WIDTHxHEIGHT in pixels, each 100 to 8000");
  if (!o.plot.empty() && format_of_path(o.plot) != format::png)
    throw bad_usage("--plot " + o.plot + ": the picture is a PNG file", "name it FILE.png");
  // With a picture and no -o, only the picture is made.
  file_options files = o.files;
  const bool table = !(files.output.empty() && files.outdir.empty() && !o.plot.empty());
  std::vector<batch_item> items = plan_outputs(files, "scalogram", ".csv");
  if (!table)
    for (auto& item : items) item.output.clear();
  const read_options ro = reading(files);
  const nan_policy np = nan_of(files);
  const bool batch = items.size() > 1;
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
        engine::scalogram_request req = r;
        req.dt = dt;
        std::string u = unit;
        if (d.is_audio() && !dt_given) {
          req.dt = 1.0 / d.audio.samplerate;
          u = "s";
        }
        if (o.s0) req.s0 = *o.s0;
        const engine::scalogram_result s = engine::scalogram(x, req);
        if (!item.output.empty()) write_output(item.output, power_table(s, x.size(), o.t0, req.dt));
        if (o.plot.empty()) return;
        scalogram_picture pic;
        pic.t.dt = req.dt;
        pic.t.unit = u;
        pic.t0 = o.t0;
        pic.periods = s.periods;
        pic.coi = s.coi;
        pic.power = s.power;
        pic.variance = s.variance;
        char param[32];
        std::snprintf(param, sizeof param, "%g", s.parameter);
        pic.title = display_name(item.input) + ": " + r.family + " " + param + ", " +
                    std::to_string(s.scales.size()) + " scales";
        plot_scalogram(plot_name_for(o.plot, item.input, batch), pic, size);
      },
      bo);
}

}  // namespace kcli
