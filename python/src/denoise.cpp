// The denoising methods over batches of signals, and image denoising over
// batches of images.
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch.hpp"
#include "bindings.hpp"
#include "common.hpp"

namespace korvane_py {

namespace {

// Runs the library's denoisers over NumPy batches and registers them on the extension module. A
// binding lambda turns Python words and numbers into an options struct, a helper views the array
// as rows of doubles, and for_each_row spreads the rows over threads that write straight into the
// result array. Signals also carry one shared interruption object, through which a Ctrl-C or the
// progress callable stops all the threads; images and volumes run without it. bind_denoise has to
// run before any row is denoised, because it fills cancelled_type, the Python type that
// cancelled_error raises.
PyObject* cancelled_type = nullptr;

// korvane.Cancelled with the text, raised through pybind11.
struct cancelled_error : py::builtin_exception {
  using py::builtin_exception::builtin_exception;
  // pybind11 calls this when the exception reaches the binding's edge. The type is looked up at
  // that moment, so it only has to be set before the first raise, not when the struct is defined.
  void set_error() const override { PyErr_SetString(cancelled_type, what()); }
};

// Every row denoised by one method: each thread keeps a denoiser for the
// rows' length (the default method's plans and kernels are made once per
// thread). Returns the rows, and with `choices` what sureselect chose for
// each.
// Long runs stay interruptible: every denoiser reports its progress, and
// the calling thread, at most every 20 ms, takes the interpreter lock back to
// look for a pending signal (Ctrl-C) and to call the caller's progress
// callable with the share of the batch done. A signal, or the callable
// returning False, cancels every row still running on every thread; the
// threads are joined before the call raises (KeyboardInterrupt, or
// korvane.Cancelled).
struct interruption {
  // Called only on the calling thread and with the interpreter lock held.
  py::object progress;                 // None or a callable(share)
  // The divisor of the share reported, so it must never be 0; denoise_rows raises it to at least 1
  // for an empty batch.
  std::size_t count = 1;
  // The one flag that every thread reads. It goes from false to true once and is not reset, so
  // each batch needs an interruption of its own.
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> done{0};    // rows finished
  bool signalled = false, refused = false;  // set on the calling thread alone
  // Starts at construction rather than at zero, so a batch that ends within 20 ms neither takes
  // the lock nor calls the callable.
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  // Taken when the object is built, which therefore has to happen on the thread that Python called
  // from.
  std::thread::id caller = std::this_thread::get_id();

