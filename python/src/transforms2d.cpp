// The two-dimensional transforms over batches of grids.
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

// Carries batches of equally sized grids between Python arrays and the library's 2-D transform
// objects. The settings travel in a plan2, from which make_transform2 builds a transform. Each
// batch call builds one transform up front to learn the block layout and sizes; for_each_row then
// moves it to thread 0, while other threads build their own. Grid i is read from row i of the
// input and written to row i of the output. A single grid going forward skips that loop, and
// Python gets views of the transform's own memory instead of copies.
struct plan2 {
  std::string wavelet;
  korvane::method method;
  std::optional<korvane::extension> extension;
  int level = 0;
  int rows = 0, cols = 0;
};

// An unset extension leaves the one the constructor chose. A set one is passed on only when it
// differs from that choice, so asking for the extension already in force makes no call.
korvane::transform2 make_transform2(const plan2& p) {
  const korvane::wavelet w(p.wavelet);
  korvane::transform2 t(w, p.method, p.rows, p.cols, p.level);
  if (p.extension && *p.extension != t.get_extension()) t.set_extension(*p.extension);
  return t;
}

// A 3-D array (grids, rows, cols) as rows of rows * cols values.
struct grids {
  // The row length is only the product of the sides, so r and c are kept beside it to recover the
  // shape.
  rows<const double> values;
  int r = 0, c = 0;
};

// Nothing is copied: the result points into the array, which must outlive it. Strides are not
// looked at, so the values have to lie in C order, grid after grid.
grids input_grids(const in_array& a) {
  if (a.ndim() != 3) throw std::invalid_argument("internal: a batch of grids is a 3-D array");
  // NumPy can make an array over bytes at an odd offset, and reading a double through such a
  // pointer is undefined behaviour.
  if (reinterpret_cast<std::uintptr_t>(a.data()) % alignof(double) != 0)
    throw std::invalid_argument("internal: the grids are not aligned to whole doubles");
  const int r = library_length(static_cast<std::size_t>(a.shape(1)), "a grid dimension");
  const int c = library_length(static_cast<std::size_t>(a.shape(2)), "a grid dimension");
  // The sides are widened before they are multiplied: 50000 x 50000 is 2,500,000,000, which a
  // 32-bit int cannot hold.
  return {{a.data(), static_cast<std::size_t>(a.shape(0)), static_cast<std::size_t>(r) * static_cast<std::size_t>(c)},
          r, c};
}

// Where each block lies in the coefficient array, in the library's order:
// A_J, then H, V, D of level J, then of J - 1 down to 1.
struct block_place {
  // Counted in doubles from the start of the coefficients, not in bytes.
  std::size_t offset;
  int rows, cols;
};

// Offsets are pointer differences between each block's view and the start of the coefficients, so
// no size formula is repeated here. The callers run this before any forward or inverse, as the
// layout does not depend on the data. J = 2 gives 1 + 3 * 2 = 7 blocks: A_2, H_2, V_2, D_2, H_1,
// V_1, D_1.
std::vector<block_place> layout(korvane::transform2& t) {
  std::vector<block_place> out;
  auto add = [&](int level, korvane::band kind) {
    const auto b = t.block(level, kind);
    out.push_back({static_cast<std::size_t>(b.values.data() - t.coefficients().data()), b.rows, b.cols});
  };
  const int J = t.levels();
  add(J, korvane::band::A);
  // reconstruct2 matches its input blocks to this order by index, so a change here changes what
  // callers must pass.
  for (int j = J; j >= 1; --j)
    for (korvane::band kind : {korvane::band::H, korvane::band::V, korvane::band::D}) add(j, kind);
  return out;
}

py::list layout_list(const std::vector<block_place>& places) {
  py::list out;
  for (const block_place& b : places) out.append(py::make_tuple(b.offset, b.rows, b.cols));
  return out;
}

