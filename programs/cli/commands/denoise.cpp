// korvane denoise
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../commands.hpp"
#include "../engine.hpp"
#include "../failure.hpp"
#include "../io/files.hpp"
#include "../io/numbers.hpp"
#include "../io/stream_io.hpp"

namespace kcli {

namespace {

// How the levels of a series are chosen.
enum class level_rule {
  count,      // --level N
  auto_rule,  // --level auto: the library's rule; the default of the default method
  largest,    // --level max: the largest the method accepts
  up_to_4,    // the method's default count (the library's table: 4), or the largest when fewer
};
// (The largest, --level max, oversmooths with the older rules: on
// data/PieceRegular10.txt visushrink over swt gives RMSE 4.37 with it
// against 2.92 with 4 levels.)

struct series_plan {
  engine::denoise_request request;
  level_rule levels = level_rule::up_to_4;
  int count = 0;                       // level_rule::count
  int up_to = 4;                       // level_rule::up_to_4: the method's default count
};

// The levels for n samples; 0 leaves the choice to a method that makes it
// per wavelet (the default method with the auto rule).
int levels_for(const series_plan& p, int n) {
  // largest is worked out for every rule, but only the explicit count is refused for exceeding it.
  // With --level 6 and room for 4 levels the file is refused, while the default count quietly
  // drops to 4.
  const engine::denoise_request& r = p.request;
  const int largest = engine::largest_level(r, n);
  switch (p.levels) {
    case level_rule::count:
      // The largest > 0 test lets a count through when the engine reports no largest level:
      // p.count is then returned as it was given.
      if (p.count > largest && largest > 0)
        throw bad_data("has " + std::to_string(n) + " samples: " + r.method +
                           (r.wavelet.empty() ? std::string() : " with " + r.wavelet) + " takes at most " +
                           std::to_string(largest) + (largest == 1 ? " level" : " levels") + " of that many",
                       "--level auto chooses for the length, --level max takes the most there are");
      return p.count;
    case level_rule::auto_rule:
      // An empty wavelet is the mark resolve leaves for a method that picks its own. There is no
      // wavelet to work out a level from, so 0 is passed on.
      return r.wavelet.empty() ? 0 : engine::auto_level(r, n);
    case level_rule::largest:
      return largest;
    case level_rule::up_to_4:
      // A default of 4 on a series that allows only 2 levels gives 2, and on one that allows 9 it
      // gives 4. Short files therefore work without --level.
      return std::min(p.up_to, largest);
  }
  // Each enumerator returns or throws above, so this line only gives the function a result on the
  // path after the switch. A new rule needs its own case, or it will end up here as 0.
  return 0;
}

// Looks the option up by name in o.given instead of looking at its value. That tells an option
// written out with its default value from one left out, which the value alone cannot show.
bool given(const denoise_options& o, const char* name) {
  return std::find(o.given.begin(), o.given.end(), name) != o.given.end();
}

// "T" or "T1,T2,...": numbers >= 0.
std::vector<double> parse_thresholds(const std::string& text) {
  std::vector<double> out;
  std::size_t a = 0;
  for (;;) {
    // find returns npos for the last piece, and min turns that into the end of the text. For "3,2"
    // the first pass has a = 0, e = 1 and takes "3"; the second has a = 2, e = 3 and takes "2",
    // and e equal to the size ends the loop. A trailing comma leaves an empty last piece, which
    // parse_number gets to judge.
    const std::size_t e = std::min(text.find(',', a), text.size());
    const auto v = parse_number(text.substr(a, e - a));
    // Written as !(*v >= 0) and not *v < 0 because each comparison with NaN is false, so this form
    // refuses NaN as well. Infinity passes that test and is caught by isfinite.
    if (!v || !(*v >= 0) || !std::isfinite(*v))
      throw bad_usage("--threshold " + quote_token(text) +
                          ": give one threshold (a number >= 0) for every level, or one per level from the finest",
                      "e.g. --threshold 2.5 or --threshold 3,2,1.5,1");
    out.push_back(*v);
    if (e == text.size()) break;
    a = e + 1;
  }
  return out;
}

// The thresholds for J levels: one for all, or one per level.
std::vector<double> thresholds_for(const std::vector<double>& t, int J, bool level_given) {
  // One threshold is repeated for each level: 2.5 with J = 3 becomes 2.5, 2.5, 2.5. A longer list
  // has to match J exactly; it is neither cut nor padded.
  if (t.size() == 1) return std::vector<double>(static_cast<std::size_t>(J), t.front());
  if (t.size() == static_cast<std::size_t>(J)) return t;
  const std::string what = "--threshold gives " + std::to_string(t.size()) + " thresholds, and there " +
                           (J == 1 ? "is 1 level" : "are " + std::to_string(J) + " levels");
  // Both branches throw, and level_given only picks the advice. Someone who set the level count is
  // told to change the list, someone who did not is also offered the --level that would fit it.
  if (level_given) throw bad_usage(what, "give one threshold for every level, or one per level from the finest");
  // The request does not fit: a usage error, though the level count came from the data.
  throw bad_usage(what, "give --level " + std::to_string(t.size()) + ", or one threshold for every level");
}

std::string joined(const std::vector<std::string>& words) {
  std::string list;
  for (const auto& w : words) list += (list.empty() ? "" : ", ") + w;
  return list;
}

bool has(const std::vector<std::string>& words, const std::string& w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

// The request for series with every default filled in, checked before any
// file is read.
series_plan resolve(const denoise_options& o) {
  series_plan p;
  engine::denoise_request& r = p.request;
  const auto methods = engine::denoise_methods();
  // The first name in the engine's list serves as the default method, so the order of that list
  // matters here. resolve_image and resolve_stream choose their defaults in the same way.
  r.method = o.method.empty() ? methods.front() : o.method;
  // Callers have already turned away names that belong to no list of theirs, which is why the
  // message can say that a method missing here is one for images.
  if (!has(methods, r.method))
    throw bad_usage("--method " + o.method + " is for images", "series take " + joined(methods));
  if (o.dct_stage) throw bad_usage("--dct-stage is for images denoised by bayeswiener over modwt", "a series is denoised by its method alone");
  const engine::method_facts f = engine::facts(r.method);
  if (!o.wavelet.empty() && !engine::is_wavelet(o.wavelet))
    throw bad_usage("--wavelet " + o.wavelet + " is not a wavelet", "'korvane wavelets' lists them");
  // In this branch only the noise setting is copied from the options. r.wavelet stays empty, and
  // levels_for and describe rely on that emptiness to recognise a method that chooses for itself,
  // so it must not be filled in here.
  if (!f.own_wavelets.empty()) {
    // The default method chooses its wavelet, levels and stage itself over
    // the periodic maximal-overlap transform.
    for (const char* name : {"--wavelet", "--transform", "--extension", "--convolution", "--rule",
                             "--shifts", "--threshold", "--prior", "--laplace-scale"})
      if (given(o, name))
        throw bad_usage(std::string(name) + " has no part in " + r.method + ": it chooses among its own wavelets (" +
                            joined(f.own_wavelets) + "), their levels and its stage",
                        "name another --method to choose the " + std::string(name + 2) + " yourself");
    r.noise = given(o, "--noise") ? o.noise : std::string();  // its own default (robust) unless given
  } else {
    r.wavelet = o.wavelet.empty() ? f.wavelet : o.wavelet;
    // The wavelet typed by the user was checked above; this second check covers the one that comes
    // from the method's table.
    if (!engine::is_wavelet(r.wavelet))
      throw bad_usage("--wavelet " + r.wavelet + " is not a wavelet", "'korvane wavelets' lists them");
    r.transform = o.transform.empty() ? f.transforms.front() : o.transform;
    if (r.transform != "dwt" && r.transform != "swt" && r.transform != "modwt")
      throw bad_usage("--transform " + r.transform + ": choose dwt, swt or modwt");
    // The name is already known to be a real transform, so a miss means that this method does not
    // work over it. When the method has a single transform, the advice is simply to drop the
    // option.
    if (!has(f.transforms, r.transform)) {
      if (f.transforms.size() == 1)
        throw bad_usage("--method " + r.method + " works over the " + f.transforms.front() + ", not " + r.transform,
                        "drop --transform");
      throw bad_usage("--method " + r.method + " works over " + joined(f.transforms), r.transform == "modwt"
                          ? "use --method modwtshrink or modwtsure for the modwt"
                          : "");
    }
    // The extension depends on the transform just settled, so this has to come after it: sym for
    // dwt, per for swt and modwt, unless one was named.
    r.extension = !o.extension.empty() ? o.extension : r.transform == "dwt" ? "sym" : "per";
    r.convolution = o.convolution;
    r.rule = o.rule;
    // The method's default estimate (the library's table) and its guard
    // unless told; a named estimate is the historic rule, unguarded.
    r.noise = given(o, "--noise") ? o.noise : std::string();
    r.shifts = o.shifts;
    // The prior options are refused only when they were actually written. Their values are copied
    // below in any case, since o holds something for them even when the user said nothing.
    if (!f.prior && (given(o, "--prior") || given(o, "--laplace-scale")))
      throw bad_usage(std::string(given(o, "--prior") ? "--prior" : "--laplace-scale") + " is for empbayes");
    r.prior = o.prior;
    r.laplace_scale = o.laplace_scale;
  }
  if (o.level.empty()) {
    // The library's default for the method: a count (or fewer), or its auto rule.
    p.levels = f.own_wavelets.empty() && f.level_count > 0 ? level_rule::up_to_4 : level_rule::auto_rule;
    // Read only under level_rule::up_to_4. With the auto rule the value stored here has no effect.
    p.up_to = f.level_count;
  } else if (o.level == "auto") {
    p.levels = level_rule::auto_rule;
  } else if (o.level == "max") {
    p.levels = level_rule::largest;
  } else {
    p.levels = level_rule::count;
    // The length and digit tests come before std::stoi so that it sees one or two digits and can
    // neither throw nor overflow. "07" gives 7, "0" and "00" are refused as less than 1, and "100"
    // is refused for its length, which makes 99 the highest count that can be asked for.
    if (o.level.size() > 2 || o.level.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(o.level) < 1)
      throw bad_usage("--level " + quote_token(o.level) + ": give a number of levels (1 or more), auto or max");
    p.count = std::stoi(o.level);
  }
  r.sigma = o.sigma;
  if (!o.threshold.empty()) {
    // A given threshold leaves nothing to derive from a noise level, so naming either source of
    // one beside it is a contradiction and is refused instead of ignored.
    if (o.sigma || given(o, "--noise"))
      throw bad_usage(std::string("--threshold fixes the thresholds: ") + (o.sigma ? "--sigma" : "--noise") +
                      " has no part in them");
    r.thresholds = parse_thresholds(o.threshold);
    // Called for its check alone, and the result is dropped. --level 3 with two thresholds fails
    // here, before any file is opened. r.thresholds keeps the list as typed, because without a
    // fixed count the number of levels differs from file to file and the list is expanded for each
    // one.
    if (p.levels == level_rule::count) thresholds_for(r.thresholds, p.count, true);
  }
  return p;
}

// The request for images, checked likewise: the library's own defaults for
// what is not given.
engine::image_request resolve_image(const denoise_options& o) {
  const auto methods = engine::image_methods();
  engine::image_request r;
  r.method = o.method.empty() ? methods.front() : o.method;
  if (!has(methods, r.method)) throw bad_usage("--method " + o.method + " is for series", "images take " + joined(methods));
  if (!o.threshold.empty())
    throw bad_usage("--threshold is for series", "an image is shrunk by the thresholds of its method");
  if (!o.wavelet.empty() && !engine::is_wavelet(o.wavelet))
    throw bad_usage("--wavelet " + o.wavelet + " is not a wavelet", "'korvane wavelets' lists them");
  // Wavelet, transform and extension may stay empty here, unlike in resolve, which fills them in.
  // Code that reads an image request has to treat empty as the library's default, as describe and
  // stack_as_volume do.
  r.wavelet = o.wavelet;
  // 0 stands for a level count left to the library, and describe prints it as "auto levels".
  r.levels = o.level.empty() ? 0 : parse_level(o.level, "--level");
  if (!o.transform.empty() && o.transform != "dwt" && o.transform != "swt" && o.transform != "modwt")
    throw bad_usage("--transform " + o.transform + ": choose dwt, swt or modwt");
  r.transform = o.transform;
  r.extension = o.extension;
  r.rule = o.rule;
  r.shifts = o.shifts;
  r.dct_stage = o.dct_stage;
  // An empty transform is accepted because it means the default, which the hint relies on too. The
  // method has been filled in by now, so it can be compared directly.
  if (r.dct_stage && (r.method != "bayeswiener" || (!r.transform.empty() && r.transform != "modwt")))
    throw bad_usage("--dct-stage is for bayeswiener over modwt", "leave --method and --transform at their defaults");
  r.sigma = o.sigma;
  return r;
}

// What series and images get: each request, or the reason it cannot be
// made (raised for the first file of that kind).
struct denoise_plan {
  // After resolve_plan each kind has exactly one of its pair set: the request or the refusal.
  // run_denoise depends on this when it dereferences the refusal after finding no request.
  std::optional<series_plan> series;
  std::optional<failure> series_refusal;
  std::optional<engine::image_request> image;
  std::optional<failure> image_refusal;
};

denoise_plan resolve_plan(const denoise_options& o) {
  if (!o.method.empty() && !has(engine::denoise_methods(), o.method) && !has(engine::image_methods(), o.method))
    throw bad_usage("--method " + o.method + " is not a denoising method",
                    "the methods: " + joined(engine::denoise_methods()) + "; for images " +
                        joined(engine::image_methods()));
  denoise_plan p;
  // A failure is stored and not raised, since options that make no sense for series may be right
  // for images. --dct-stage, for instance, makes resolve throw while resolve_image can accept it.
  // Whether that matters is known only once a file of the refused kind turns up.
  try {
    p.series = resolve(o);
  } catch (const failure& f) {
    p.series_refusal = f;
  }
  try {
    p.image = resolve_image(o);
  } catch (const failure& f) {
    p.image_refusal = f;
  }
  // With both kinds refused no file could be processed, so the command stops before reading any.
  // Of the two reasons, the one for series is shown.
  if (!p.series && !p.image) throw *p.series_refusal;
  return p;
}

std::string describe(const engine::image_request& r, int rows, int cols) {
  // The defaults are fetched only to put words in place of empty fields; the request itself is not
  // changed. The size is printed width first, although the parameters come as rows, then cols.
  const engine::image_defaults d = engine::image_denoise_defaults();
  std::string text = r.method + ", " + (r.transform.empty() ? d.transform : r.transform) + ", " +
                     (r.wavelet.empty() ? d.wavelet : r.wavelet) + ", " +
                     (r.levels > 0 ? std::to_string(r.levels) + (r.levels == 1 ? " level" : " levels")
                                   : std::string("auto levels")) +
                     ", " + r.rule;
  if (r.shifts > 1) text += ", " + std::to_string(r.shifts) + " x " + std::to_string(r.shifts) + " shifts";
  if (r.dct_stage) text += ", the window stage";
  return text + " (" + std::to_string(cols) + " x " + std::to_string(rows) + ")";
}

// What a series got; `chosen`, what a method that chooses chose.
std::string describe(const engine::denoise_request& r, int level, const std::string& chosen) {
  // For a method that chooses for itself the wavelet, transform and level fields say nothing
  // useful, so the text is the method and whatever the engine reported as chosen.
  if (r.wavelet.empty()) return r.method + (chosen.empty() ? std::string() : ": " + chosen);
  std::string text = (r.thresholds.empty() ? r.method : std::string("fixed thresholds")) + ", " + r.transform +
                     ", " + r.wavelet + ", " + std::to_string(level) + (level == 1 ? " level" : " levels");
  // The shrinkage rule is named only where it plays a part: when the method's facts say it uses
  // one, or when fixed thresholds replace the method. Shifts are likewise shown only for dwt.
  if (engine::facts(r.method).rule || !r.thresholds.empty()) text += ", " + r.rule;
  if (r.shifts > 1 && r.transform == "dwt") text += ", " + std::to_string(r.shifts) + " shifts";
  if (!chosen.empty()) text += "; " + chosen;
  return text;
}

// A table read whole (no --column): its columns whose values rise strictly
// from row to row (a time or index column) are taken out of the channels,
// so that they are written back as they were; at least one column stays.
// Returns the names of those taken out.
std::vector<std::string> pass_rising_columns(dataset& d) {
  std::vector<std::string> passed;
  if (!is_table(d.fmt) || d.channels.size() < 2) return passed;
  std::vector<std::size_t> keep;
  for (std::size_t c = 0; c < d.channels.size(); ++c) {
    const std::vector<double>& v = d.channels[c];
    // A column needs at least three values to count as rising, as two values in order are too
    // little evidence of an index. 1, 2, 3 rises; 1, 2, 2 does not. A NaN makes the comparison
    // false, so a column holding one stays a channel.
    bool rising = v.size() >= 3;
    for (std::size_t i = 1; rising && i < v.size(); ++i) rising = v[i] > v[i - 1];
    if (!rising) keep.push_back(c);
  }
  // If every column rises, none is taken out, because there would be nothing left to denoise. If
  // none rises, there is nothing to do.
  if (keep.empty() || keep.size() == d.channels.size()) return passed;
  std::vector<std::vector<double>> channels;
  std::vector<std::string> names;
  std::vector<int> columns;
  for (std::size_t c = 0, k = 0; c < d.channels.size(); ++c) {
    // keep is in ascending order, so a single index k walking along it is enough to tell kept
    // columns from passed ones. Moving the kept data out of d.channels does no harm, as the whole
    // vector is replaced below.
    if (k < keep.size() && keep[k] == c) {
      channels.push_back(std::move(d.channels[c]));
      names.push_back(d.channel_names[c]);
      columns.push_back(d.table.columns[c]);
      ++k;
    } else {
      passed.push_back(d.channel_names[c]);
    }
  }
  // channels, channel_names and table.columns are parallel: entry c of each describes the same
  // channel. They have to be replaced together, or results would be written under the wrong
  // column.
  d.channels = std::move(channels);
  d.channel_names = std::move(names);
  d.table.columns = std::move(columns);
  return passed;
}

void say(const std::string& text) {
  // The line is put together first and written with one call, so that messages from files
  // processed at the same time do not mix within a line. It goes to stderr because standard output
  // may be carrying the denoised data.
  const std::string line = "korvane denoise: " + text + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// ---- the stream ------------------------------------------------------------------

// What a stream is asked for, every default filled in and checked.
engine::stream_request resolve_stream(const denoise_options& o) {
  for (const char* name : {"--outdir", "--in-place", "--jobs", "--keep-going", "--column", "--channel", "--input-format",
                           "--output-format", "--plot", "--plot-size", "--extension", "--convolution", "--noise", "--shifts",
                           "--dct-stage"})
    if (given(o, name))
      throw bad_usage(std::string(name) + " does not go with --stream",
                      "a stream extends its signal by its mirror image and estimates the noise from its finest "
                      "level; it takes --method, --wavelet, --level, --rule, --sigma, --threshold, --format, "
                      "--window, --nominal-length, --nan and -o");
  if (o.files.inputs.size() > 1)
    throw bad_usage("--stream takes one input (standard input by default), and there are " +
                    std::to_string(o.files.inputs.size()));
  const auto methods = engine::stream_methods();
  std::string list;
  for (const auto& m : methods) list += (list.empty() ? "" : ", ") + m;
  const std::string method = o.method.empty() ? methods.front() : o.method;
  if (std::find(methods.begin(), methods.end(), method) == methods.end())
    throw bad_usage("--method " + method + " does not stream", "the methods of a stream: " + list);
  // These two are caught here because resolve would accept them: it takes auto and max as rules to
  // be settled later from a length.
  if (o.level == "auto" || o.level == "max")
    throw bad_usage("--level " + o.level + " needs the signal's length, and a stream has none",
                    "give a number of levels (the default is 4)");
  // Works on a copy with the method and transform filled in, so that resolve checks the stream's
  // defaults and does not put in its own, which are meant for whole series.
  denoise_options d = o;
  d.method = method;
  if (d.transform.empty()) d.transform = method == "modwtshrink" || method == "bayesshrink" ? "modwt" : "swt";
  if (d.transform == "dwt")
    throw bad_usage("--stream works over swt or modwt, not dwt", "drop --transform, or give --transform swt");
  const series_plan p = resolve(d);
  const engine::denoise_request& r = p.request;
  engine::stream_request s;
  s.method = r.method;
  s.wavelet = r.wavelet;
  // auto and max were refused above, so what is left is an explicit count or the method's default
  // rule. The latter becomes a plain 4, as there is no length to limit it by.
  s.level = p.levels == level_rule::count ? p.count : 4;
  s.transform = r.transform;
  s.rule = r.rule;
  s.sigma = r.sigma;
  // The level count is final here, so the list can be expanded at once. Without --level, a list of
  // four thresholds fits and a list of three is refused.
  if (!r.thresholds.empty()) s.thresholds = thresholds_for(r.thresholds, s.level, true);
  s.window = o.window;
  s.nominal_length = o.nominal_length;
  return s;
}

std::string describe(const engine::stream_request& s) {
  std::string text = "stream: ";
  if (!s.thresholds.empty()) {
    text += "fixed thresholds";
    for (std::size_t j = 0; j < s.thresholds.size(); ++j) text += (j ? "," : " ") + format_number(s.thresholds[j]);
  } else {
    text += s.method;
  }
  text += " over " + s.transform + ", " + s.wavelet + ", " + std::to_string(s.level) +
          (s.level == 1 ? " level, " : " levels, ") + s.rule;
  // Fixed thresholds need no noise level, so the block and sigma details are left out for them.
  if (s.thresholds.empty()) {
    if (s.method == "sureshrink")
      text += ", blocks of " + std::to_string(s.window);
    // With a given sigma, methods other than sureshrink also show the sample count it is used
    // with: the nominal length if one is set, otherwise the window.
    if (s.sigma)
      text += ", sigma " + format_number(*s.sigma) +
              (s.method == "sureshrink" ? std::string()
                                        : " for " + std::to_string(s.nominal_length > 0 ? s.nominal_length : s.window) +
                                              " samples");
    else
      text += ", sigma from the last " + std::to_string(s.window) + " finest coefficients";
  }
  return text;
}

int run_stream(const denoise_options& o) {
  const engine::stream_request request = resolve_stream(o);
  const std::string input = o.files.inputs.empty() ? "-" : o.files.inputs.front();
  const std::string output = o.files.output.empty() ? "-" : o.files.output;
  // Dereferenced without a test, so o.format must already hold a name that parse_sample_format
  // knows.
  const sample_format fmt = *parse_sample_format(o.format);
  if (same_file(input, output))
    throw bad_usage("the output " + output + " is the input: a stream cannot replace its input", "choose another output");
  check_paths({input}, {{output, "-o"}}, false);
  // Raw binary doubles would only garble a terminal. The check applies to f64 alone, and only when
  // standard output really is a terminal, so pipes and redirections go through.
  if (output == "-" && fmt == sample_format::f64 && ::isatty(STDOUT_FILENO))
    throw bad_usage("will not write f64 data to the terminal", "give -o FILE, or redirect standard output");
  const nan_policy policy = nan_of(o.files);
  engine::stream s(request);
  if (o.verbose) say(describe(request) + "; delay " + std::to_string(s.delay()) + " samples");

  const std::string name = display_name(input);
  try {
    stream_input in(input);
    stream_output out(output);
    // One reader serves the whole stream, because the input arrives in blocks of up to 65536 bytes
    // whose ends need not fall between samples.
    sample_reader reader(fmt, policy);
    std::vector<char> buffer(std::size_t{1} << 16);
    std::vector<double> samples, denoised;
    std::string bytes;
    std::uint64_t written = 0;
    // Writes the first count values of denoised, not the whole vector: the engine lags behind its
    // input, so a push may produce fewer samples than it was given.
    auto emit = [&](std::size_t count) {
      bytes.clear();
      append_samples(fmt, std::span<const double>(denoised.data(), count), bytes);
      out.write(bytes);
      written += count;
    };
    // denoised is made as long as the input before push fills it. samples is cleared afterwards so
    // that the next block does not push the same values again.
    auto process = [&] {
      denoised.resize(samples.size());
      emit(s.push(samples, denoised));
      samples.clear();
    };
    for (;;) {
      const std::size_t n = in.read(buffer.data(), buffer.size());
      if (n == 0) break;
      reader.feed(std::string_view(buffer.data(), n), samples);
      process();
    }
    // The order of the ending matters. finish may still add samples to the vector, so they are
    // processed once more; only then does pending give the number the engine holds back, and flush
    // delivers those. Flushing earlier would end the signal before its last samples.
    reader.finish(samples);
    process();
    denoised.resize(s.pending());
    emit(s.flush(denoised));
    // Reached only when everything has been written. A failure on the way leaves the block before
    // the commit and is rethrown with the input's name in front.
    out.commit();
    if (o.verbose)
      say("stream: " + std::to_string(reader.values()) + " samples in, " + std::to_string(written) + " out");
  } catch (const failure& f) {
    throw prefixed(name, f);
  }
  return status_ok;
}

}  // namespace

// A grey stack of at least 8 pages (the volume's 3 levels) with the default
// method is a volume; a shorter one goes page by page at the image's 4 levels.
static bool stack_as_volume(const dataset& d, const engine::image_request& r) {
  // Each dimension must be at least 8, which is 2 to the power of the 3 levels. For wavelet,
  // transform and extension an empty field passes as well as the default spelled out; shifts or
  // the window stage send the stack to the page-by-page route. run_denoise asks the same question
  // again for its description, so both follow this one test.
  return d.image.pages >= 8 && d.channels.size() == 1 && d.image.rows >= 8 && d.image.cols >= 8 &&
         r.method == "bayeswiener" && r.shifts == 1 && !r.dct_stage && (r.wavelet.empty() || r.wavelet == "haar") &&
         (r.transform.empty() || r.transform == "modwt") && (r.extension.empty() || r.extension == "per");
}

// The pages of an image (a TIFF stack): a grey stack as a volume, else each
// page denoised as an image of its own.
static std::vector<std::vector<double>> denoise_pages(const dataset& d, const engine::image_request& r) {
  // A page count of 0 is treated as a single page.
  const int pages = std::max(d.image.pages, 1);
  if (pages == 1) return engine::denoise_color_image(d.channels, d.image.rows, d.image.cols, r);
  if (stack_as_volume(d, r)) return {engine::denoise_volume(d.channels.front(), pages, d.image.rows, d.image.cols, r)};
  // Each channel holds its pages one after another, n samples apiece, so page p starts at p * n.
  // With pages of 4 x 5, page 2 starts at sample 40. The casts come before the multiplication so
  // that large images do not overflow an int.
  const std::size_t n = static_cast<std::size_t>(d.image.rows) * static_cast<std::size_t>(d.image.cols);
  std::vector<std::vector<double>> out(d.channels.size(), std::vector<double>(n * static_cast<std::size_t>(pages)));
  // A buffer for one page in all its channels, refilled on each pass. The channels of a page go to
  // the engine together, as a colour image is denoised as a whole and not channel by channel.
  std::vector<std::vector<double>> page(d.channels.size(), std::vector<double>(n));
  for (std::size_t p = 0; p < static_cast<std::size_t>(pages); ++p) {
    for (std::size_t c = 0; c < d.channels.size(); ++c)
      std::copy_n(d.channels[c].begin() + static_cast<std::ptrdiff_t>(p * n), n, page[c].begin());
    const std::vector<std::vector<double>> e = engine::denoise_color_image(page, d.image.rows, d.image.cols, r);
    for (std::size_t c = 0; c < d.channels.size(); ++c)
      std::copy(e[c].begin(), e[c].end(), out[c].begin() + static_cast<std::ptrdiff_t>(p * n));
  }
  return out;
}

// What a colour image was denoised as, for --verbose.
static std::string image_channels_words(const image_layout& im) {
  static const char* const kinds[] = {"grey", "grey + alpha", "RGB", "RGBA"};
  // The clamp keeps the index within the four names whatever the channel count: 3 channels give
  // index 2, "RGB", and anything above 4 reads as "RGBA".
  std::string s = "; " + std::string(kinds[std::clamp(im.channels, 1, 4) - 1]);
  if (im.colours() == 3) s += " (opponent transform)";
  if (im.has_alpha()) s += ", alpha kept";
  return s;
}

int run_denoise(const denoise_options& o) {
  // The stream has its own checks and its own input and output handling, so it branches off before
  // any of the batch planning below.
  if (o.stream) return run_stream(o);
  for (const char* name : {"--format", "--window", "--nominal-length"})
    if (given(o, name)) throw bad_usage(std::string(name) + " is for a stream", "add --stream");
  // Settles all option questions that do not depend on a file's contents. Those that do, such as
  // the level count or the sigma range, wait until the file has been read.
  const denoise_plan plan = resolve_plan(o);
  plot_size size;
  if (!parse_plot_size(o.plot_size, size))
    throw bad_usage("--plot-size " + o.plot_size + ": give WIDTHxHEIGHT in pixels, each 100 to 8000");
  if (!o.plot.empty() && format_of_path(o.plot) != format::png)
    throw bad_usage("--plot " + o.plot + ": the picture is a PNG file", "name it FILE.png");
  const std::string ext = o.files.output_format.empty() ? "" : "." + o.files.output_format;
  check_output_folder("--plot", o.plot);
  const std::vector<batch_item> items = plan_outputs(o.files, "denoise", ext);
  const read_options ro = reading(o.files);
  const nan_policy np = nan_of(o.files);
  const bool batch = items.size() > 1;
  {
    // The pictures too: none may replace an input or another output.
    std::vector<std::string> inputs;
    std::vector<planned_output> outputs;
    for (const auto& item : items) {
      inputs.push_back(item.input);
      outputs.push_back({item.output, "-o"});
    }
    if (!o.plot.empty())
      for (const auto& item : items) outputs.push_back({plot_name_for(o.plot, item.input, batch), "--plot"});
    // All results and pictures are checked in one call before the first file is written, so a
    // clash between two late items does not surface halfway through the batch.
    check_paths(inputs, outputs, o.files.in_place);
  }

  batch_options bo;
  bo.command = "denoise";
  bo.done_word = "denoised";
  bo.jobs = o.files.jobs;
  bo.quiet = o.files.quiet;
  bo.keep_going = o.files.keep_going;
  // The function below handles one item and may run for several at once, depending on the job
  // count. It treats the plan as read-only: each item copies its request and changes the copy, so
  // nothing set for one file reaches another.
  return run_batch(
      items,
      [&](const batch_item& item) {
        const std::string bytes = read_bytes(item.input);
        dataset d = read_dataset(item.input, bytes, ro);
        apply_nan_policy(d, np);
        // Rising columns are set aside only when the user named no columns. A column asked for by
        // name is denoised even if it looks like an index.
        const std::vector<std::string> passed =
            ro.columns.empty() ? pass_rising_columns(d) : std::vector<std::string>{};
        if (o.verbose)
          for (const auto& name : passed)
            say(display_name(item.input) + ": " + name +
                " rises steadily (a time or index column): written back unchanged (choose columns with --column)");
        // The output format and whether it can hold this data are settled before denoising, so an
        // impossible output fails before the long computation.
        const format out_format = output_format(o.files, item.output, d.fmt);
        check_terminal_output(item.output, out_format);
        check_writable(d, d.channels.size(), out_format);
        std::vector<std::vector<double>> out;
        std::string what;
        if (d.is_image()) {
          if (!plan.image) throw *plan.image_refusal;
          engine::image_request r = *plan.image;
          r.maxval = d.image.maxval;
          // A maxval of 0 or less marks an image with float samples, here and in the tests below.
          // Such an image has no fixed top value, so its own low and high set the range.
          if (d.image.maxval <= 0) {  // float samples: within the range they came in
            r.minval = d.image.float_low;
            r.maxval = d.image.float_high;
          }
          // Turns a sigma given as a fraction of the range into the units of the samples. 0.1
          // becomes 25.5 for a maxval of 255, and 0.4 for float samples from -1 to 3.
          if (r.sigma && o.sigma_unit == "range")
            r.sigma = *r.sigma * (d.image.maxval > 0 ? d.image.maxval : d.image.float_high - d.image.float_low);
          out = denoise_pages(d, r);
          what = describe(r, d.image.rows, d.image.cols);
          if (d.image.channels > 1) what += image_channels_words(d.image);
          if (d.image.pages > 1)
            what += "; " + std::to_string(d.image.pages) +
                    (stack_as_volume(d, r) ? " pages as a volume (3-D Haar, 7 detail bands a level)"
                                           : " pages, each on its own");
          if (o.verbose) {
            // The first channel's (or page's) level count and noise level.
            const std::span<const double> first = std::span<const double>(d.channels.front()).first(
                static_cast<std::size_t>(d.image.rows) * d.image.cols);
            // Worked out again for the message alone, after the image has been denoised. Only the
            // first rows * cols samples of the first channel are used, so for a stack or a colour
            // image the line describes that one plane.
            const double sigma = engine::image_sigma(first, d.image.rows, d.image.cols, r);
            const int levels = engine::image_levels(first, d.image.rows, d.image.cols, r, sigma);
            char range[96];
            if (d.image.maxval > 0)
              std::snprintf(range, sizeof range, "grey levels of 0 to %d", d.image.maxval);
            else
              std::snprintf(range, sizeof range, "in the file's values of %g to %g", r.minval, r.maxval);
            char line[240];
            std::snprintf(line, sizeof line, "%d %s, sigma %.4g %s (%s)", levels, levels == 1 ? "level" : "levels",
                          sigma, range,
                          r.sigma ? (o.sigma_unit == "range" ? "--sigma times the range" : "--sigma")
                                  : "estimated");
            say(display_name(item.input) + ": " + line);
            if (d.image.channels == 1 && d.image.pages == 1) {
              const std::string guard = engine::image_guard_words(d.channels.front(), d.image.rows, d.image.cols, r);
              if (!guard.empty()) say(display_name(item.input) + ": " + guard);
            }
          }
        } else {
          if (!plan.series) throw *plan.series_refusal;
          // Refused here and not in resolve, because in a mixed batch the same option is right for
          // the images. Only a series that is actually met makes it an error.
          if (given(o, "--sigma-unit") && o.sigma_unit == "range")
            throw bad_usage("--sigma-unit range is for images", "a series' --sigma is in the units of its values");
          engine::denoise_request r = plan.series->request;
          // The level count is settled per file, since under every rule but a fixed count it can
          // vary with the length. In a batch, a short series may get fewer levels than a long one.
          const int level = levels_for(*plan.series, static_cast<int>(d.length()));
          r.level = level;
          if (!r.thresholds.empty())
            r.thresholds = thresholds_for(r.thresholds, level, plan.series->levels == level_rule::count);
          std::string chosen;
          // Channels are denoised one by one with the same request. A method that chooses may
          // decide differently for each, so the choices are gathered with the channel's name in
          // front when there are several.
          for (std::size_t c = 0; c < d.channels.size(); ++c) {
            std::string one;
            out.push_back(engine::denoise(d.channels[c], r, &one));
            if (!one.empty())
              chosen += (chosen.empty() ? "" : "; ") +
                        (d.channels.size() > 1 ? d.channel_names[c] + " " : std::string()) + one;
          }
          what = describe(r, level, chosen);
        }
        // The result is written before any plotting, so a picture that fails does not cost the
        // denoised data.
        write_output(item.output, encode_dataset(d, out, out_format));
        if (o.verbose) say(display_name(item.input) + ": " + what);
        if (o.plot.empty()) return;
        const std::string picture = plot_name_for(o.plot, item.input, batch);
        const std::string title = title_name(item.input) + ": " + what;
        if (d.is_image()) {
          if (d.image.pages <= 1 && d.image.maxval > 0) {
            plot_image_denoise(picture, title, d.image.rows, d.image.cols, d.channels, out, d.image.maxval, size);
            return;
          }
          // A stack shows its first page; a float image the range it came in.
          const std::size_t n = static_cast<std::size_t>(d.image.rows) * static_cast<std::size_t>(d.image.cols);
          // Copies of the first page only, because the plot function takes one plane of rows *
          // cols samples per channel. The written output is not touched.
          std::vector<std::vector<double>> first_in, first_out;
          for (std::size_t c = 0; c < d.channels.size(); ++c) {
            first_in.emplace_back(d.channels[c].begin(), d.channels[c].begin() + static_cast<std::ptrdiff_t>(n));
            first_out.emplace_back(out[c].begin(), out[c].begin() + static_cast<std::ptrdiff_t>(n));
            if (d.image.maxval <= 0)
              for (std::size_t i = 0; i < n; ++i) {
                // Shifts float samples so that their lowest value becomes 0, to match top, which
                // is the width of the range. In a file ranging from -2 to 6, a sample of 0 is
                // drawn as 2 out of 8. Input and output get the same shift and stay comparable.
                first_in[c][i] -= d.image.float_low;
                first_out[c][i] -= d.image.float_low;
              }
          }
          // The tiny floor keeps top above zero for a float image whose samples are all equal,
          // where high minus low is 0.
          const double top = d.image.maxval > 0 ? d.image.maxval : std::max(d.image.float_high - d.image.float_low, 1e-300);
          plot_image_denoise(picture, title, d.image.rows, d.image.cols, first_in, first_out, top, size);
          return;
        }
        time_axis t;
        // Only audio brings a known sampling rate, so its axis is in seconds: at 8000 samples a
        // second dt is 0.000125. Other series keep the defaults of time_axis.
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
