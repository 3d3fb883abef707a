// The one-dimensional transforms over batches of signals, and the wavelets.
#include <pybind11/stl.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch.hpp"
#include "bindings.hpp"
#include "common.hpp"

namespace korvane_py {

namespace {

// What a 1-D transform is made of, as the Python layer passes it.
struct plan {
  // Plain data with no library object in it, so that each worker thread can build a transform of
  // its own from one shared plan. make_plan fills the fields by position: a change of their order
  // must be made there too.
  std::string wavelet;
  korvane::method method;
  std::optional<korvane::extension> extension;   // none: the method's default
  korvane::convolution convolution = korvane::convolution::direct;
  int level = 0;
};

plan make_plan(const std::string& wavelet, const std::string& method, const std::string& extension,
               const std::string& convolution, int level) {
  plan p{wavelet, korvane::parse_method(method), std::nullopt, korvane::parse_convolution(convolution), level};
  // An empty string leaves the optional empty, which make_transform reads as keeping what the
  // method sets. Anything else is parsed here, once, before any rows are run.
  if (!extension.empty()) p.extension = korvane::parse_extension(extension);
  return p;
}

// Called once for the checks and the sizes, then again for each further thread. Everything it
// needs is in p and n, so the transforms of all threads are set up alike.
korvane::transform make_transform(const plan& p, int n) {
  const korvane::wavelet w(p.wavelet);
  korvane::transform t(w, p.method, n, p.level);
  // (Setting the extension lays the coefficients out anew: only when it changes.)
  if (p.extension && *p.extension != t.get_extension()) t.set_extension(*p.extension);
  // A new transform is taken to use direct convolution already, so the setter is called for the
  // other choices alone.
  if (p.convolution != korvane::convolution::direct) t.set_convolution(p.convolution);
  return t;
}

// The forward transform of every row: the coefficients, one row per signal
// in the library's order [A_J, D_J, ..., D_1], and the block lengths. One
// signal is not copied out: the array views the transform's own
// coefficients, and keeps the transform alive.
py::tuple decompose(const in_array& x, const plan& p, int workers) {
  const rows<const double> in = input_rows(x);
  const int n = library_length(in.length, "a signal");
  // The first transform is made before the row count is looked at: it gives the width and the
  // block lengths, and a batch with no rows still has its plan tried. It lives on the heap so that
  // the single-signal path can pass its ownership to Python without moving the coefficients.
  auto first = std::make_unique<korvane::transform>(make_transform(p, n));
  const std::size_t width = static_cast<std::size_t>(first->output_length());
  const py::list lengths = int_list(first->level_lengths());
  if (in.count == 1) {
    {
      // The inner braces end the release before the capsule and the view are made, because those
      // need the interpreter lock.
      py::gil_scoped_release unlocked;
      first->forward(in[0]);
    }
    // The pointer is read before first is given away, as first is null afterwards. It stays valid
    // because only the ownership moves; the transform remains at the same address until the
    // capsule frees it.
    double* data = first->coefficients().data();
    const py::capsule base = owner_of(std::move(first));
    // A single signal still comes back as a 2-D array of one row, so the caller sees the same
    // shape as for a batch.
    return py::make_tuple(view(data, {1, static_cast<py::ssize_t>(width)}, base), lengths);
  }
  out_array c = new_rows(in.count, width);
  const rows<double> out = output_rows(c);
  // Thread 0 takes the transform already made and the others build theirs. The width and lengths
  // were read earlier because *first is moved from once this runs.
  for_each_row(
      in.count, workers,
      [&](std::size_t thread) { return thread == 0 ? std::move(*first) : make_transform(p, n); },
      [&](korvane::transform& t, std::size_t i) {
        t.forward(in[i]);
        const std::span<const double> coefficients = t.coefficients();
        // The transform is reused for the thread's next row, which overwrites its coefficients, so
        // they are copied to the row's place in the output now.
        std::memcpy(out[i].data(), coefficients.data(), width * sizeof(double));
      });
  return py::make_tuple(c, lengths);
}

// The stationary transform with the approximation of every level, which
// the transform keeps on its way to A_J. Returns (coefficients, lengths,
// [A_1, ..., A_(J-1)] as (rows, n) arrays; A_J is the first block). One
// signal is not copied out: the arrays view the transform's own memory.
py::tuple swt_all_levels(const in_array& x, const std::string& wavelet, int level, int workers) {
  const rows<const double> in = input_rows(x);
  const int n = library_length(in.length, "a signal");
  // The empty extension string keeps the method's default. The convolution is fixed to direct, so
  // the caller chooses the wavelet and the level alone.
  const plan p = make_plan(wavelet, "swt", "", "direct", level);
  auto first = std::make_unique<korvane::transform>(make_transform(p, n));
  const std::size_t width = static_cast<std::size_t>(first->output_length());
  const py::list lengths = int_list(first->level_lengths());
  // The last approximation, A_J, is already the first coefficient block, so one fewer is returned
  // apart. Level 3 gives 2, for A_1 and A_2; level 1 gives 0 and the list stays empty.
  const std::size_t kept = static_cast<std::size_t>(level - 1);
  py::list approximations;
  if (in.count == 1) {
    {
      py::gil_scoped_release unlocked;
      first->forward(in[0], true);
    }
    // A const reference to the object, not to the pointer, so that approximation is called on a
    // const transform, as in the row function below.
    const korvane::transform& t = *first;
    double* data = first->coefficients().data();
    std::vector<const double*> a;
    // The addresses are gathered while first still owns the transform. Levels count from 1 here,
    // so j runs up to and including kept.
    for (std::size_t j = 1; j <= kept; ++j) a.push_back(t.approximation(static_cast<int>(j)).data());
    const py::capsule base = owner_of(std::move(first));
    // The cast is there because view takes a pointer to non-const. All the arrays share one base,
    // so the transform lives until the last of them is gone, whichever the caller drops first.
    for (const double* aj : a) approximations.append(view(const_cast<double*>(aj), {1, static_cast<py::ssize_t>(n)}, base));
    return py::make_tuple(view(data, {1, static_cast<py::ssize_t>(width)}, base), lengths, approximations);
  }
  py::array_t<double> approx({static_cast<py::ssize_t>(in.count), static_cast<py::ssize_t>(kept),
                              static_cast<py::ssize_t>(n)});
  out_array c = new_rows(in.count, width);
  const rows<double> out = output_rows(c);
  // The 3-D array is seen as one row per signal, holding its approximations one after another, so
  // each thread writes within the row it was given.
  const rows<double> a{approx.mutable_data(), in.count, kept * in.length};
  for_each_row(
      in.count, workers, [&](std::size_t thread) { return thread == 0 ? std::move(*first) : make_transform(p, n); },
      [&](korvane::transform& t, std::size_t i) {
        t.forward(in[i], true);
        for (std::size_t j = 0; j < kept; ++j) {
          const std::span<const double> aj = std::as_const(t).approximation(static_cast<int>(j) + 1);
          // The offset of level j + 1 inside the row. With n = 8 and level 4, kept is 3 and a row
          // has 24 values: A_1 starts at 0, A_2 at 8 and A_3 at 16.
          std::memcpy(a[i].data() + j * in.length, aj.data(), in.length * sizeof(double));
        }
        std::memcpy(out[i].data(), t.coefficients().data(), width * sizeof(double));
      });
  const py::object all = approx;
  // Takes all rows at index j of the middle axis, giving a (rows, n) array per level. This is
  // basic NumPy slicing, so the results are views that share the memory of approx and keep it
  // alive.
  for (std::size_t j = 0; j < kept; ++j)
    approximations.append(all[py::make_tuple(py::slice(py::none(), py::none(), py::none()), j)]);
  return py::make_tuple(c, lengths, approximations);
}

// Writes the first count numbers for an error message: 3, 3, 6 with a count of 3 gives "3, 3, 6".
// The count is separate because the caller wants the coefficient blocks alone, whatever the span's
// size.
std::string join(std::span<const int> v, std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s;
}

// The rows of signals of n samples rebuilt from their blocks, a list of 2-D
// arrays (rows, block length) in the library's order or None for zeros:
// rebuild(t, out) runs on a transform holding each row's coefficients.
template <class Rebuild>
out_array from_blocks(const py::list& blocks, const plan& p, int n, int workers, const std::string& what,
                      Rebuild&& rebuild) {
  auto first = make_transform(p, n);
  // Copied out of the transform because first is later moved into thread 0, while all threads go
  // on reading the lengths.
  const std::vector<int> lengths(first.level_lengths().begin(), first.level_lengths().end());
  // One approximation block and one detail block per level: 2 levels take 3 blocks.
  const std::size_t count_blocks = static_cast<std::size_t>(first.levels()) + 1;
  if (static_cast<std::size_t>(py::len(blocks)) != count_blocks)
    throw py::value_error(what + ": " + std::to_string(py::len(blocks)) + " coefficient blocks for " +
                          std::to_string(first.levels()) + " levels");
  std::vector<std::optional<rows<const double>>> given(count_blocks);
  // Holds the arrays for the whole call. The cast may yield a new array, and the entries of given
  // point into its memory, so letting it go here would leave them dangling. Growing this vector
  // moves the handles and not the values.
  std::vector<in_array> keep;
  std::optional<std::size_t> count;
  for (std::size_t b = 0; b < count_blocks; ++b) {
    if (blocks[b].is_none()) continue;
    keep.push_back(blocks[b].cast<in_array>());
    const rows<const double> r = input_rows(keep.back());
    // Each row is later copied by the expected length, so a block of any other width is refused
    // now. If the lengths are 2, 2 and 4, a third block 3 wide stops here with a message listing
    // all three.
    if (r.length != static_cast<std::size_t>(lengths[b]))
      throw py::value_error(what + ": coefficient block " + std::to_string(b) + " has " + std::to_string(r.length) +
                            " values; " + std::to_string(first.levels()) + " levels of " + std::to_string(n) +
                            " samples have blocks of " + join(lengths, count_blocks));
    // The first block that is not None sets the number of signals, and the later ones must agree,
    // since row i is read from each of them.
    if (count && *count != r.count)
      throw py::value_error(what + ": the coefficient blocks hold different numbers of signals");
    count = r.count;
    given[b] = r;
  }
  // With nothing but None there is no array to take the number of signals from, so the output
  // could not be sized.
  if (!count) throw py::value_error(what + ": every coefficient block is None");
  out_array y = new_rows(*count, static_cast<std::size_t>(n));
  const rows<double> out = output_rows(y);
  for_each_row(
      *count, workers, [&](std::size_t thread) { return thread == 0 ? std::move(first) : make_transform(p, n); },
      [&](korvane::transform& t, std::size_t i) {
        // The row's blocks are written straight into the transform's own coefficient memory, in
        // place of a forward transform. They lie back to back: with lengths 2, 2 and 4 they start
        // at 0, 2 and 4.
        double* c = t.coefficients().data();
        for (std::size_t b = 0; b < count_blocks; ++b) {
          const std::size_t len = static_cast<std::size_t>(lengths[b]);
          // A block given as None is filled with zeros for every row, not just once, because the
          // transform is reused and may hold values from the row before.
          if (given[b])
            std::memcpy(c, (*given[b])[i].data(), len * sizeof(double));
          else
            std::fill(c, c + len, 0.0);
          c += len;
        }
        rebuild(t, out[i]);
      });
  return y;
}

// The inverse transform.
out_array reconstruct(const py::list& blocks, const plan& p, int n, int workers, const std::string& what) {
  // The text in what goes into the error messages alone, so that they can name the function the
  // user called.
  return from_blocks(blocks, p, n, workers, what, [](korvane::transform& t, std::span<double> out) { t.inverse(out); });
}

// One branch rebuilt at the signal's length (the decimated transform only).
out_array branch(const py::list& blocks, const plan& p, int n, const std::string& kind, int level, int workers) {
  // Parsed once before the rows are run, and read by all threads through the capture.
  const korvane::branch b = korvane::parse_branch(kind);
  return from_blocks(blocks, p, n, workers, "reconstruct_branch", [&](korvane::transform& t, std::span<double> out) {
    // The level here picks the branch, while the number of levels of the whole transform is in the
    // plan. The library returns a new vector, which must hold at least one signal's length of
    // values for the copy below.
    const std::vector<double> v = korvane::reconstruct_branch(t, b, level);
    std::memcpy(out.data(), v.data(), out.size() * sizeof(double));
  });
}

py::dict wavelet_info(const std::string& name) {
  const korvane::wavelet w(name);
  // The spans refer to a wavelet that is local to this function, so each filter is copied into an
  // array of its own before the dictionary is returned.
  auto filter = [](std::span<const double> f) {
    py::array_t<double> a(static_cast<py::ssize_t>(f.size()));
    std::memcpy(a.mutable_data(), f.data(), f.size() * sizeof(double));
    return a;
  };
  py::dict d;
  d["name"] = w.name();
  d["family"] = w.family();
  d["orthogonal"] = w.orthogonal();
  d["vanishing_moments"] = w.vanishing_moments();
  d["filter_length"] = w.filter_length();
  d["dec_lo"] = filter(w.dec_lo());
  d["dec_hi"] = filter(w.dec_hi());
  d["rec_lo"] = filter(w.rec_lo());
  d["rec_hi"] = filter(w.rec_hi());
  return d;
}

}  // namespace

void bind_transforms(py::module_& m) {
  m.def(
      "decompose",
      [](const in_array& x, const std::string& wavelet, const std::string& method, const std::string& extension,
         const std::string& convolution, int level, int workers) {
        return decompose(x, make_plan(wavelet, method, extension, convolution, level), workers);
      },
      py::arg("x"), py::arg("wavelet"), py::arg("method"), py::arg("extension"), py::arg("convolution"),
      py::arg("level"), py::arg("workers"),
      "The transform of every row of a C-ordered float64 2-D array: (coefficients, level_lengths), the "
      "coefficients one row per signal in the library's order [A_J, D_J, ..., D_1]; an empty extension "
      "keeps the method's default (internal; see korvane.wavedec).");
  m.def("swt_all_levels", &swt_all_levels, py::arg("x"), py::arg("wavelet"), py::arg("level"), py::arg("workers"),
        "The stationary transform of every row with the approximation of every level: (coefficients, "
        "level_lengths, [A_1, ..., A_(J-1)]) (internal; see korvane.swt).");
  m.def(
      "reconstruct",
      [](const py::list& blocks, const std::string& wavelet, const std::string& method, const std::string& extension,
         const std::string& convolution, int level, int length, int workers, const std::string& what) {
        return reconstruct(blocks, make_plan(wavelet, method, extension, convolution, level), length, workers, what);
      },
      py::arg("blocks"), py::arg("wavelet"), py::arg("method"), py::arg("extension"), py::arg("convolution"),
      py::arg("level"), py::arg("length"), py::arg("workers"), py::arg("what"),
      "The inverse transform of signals of `length` samples from their coefficient blocks (2-D arrays, or "
      "None for zeros) (internal; see korvane.waverec).");
  m.def(
      "reconstruct_branch",
      [](const py::list& blocks, const std::string& wavelet, const std::string& extension, int levels, int length,
         const std::string& kind, int level, int workers) {
        // The method and the convolution are fixed, so a caller cannot ask for a branch of another
        // transform. Of the two level arguments, levels goes to the plan and level to the branch;
        // the Python argument called branch arrives as kind.
        return branch(blocks, make_plan(wavelet, "dwt", extension, "direct", levels), length, kind, level, workers);
      },
      py::arg("blocks"), py::arg("wavelet"), py::arg("extension"), py::arg("levels"), py::arg("length"),
      py::arg("branch"), py::arg("level"), py::arg("workers"),
      "One branch of decimated coefficient blocks rebuilt at the signal's length (internal; see "
      "korvane.reconstruct_branch).");
  // Wrapped in a lambda because Python passes the method as a string, which has to be parsed
  // first. The two functions below take plain values and are bound directly.
  m.def(
      "max_level", [](const std::string& method, int n) { return korvane::max_level(korvane::parse_method(method), n); },
      py::arg("method"), py::arg("n"), "The most levels a transform of n samples takes (internal).");
  m.def("shrink_level_limit", &korvane::shrink_level_limit, py::arg("n"), py::arg("filter_length"),
        "The most levels the shrinkage rules take: log2(n / (L - 1)) truncated (internal).");
  m.def("wavelet_info", &wavelet_info, py::arg("name"), "The filters and properties of a wavelet (internal).");
  m.def("wavelet_names", &korvane::wavelet::names, "Every name of the filter table, in table order (internal).");
}

}  // namespace korvane_py