// The forward transform of every grid: (coefficients (grids, output_length),
// [(offset, rows, cols) of each block]). One grid is not copied out.
py::tuple decompose2(const in_array& x, plan2 p, int workers) {
  const grids in = input_grids(x);
  // The shape comes from the array; whatever rows and cols the plan arrived with are overwritten.
  p.rows = in.r;
  p.cols = in.c;
  // Held on the heap so that the single-grid path can hand the whole object to Python, where it
  // outlives this call.
  auto first = std::make_unique<korvane::transform2>(make_transform2(p));
  const py::list places = layout_list(layout(*first));
  const std::size_t width = static_cast<std::size_t>(first->output_length());
  if (in.values.count == 1) {
    {
      // The inner braces bound the time without the interpreter lock. The transform touches no
      // Python object there, and the lock is held again before the capsule and the tuple are made.
      py::gil_scoped_release unlocked;
      first->forward(in.values[0]);
    }
    // The pointer has to be taken before the move, which leaves first null. The capsule then owns
    // the transform, and as the base of the returned array it keeps the coefficients alive.
    double* data = first->coefficients().data();
    const py::capsule base = owner_of(std::move(first));
    return py::make_tuple(view(data, {1, static_cast<py::ssize_t>(width)}, base), places);
  }
  out_array c = new_rows(in.values.count, width);
  const rows<double> out = output_rows(c);
  for_each_row(
      in.values.count, workers,
      [&](std::size_t thread) { return thread == 0 ? std::move(*first) : make_transform2(p); },
      [&](korvane::transform2& t, std::size_t i) {
        t.forward(in.values[i]);
        // A transform serves many grids and its next forward overwrites the coefficients, so each
        // result is copied out at once.
        std::memcpy(out[i].data(), t.coefficients().data(), width * sizeof(double));
      });
  return py::make_tuple(c, places);
}

// The stationary 2-D transform with the approximation of every level, which
// the transform keeps on its way to A_J: (coefficients, layout, [A_1, ...,
// A_(J-1)] as (grids, rows, cols) arrays; A_J is the first block). One grid
// is not copied out.
py::tuple swt2_all_levels(const in_array& x, const std::string& wavelet, int level, int workers) {
  const grids in = input_grids(x);
  const plan2 p{wavelet, korvane::method::swt, std::nullopt, level, in.r, in.c};
  auto first = std::make_unique<korvane::transform2>(make_transform2(p));
  const py::list places = layout_list(layout(*first));
  const std::size_t width = static_cast<std::size_t>(first->output_length());
  // A_J is left out because it is already the first coefficient block. Level 3 keeps two
  // approximations, and level 1 keeps none and returns an empty list.
  const std::size_t kept = static_cast<std::size_t>(level - 1), size = in.values.length;
  const std::vector<py::ssize_t> shape{1, static_cast<py::ssize_t>(in.r), static_cast<py::ssize_t>(in.c)};
  py::list approximations;
  if (in.values.count == 1) {
    {
      py::gil_scoped_release unlocked;
      // The second argument asks the transform to keep the approximations read below; decompose2
      // leaves it out.
      first->forward(in.values[0], true);
    }
    const korvane::transform2& t = *first;
    double* data = first->coefficients().data();
    std::vector<const double*> a;
    // These pointers are gathered while first still owns the transform. Moving a unique_ptr does
    // not move the object it points to, so they stay good afterwards.
    for (std::size_t j = 1; j <= kept; ++j) a.push_back(t.approximation(static_cast<int>(j)).values.data());
    const py::capsule base = owner_of(std::move(first));
    // Every view shares one capsule, so the transform is freed only when the coefficients and all
    // the approximations are gone.
    for (const double* aj : a) approximations.append(view(const_cast<double*>(aj), shape, base));
    return py::make_tuple(view(data, {1, static_cast<py::ssize_t>(width)}, base), places, approximations);
  }
  py::array_t<double> approx({static_cast<py::ssize_t>(in.values.count), static_cast<py::ssize_t>(kept),
                              static_cast<py::ssize_t>(in.r), static_cast<py::ssize_t>(in.c)});
  // One row holds all the kept approximations of one grid, so a thread writes a single unbroken
  // stretch.
  const rows<double> a{approx.mutable_data(), in.values.count, kept * size};
  out_array c = new_rows(in.values.count, width);
  const rows<double> out = output_rows(c);
  for_each_row(
      in.values.count, workers,
      [&](std::size_t thread) { return thread == 0 ? std::move(*first) : make_transform2(p); },
      [&](korvane::transform2& t, std::size_t i) {
        t.forward(in.values[i], true);
        // Slots count from 0 and levels from 1. With 4 x 4 grids and level 3, A_1 fills values 0
        // to 15 of the row and A_2 fills 16 to 31.
        for (std::size_t j = 0; j < kept; ++j) {
          const auto aj = std::as_const(t).approximation(static_cast<int>(j) + 1);
          std::memcpy(a[i].data() + j * size, aj.values.data(), size * sizeof(double));
        }
        std::memcpy(out[i].data(), t.coefficients().data(), width * sizeof(double));
      });
  const py::object all = approx;
  // Indexing as all[:, j] gives NumPy views into the 4-D array, not copies. For several grids such
  // a view is not contiguous, since the other levels lie between its grids.
  for (std::size_t j = 0; j < kept; ++j)
    approximations.append(all[py::make_tuple(py::slice(py::none(), py::none(), py::none()), j)]);
  return py::make_tuple(c, places, approximations);
}

