// options.hpp - what each subcommand was asked, and turning the inputs and
// output options into the list of files to process.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "batch.hpp"
#include "io/dataset_io.hpp"
#include "io/missing.hpp"
#include "plot.hpp"

namespace kcli {

// The options every file-processing subcommand shares.
struct file_options {
  std::vector<std::string> inputs;     // files, folders, "-"
  std::string output;                  // -o ("" when not given)
  std::string outdir;                  // --outdir
  bool in_place = false;
  int jobs = 1;
  int threads = 0;                     // --threads (0: the library's own setting)
  bool quiet = false;
  bool keep_going = false;
  std::string nan = "refuse";
  std::vector<std::string> columns;
  std::string input_format, output_format;
  bool force = false;                  // --force: replace read-only outputs
  bool no_sync = false;                // --no-sync: no fsync before the rename
  std::string channel;                 // --channel N or N,M,... of audio ("" = every channel)
  int precision = 0;                   // --precision: significant digits written (0: exact)
  bool recursive = false;              // --recursive: folders' subfolders too
  std::string decimal = ".";           // --decimal: the decimal mark of tables, . or ,
};

struct denoise_options {
  file_options files;
  std::string method;                  // "" = the default method
  std::string wavelet;                 // "" = the method's default
  std::string level;                   // "" = 4, or fewer where the signal is too short
  std::string transform, extension, convolution = "direct", rule = "soft";
  std::string noise;                   // "" = the method's default (the library's table)
  std::optional<double> sigma;
  std::string sigma_unit = "file";     // --sigma-unit: file (the file's own values) or range (a fraction of it)
  std::vector<std::string> given;      // the options on the command line, by long name ("--noise")
  std::string threshold;               // --threshold T or T1,T2,... ("" = the method's)
  int shifts = 1;                      // --shifts: cycle spinning (images: shifts per axis)
  bool dct_stage = false;              // --dct-stage: images: the window stage after the two-stage method
  std::string prior = "laplace";       // --prior of empbayes
  std::optional<double> laplace_scale; // --laplace-scale of empbayes
  bool stream = false;                 // --stream: standard input to standard output as it comes
  std::string format = "txt";          // --format of a stream: txt or f64
  int window = 1024;                   // --window of a stream
  long long nominal_length = 0;        // --nominal-length of a stream (0: the window)
  bool verbose = false;
  std::string plot;
  std::string plot_size = "1200x800";
};

struct transform_options {
  file_options files;
  std::string method = "dwt", wavelet = "db4", level = "auto", extension, convolution = "direct";
};

struct reconstruct_options {
  file_options files;
};

struct scalogram_options {
  file_options files;
  std::string dt = "1";
  double t0 = 0.0;
  std::string wavelet = "morlet";
  std::optional<double> s0;
  double dj = 0.25;
  int scales = 0;
  // The tests against red noise: --significance [LEVEL] (significance_given
  // when the option was there, the level "" when it came without one).
  bool significance_given = false;
  std::string significance;
  std::string lag1 = "auto";
  bool outside_coi = false;
  std::string global_count = "trimmed";  // --global-count: trimmed (N - s), samples (N) or outside (--outside-coi)
  std::string spectrum;                // --spectrum FILE.csv
  std::string band, band_out;          // --band P1:P2, --band-out FILE.csv
  std::string plot;
  std::string plot_size = "1200x700";
  bool synchrosqueeze = false;                  // --synchrosqueeze: -o and --plot show the squeezed plane
  std::string squeeze_band, squeeze_band_out;   // --squeeze-band P1:P2, --squeeze-band-out FILE.csv
};

struct packets_options {
  file_options files;
  std::string wavelet = "db4", level = "auto", extension = "per", entropy = "shannon";
};

struct wavelets_options {
  std::string name;
};

// The inputs expanded (a folder gives its files of known formats, sorted),
// each with its output, checked: no input overwritten without --in-place, no
// two outputs the same, -o for one input only. `extension_of_output` is the
// extension an --outdir output gets ("" keeps the input's name).
std::vector<batch_item> plan_outputs(const file_options& o, const std::string& command,
                                     const std::string& extension_of_output);

// read_options from the shared options (checks --input-format).
read_options reading(const file_options& o);
nan_policy nan_of(const file_options& o);
// The format an output is written in: --output-format, the output's
// extension, else `fallback`.
format output_format(const file_options& o, const std::string& output, format fallback);
// Refuses binary output to a terminal.
void check_terminal_output(const std::string& output, format f);

// "auto" -> 0, a number 1..64 -> itself; refuses anything else.
int parse_level(const std::string& text, const std::string& option);

// --dt: "0.25", "0.25 years", "1ms": the number and the unit after it.
bool parse_dt(const std::string& text, double& dt, std::string& unit);

// The picture's name for one input of a batch: plot.png -> plot-<stem>.png.
std::string plot_name_for(const std::string& plot, const std::string& input, bool batch);

// Refuses (status 2) an output whose folder does not exist or is not a
// folder, before any work is done: `option` names it in the message
// ("--plot", "--spectrum"). "" and "-" pass. (The data output is written
// first, and its writer names a missing folder.)
void check_output_folder(const std::string& option, const std::string& path);

}  // namespace kcli
