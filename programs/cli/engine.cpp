// The tool's calls into libkorvane's C++ interface.
#include "engine.hpp"

#include <korvane/korvane.hpp>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "failure.hpp"
#include "io/numbers.hpp"
#include "option_ranges.hpp"

namespace kcli::engine {

namespace {

// Translates the tool's plain requests, made of strings and numbers, into calls of the korvane
// library, and copies the results into structs that own their data. The commands thus handle names
// and vectors, while parsing names into library types happens here. Most functions keep nothing
// between calls; denoise is the exception, with a denoiser kept per thread and one progress bar
// shared by the process. In each call the options are set before the transform runs and results
// are copied out before the library object goes.
korvane::method method_of(const std::string& m) { return korvane::parse_method(m); }

// A risk or a weight in a verbose line: three significant digits (a risk of
// a signal of small amplitude is far below 1e-6).
std::string short_number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", v);
  return text;
}

}  // namespace

const char* library_version() noexcept { return korvane::version(); }

// ---- wavelets ---------------------------------------------------------------

namespace {

// The fields are filled by position, so their order must match the declaration of wavelet_info.
wavelet_info info_of(const korvane::wavelet& w) {
  return {w.name(), w.family(), w.filter_length(), w.orthogonal(), w.vanishing_moments()};
}

}  // namespace

std::vector<wavelet_info> wavelets() {
  std::vector<wavelet_info> out;
  for (const auto& name : korvane::wavelet::names()) out.push_back(info_of(korvane::wavelet(name)));
  return out;
}

