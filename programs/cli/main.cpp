// korvane - wavelet denoising, transforms and scalograms of the files people
// have: text, CSV, audio and images.
#include <CLI/CLI.hpp>
#include <korvane/korvane.hpp>

#include <malloc.h>

#include <cstring>
#include <iostream>
#include <new>

#include "batch.hpp"
#include "commands.hpp"
#include "engine.hpp"
#include "failure.hpp"
#include "io/files.hpp"
#include "option_ranges.hpp"
#include "io/numbers.hpp"

namespace {

using namespace kcli;

// This text only feeds the help of --input-format and --output-format. Neither option has a check
// attached here, so adding a name to the list does not make the tool accept that format.
const char* const format_help = "txt, csv, tsv, wav, flac, aiff, png, pgm, jpeg, tiff";

// The option's range from the one table of ranges (option_ranges.cpp).
CLI::Validator ranged(const std::string& option) {
  // The lambda holds its own copy of the option's name, because the validator is kept by the
  // option and runs during parsing, long after this call has returned. CLI11 takes an empty result
  // as accepted and any other text as the error message. The empty second argument leaves the help
  // without a range description.
  return CLI::Validator([option](std::string& value) { return range_error(option, value); }, "");
}

// The options keep references to the fields of f and write to them during parsing, so f has to
// outlive app.parse and must not be moved. Denoise is the only caller that passes converts as
// true, which gives it --in-place, and inputs_required as false.
void add_file_options(CLI::App* app, file_options& f, bool converts, bool inputs_required = true) {
  // The empty default_str here and on options below replaces the default captured from the field,
  // which main's always_capture_default would otherwise print in the help.
  auto* inputs =
      app->add_option("inputs", f.inputs, "Input files, folders (their files of known formats) or - for standard input")
          ->type_name("FILE...")
          ->default_str("");
  // When the inputs are not required, the parser lets a command line without any input through,
  // and the command itself has to deal with an empty f.inputs.
  if (inputs_required) inputs->required();
  auto* out = app->add_option("-o,--output", f.output, "The output file (- for standard output, the default)");
  auto* dir = app->add_option("--outdir", f.outdir, "Write each output into this folder under its input's name");
  // CLI11 makes an exclusion work both ways, so giving -o and --outdir together fails at parsing
  // whichever comes first. With the two exclusions of --in-place, at most one destination can be
  // named.
  out->excludes(dir);
  if (converts)
    app->add_flag("--in-place", f.in_place, "Replace each input by its output")->excludes(out)->excludes(dir);
  app->add_option("-j,--jobs", f.jobs,
                  "Files processed at the same time (their pictures are drawn one at a time: the plotting library "
                  "keeps one drawing state per process)")
      ->check(ranged("--jobs"));
  app->add_option("--threads", f.threads,
                  "Threads the library may use within one file (long series; default: KORVANE_THREADS, else 1)")
      ->check(ranged("--threads"))
      ->default_str("");
  app->add_flag("-q,--quiet", f.quiet, "No progress bar and no summary");
  app->add_flag("--keep-going", f.keep_going, "Go on past a file that fails, and list the failures at the end");
  app->add_option("--nan", f.nan, "Values that are missing, not numbers or not finite: refuse, interpolate or zero")
      ->check(CLI::IsMember({"refuse", "interpolate", "zero"}));
  // No delimiter is set on this option, so a,b arrives as one unsplit piece of text and the
  // splitting is left to the code that reads f.columns.
  app->add_option("--column", f.columns, "Table columns to use, by header name or number from 1, several as a,b (default: all)")
      ->type_name("NAME|NUMBER")
      ->default_str("");
  app->add_option("--input-format", f.input_format,
                  std::string("Read inputs as this format (default: by extension, else by content): ") + format_help);
  app->add_option("--output-format", f.output_format,
                  std::string("Write outputs in this format (default: by the output's extension): ") + format_help);
  app->add_flag("--force", f.force, "Replace outputs that are read-only too (the shell's '>' refuses them)");
  // The field holds the negative sense. Main passes !no_sync to set_output_settings, so leaving
  // the flag out means that outputs are flushed.
  app->add_flag("--no-sync", f.no_sync,
                "Do not flush outputs to the disk before renaming them into place (faster; a power loss may "
                "then lose them). A killed run's hidden temporary files (.NAME.korvane-PID-N) are removed by "
                "the next run that writes NAME");
  // The upper limit is 17 because that many significant digits are enough for any float64 to read
  // back as the same value; more would add nothing. Main applies the field only when it is above
  // 0.
  app->add_option("--precision", f.precision,
                  "Significant digits of the numbers written to text and tables (default: as many as read back "
                  "exactly)")
      ->check(CLI::Range(1, 17))
      ->default_str("");
  app->add_flag("--recursive", f.recursive, "Folders given as inputs: their subfolders' files too");
  app->add_option("--decimal", f.decimal, "The decimal mark of tables: . or , (3,14 in a table separated by ';')")
      ->check(CLI::IsMember({".", ","}));
}

// This is kept apart from add_file_options because not every command with files takes channels:
// reconstruct and coherence do not call it.
void add_channel_option(CLI::App* app, file_options& f) {
  app->add_option("--channel", f.channel, "Audio channels to use, numbered from 1, several as 1,2 (default: all)")
      ->type_name("N")
      ->default_str("");
}

// Joins the words with a comma and a space, so {dwt, swt} gives "dwt, swt" and an empty list gives
// an empty string. The separator depends on whether out is still empty, not on the position, so an
// empty first word would add no separator after it.
std::string words(const std::vector<std::string>& w) {
  std::string out;
  for (const auto& x : w) out += (out.empty() ? "" : ", ") + x;
  return out;
}

// Finds the command by scanning the raw arguments for the first one that equals a subcommand's
// name. It does not rely on what the parser recognised, so it also works after a parse error. For
// "korvane denoise --bad" it returns "denoise"; when no argument matches it returns an empty
// string, which callers treat as no command.
std::string command_of(int argc, char** argv, const CLI::App& app) {
  for (int i = 1; i < argc; ++i) {
    // The empty filter asks for all registered subcommands. The overload without an argument would
    // return only the ones that were parsed, which is of no use when parsing has failed.
    for (const auto* sub : app.get_subcommands({}))
      if (sub->get_name() == argv[i]) return sub->get_name();
  }
  return "";
}

}  // namespace

