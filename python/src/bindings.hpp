// The parts of the extension module, each binding one family of calls.
#pragma once

#include <pybind11/pybind11.h>

namespace korvane_py {

void bind_transforms(pybind11::module_& m);
void bind_transforms2d(pybind11::module_& m);
void bind_continuous(pybind11::module_& m);
void bind_packets(pybind11::module_& m);
void bind_denoise(pybind11::module_& m);
void bind_stream(pybind11::module_& m);
void bind_statistics(pybind11::module_& m);
void bind_coherence(pybind11::module_& m);
void bind_ndmodes(pybind11::module_& m);
void bind_pywt_support(pybind11::module_& m);

}  // namespace korvane_py