// The inverse of grids of rows x cols from their blocks (3-D arrays (grids,
// block rows, block cols) in the library's order, or None for zeros).
py::array_t<double> reconstruct2(const py::list& blocks, plan2 p, int workers, const std::string& what) {
  // Built before the blocks are looked at, because its layout says how many there must be and what
  // shape each has.
  auto first = make_transform2(p);
  const std::vector<block_place> places = layout(first);
  if (static_cast<std::size_t>(py::len(blocks)) != places.size())
    throw py::value_error(what + ": " + std::to_string(py::len(blocks)) + " coefficient blocks for " +
                          std::to_string(p.level) + " levels");
  // An entry left empty stands for a None block and is filled with zeros later.
  std::vector<std::optional<rows<const double>>> given(places.size());
  // Holds a reference to each converted array, since given stores bare pointers and a cast may
  // have made a new array that nothing else owns.
  std::vector<in_array> keep;
  std::optional<std::size_t> count;
  for (std::size_t b = 0; b < places.size(); ++b) {
    if (blocks[b].is_none()) continue;
    keep.push_back(blocks[b].cast<in_array>());
    const in_array& a = keep.back();
    if (a.ndim() != 3 || a.shape(1) != places[b].rows || a.shape(2) != places[b].cols)
      throw py::value_error(what + ": coefficient block " + std::to_string(b) + " is " +
                            (a.ndim() == 3 ? std::to_string(a.shape(1)) + " x " + std::to_string(a.shape(2))
                                           : std::string("not a grid")) +
                            "; the transform of a " + std::to_string(p.rows) + " x " + std::to_string(p.cols) +
                            " grid has " + std::to_string(places[b].rows) + " x " + std::to_string(places[b].cols) +
                            " there");
    // The first block that is not None sets the number of grids, and the later ones must agree
    // with it.
    if (count && *count != static_cast<std::size_t>(a.shape(0)))
      throw py::value_error(what + ": the coefficient blocks hold different numbers of grids");
    count = static_cast<std::size_t>(a.shape(0));
    given[b] = rows<const double>{a.data(), *count, static_cast<std::size_t>(a.shape(1) * a.shape(2))};
  }
  // Without a single array there is nothing to tell how many grids to return.
  if (!count) throw py::value_error(what + ": every coefficient block is None");
  py::array_t<double> y({static_cast<py::ssize_t>(*count), static_cast<py::ssize_t>(p.rows),
                         static_cast<py::ssize_t>(p.cols)});
  const std::size_t size = static_cast<std::size_t>(p.rows) * static_cast<std::size_t>(p.cols);
  const rows<double> out{y.mutable_data(), *count, size};
  for_each_row(
      *count, workers, [&](std::size_t thread) { return thread == 0 ? std::move(first) : make_transform2(p); },
      [&](korvane::transform2& t, std::size_t i) {
        double* c = t.coefficients().data();
        // The whole coefficient array is rewritten for each grid, None blocks included, because
        // the same transform has already been used for earlier grids and may hold their values.
        for (std::size_t b = 0; b < places.size(); ++b) {
          const std::size_t len = static_cast<std::size_t>(places[b].rows) * static_cast<std::size_t>(places[b].cols);
          if (given[b])
            std::memcpy(c + places[b].offset, (*given[b])[i].data(), len * sizeof(double));
          else
            std::fill(c + places[b].offset, c + places[b].offset + len, 0.0);
        }
        t.inverse(out[i]);
      });
  return y;
}

