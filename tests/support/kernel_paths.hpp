// The kernel implementations a test can run: the plain loops, and the vector
// loops on every instruction set this processor runs among those compiled
// into the library (the library's choice forced to each in turn). For tests
// of the internals (they link korvane_core).
#pragma once

#include <hwy/targets.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernels/tap_kernels.hpp"
#include "kernels/vector_dispatch.hpp"

namespace korvane_test {

struct KernelPath {
  std::string name;
  std::int64_t target;  // 0: the plain loops
};

inline std::vector<KernelPath> kernel_paths() {
  std::vector<KernelPath> p{{"plain", 0}};
  for (const std::int64_t t : korvane::detail::vector_targets()) p.push_back({hwy::TargetName(t), t});
  return p;
}

// Runs body with the path in force, then restores the default (the best
// vector loops).
template <class Body>
void with_kernel_path(const KernelPath& p, Body&& body) {
  using korvane::detail::set_kernel_path;
  if (p.target == 0) {
    set_kernel_path(korvane::detail::KernelPath::scalar);
  } else {
    korvane::detail::force_vector_target(p.target);
    set_kernel_path(korvane::detail::KernelPath::vector);
  }
  body();
  korvane::detail::force_vector_target(0);
  set_kernel_path(korvane::detail::KernelPath::vector);
}

}  // namespace korvane_test
