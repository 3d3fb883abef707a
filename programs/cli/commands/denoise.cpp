// korvane denoise
#include <algorithm>
#include <string>

#include "../commands.hpp"
#include "../engine.hpp"
#include "../failure.hpp"
#include "../io/files.hpp"

namespace kcli {

namespace {

// Levels without --level: 4, or the largest the method accepts when fewer.
// (The largest itself, --level auto, oversmooths: on data/PieceRegular10.txt
// the default method's RMSE is 4.37 with it against 2.92 with 4.)
constexpr int default_level = -4;

// The levels for n samples.
int levels_for(const engine::denoise_request& r, int n) {
  const int largest = engine::largest_level(r, n);
  if (r.level > largest && largest > 0)
    throw bad_data("has " + std::to_string(n) + " samples: " + r.method + " with " + r.wavelet + " takes at most " +
                       std::to_string(largest) + (largest == 1 ? " level" : " levels") + " of that many",
                   "--level auto takes the most there are");
  if (r.level > 0) return r.level;
  return r.level == 0 ? largest : std::min(-r.level, largest);
}

// The request with every default filled in, checked before any file is read.
engine::denoise_request resolve(const denoise_options& o) {
  engine::denoise_request r;
  const auto methods = engine::denoise_methods();
  std::string list;
  for (const auto& m : methods) list += (list.empty() ? "" : ", ") + m;
  const bool default_method = o.method.empty();
  r.method = default_method ? methods.front() : o.method;
  if (std::find(methods.begin(), methods.end(), r.method) == methods.end())
    throw bad_usage("--method " + o.method + " is not a denoising method", "the methods: " + list);
  r.wavelet = o.wavelet.empty() ? "sym8" : o.wavelet;
  if (!engine::is_wavelet(r.wavelet))
    throw bad_usage("--wavelet " + r.wavelet + " is not a wavelet", "'korvane wavelets' lists them");
  r.level = o.level.empty() ? default_level : parse_level(o.level, "--level");
  if (!o.transform.empty()) r.transform = o.transform;
  else if (r.method == "modwtshrink") r.transform = "modwt";
  else r.transform = default_method ? "swt" : "dwt";
  if (r.transform != "dwt" && r.transform != "swt" && r.transform != "modwt")
    throw bad_usage("--transform " + r.transform + ": choose dwt, swt or modwt");
  if (r.method == "modwtshrink" && r.transform != "modwt")
    throw bad_usage("--method modwtshrink works over the modwt, not " + r.transform, "drop --transform");
  if (r.method != "modwtshrink" && r.transform == "modwt")
    throw bad_usage("--method " + r.method + " works over dwt or swt", "use --method modwtshrink for the modwt");
  r.extension = !o.extension.empty() ? o.extension : r.transform == "dwt" ? "sym" : "per";
  r.convolution = o.convolution;
  r.rule = o.rule;
  r.noise = o.noise;
  r.sigma = o.sigma;
  return r;
}

std::string describe(const engine::denoise_request& r, int level) {
  return r.method + ", " + r.transform + ", " + r.wavelet + ", " + std::to_string(level) +
         (level == 1 ? " level" : " levels") + ", " + r.rule;
}

}  // namespace

int run_denoise(const denoise_options& o) {
  const engine::denoise_request request = resolve(o);
  plot_size size;
  if (!parse_plot_size(o.plot_size, size))
    throw bad_usage("--plot-size " + o.plot_size + ": give WIDTHxHEIGHT in pixels, each 100 to 8000");
  if (!o.plot.empty() && format_of_path(o.plot) != format::png)
    throw bad_usage("--plot " + o.plot + ": the picture is a PNG file", "name it FILE.png");
  const std::string ext = o.files.output_format.empty() ? "" : "." + o.files.output_format;
  const std::vector<batch_item> items = plan_outputs(o.files, "denoise", ext);
  const read_options ro = reading(o.files);
  const nan_policy np = nan_of(o.files);
  const bool batch = items.size() > 1;

  batch_options bo;
  bo.command = "denoise";
  bo.done_word = "denoised";
  bo.jobs = o.files.jobs;
  bo.quiet = o.files.quiet;
  bo.keep_going = o.files.keep_going;
  return run_batch(
      items,
      [&](const batch_item& item) {
        const std::string bytes = read_bytes(item.input);
        dataset d = read_dataset(item.input, bytes, ro);
        apply_nan_policy(d, np);
        const format out_format = output_format(o.files, item.output, d.fmt);
        check_terminal_output(item.output, out_format);
        check_writable(d, d.channels.size(), out_format);
        std::vector<std::vector<double>> out;
        int level = request.level;
        if (d.is_image()) {
          if (!engine::has_image_denoiser()) engine::denoise_image({}, 0, 0, request);
          out.push_back(engine::denoise_image(d.channels.front(), d.image.rows, d.image.cols, request));
        } else {
          level = levels_for(request, static_cast<int>(d.length()));
          engine::denoise_request r = request;
          r.level = level;
          for (const auto& ch : d.channels) out.push_back(engine::denoise(ch, r));
        }
        write_output(item.output, encode_dataset(d, out, out_format));
        if (o.plot.empty()) return;
        const std::string picture = plot_name_for(o.plot, item.input, batch);
        const std::string title = display_name(item.input) + ": " + describe(request, level);
        if (d.is_image()) {
          plot_image_denoise(picture, title, d.image.rows, d.image.cols, d.channels.front(), out.front(),
                             d.image.maxval, size);
          return;
        }
        time_axis t;
        if (d.is_audio()) {
          t.dt = 1.0 / d.audio.samplerate;
          t.unit = "s";
        }
        std::vector<denoise_panel> panels;
        for (std::size_t c = 0; c < d.channels.size(); ++c)
          panels.push_back({d.channels.size() > 1 ? d.channel_names[c] : std::string(), d.channels[c], out[c]});
        plot_denoise(picture, title, t, panels, size);
      },
      bo);
}

}  // namespace kcli