// An empty extension word leaves the option unset, so make_transform2 keeps the library's own
// choice.
plan2 make_plan2(const std::string& wavelet, const std::string& method, const std::string& extension, int level,
                 int rows, int cols) {
  plan2 p{wavelet, korvane::parse_method(method), std::nullopt, level, rows, cols};
  if (!extension.empty()) p.extension = korvane::parse_extension(extension);
  return p;
}

}  // namespace

void bind_transforms2d(py::module_& m) {
  // Rows and cols go in as 0 because decompose2 fills them from the array.
  m.def(
      "decompose2",
      [](const in_array& x, const std::string& wavelet, const std::string& method, const std::string& extension,
         int level, int workers) { return decompose2(x, make_plan2(wavelet, method, extension, level, 0, 0), workers); },
      py::arg("x"), py::arg("wavelet"), py::arg("method"), py::arg("extension"), py::arg("level"), py::arg("workers"),
      "The 2-D transform of every grid of a C-ordered float64 3-D array: (coefficients, [(offset, rows, cols)] of "
      "A_J, H_J, V_J, D_J, ..., H_1, V_1, D_1) (internal; see korvane.wavedec2).");
  m.def("swt2_all_levels", &swt2_all_levels, py::arg("x"), py::arg("wavelet"), py::arg("level"), py::arg("workers"),
        "The stationary 2-D transform with the approximation of every level (internal; see korvane.swt2).");
  m.def(
      "reconstruct2",
      [](const py::list& blocks, const std::string& wavelet, const std::string& method, const std::string& extension,
         int level, int rows, int cols, int workers, const std::string& what) {
        return reconstruct2(blocks, make_plan2(wavelet, method, extension, level, rows, cols), workers, what);
      },
      py::arg("blocks"), py::arg("wavelet"), py::arg("method"), py::arg("extension"), py::arg("level"),
      py::arg("rows"), py::arg("cols"), py::arg("workers"), py::arg("what"),
      "The inverse 2-D transform of rows x cols grids from their blocks (internal; see korvane.waverec2).");
  m.def(
      "layout2",
      [](const std::string& wavelet, const std::string& method, const std::string& extension, int level, int rows,
         int cols) {
        // A whole transform is built only to read its layout; no grid is needed for that.
        auto t = make_transform2(make_plan2(wavelet, method, extension, level, rows, cols));
        return layout_list(layout(t));
      },
      py::arg("wavelet"), py::arg("method"), py::arg("extension"), py::arg("level"), py::arg("rows"), py::arg("cols"),
      "The blocks of a 2-D transform of a rows x cols grid (internal).");
}

}  // namespace korvane_py