// Main registers each command with an options struct of its own, parses once into those structs,
// applies the settings that hold for the whole process and then runs the one command chosen, whose
// result becomes the exit status. The structs are locals of main because the registered options
// refer to their fields until parsing ends and the commands read them afterwards.
int main(int argc, char** argv) {
  // The heap grows and shrinks in steps of 16 MB: the working arrays of one
  // series after another reuse the pages already touched instead of giving
  // them back and faulting them in again (a third of a short run's faults).
  mallopt(M_TOP_PAD, 16 << 20);
  CLI::App app{"korvane: wavelet denoising, transforms and scalograms of signal files", "korvane"};
  // This has to come before the add_subcommand calls: a subcommand copies the option defaults of
  // its parent when it is created, so a later change would not reach it.
  app.option_defaults()->always_capture_default();
  app.set_version_flag("--version", std::string("korvane ") + KORVANE_CLI_VERSION + " (libkorvane " +
                                        engine::library_version() + ")");
  // Exactly one command is required, so at most one of the options structs below is filled by a
  // parse. The loops over all of them further down rely on this.
  app.require_subcommand(1);
  app.footer("Run 'korvane COMMAND --help' for the options of a command.");

  // denoise
  denoise_options d;
  auto* den = app.add_subcommand("denoise", "Remove noise from signals, recordings and images");
  add_file_options(den, d.files, true, false);
  add_channel_option(den, d.files);
  const engine::image_defaults image = engine::image_denoise_defaults();
  const std::vector<std::string> methods = engine::denoise_methods();
  // The first method of the list is what the help presents as the default for series, so the order
  // of the list matters. The list must not be empty, as front() of an empty vector is undefined.
  const engine::method_facts default_facts = engine::facts(methods.front());
  // The method names in this help come from the engine's lists, so the text follows those lists
  // without an edit here. The parser does not check the name given; an unknown one passes on to
  // the command.
  den->add_option("-m,--method", d.method,
                  "Denoising method: for series " + words(methods) + " (default: " + methods.front() +
                      ", which chooses among its own wavelets " + words(default_facts.own_wavelets) +
                      ", their levels and its stage); for images " + words(engine::image_methods()) +
                      " (default: " + image.method + ")");
  den->add_option("-w,--wavelet", d.wavelet,
                  "Wavelet of a named method (default: sym8; images " + image.wavelet +
                      "; 'korvane wavelets' lists them)");
  // No check is attached because the value may be a word as well as a number. By the rule quoted
  // for auto, 1024 samples give 10 - 3 = 7 levels, unless the largest level allowed is smaller.
  den->add_option("-l,--level", d.level,
                  "Levels: a number; auto = the library's rule for the length, min(floor(log2 N) - 3, the largest); "
                  "max = the largest the method accepts (default: each method's, in the table below; images: the "
                  "library's choice, 4 or fewer)");
  den->add_option("-t,--transform", d.transform,
                  "dwt, swt or modwt (default: dwt for sureshrink, visushrink, bayesshrink, empbayes, neighcoeff "
                  "and neighblock, modwt for modwtshrink and modwtsure; images " + image.transform + ")");
  den->add_option("-e,--extension", d.extension, "Border extension: sym or per (default: sym; per for modwt)")
      ->check(CLI::IsMember({"sym", "per"}));
  den->add_option("--convolution", d.convolution, "modwt convolution: direct or fft (sym needs fft)")
      ->check(CLI::IsMember({"direct", "fft"}));
  den->add_option("-r,--rule", d.rule, "Thresholding: soft or hard")->check(CLI::IsMember({"soft", "hard"}));
  den->add_option("--noise", d.noise,
                  "Noise estimate: all (each level its own; for coloured noise), first (the finest level's) or "
                  "robust (the floor of the short-time spectrum); default: each method's, in the table below")
      ->check(CLI::IsMember({"all", "first", "robust"}));
  den->add_option("--sigma", d.sigma, "A known noise level, used instead of the estimate")
      ->check(ranged("--sigma"));
  // The value stays a piece of text, since it may be one number or a list with one entry per
  // level, and the number of levels is not known while parsing.
  den->add_option("--threshold", d.threshold,
                  "Fixed thresholds instead of the method's: one for every level, or one per level from the finest "
                  "(T1,T2,...)")
      ->type_name("T|T1,T2,...");
  den->add_option("--shifts", d.shifts,
                  "Cycle spinning: the methods over dwt average the K circularly shifted estimates (images: K x K)")
      ->type_name("K")
      ->check(ranged("--shifts"));
  den->add_flag("--dct-stage", d.dct_stage,
                "Images (bayeswiener over modwt): a third stage after the default's two stages, the empirical Wiener filter over the DCT of "
                "every 8 x 8 window (about 0.3 dB more on photographs, up to 3 dB on line art and gratings; about "
                "2.4 times the time)");
  den->add_option("--prior", d.prior, "empbayes: the prior's nonzero part, laplace or cauchy (quasi-Cauchy)")
      ->check(CLI::IsMember({"laplace", "cauchy"}));
  den->add_option("--laplace-scale", d.laplace_scale, "empbayes with laplace: a fixed scale instead of the estimate")
      ->check(ranged("--laplace-scale"));
  // The unit changes the meaning of the same number a great deal: as a fraction of the range, 0.04
  // is 0.04 x 255 = 10.2 grey levels in an 8-bit image and 0.04 x 65535 = 2621.4 in a 16-bit one.
  den->add_option("--sigma-unit", d.sigma_unit,
                  "Unit of --sigma: file = the file's own values (an image's grey levels, 0 to 255 in an 8-bit "
                  "file, 0 to 65535 in a 16-bit one), range = a fraction of an image's full range (0.04 is about "
                  "10 grey levels of 255)")
      ->check(CLI::IsMember({"file", "range"}));
  // A stream may come from standard input with no file named, which is why the inputs of denoise
  // are registered as not required.
  den->add_flag("--stream", d.stream,
                "Denoise standard input (or the one input) to standard output as the samples come, in constant "
                "memory, after a fixed delay; methods visushrink (the default) and sureshrink over swt, "
                "modwtshrink, bayesshrink over modwt or swt");
  den->add_option("--format", d.format, "Samples of a stream: txt (numbers separated by white space) or f64 (raw "
                                        "little-endian float64), both ways")
      ->check(CLI::IsMember({"txt", "f64"}));
  den->add_option("--window", d.window,
                  "Stream: the finest coefficients its running noise estimate takes (and sureshrink's block)")
      ->check(ranged("--window"));
  den->add_option("--nominal-length", d.nominal_length,
                  "Stream with --sigma: the length its universal threshold is that of (default: the window)")
      ->check(ranged("--nominal-length"));
  den->add_flag("-v,--verbose", d.verbose, "Say on standard error what is done (a stream: its delay in samples)");
  den->add_option("--plot", d.plot, "Draw the noisy and denoised signal and what was removed into this PNG");
  den->add_option("--plot-size", d.plot_size, "Size of the picture in pixels, WxH");
  // The help of --level and --noise sends the reader to "the table below", which is the engine's
  // text at the head of this footer. Keep it there if the footer is rearranged.
  den->footer(
      engine::method_defaults_text() +
      "\nExamples:\n"
      "  korvane denoise data/PieceRegular10.txt -o clean.txt --plot clean.png\n"
      "  korvane denoise logger.csv --column temp --nan=interpolate -o logger-clean.csv\n"
      "  korvane denoise recordings/ --outdir clean/ --jobs 8\n"
      "  sensor | korvane denoise --stream --format f64 --method modwtshrink -w db5 -l 4 > clean.f64");

  // transform
  transform_options t;
  auto* tr = app.add_subcommand("transform", "Write the wavelet coefficients of a series as CSV (level,band,index,value)");
  add_file_options(tr, t.files, false);
  add_channel_option(tr, t.files);
  tr->add_option("-m,--method", t.method, "dwt, swt or modwt")->check(CLI::IsMember({"dwt", "swt", "modwt"}));
  tr->add_option("-w,--wavelet", t.wavelet, "Wavelet ('korvane wavelets' lists them)");
  tr->add_option("-l,--level", t.level, "Levels: a number, or auto = the most the transform takes");
  tr->add_option("-e,--extension", t.extension, "Border extension: sym or per (default: sym; per for modwt)")
      ->check(CLI::IsMember({"sym", "per"}));
  tr->add_option("--convolution", t.convolution, "modwt convolution: direct or fft (sym needs fft)")
      ->check(CLI::IsMember({"direct", "fft"}));
  tr->footer("Example:\n  korvane transform data/signal.txt --wavelet db4 --level 3 -o coefficients.csv\n"
             "  korvane reconstruct coefficients.csv -o rebuilt.txt");

  // reconstruct
  reconstruct_options r;
  auto* re = app.add_subcommand("reconstruct", "Rebuild a series from a coefficient file that 'korvane transform' wrote");
  // Only the file options are registered, so the command line offers no way to state the wavelet,
  // level or extension of the coefficients being rebuilt.
  add_file_options(re, r.files, false);

  // scalogram
  scalogram_options s;
  auto* sc = app.add_subcommand("scalogram", "Continuous wavelet power of a series over time and period");
  add_file_options(sc, s.files, false);
  add_channel_option(sc, s.files);
  sc->add_option("--t0", s.t0, "Time of the first sample, in the units of --dt")->check(ranged("--t0"));
  // The step may carry a unit, as in 0.25years, so no numeric check is attached as there is on
  // --t0, --s0 and --dj.
  sc->add_option("--dt", s.dt, "Time between samples, with its unit if any (e.g. 0.25years, 1ms; audio: 1/rate s)");
  sc->add_option("-w,--wavelet", s.wavelet, "morlet, paul or dog, with its parameter as morlet:6, paul:4, dog:2; or morse:GAMMA,BETA (morse = morse:3,20)");
  sc->add_option("--s0", s.s0, "Smallest scale (default: 2 dt)")->check(ranged("--s0"));
  sc->add_option("--dj", s.dj, "Spacing of the scales in octaves")->check(ranged("--dj"));
  sc->add_option("--scales", s.scales,
                 "Number of scales (default: up to the series' length, at periods of at most 1.41 times it)")
      ->check(ranged("--scales"));
  // The level may be left out, so the value alone cannot tell whether the test was asked for. The
  // pointer is kept so that main can look at the option's count after parsing.
  auto* significance =
      sc->add_option("--significance", s.significance,
                     "Test the power against red noise at this level (0.95 when given without one): the picture "
                     "draws where it is significant")
          ->expected(0, 1)
          ->type_name("[LEVEL]")
          ->default_str("");
  // This takes the word auto besides a number, so the range in the help is not enforced by a check
  // at this point.
  sc->add_option("--lag1", s.lag1,
                 "Lag-1 autocorrelation of the red-noise background, 0 to below 1 (0: white noise), or auto = "
                 "estimated from the series")
      ->type_name("VALUE|auto");
  sc->add_flag("--outside-coi", s.outside_coi, "The global spectrum averages only the times outside the cone of influence");
  sc->add_option("--global-count", s.global_count,
                 "What the degrees of freedom of the global spectrum's test count at scale s: trimmed = N - s "
                 "(s in the units of --dt; the published NINO3 program's correction for the padded ends), "
                 "samples = N, outside = the samples outside the cone (as --outside-coi)")
      ->check(CLI::IsMember({"trimmed", "samples", "outside"}));
  sc->add_option("--spectrum", s.spectrum,
                 "Write the global spectrum and the levels per scale to this CSV "
                 "(scale,period,global_power,signif,global_signif)")
      ->type_name("FILE.csv");
  sc->add_option("--band", s.band,
                 "Average the power over the periods P1 to P2 (units of --dt) and print its degrees of freedom and "
                 "level")
      ->type_name("P1:P2");
  sc->add_option("--band-out", s.band_out, "Write the scale-averaged series of --band to this CSV (time,scale_average)")
      ->type_name("FILE.csv");
  sc->add_option("--plot", s.plot, "Draw the scalogram and its global spectrum into this PNG");
  sc->add_option("--plot-size", s.plot_size, "Size of the picture in pixels, WxH");
  sc->add_flag("--synchrosqueeze", s.synchrosqueeze,
               "Synchrosqueeze the transform: -o writes and --plot draws the squeezed power |T|^2, each "
               "coefficient moved to the period of its instantaneous frequency (morlet, paul or morse)");
  sc->add_option("--squeeze-band", s.squeeze_band,
                 "The part of the series whose squeezed periods lie in P1 to P2 (units of --dt); implies "
                 "--synchrosqueeze")
      ->type_name("P1:P2");
  sc->add_option("--squeeze-band-out", s.squeeze_band_out,
                 "Write the series of --squeeze-band to this CSV (time,band)")
      ->type_name("FILE.csv");
  sc->footer("Examples:\n  korvane scalogram data/sst_nino3.dat --dt 0.25years --s0 0.25 -o power.csv --plot nino3.png\n"
             "  korvane scalogram data/sst_nino3.dat --dt 0.25years --t0 1871 --s0 0.25 --significance --lag1 0.72 \\\n"
             "      --spectrum global.csv --band 2:8 --band-out nino3-2-8.csv --plot nino3.png\n"
             "  korvane scalogram data/sst_nino3.dat --dt 0.25years --t0 1871 -w morse --synchrosqueeze \\\n"
             "      --plot squeezed.png --squeeze-band 2:8 --squeeze-band-out enso.csv");

  // packets
  packets_options p;
  auto* pk = app.add_subcommand("packets", "The best wavelet packet basis of a series and its coefficients");
  add_file_options(pk, p.files, false);
  add_channel_option(pk, p.files);
  pk->add_option("-w,--wavelet", p.wavelet, "Wavelet ('korvane wavelets' lists them)");
  pk->add_option("-l,--level", p.level, "Levels of the packet tree: a number, or auto = the most it takes");
  pk->add_option("-e,--extension", p.extension, "Border extension: per or sym")->check(CLI::IsMember({"sym", "per"}));
  // The cost and its parameter come as one word, such as threshold:T or norm:P, and the parser
  // passes it on without looking inside.
  pk->add_option("--entropy", p.entropy,
                 "Cost of a basis: shannon, logenergy, threshold:T (T required) or norm:P (P >= 1; default 1)");

  // wavelets
  wavelets_options w;
  auto* wl = app.add_subcommand("wavelets", "List the wavelets, or print the four filters of one");
  // The name is optional: without it the command lists the wavelets. This command has no file
  // options, so its struct is absent from the loops that apply settings.
  wl->add_option("name", w.name, "A wavelet's name (e.g. db4)");


  // coherence
  coherence_options co;
  auto* coh = app.add_subcommand("coherence", "Wavelet coherence and phase of two series, with their significance");
  add_file_options(coh, co.files, false);
  coh->add_option("--time", co.time,
                  "The time column of the tables: the step comes from it and the series are cut to their common span")
      ->type_name("NAME|NUMBER");
  // The step can also come from the --time column, so the pointer is kept to tell a --dt that was
  // typed from the field's default.
  auto* coh_dt = coh->add_option("--dt", co.dt, "Time between samples, with its unit if any (e.g. 0.25years)");
  coh->add_option("--t0", co.t0, "Time of the first sample, in the units of --dt");
  coh->add_option("-w,--wavelet", co.wavelet, "morlet, paul or dog, with its parameter as morlet:6, paul:4, dog:2; or morse:GAMMA,BETA (morse = morse:3,20)");
  // The checks on --s0, --dj and --scales of this command are CLI11's own, not the ranges from the
  // table that scalogram uses for the same names. A change in that table therefore does not reach
  // coherence. PositiveNumber refuses zero, and Range includes both its ends.
  coh->add_option("--s0", co.s0, "Smallest scale (default: 2 dt)")->check(CLI::PositiveNumber);
  coh->add_option("--dj", co.dj, "Spacing of the scales in octaves")->check(CLI::PositiveNumber);
  coh->add_option("--scales", co.scales,
                  "Number of scales (default: up to the series' length, at periods of at most 1.41 times it)")
      ->check(CLI::Range(1, 10000));
  coh->add_option("--lag1", co.lag1,
                  "Lag-1 autocorrelations of the red-noise backgrounds, A:B (or one for both), or auto = estimated")
      ->type_name("A:B|auto");
  coh->add_option("--significance", co.level, "The significance level of both tests");
  coh->add_option("--surrogates", co.surrogates, "Pairs of AR(1) surrogates of the coherence's test, 1 to 100000");
  coh->add_option("--seed", co.seed, "Seed of the surrogates");
  coh->add_option("--band", co.band, "Print the mean phase over the periods P1 to P2 (units of --dt) where significant")
      ->type_name("P1:P2");
  coh->add_option("--plot", co.plot, "Draw the coherence, its level, the cone of influence and the phase into this PNG");
  coh->add_option("--plot-size", co.plot_size, "Size of the picture in pixels, WxH");
  coh->footer("Examples:\n  korvane coherence a.txt b.txt --dt 0.25years -o coherence.csv --plot coherence.png\n"
              "  korvane coherence table.csv --time year --column nino3,index --band 2:8 --plot pair.png");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Requests for help and the version also arrive as a ParseError, with the exit code of
    // success. For these, app.exit prints the text and returns 0; treating them like the errors
    // below would report them as failures.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    const std::string cmd = command_of(argc, argv, app);
    // The hint names the command when one was found: "run 'korvane denoise --help' for the
    // options", and otherwise "run 'korvane --help' for the options". The status returned is the
    // tool's own rather than CLI11's exit code for the error.
    report_failure(cmd.empty() ? std::string("") : cmd, e.what(),
                   "run 'korvane " + (cmd.empty() ? std::string("") : cmd + " ") + "--help' for the options");
    return status_bad_usage;
  }

  // The counts are only meaningful once parsing is done, so the two flags are set here and not
  // where the options are registered.
  s.significance_given = significance->count() > 0;
  co.dt_given = coh_dt->count() > 0;
  // Collects the long names of the denoise options that were typed, so that a typed value can be
  // told from an equal default. Positional inputs have no long name and are skipped. The order is
  // that of registration: "-w db4 -m visushrink" gives --method, then --wavelet.
  for (const CLI::Option* opt : den->get_options())
    if (opt->count() > 0 && !opt->get_lnames().empty()) d.given.push_back("--" + opt->get_lnames().front());

  // Declared outside the try block so that the handlers can name the command in their reports.
  std::string cmd;
  try {
    cmd = command_of(argc, argv, app);
    for (const file_options* f : {&d.files, &t.files, &r.files, &s.files, &p.files})
      if (f->threads > 0) korvane::set_threads(f->threads);
    // One call carries both settings, so it is made when either flag is given: --force alone
    // passes (true, true) and --no-sync alone passes (false, false). It comes before the commands
    // run, since they write the outputs.
    for (const file_options* f : {&d.files, &t.files, &r.files, &s.files, &p.files, &co.files})
      if (f->force || f->no_sync) set_output_settings(f->force, !f->no_sync);
    for (const file_options* f : {&d.files, &t.files, &r.files, &s.files, &p.files, &co.files})
      if (f->precision > 0) set_output_precision(f->precision);
    // A subcommand converts to true when it was parsed, and only one can be, so the order of these
    // tests does not matter.
    if (*coh) return run_coherence(co);
    if (*den) return run_denoise(d);
    if (*tr) return run_transform(t);
    if (*re) return run_reconstruct(r);
    if (*sc) return run_scalogram(s);
    if (*pk) return run_packets(p);
    if (*wl) return run_wavelets(w);
  } catch (const failure& f) {
    report_failure(cmd, f.what(), f.hint());
    return f.status();
  } catch (const std::invalid_argument& e) {
    report_failure(cmd, one_line(e.what()), "");
    return status_bad_usage;
  } catch (const std::bad_alloc&) {
    report_failure(cmd, "not enough memory", "");
    return status_bad_data;
  }
  // Reached only if no test above matched. A command that is registered but not added to the tests
  // would end here, with the bad usage status and no message.
  return status_bad_usage;
}