// The match is exact, capitals included. The commands call this while checking options, before a
// wavelet is built from the name.
bool is_wavelet(const std::string& name) {
  const auto names = korvane::wavelet::names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

wavelet_filters filters(const std::string& name) {
  const korvane::wavelet w(name);
  // The library hands out views of the filters, and w ends with this function, so the values are
  // copied into vectors.
  auto v = [](std::span<const double> s) { return std::vector<double>(s.begin(), s.end()); };
  return {info_of(w), v(w.dec_lo()), v(w.dec_hi()), v(w.rec_lo()), v(w.rec_hi())};
}

// ---- denoising ----------------------------------------------------------------

// The library's table, its default first.
std::vector<std::string> denoise_methods() {
  std::vector<std::string> out{korvane::to_string(korvane::default_denoise_method)};
  // The default already stands first and is skipped here, so it is not listed twice.
  for (const korvane::method_info& i : korvane::method_table())
    if (i.name != out.front()) out.push_back(i.name);
  return out;
}

// Looks the method up in the library's table and turns its types into strings. The transforms stay
// empty for a method with its own wavelets, and the functions below take non-empty own_wavelets as
// the mark of such a method.
method_facts facts(const std::string& method) {
  const korvane::method_info i = korvane::describe(korvane::parse_denoise_method(method));
  method_facts f;
  // A method of its own wavelets has its own transform too: none to choose.
  if (i.own_wavelets.empty())
    for (const korvane::method m : i.transforms) f.transforms.emplace_back(korvane::to_string(m));
  f.own_wavelets = i.own_wavelets;
  f.prior = i.prior;
  f.rule = i.rule.has_value();
  f.wavelet = i.wavelet;
  f.level_count = i.level_count;
  f.noise = i.noise;
  f.summary = i.summary;
  return f;
}

std::string method_defaults_text() {
  std::string out = "Methods and their defaults (the library's table; the first transform is the default):\n"
                    "  method       transforms     wavelet  levels       noise\n";
  for (const korvane::method_info& i : korvane::method_table()) {
    std::string transforms;
    for (const korvane::method m : i.transforms)
      transforms += (transforms.empty() ? "" : ",") + std::string(korvane::to_string(m));
    char line[320];
    // These methods have no single wavelet or level count for the columns, so the row names their
    // wavelets in a phrase instead.
    if (!i.own_wavelets.empty()) {
      std::string wavelets;
      for (std::size_t k = 0; k < i.own_wavelets.size(); ++k) wavelets += (k ? ", " : "") + i.own_wavelets[k];
      std::snprintf(line, sizeof line, "  %-12s %-14s its own (%s), auto levels for each, noise %s\n", i.name.c_str(),
                    transforms.c_str(), wavelets.c_str(), i.noise.c_str());
    } else {
      // A level count of 5 reads "5 or fewer"; 0 means the count is chosen from the series and
      // reads "auto".
      const std::string levels = i.level_count > 0 ? std::to_string(i.level_count) + " or fewer" : "auto";
      std::snprintf(line, sizeof line, "  %-12s %-14s %-8s %-12s %s\n", i.name.c_str(), transforms.c_str(),
                    i.wavelet.c_str(), levels.c_str(), i.noise.c_str());
    }
    out += line;
  }
  return out;
}

namespace {

// The wavelet whose filter bounds the levels: the method's own, or for a
// method of its own wavelets the shortest of them.
std::string level_wavelet(const denoise_request& r) {
  // With own wavelets the wavelet in the request is not looked at, so the level limits do not
  // depend on it.
  const method_facts f = facts(r.method);
  return f.own_wavelets.empty() ? r.wavelet : f.own_wavelets.front();
}

// An empty string or a level of 0 leaves the library's default in place; the other fields are
// copied as they come. A setting added here must also go into key_of, or denoise would reuse a
// kept denoiser built with another value of it.
korvane::denoise_options denoise_options_of(const denoise_request& r) {
  korvane::denoise_options o;
  o.rule = korvane::parse_denoise_method(r.method);
  if (!r.wavelet.empty()) o.wavelet = r.wavelet;
  if (r.level > 0) o.levels = r.level;
  if (!r.transform.empty()) o.transform = method_of(r.transform);
  if (!r.extension.empty()) o.ext = korvane::parse_extension(r.extension);
  if (!r.convolution.empty()) o.conv = korvane::parse_convolution(r.convolution);
  if (!r.rule.empty()) o.threshold = korvane::parse_threshold_rule(r.rule);
  if (!r.noise.empty()) o.noise = korvane::parse_noise_estimate(r.noise);
  if (!r.prior.empty()) o.eb_prior = korvane::parse_prior(r.prior);
  o.laplace_scale = r.laplace_scale;
  o.shifts = r.shifts;
  o.sigma = r.sigma;
  o.refuse_non_finite = true;
  o.thresholds = r.thresholds;
  return o;
}

// A progress bar on standard error for a denoise that takes more than a
// second, when standard error is a terminal: one line that fits the
// terminal's width (never wrapping), drawn again at most every 100 ms and
// cleared at the end. One series draws at a time (the first to start).
std::atomic<bool> bar_taken{false};

// Lives for one run of a kept denoiser. The constructor tries to claim the single bar, the call
// operator draws when it is time, and the destructor clears the line and frees the claim for the
// next series. It cannot be copied, as a copy would free the claim twice.
class progress_bar {
 public:
  progress_bar() : start_(std::chrono::steady_clock::now()) {
    // The terminal test comes first, so that a run without a terminal never claims the bar.
    // exchange returns the old value, so of several threads starting together just one gets false
    // and draws.
    on_ = ::isatty(STDERR_FILENO) == 1 && !bar_taken.exchange(true);
  }
  ~progress_bar() {
    if (!on_) return;
    // Nothing is cleared unless something was drawn, so a short run leaves standard error
    // untouched.
    if (drawn_) {
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
    }
    bar_taken = false;
  }
  progress_bar(const progress_bar&) = delete;
  progress_bar& operator=(const progress_bar&) = delete;
  bool active() const { return on_; }
  bool operator()(double share) {
    if (!on_) return true;
    const auto now = std::chrono::steady_clock::now();
    // Two limits: nothing in the first second, and then at least 100 ms between drawings.
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return true;
    last_ = now;
    winsize ws{};
    // The width is asked again for each drawing, so a resized window is followed; 80 columns stand
    // in when the terminal does not tell.
    const int columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    const std::string label = "korvane denoise: ";
    char pct[16];
    std::snprintf(pct, sizeof pct, " %3d%%", static_cast<int>(share * 100.0));
    // One column spare: the cursor never reaches the last one.
    const int room = columns - 1 - static_cast<int>(label.size()) - static_cast<int>(std::string(pct).size()) - 2;
    std::string line = "\r" + label;
    // Below 4 cells, which is under 29 columns, the bar and label give way to the percentage
    // alone, and under 6 columns nothing is drawn.
    if (room >= 4) {
      // The clamp keeps both string lengths from going negative if the share falls outside 0 to 1.
      const int filled = std::clamp(static_cast<int>(share * room), 0, room);
      line += "[" + std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(room - filled), ' ') + "]";
      line += pct;
    } else if (columns - 1 >= static_cast<int>(std::string(pct).size())) {
      line = "\r" + std::string(pct);
    } else {
      return true;
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
    return true;
  }

 private:
  std::chrono::steady_clock::time_point start_, last_{};
  bool on_ = false, drawn_ = false;
};

// One denoiser per thread, kept for the next series of the same length and
// settings (the default method's plans and kernels are made once). The first
// series of a length and settings runs alone, without a denoiser: keeping
// the kernels costs more than making them once, and most runs have one
// series. Only the second one of the same key makes the kept denoiser.
struct kept_denoiser {
  // Describes the denoiser in d. The two change together: a key without its denoiser would make
  // the next series look served.
  std::string key;
  std::unique_ptr<korvane::denoiser> d;
  std::string seen;  // the key of the last series that ran alone
};
// Each thread has its own, so no lock is needed, and a batch on several threads makes up to one
// denoiser for each.
thread_local kept_denoiser kept;

// Up to this length a series runs in well under a second, so that its
// progress bar (the denoiser's progress calls) would never be drawn.
constexpr int alone_at_most = 1 << 14;

// Joins every setting that shapes a denoiser, with bars between them so that neighbouring fields
// cannot run together. Thresholds are left out because denoise returns before the key is made when
// they are given.
std::string key_of(const denoise_request& r, int n) {
  std::string k = std::to_string(n) + "|" + r.method + "|" + r.wavelet + "|" + std::to_string(r.level) + "|" +
                  r.transform + "|" + r.extension + "|" + r.convolution + "|" + r.rule + "|" + r.noise + "|" +
                  r.prior + "|" + std::to_string(r.shifts) + "|";
  char buf[64];
  if (r.laplace_scale) {
    // Hexadecimal floating point is exact, so two different values never share a key; six decimals
    // would turn both 1e-7 and 2e-7 into 0.000000.
    std::snprintf(buf, sizeof buf, "%a", *r.laplace_scale);
    k += buf;
  }
  k += "|";
  if (r.sigma) {
    std::snprintf(buf, sizeof buf, "%a", *r.sigma);
    k += buf;
  }
  return k;
}

}  // namespace

// The largest level count a request may ask for: the smaller of the shrinkage rule's limit for the
// filter and what the transform itself takes, and never below 0.
int largest_level(const denoise_request& r, int n) {
  const korvane::wavelet w(level_wavelet(r));
  const int rule = korvane::shrink_level_limit(n, w.filter_length());
  const method_facts f = facts(r.method);
  // A transform in the request wins, then the method's first one. The list is empty for a method
  // with its own wavelets, and modwt is used for the limit.
  const std::string transform = r.transform.empty() ? (f.transforms.empty() ? "modwt" : f.transforms.front())
                                                    : r.transform;
  return std::max(0, std::min(rule, korvane::max_level(method_of(transform), n)));
}

int auto_level(const denoise_request& r, int n) { return korvane::auto_levels(n, level_wavelet(r)); }

// Denoises one series by one of three routes: a direct library call when thresholds are given, a
// single run without a kept denoiser, or the thread's kept denoiser. When chosen is not null it
// may receive a sentence on what the method did; it is left alone if there is nothing to tell, so
// the caller should pass an empty string.
std::vector<double> denoise(std::span<const double> x, const denoise_request& r, std::string* chosen) {
  const int n = static_cast<int>(x.size());
  // An explicit level passes here without a look at the length; only the automatic choice can come
  // out below 1. With a filter of length 8 the message asks for at least 14 samples.
  if ((r.level > 0 ? r.level : auto_level(r, n)) < 1) {
    const std::string w = level_wavelet(r);
    const korvane::wavelet wl(w);
    throw bad_data("has " + std::to_string(n) + " samples, too few for one level with " + w + " (at least " +
                       std::to_string(2 * (wl.filter_length() - 1)) + ")",
                   facts(r.method).own_wavelets.empty() ? "a shorter wavelet (e.g. --wavelet haar) needs fewer samples"
                                                        : "");
  }
  if (!r.thresholds.empty()) {
    // There must be one threshold per level, so a list needs an explicit level: with the level
    // left at 0, three thresholds are refused.
    if (r.thresholds.size() != static_cast<std::size_t>(r.level))
      throw bad_usage(std::to_string(r.thresholds.size()) + " thresholds for " + std::to_string(r.level) + " levels");
    return korvane::denoise(x, denoise_options_of(r));
  }
  const std::string key = key_of(r, n);
  // sureselect: the first series of a key runs alone (nothing kept), with its choice.
  korvane::sureselect_choice alone;
  // For one key in a row, the first series runs alone, the second builds the denoiser and the
  // third reuses it. Just the last lone key is remembered, so lengths that alternate as A, B, A, B
  // run alone each time. Methods without their own wavelets, and series longer than alone_at_most,
  // build the denoiser at once.
  const bool runs_alone = !facts(r.method).own_wavelets.empty() && (kept.key != key || !kept.d) &&
                          kept.seen != key && n <= alone_at_most;
  if (runs_alone) kept.seen = key;
  if (!runs_alone && (kept.key != key || !kept.d)) {
    // The old denoiser goes before the new one is made, so the two never take memory together. The
    // key is set last: if the constructor throws, the thread is left with no key and no denoiser,
    // and the next series starts afresh.
    kept.d.reset();
    kept.key.clear();
    kept.d = std::make_unique<korvane::denoiser>(n, denoise_options_of(r));
    kept.key = key;
  }
  std::vector<double> out(x.size());
  if (runs_alone) {
    korvane::denoise(x, denoise_options_of(r), out, alone);
  } else {
    progress_bar bar;
    // The callback refers to bar, which ends with this block, while the denoiser stays for later
    // series. Both ways out, the catch and the normal end, must therefore remove the callback
    // before bar is gone.
    if (bar.active()) kept.d->set_progress([&bar](double share) { return bar(share); });
    try {
      kept.d->run(x, out);
    } catch (...) {
      kept.d->set_progress({});
      throw;
    }
    kept.d->set_progress({});
  }
  if (chosen && !facts(r.method).own_wavelets.empty()) {
    // The choice is read from wherever this series ran; last_choice of the kept denoiser would
    // belong to an earlier series after a lone run.
    const korvane::sureselect_choice& c = runs_alone ? alone : kept.d->last_choice();
    *chosen = c.wavelet.empty() ? std::string("no noise found, the series kept as it is")
                                : "chose " + c.wavelet + ", " + std::to_string(c.levels) +
                                      (c.levels == 1 ? " level" : " levels") +
                                      (c.two_stage ? ", two stages" : ", the pilot alone");
    // These notes are added to the sentence above. A kept input is tested first, so the weight is
    // reported only for a real blend.
    if (c.input_kept)
      *chosen += "; kept the noisy input: the estimate's risk (" + short_number(c.risk) +
                 ") was not below the input's";
    else if (c.weight < 1.0)
      *chosen += "; blended the estimate with the noisy input (weight " + short_number(c.weight) +
                 "): the estimate's risk (" + short_number(c.risk) + ") was not below the input's";
  }
  // Methods without their own wavelets never run alone, so kept.d is set here. Their note is the
  // whole text and is written only if the guard stepped in.
  if (chosen && facts(r.method).own_wavelets.empty() && r.thresholds.empty()) {
    // The guard of the other methods: what it returned instead of the estimate.
    const korvane::sureselect_choice& c = kept.d->last_choice();
    if (c.input_kept)
      *chosen = "kept the noisy input: the estimate's risk (" + short_number(c.risk) + ") was not below the input's";
    else if (c.weight < 1.0)
      *chosen = "blended the estimate with the noisy input (weight " + short_number(c.weight) +
                "): the estimate's risk (" + short_number(c.risk) + ") was not below the input's";
  }
  return out;
}

// ---- images -------------------------------------------------------------------------

std::vector<std::string> image_methods() {
  const korvane::image_method all[] = {korvane::image_method::bayeswiener, korvane::image_method::bayesshrink,
                                       korvane::image_method::visushrink, korvane::image_method::sureshrink};
  // The default is read from a fresh options object, so the list follows the library if its
  // default changes.
  const korvane::image_method first = korvane::image_denoise_options{}.method;
  std::vector<std::string> out{korvane::to_string(first)};
  for (const auto m : all)
    if (m != first) out.push_back(korvane::to_string(m));
  return out;
}

image_defaults image_denoise_defaults() {
  const korvane::image_denoise_options o;
  return {korvane::to_string(o.method), o.wavelet, korvane::to_string(o.transform)};
}

namespace {
// Declared ahead because the functions below use it before its definition.
korvane::image_denoise_options image_options(const image_request& r);
}

std::vector<std::vector<double>> denoise_color_image(const std::vector<std::vector<double>>& channels, int rows,
                                                     int cols, const image_request& r) {
  // A single channel takes the grey path, with no colour options involved.
  if (channels.size() == 1) return {denoise_image(channels.front(), rows, cols, r)};
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  korvane::color_options c;
  c.channels = static_cast<int>(channels.size());
  c.layout = korvane::channel_layout::planar;
  std::vector<double> planes(n * channels.size());
  // Channel ch fills the values from ch * n up to (ch + 1) * n: in an image of 2 rows and 3
  // columns, channel 1 takes places 6 to 11. Each channel must hold rows * cols values.
  for (std::size_t ch = 0; ch < channels.size(); ++ch) std::copy(channels[ch].begin(), channels[ch].end(), planes.begin() + static_cast<std::ptrdiff_t>(ch * n));
  // The same buffer serves as input and output, so the loop below splits the result and not the
  // original.
  korvane::denoise_color_image(planes, rows, cols, c, image_options(r), planes);
  std::vector<std::vector<double>> out(channels.size());
  for (std::size_t ch = 0; ch < channels.size(); ++ch)
    out[ch].assign(planes.begin() + static_cast<std::ptrdiff_t>(ch * n), planes.begin() + static_cast<std::ptrdiff_t>((ch + 1) * n));
  return out;
}

std::vector<double> denoise_image(std::span<const double> grid, int rows, int cols, const image_request& r) {
  return korvane::denoise_image(grid, rows, cols, image_options(r));
}

// Only the levels, the noise and the value range of the request count for a stack; its method,
// wavelet, transform, rule and shifts are not read.
std::vector<double> denoise_volume(std::span<const double> stack, int pages, int rows, int cols, const image_request& r) {
  korvane::volume_denoise_options o;
  if (r.levels > 0) o.levels = r.levels;
  o.sigma = r.sigma;
  o.range = korvane::value_range{r.minval, r.maxval};
  o.refuse_non_finite = true;
  return korvane::denoise_volume(stack, pages, rows, cols, o);
}

namespace {
// Empty strings for the wavelet, transform and extension keep the library's defaults. The method
// and rule are parsed without that test, so a request must always carry them. The levels go
// through even as 0, unlike in denoise_options_of.
korvane::image_denoise_options image_options(const image_request& r) {
  korvane::image_denoise_options o;
  o.method = korvane::parse_image_method(r.method);
  if (!r.wavelet.empty()) o.wavelet = r.wavelet;
  o.levels = r.levels;
  if (!r.transform.empty()) o.transform = method_of(r.transform);
  if (!r.extension.empty()) o.ext = korvane::parse_extension(r.extension);
  o.rule = korvane::parse_threshold_rule(r.rule);
  o.shifts = r.shifts;
  o.dct_stage = r.dct_stage;
  o.sigma = r.sigma;
  o.range = korvane::value_range{r.minval, r.maxval};
  o.refuse_non_finite = true;
  return o;
}
}  // namespace

// Gives the level count to report for an image: the one asked for, or else the library's choice
// for this grid and noise. The sigma argument replaces the request's, so that a caller can pass
// the value from image_sigma.
int image_levels(std::span<const double> grid, int rows, int cols, const image_request& r, double sigma) {
  if (r.levels > 0) return r.levels;
  korvane::image_denoise_options o = image_options(r);
  o.sigma = sigma;
  return korvane::image_denoise_levels(grid, rows, cols, o);
}

// A sigma in the request is returned as it is, and the estimate is made only without one.
double image_sigma(std::span<const double> grid, int rows, int cols, const image_request& r) {
  return r.sigma ? *r.sigma : korvane::estimate_image_noise(grid, rows, cols);
}

// The report comes only with a full run, so this denoises the image again with the same options as
// denoise_image and drops the pixels. It costs as much as the denoising itself, and returns an
// empty string if the guard did not step in.
std::string image_guard_words(std::span<const double> grid, int rows, int cols, const image_request& r) {
  std::vector<double> out(grid.size());
  korvane::image_guard_report g;
  korvane::denoise_image(grid, rows, cols, image_options(r), out, g);
  if (!g.fired) return "";
  char s[200];
  std::snprintf(s, sizeof s,
                "the estimate's risk (%.3g a pixel) was above the noisy image's (%.3g): blended back, %.2f of the "
                "estimate",
                g.estimate_risk, g.noisy_risk, g.weight);
  return s;
}

// ---- streams ------------------------------------------------------------------------

std::vector<std::string> stream_methods() { return {"visushrink", "sureshrink", "modwtshrink", "bayesshrink"}; }

// Holds the library's stream denoiser behind the public class, whose methods pass their calls
// straight on to it.
struct stream::impl {
  korvane::stream_denoiser s;
  explicit impl(const stream_request& r) : s(r.wavelet, r.level, options_of(r)) {}
  // Static, because it runs while s is still being built and no member can be used yet.
  static korvane::stream_options options_of(const stream_request& r) {
    korvane::stream_options o;
    o.transform = method_of(r.transform);
    o.rule = korvane::parse_threshold_rule(r.rule);
    // Given thresholds win over the method's name. Of the names in stream_methods, visushrink and
    // modwtshrink both reach the last branch and differ here only by the transform the request
    // carries.
    if (!r.thresholds.empty()) {
      o.thresholds = korvane::stream_thresholds::fixed;
      o.fixed = r.thresholds;
    } else if (r.method == "sureshrink") {
      o.thresholds = korvane::stream_thresholds::sure;
    } else if (r.method == "bayesshrink") {
      o.thresholds = korvane::stream_thresholds::bayes;
    } else {
      o.thresholds = korvane::stream_thresholds::universal;
    }
    o.sigma = r.sigma;
    o.window = r.window;
    o.nominal_length = r.nominal_length;
    return o;
  }
};

stream::stream(const stream_request& r) : impl_(std::make_unique<impl>(r)) {}
// Defined here and not in the class, since impl must be a complete type where the pointer to it is
// destroyed.
stream::~stream() = default;
std::size_t stream::push(std::span<const double> in, std::span<double> out) { return impl_->s.push(in, out); }
std::size_t stream::flush(std::span<double> out) { return impl_->s.flush(out); }
long long stream::delay() const noexcept { return impl_->s.delay(); }
std::size_t stream::pending() const noexcept { return impl_->s.pending(); }
int stream::filter_length() const noexcept { return impl_->s.filter_length(); }

// ---- transforms -------------------------------------------------------------------

namespace {

// The levels of a transform or a packet tree when none are asked for: the
// shrinkage rule's limit for the filter, within what the transform takes,
// and at least one where the transform takes one.
int default_transform_levels(korvane::method m, int n, const korvane::wavelet& w) {
  // With a limit of 4 and a transform that takes 3 the result is 3; a limit of 0 is raised to 1,
  // but only if the transform takes a level at all, and otherwise it stays 0.
  const int most = korvane::max_level(m, n);
  return std::max(std::min(korvane::shrink_level_limit(n, w.filter_length()), most), std::min(1, most));
}

}  // namespace

// Transforms the series and records with the coefficients all that inverse needs to rebuild it:
// wavelet, method, extension, convolution, levels and length. The extension and convolution are
// read back from the transform, so the file names what was used even when a default applied.
coefficient_file forward(std::span<const double> x, const transform_request& r) {
  const korvane::wavelet w(r.wavelet);
  const korvane::method m = method_of(r.method);
  const int n = static_cast<int>(x.size());
  const int J = r.levels != 0 ? r.levels : default_transform_levels(m, n, w);
  korvane::transform t(w, m, n, J);
  if (!r.extension.empty()) t.set_extension(korvane::parse_extension(r.extension));
  // The convolution is a setting of the modwt alone; for other methods the field stays as the
  // struct starts it.
  if (m == korvane::method::modwt) t.set_convolution(korvane::parse_convolution(r.convolution));
  t.forward(x);
  coefficient_file c;
  c.wavelet = r.wavelet;
  c.method = r.method;
  c.extension = korvane::to_string(t.get_extension());
  if (m == korvane::method::modwt) c.convolution = korvane::to_string(t.get_convolution());
  c.levels = t.levels();
  c.length = n;
  const auto lengths = t.level_lengths();
  // There is one block more than there are levels: the approximation first, then the details from
  // the coarsest level to the finest.
  for (int b = 0; b <= c.levels; ++b) c.block_lengths.push_back(lengths[static_cast<std::size_t>(b)]);
  const auto coefficients = t.coefficients();
  c.values.assign(coefficients.begin(), coefficients.end());
  return c;
}

std::vector<double> inverse(const coefficient_file& c) {
  const korvane::wavelet w(c.wavelet);
  const korvane::method m = method_of(c.method);
  korvane::transform t(w, m, c.length, c.levels);
  // The settings go in before the block lengths are asked for, so that the lengths compared below
  // are those for the file's own extension.
  if (!c.extension.empty()) t.set_extension(korvane::parse_extension(c.extension));
  if (m == korvane::method::modwt && !c.convolution.empty())
    t.set_convolution(korvane::parse_convolution(c.convolution));
  const auto lengths = t.level_lengths();
  for (int b = 0; b <= c.levels; ++b) {
    const int want = lengths[static_cast<std::size_t>(b)];
    const int have = c.block_lengths[static_cast<std::size_t>(b)];
    if (want != have) {
      // Turns a block number back into a level: with 3 levels, block 0 is A at level 3, block 1 is
      // D at level 3 and block 3 is D at level 1.
      const int level = b == 0 ? c.levels : c.levels - b + 1;
      throw bad_data("level " + std::to_string(level) + ", band " + (b == 0 ? "A" : "D") + " has " +
                     std::to_string(have) + " values, and a " + c.wavelet + " " + c.method + " of " +
                     std::to_string(c.length) + " samples to " + std::to_string(c.levels) + " levels has " +
                     std::to_string(want) + " there");
    }
  }
  const auto coefficients = t.coefficients();
  // The values go straight into the transform's own coefficients, so the block lengths must have
  // been compared first: a shifted block would be read as part of its neighbour.
  std::copy(c.values.begin(), c.values.end(), coefficients.begin());
  return t.inverse();
}

// ---- continuous transform ------------------------------------------------------------

scalogram_result scalogram(std::span<const double> x, const scalogram_request& r) {
  const int n = static_cast<int>(x.size());
  // Without a smallest scale the first one is two time steps, so dt must be final before the call.
  const double s0 = r.s0 > 0 ? r.s0 : 2.0 * r.dt;
  int J = r.scales;
  if (J == 0) {
    // The library's count (up to the series' length, at periods the series
    // can show); a double, as a tiny --dj gives more scales than an int holds.
    const double count = korvane::cwt::default_scale_count(korvane::parse_cwt_family(r.family), r.parameter, n, r.dt,
                                                           s0, r.dj, korvane::scale_type::pow, 2, r.gamma);
    // (A span n dt that is not finite is the library's to refuse.)
    if (std::isfinite(count) && count > max_scale_count)
      throw bad_usage("--dj " + format_number(r.dj) + " gives " + format_number(count) +
                          " scales up to the series' length, more than the " + std::to_string(max_scale_count) +
                          " a scalogram may have",
                      "give a larger --dj, or --scales N");
    // The cast is done only after the limit check, as a count too large for an int has no defined
    // result. A count of 0.7 becomes 1 scale, and a count that is not finite also gives 1, which
    // lets the constructor below be reached.
    J = std::isfinite(count) ? std::max(1, static_cast<int>(count)) : 1;
  }
  korvane::cwt c(korvane::parse_cwt_family(r.family), r.parameter, n, r.dt, J);
  // 3 is the gamma that parse_morse sets for a bare "morse", and it needs no call.
  if (c.family() == korvane::cwt_family::morse && r.gamma != 3.0) c.set_morse_gamma(r.gamma);
  c.set_scales(s0, r.dj, korvane::scale_type::pow, 2);
  c.forward(x);
  scalogram_result out;
  out.scales.assign(c.scales().begin(), c.scales().end());
  out.periods.assign(c.periods().begin(), c.periods().end());
  out.coi.assign(c.coi().begin(), c.coi().end());
  const auto coefficients = c.coefficients();
  out.power.resize(coefficients.size());
  // std::norm is the squared magnitude, so 3+4i gives 25 without a square root.
  for (std::size_t i = 0; i < coefficients.size(); ++i) out.power[i] = std::norm(coefficients[i]);
  out.variance = korvane::var(x);
  out.parameter = c.parameter();

  if (r.level) {
    // The lag that was used, given or estimated, is stored in the result, so all the tests below
    // and the picture's title work from the same number.
    out.lag1 = r.lag1 ? *r.lag1 : c.lag1();
    out.signif = c.significance(out.lag1, *r.level);
    try {
      using gc = korvane::cwt::global_count;
      korvane::cwt::spectrum g = c.global_spectrum(
          out.lag1, *r.level, r.outside_coi ? gc::outside_coi : r.count_all_samples ? gc::samples : gc::trimmed);
      out.global_power = std::move(g.power);
      out.global_signif = std::move(g.signif);
      out.global_dof = std::move(g.dof);
    } catch (const korvane::refusal&) {
      // Otherwise the refusal is let go: the three global fields stay empty, the plain time
      // average fills global_power at the end, and the tests of the single scales still stand.
      if (r.global_test_required) throw;
    }
    // The band average is computed only within the tests, so a band needs a level too;
    // run_scalogram sets 0.95 if none was given. The two ends must be set together.
    if (r.band_p1) {
      korvane::cwt::band_average b = c.scale_average(*r.band_p1, *r.band_p2, out.lag1, *r.level);
      out.band = scale_average{std::move(b.average), b.first_scale, b.last_scale, b.dof, b.signif};
    }
  }
  if (r.synchrosqueeze) {
    const korvane::cwt::squeezed q = c.synchrosqueeze(x, r.squeeze_threshold);
    const std::size_t N = x.size();
    out.squeezed_power.resize(q.values.size());
    // The squeezed plane has as many bins as there are scales, which lets the tables and the
    // picture use the periods for both.
    out.squeezed_global.assign(out.scales.size(), 0.0);
    for (std::size_t j = 0; j < out.scales.size(); ++j) {
      double sum = 0.0;
      // One pass stores the squared magnitude and adds it up, and the sum over N then gives the
      // bin's mean over time.
      for (std::size_t i = 0; i < N; ++i) sum += out.squeezed_power[j * N + i] = std::norm(q.values[j * N + i]);
      out.squeezed_global[j] = sum / static_cast<double>(N);
    }
    // Periods turn into frequencies with the ends swapped: the band 2:8 is asked for as 0.125 to
    // 0.5.
    if (r.squeeze_p1) {
      // The band in periods, the bins by frequency (1 / period).
      bool any = false;
      for (const double p : out.periods) any = any || (p >= *r.squeeze_p1 && p <= *r.squeeze_p2);
      // A band can lie between two neighbouring scales: with periods 4 and 4.5, the band 4.1:4.3
      // holds no bin and is refused rather than answered with a series of nothing.
      if (!any) {
        char range[96];
        std::snprintf(range, sizeof range, "%.4g to %.4g", out.periods.front(), out.periods.back());
        throw bad_data("--squeeze-band " + format_number(*r.squeeze_p1) + ":" + format_number(*r.squeeze_p2) +
                           ": no scale has its period in the band (the periods run from " + range + ")",
                       "choose periods within that range, in the units of --dt");
      }
      // Half an ulp of room, so that the bins on the band's edges count.
      out.squeezed_band = korvane::cwt::squeezed_band(q, (1.0 / *r.squeeze_p2) * (1 - 1e-15),
                                                      (1.0 / *r.squeeze_p1) * (1 + 1e-15));
    }
  }
  // The time average of the power without its test (the picture's panel).
  if (out.global_power.empty()) out.global_power = c.global_power(r.outside_coi);
  return out;
}

// ---- packets ---------------------------------------------------------------------------

packets_result best_basis(std::span<const double> x, const packets_request& r) {
  const korvane::wavelet w(r.wavelet);
  const int n = static_cast<int>(x.size());
  // The packet tree takes its default depth from the limits of the dwt.
  const int J = r.levels != 0 ? r.levels : default_transform_levels(korvane::method::dwt, n, w);
  korvane::packets p(w, n, J);
  p.set_extension(korvane::parse_extension(r.extension));
  // The extension and the entropy must be set before forward, as they shape the nodes and the
  // choice among them.
  p.set_entropy(korvane::parse_entropy(r.entropy), r.entropy_parameter);
  p.forward(x);
  packets_result out;
  out.levels = p.levels();
  for (const auto& id : p.basis()) {
    const auto v = p.node(id.level, id.position);
    // The node values are copied, because p ends with this function and the result must outlive
    // it.
    out.basis.push_back({id.level, id.position, std::vector<double>(v.begin(), v.end())});
  }
  return out;
}

}  // namespace kcli::engine
