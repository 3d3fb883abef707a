// korvane._core: the extension module under the Python package. It takes
// batches of signals as C-ordered float64 arrays (the Python layer converts
// what users pass) and runs the library on them.
#include <pybind11/pybind11.h>

#include "bindings.hpp"

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of the korvane package (internal: use the functions of korvane).";
  m.def("version", [] { return KORVANE_PY_VERSION; }, "The library's version.");
  korvane_py::bind_transforms(m);
  korvane_py::bind_denoise(m);
}
