// korvane packets
#include <cmath>
#include <string>

#include "../commands.hpp"
#include "../engine.hpp"
#include "../failure.hpp"
#include "../io/files.hpp"
#include "../io/numbers.hpp"

namespace kcli {

// Checks the options of the packets command, then finds the best wavelet packet basis of each
// input and writes it as CSV. The checks run before the outputs are planned, so a bad wavelet or
// entropy stops the command before a file is read. Each item then goes through reading, the
// missing-value policy, the engine's best_basis and a text built whole in memory, so a failure in
// the engine writes no output for that item.
int run_packets(const packets_options& o) {
  engine::packets_request r;
  r.wavelet = o.wavelet;
  if (!engine::is_wavelet(r.wavelet))
    throw bad_usage("--wavelet " + r.wavelet + " is not a wavelet", "'korvane wavelets' lists them");
  r.levels = parse_level(o.level, "--level");
  r.extension = o.extension;
  // With "threshold:0.5" the name is "threshold" and the parameter 0.5. Without a colon, substr(0,
  // npos) takes the whole text as the name.
  const auto colon = o.entropy.find(':');
  r.entropy = o.entropy.substr(0, colon);
  if (r.entropy != "shannon" && r.entropy != "logenergy" && r.entropy != "threshold" && r.entropy != "norm")
    throw bad_usage("--entropy " + quote_token(o.entropy) + ": choose shannon, logenergy, threshold:T or norm:P");
  if (colon != std::string::npos) {
    const auto v = parse_number(o.entropy.substr(colon + 1));
    // The number is checked before the name's own rule, so "shannon:x" is told about the number
    // and "shannon:2" that shannon takes none.
    if (!v || !std::isfinite(*v))
      throw bad_usage("--entropy " + quote_token(o.entropy) + ": the parameter after ':' must be a number");
    if (r.entropy == "shannon" || r.entropy == "logenergy")
      throw bad_usage("--entropy " + quote_token(o.entropy) + ": " + r.entropy + " takes no parameter",
                      "give --entropy " + r.entropy);
    if (r.entropy == "norm" && !(*v >= 1.0))
      throw bad_usage("--entropy " + quote_token(o.entropy) + ": the P of norm:P must be at least 1");
    if (r.entropy == "threshold" && !(*v >= 0.0))
      throw bad_usage("--entropy " + quote_token(o.entropy) + ": the T of threshold:T must be at least 0");
    r.entropy_parameter = *v;
  } else if (r.entropy == "threshold") {
    // Without its T the cost would count against 0: only the root would be kept.
    throw bad_usage("--entropy threshold needs its threshold T", "give it as threshold:T, e.g. threshold:0.5");
  } else if (r.entropy == "norm") {
    r.entropy_parameter = 1.0;
  }
  const std::vector<batch_item> items = plan_outputs(o.files, "packets", ".csv");
  const read_options ro = reading(o.files);
  const nan_policy np = nan_of(o.files);
  batch_options bo;
  bo.command = "packets";
  bo.done_word = "done";
  bo.jobs = o.files.jobs;
  bo.quiet = o.files.quiet;
  bo.keep_going = o.files.keep_going;
  return run_batch(
      items,
      [&](const batch_item& item) {
        dataset d = read_dataset(item.input, read_bytes(item.input), ro);
        apply_nan_policy(d, np);
        const engine::packets_result p = engine::best_basis(one_series(d), r);
        // The levels are those the engine used, not those asked for, while the entropy stands as
        // it was typed.
        std::string out = "# korvane packets: the best basis\n# wavelet: " + r.wavelet + "\n# extension: " +
                          r.extension + "\n# entropy: " + o.entropy + "\n# levels: " + std::to_string(p.levels) +
                          "\n# length: " + std::to_string(d.length()) + "\n# nodes:";
        for (const auto& n : p.basis) out += " (" + std::to_string(n.level) + "," + std::to_string(n.position) + ")";
        out += "\nlevel,position,index,value\n";
        // A node (1,1) with values 5 and 7 gives the rows 1,1,0,5 and 1,1,1,7.
        for (const auto& n : p.basis)
          for (std::size_t i = 0; i < n.values.size(); ++i) {
            out += std::to_string(n.level) + "," + std::to_string(n.position) + "," + std::to_string(i) + ",";
            append_number(out, n.values[i]);
            out += '\n';
          }
        write_output(item.output, out);
      },
      bo);
}

}  // namespace kcli
