// What the parts of the extension share: lengths checked into the int the
// library counts in, and NumPy views of memory that a C++ object owns.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

namespace korvane_py {

namespace py = pybind11;

// A length the library takes (an int); longer ones are refused here.
inline int library_length(std::size_t n, const char* what) {
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw py::value_error(std::string(what) + " of " + std::to_string(n) +
                          " values is longer than the library takes (at most 2147483647)");
  return static_cast<int>(n);
}

// Keeps a C++ object alive for as long as NumPy arrays view its memory.
template <class T>
py::capsule owner_of(std::unique_ptr<T> object) {
  return py::capsule(object.release(), [](void* p) { delete static_cast<T*>(p); });
}

// A C-ordered array of the given shape over memory that `base` keeps alive.
template <class T>
py::array_t<T> view(T* data, std::vector<py::ssize_t> shape, py::handle base) {
  return py::array_t<T>(shape, data, base);
}

// The block lengths of a 1-D transform as a Python list.
inline py::list int_list(std::span<const int> v) {
  py::list out;
  for (int x : v) out.append(x);
  return out;
}

}  // namespace korvane_py