  // The progress function of a denoiser.
  bool operator()(double share) {
    // Tested first and on every thread: this is how rows running elsewhere learn of a cancel.
    // Relaxed order is enough because the flag publishes no other data.
    if (stop.load(std::memory_order_relaxed)) return false;
    // Worker threads go no further, so they never wait for the interpreter lock, and the plain
    // fields below (last, signalled, refused) need no locking.
    if (std::this_thread::get_id() != caller) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(20)) return true;
    last = now;
    // Held until the function returns, which covers the signal check, the call and the release of
    // its result.
    py::gil_scoped_acquire locked;
    // Runs Python's pending signal handlers and returns non-zero when one of them raised. Python
    // handles signals on its main thread only, so a call made from another Python thread finds
    // nothing here.
    if (PyErr_CheckSignals() != 0) {
      signalled = true;  // the error stays set for the raise
      stop = true;
      return false;
    }
    if (!progress.is_none()) {
      // Finished rows of all threads plus the calling thread's current row. With 3 of 8 rows done
      // and this one half way, it is (3 + 0.5) / 8 = 0.4375. Rows that are part way on other
      // threads are not counted until they finish.
      const double whole = (static_cast<double>(done.load()) + share) / static_cast<double>(count);
      py::object r = progress(std::min(whole, 1.0));
      // None is tested before the cast because pybind11 converts None to false: without the test,
      // a callable that returns nothing would cancel the run.
      if (!r.is_none() && !r.cast<bool>()) {
        refused = true;
        stop = true;
        return false;
      }
    }
    return true;
  }
};

// An exception_ptr can only be examined by throwing it again, so the type is found by the catch
// that takes it. The pointer must not be null.
bool is_cancelled(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const korvane::cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Checks the settings, runs the rows on the threads, then turns a cancel into the right Python
// error or gathers the choices into columns. The result is a pair in both cases: the rows, and a
// dict or None.
py::tuple denoise_rows(const in_array& x, const korvane::denoise_options& o, bool choices, int workers,
                       py::object progress) {
  const rows<const double> in = input_rows(x);
  const int n = library_length(in.length, "a signal");
  out_array y = new_rows(in.count, in.length);
  const rows<double> out = output_rows(y);
  // Sized in full before the threads start, so each one writes only its own element i and no lock
  // is needed. It stays empty when the choices are not wanted.
  std::vector<korvane::sureselect_choice> chosen(choices ? in.count : 0);
  // The settings are checked once here, for an empty batch too.
  korvane::denoiser first(n, o);
  interruption watch;
  watch.progress = std::move(progress);
  watch.count = std::max<std::size_t>(in.count, 1);
  // Every denoiser refers to the same watch, so a stop set through one is seen by all. The
  // reference also means that watch has to outlive the denoisers.
  auto watched = [&](korvane::denoiser d) {
    d.set_progress([&watch](double share) { return watch(share); });
    return d;
  };
  try {
    // Thread 0 takes over the denoiser already built for the check and the others build their own,
    // so that work is not done twice. Since `first` is moved from, the state for thread 0 may be
    // made only once.
    for_each_row(
        in.count, workers,
        [&](std::size_t thread) { return watched(thread == 0 ? std::move(first) : korvane::denoiser(n, o)); },
        [&](korvane::denoiser& d, std::size_t i) {
          d.run(in[i], out[i]);
          // Read right after the run, since the same denoiser goes on to another row.
          if (choices) chosen[i] = d.last_choice();
          // Counted only after the row has run, so a row is never both in `done` and in the share
          // that its own denoiser reports.
          watch.done.fetch_add(1);
        });
  } catch (const korvane::cancelled&) {
    // A signal comes first: error_already_set picks up the error that PyErr_CheckSignals left set,
    // so the user sees KeyboardInterrupt and not Cancelled.
    if (watch.signalled) throw py::error_already_set();
    throw cancelled_error("denoise: cancelled by the progress callable");
  } catch (const row_failure& f) {
    // A cancel can also arrive wrapped as the failure of one row. Any other failure is thrown on
    // unchanged, so that the module's translator can name the signal it came from.
    if (!is_cancelled(f.error)) throw;
    if (watch.signalled) throw py::error_already_set();
    throw cancelled_error("denoise: cancelled by the progress callable");
  }
  if (!choices) return py::make_tuple(y, py::none());
  // One column per field, all indexed by row: the entry at i in each of them belongs to signal i.
  // The numeric arrays start uninitialised and the loop below fills every element.
  py::list wavelet;
  py::array_t<int> levels(static_cast<py::ssize_t>(in.count));
  py::array_t<bool> two_stage(static_cast<py::ssize_t>(in.count)), input_kept(static_cast<py::ssize_t>(in.count));
  py::array_t<double> risk(static_cast<py::ssize_t>(in.count)), sigma(static_cast<py::ssize_t>(in.count));
  py::array_t<double> weight(static_cast<py::ssize_t>(in.count));
  for (std::size_t i = 0; i < in.count; ++i) {
    wavelet.append(chosen[i].wavelet);
    levels.mutable_data()[i] = chosen[i].levels;
    two_stage.mutable_data()[i] = chosen[i].two_stage;
    input_kept.mutable_data()[i] = chosen[i].input_kept;
    risk.mutable_data()[i] = chosen[i].risk;
    sigma.mutable_data()[i] = chosen[i].sigma;
    weight.mutable_data()[i] = chosen[i].weight;
  }
  py::dict c;
  c["wavelet"] = wavelet;
  c["levels"] = levels;
  c["two_stage"] = two_stage;
  c["input_kept"] = input_kept;
  c["risk"] = risk;
  c["sigma"] = sigma;
  c["weight"] = weight;
  return py::make_tuple(y, c);
}

// A 3-D array (images, rows, cols) as rows of rows * cols values.
struct images {
  // A view that owns nothing: it points into the NumPy array, which has to stay alive while the
  // rows are used. A (10, 64, 48) array gives 10 rows of 3072 values.
  rows<const double> values;
  int r = 0, c = 0;
};

// Used for denoising and for noise estimates alike. The image count may be 0; the sides are still
// put through library_length.
images input_images(const in_array& a) {
  if (a.ndim() != 3) throw std::invalid_argument("internal: a batch of images is a 3-D array");
  const std::size_t count = static_cast<std::size_t>(a.shape(0));
  const std::size_t r = static_cast<std::size_t>(a.shape(1)), c = static_cast<std::size_t>(a.shape(2));
  return {{a.data(), count, r * c}, library_length(r, "an image side"), library_length(c, "an image side")};
}

// Each image is one row of the batch, so a thread handles whole images and writes them into its
// own part of y.
py::array_t<double> denoise_images(const in_array& x, const korvane::image_denoise_options& o, int workers) {
  const images in = input_images(x);
  py::array_t<double> y({x.shape(0), x.shape(1), x.shape(2)});
  const rows<double> out{y.mutable_data(), in.values.count, in.values.length};
  if (in.values.count == 0) {
    // Nothing to denoise, but the settings are refused as they would be.
    const std::vector<double> zeros(in.values.length);
    // One image of zeros goes through the library only for its checks, and the result is dropped.
    // A (0, 64, 48) input passes 3072 zeros and returns an array of the same empty shape.
    korvane::denoise_image(zeros, in.r, in.c, o);
    return y;
  }
  // The per-thread state is a dummy int, because denoise_image is a plain function with nothing to
  // keep between images.
  for_each_row(
      in.values.count, workers, [](std::size_t) { return 0; },
      [&](int, std::size_t i) { korvane::denoise_image(in.values[i], in.r, in.c, o, out[i]); });
  return y;
}

// A 4-D array (images, channels, rows, cols): every image denoised as a
// planar colour image.
py::array_t<double> denoise_color_images(const in_array& x, const korvane::color_options& color,
                                         const korvane::image_denoise_options& o, int workers) {
  if (x.ndim() != 4) throw std::invalid_argument("internal: a batch of colour images is a 4-D array");
  const std::size_t count = static_cast<std::size_t>(x.shape(0)), ch = static_cast<std::size_t>(x.shape(1));
  const std::size_t r = static_cast<std::size_t>(x.shape(2)), c = static_cast<std::size_t>(x.shape(3));
  const int nr = library_length(r, "an image side"), nc = library_length(c, "an image side");
  korvane::color_options co = color;
  // Limited before the cast, so that a huge dimension can't wrap to a small or negative int. 3
  // stays 3, while 5000 becomes 1000; `length` below still uses the true count.
  co.channels = static_cast<int>(std::min<std::size_t>(ch, 1000));
  // Set here whatever the caller chose, because the array's C order fixes it: each channel's r * c
  // values lie together. With 64 x 48 images, channel 1 starts at value 3072 of its image.
  co.layout = korvane::channel_layout::planar;
  const std::size_t length = ch * r * c;
  py::array_t<double> y({x.shape(0), x.shape(1), x.shape(2), x.shape(3)});
  const rows<double> out{y.mutable_data(), count, length};
  const rows<const double> in{x.data(), count, length};
  if (count == 0) {
    const std::vector<double> zeros(length);
    korvane::denoise_color_image(zeros, nr, nc, co, o);
    return y;
  }
  for_each_row(
      count, workers, [](std::size_t) { return 0; },
      [&](int, std::size_t i) { korvane::denoise_color_image(in[i], nr, nc, co, o, out[i]); });
  return y;
}

// Builds the options for the colour binding. It leaves dct_stage alone, so the caller sets that
// afterwards.
korvane::image_denoise_options image_options(const std::string& method, const std::string& wavelet, int levels,
                                             const std::string& transform, const std::string& extension,
                                             const std::string& rule, int shifts, std::optional<double> sigma,
                                             std::optional<std::pair<double, double>> range, bool refuse_non_finite) {
  korvane::image_denoise_options o;
  o.method = korvane::parse_image_method(method);
  o.transform = korvane::parse_method(transform);
  // An empty word keeps the default already in the options; the other words are always parsed.
  if (!extension.empty()) o.ext = korvane::parse_extension(extension);
  o.rule = korvane::parse_threshold_rule(rule);
  o.wavelet = wavelet;
  o.levels = levels;
  o.shifts = shifts;
  o.sigma = sigma;
  if (range) o.range = korvane::value_range{range->first, range->second};
  o.refuse_non_finite = refuse_non_finite;
  return o;
}

}  // namespace

void bind_denoise(py::module_& m) {
  // Static because cancelled_type keeps only a bare pointer to the type. py::exception creates the
  // type but registers no translation, which is why denoise_rows itself turns korvane::cancelled
  // into cancelled_error.
  static py::exception<korvane::cancelled> cancelled(m, "Cancelled", PyExc_RuntimeError);
  cancelled.doc() = "A run cancelled by its progress callable (returning False).";
  cancelled_type = cancelled.ptr();
  m.def(
      "denoise_volume",
      [](const in_array& x, const std::string& transform, int shifts, int levels, std::optional<double> sigma,
         std::optional<std::pair<double, double>> range, bool refuse_non_finite, bool diagonal_shifts) {
        if (x.ndim() != 3) throw std::invalid_argument("internal: a volume is a 3-D array");
        const int d = library_length(static_cast<std::size_t>(x.shape(0)), "a volume side");
        const int r = library_length(static_cast<std::size_t>(x.shape(1)), "a volume side");
        const int c = library_length(static_cast<std::size_t>(x.shape(2)), "a volume side");
        korvane::volume_denoise_options o;
        // The option below is a plain bool, so without this test any misspelt word would silently
        // run as "dwt".
        if (transform != "dwt" && transform != "modwt")
          throw std::invalid_argument("transform of a volume is \"dwt\" or \"modwt\", got \"" + transform + "\"");
        o.maximal_overlap = transform == "modwt";
        o.shifts = shifts;
        o.levels = levels;
        o.sigma = sigma;
        if (range) o.range = korvane::value_range{range->first, range->second};
        o.refuse_non_finite = refuse_non_finite;
        o.diagonal_shifts = diagonal_shifts;
        const std::size_t n = static_cast<std::size_t>(x.size());
        py::array_t<double> y({x.shape(0), x.shape(1), x.shape(2)});
        // Both spans are taken while the interpreter lock is held, so that the block without it
        // touches raw memory and no Python object.
        const std::span<const double> in(x.data(), n);
        const std::span<double> out(y.mutable_data(), n);
        {
          // A volume is a single call and not a batch, so the lock is released here by hand. The
          // inner block gives it back before y is returned.
          py::gil_scoped_release release;
          korvane::denoise_volume(in, d, r, c, o, out);
        }
        return y;
      },
      py::arg("x"), py::arg("transform"), py::arg("shifts"), py::arg("levels"), py::arg("sigma"), py::arg("range"),
      py::arg("refuse_non_finite"), py::arg("diagonal_shifts") = true,
      "A C-ordered float64 3-D array denoised as a volume (internal; see korvane.denoise.denoise_volume).");
  m.def(
      "denoise_color_images",
      [](const in_array& x, const std::string& color_transform, bool one_sigma, const std::string& method,
         const std::string& wavelet, int levels, const std::string& transform, const std::string& extension,
         const std::string& rule, int shifts, std::optional<double> sigma,
         std::optional<std::pair<double, double>> range, bool refuse_non_finite, int workers, bool dct_stage) {
        korvane::color_options c;
        c.transform = korvane::parse_color_transform(color_transform);
        c.one_sigma = one_sigma;
        korvane::image_denoise_options o =
            image_options(method, wavelet, levels, transform, extension, rule, shifts, sigma, range, refuse_non_finite);
        o.dct_stage = dct_stage;
        return denoise_color_images(x, c, o, workers);
      },
      py::arg("x"), py::arg("color_transform"), py::arg("one_sigma"), py::arg("method"), py::arg("wavelet"),
      py::arg("levels"), py::arg("transform"), py::arg("extension"), py::arg("rule"), py::arg("shifts"),
      py::arg("sigma"), py::arg("range"), py::arg("refuse_non_finite"), py::arg("workers"),
      py::arg("dct_stage") = false,
      "Colour denoising of every image of a C-ordered float64 4-D array (images, channels, rows, cols) "
      "(internal; see korvane.denoise.denoise_image).");
  // Only this binding takes a progress callable. The optional arguments (levels, laplace_scale,
  // sigma, guard) go on unset when Python passes None, leaving the choice to the library.
  m.def(
      "denoise_rows",
      [](const in_array& x, const std::string& method, const std::string& wavelet, std::optional<int> levels,
         const std::string& transform, const std::string& extension, const std::string& convolution,
         const std::string& rule, const std::optional<std::string>& noise, const std::string& prior,
         std::optional<double> laplace_scale, int shifts, std::optional<double> sigma, bool refuse_non_finite,
         bool choices, int workers, const std::vector<double>& thresholds, py::object progress, bool exact,
         std::optional<bool> guard) {
        korvane::denoise_options o;
        o.exact = exact;
        o.guard = guard;
        o.rule = korvane::parse_denoise_method(method);
        o.wavelet = wavelet;
        o.levels = levels;
        o.transform = korvane::parse_method(transform);
        o.ext = korvane::parse_extension(extension);
        o.conv = korvane::parse_convolution(convolution);
        o.threshold = korvane::parse_threshold_rule(rule);
        // Without a noise word the field keeps the value the options start with.
        if (noise) o.noise = korvane::parse_noise_estimate(*noise);
        o.thresholds = thresholds;
        o.eb_prior = korvane::parse_prior(prior);
        o.laplace_scale = laplace_scale;
        o.shifts = shifts;
        o.sigma = sigma;
        o.refuse_non_finite = refuse_non_finite;
        return denoise_rows(x, o, choices, workers, std::move(progress));
      },
      py::arg("x"), py::arg("method"), py::arg("wavelet"), py::arg("levels"), py::arg("transform"),
      py::arg("extension"), py::arg("convolution"), py::arg("rule"), py::arg("noise"), py::arg("prior"),
      py::arg("laplace_scale"), py::arg("shifts"), py::arg("sigma"), py::arg("refuse_non_finite"),
      py::arg("choices"), py::arg("workers"), py::arg("thresholds"), py::arg("progress") = py::none(),
      py::arg("exact") = false, py::arg("guard") = py::none(),
      "Every row of a C-ordered float64 2-D array denoised by a method of korvane::denoise: (rows, the "
      "sureselect choices or None) (internal; see korvane.denoise).");
  m.def(
      "method_table",
      [] {
        // Built afresh on each call, so a caller who changes the list or its dicts does not alter
        // the library's table.
        py::list rows;
        for (const korvane::method_info& i : korvane::method_table()) {
          py::dict d;
          d["name"] = i.name;
          py::list transforms;
          for (const korvane::method t : i.transforms) transforms.append(korvane::to_string(t));
          d["transforms"] = transforms;
          d["own_wavelets"] = i.own_wavelets;
          d["wavelet"] = i.wavelet;
          d["level_count"] = i.level_count;
          d["noise"] = i.noise;
          // Both branches are made py::object because the conditional needs one common type; an
          // unset mode becomes None. The rule below works the same way.
          d["noise_mode"] = i.noise_mode ? py::object(py::str(korvane::to_string(*i.noise_mode))) : py::none();
          d["rule"] = i.rule ? py::object(py::str(korvane::to_string(*i.rule))) : py::none();
          d["prior"] = i.prior;
          d["fixed_thresholds"] = i.fixed_thresholds;
          d["summary"] = i.summary;
          rows.append(d);
        }
        return rows;
      },
      "The library's table of methods and their defaults (internal; see korvane.denoise.method_info).");
  m.def("auto_levels", &korvane::auto_levels, py::arg("n"), py::arg("wavelet"),
        "The auto level count for n samples and the wavelet (internal; see korvane.denoise.auto_levels).");
  m.def(
      "denoise_images",
      [](const in_array& x, const std::string& method, const std::string& wavelet, int levels,
         const std::string& transform, const std::string& extension, const std::string& rule, int shifts,
         std::optional<double> sigma, std::optional<std::pair<double, double>> range, bool refuse_non_finite,
         int workers, bool dct_stage) {
        // Fills the same fields as image_options, plus dct_stage, so a setting added to one of
        // them belongs in the other too.
        korvane::image_denoise_options o;
        o.dct_stage = dct_stage;
        o.method = korvane::parse_image_method(method);
        o.transform = korvane::parse_method(transform);
        if (!extension.empty()) o.ext = korvane::parse_extension(extension);
        o.rule = korvane::parse_threshold_rule(rule);
        o.wavelet = wavelet;
        o.levels = levels;
        o.shifts = shifts;
        o.sigma = sigma;
        if (range) o.range = korvane::value_range{range->first, range->second};
        o.refuse_non_finite = refuse_non_finite;
        return denoise_images(x, o, workers);
      },
      py::arg("x"), py::arg("method"), py::arg("wavelet"), py::arg("levels"), py::arg("transform"),
      py::arg("extension"), py::arg("rule"), py::arg("shifts"), py::arg("sigma"), py::arg("range"),
      py::arg("refuse_non_finite"), py::arg("workers"), py::arg("dct_stage") = false,
      "Image denoising of every image of a C-ordered float64 3-D array; an empty extension keeps the "
      "transform's default (internal; see korvane.denoise.denoise_image).");
  m.def(
      "estimate_image_noise",
      [](const in_array& x) {
        const images in = input_images(x);
        py::array_t<double> sigma(static_cast<py::ssize_t>(in.values.count));
        double* s = sigma.mutable_data();
        // Runs with a worker count of 1 but still goes through for_each_row, as the other image
        // batches do. An empty batch returns an empty array without calling the estimator.
        for_each_row(
            in.values.count, 1, [](std::size_t) { return 0; },
            [&](int, std::size_t i) { s[i] = korvane::estimate_image_noise(in.values[i], in.r, in.c); });
        return sigma;
      },
      py::arg("x"), "The noise level of every image (internal; see korvane.denoise.estimate_image_noise).");
}

}  // namespace korvane_py
