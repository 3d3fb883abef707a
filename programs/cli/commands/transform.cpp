// korvane transform and korvane reconstruct
#include <string>

#include "../commands.hpp"
#include "../engine.hpp"
#include "../failure.hpp"
#include "../io/files.hpp"

namespace kcli {

namespace {

// Runs the forward transform and its inverse as batch commands, with coefficient files as the link
// between them. run_transform reads a series, has the engine transform it and writes the
// coefficients with the settings needed to undo it; run_reconstruct parses such a file and needs
// no transform options of its own. Both hand run_batch a function for one item and the settings
// built by batch_of.
batch_options batch_of(const file_options& f, const char* command, const char* done) {
  batch_options b;
  b.command = command;
  b.done_word = done;
  b.jobs = f.jobs;
  b.quiet = f.quiet;
  b.keep_going = f.keep_going;
  return b;
}

}  // namespace

// One series of a dataset, or a failure saying how to pick one.
const std::vector<double>& one_series(const dataset& d) {
  if (d.is_image())
    throw bad_usage("is an image, and this command takes one series", "give a txt, csv or audio file");
  // Zero series are refused here as well, so front() below has an element.
  if (d.channels.size() != 1)
    throw bad_usage("holds " + std::to_string(d.channels.size()) + " series, and this command takes one",
                    d.is_audio() ? "choose one with --channel N" : "choose one with --column");
  // The reference points into the dataset, so the dataset must outlive its use.
  return d.channels.front();
}

int run_transform(const transform_options& o) {
  engine::transform_request r;
  r.wavelet = o.wavelet;
  if (!engine::is_wavelet(r.wavelet))
    throw bad_usage("--wavelet " + r.wavelet + " is not a wavelet", "'korvane wavelets' lists them");
  r.method = o.method;
  r.levels = parse_level(o.level, "--level");
  // Without a choice the dwt is extended with sym and the other methods with per.
  r.extension = !o.extension.empty() ? o.extension : r.method == "dwt" ? "sym" : "per";
  r.convolution = o.convolution;
  if (!o.files.output_format.empty() && o.files.output_format != "csv")
    throw bad_usage("--output-format " + o.files.output_format + ": coefficients are written as csv");
  const std::vector<batch_item> items = plan_outputs(o.files, "transform", ".csv");
  const read_options ro = reading(o.files);
  const nan_policy np = nan_of(o.files);
  return run_batch(
      items,
      [&](const batch_item& item) {
        const std::string bytes = read_bytes(item.input);
        dataset d = read_dataset(item.input, bytes, ro);
        apply_nan_policy(d, np);
        coefficient_file c = engine::forward(one_series(d), r);
        c.source = display_name(item.input);
        // one_series has already refused anything but a single series, so the first name is the
        // one that was transformed; a table's column "temp" adds ", temp" to the source.
        if (is_table(d.fmt) && !d.channel_names.front().empty()) c.source += ", " + d.channel_names.front();
        write_output(item.output, format_coefficients(c));
      },
      batch_of(o.files, "transform", "transformed"));
}

int run_reconstruct(const reconstruct_options& o) {
  const std::string ext = o.files.output_format.empty() ? ".txt" : "." + o.files.output_format;
  const std::vector<batch_item> items = plan_outputs(o.files, "reconstruct", ext);
  return run_batch(
      items,
      [&](const batch_item& item) {
        const coefficient_file c = parse_coefficients(read_bytes(item.input));
        const std::vector<double> x = engine::inverse(c);
        // The format is settled before the write, so a refused one leaves no file for this item.
        const format f = output_format(o.files, item.output, format::text);
        if (!is_series(f))
          throw bad_usage(std::string("a rebuilt series is written as txt or csv, not ") + format_name(f));
        write_output(item.output, encode_text(x));
      },
      batch_of(o.files, "reconstruct", "rebuilt"));
}

}  // namespace kcli
