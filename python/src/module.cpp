// korvane._core: the extension module under the Python package. It takes
// batches of signals as C-ordered float64 arrays (the Python layer converts
// what users pass) and runs the library on them.
//
// A refusal of the library (korvane::refusal) becomes korvane.RefusalError,
// a ValueError whose text is the library's; an allocation that fails,
// MemoryError. A failure in one signal of a batch carries a note naming the
// signal.
#include <pybind11/pybind11.h>

#include <new>
#include <string>

#include <korvane/korvane.hpp>

#include "batch.hpp"
#include "bindings.hpp"

namespace py = pybind11;

namespace {

PyObject* refusal_type = nullptr;

// The Python error for what a row of a batch threw (library code only: no
// Python runs in the rows).
void set_error(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const korvane::refusal& r) {
    PyErr_SetString(refusal_type, r.what());
  } catch (const std::bad_alloc&) {
    PyErr_SetString(PyExc_MemoryError, "out of memory");
  } catch (const py::builtin_exception& b) {
    b.set_error();
  } catch (const std::invalid_argument& a) {
    PyErr_SetString(PyExc_ValueError, a.what());
  } catch (const std::exception& x) {
    PyErr_SetString(PyExc_RuntimeError, x.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown error in a signal of the batch");
  }
}

void add_note(const std::string& note) {
  PyObject *type, *value, *trace;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  if (value != nullptr && PyObject_HasAttrString(value, "add_note")) {
    PyObject* r = PyObject_CallMethod(value, "add_note", "s", note.c_str());
    if (r == nullptr)
      PyErr_Clear();
    else
      Py_DECREF(r);
  }
  PyErr_Restore(type, value, trace);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of the korvane package (internal: use the functions of korvane).";

  static py::exception<korvane::refusal> refusal(m, "RefusalError", PyExc_ValueError);
  refusal.doc() = "A request the library refuses; the text is the library's own message.";
  refusal_type = refusal.ptr();
  py::register_exception_translator([](std::exception_ptr e) {
    if (!e) return;
    // Anything else goes on to pybind11's own translation.
    try {
      std::rethrow_exception(e);
    } catch (const korvane_py::row_failure& f) {
      set_error(f.error);
      add_note("in signal " + std::to_string(f.row) + " of the batch (counting from 0)");
    } catch (const korvane::refusal& r) {
      PyErr_SetString(refusal_type, r.what());
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError, "out of memory");
    }
  });

  m.def("version", [] { return std::string(korvane::version()); }, "The library's version.");
  m.def("set_threads", [](int count) { korvane::set_threads(count); }, py::arg("count"));
  m.def("threads", [] { return korvane::threads(); });
  korvane_py::bind_transforms(m);
  korvane_py::bind_transforms2d(m);
  korvane_py::bind_continuous(m);
  korvane_py::bind_packets(m);
  korvane_py::bind_denoise(m);
  korvane_py::bind_stream(m);
  korvane_py::bind_statistics(m);
  korvane_py::bind_coherence(m);
  korvane_py::bind_ndmodes(m);
  korvane_py::bind_pywt_support(m);
}
