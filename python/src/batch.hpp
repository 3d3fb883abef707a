// Batches of signals for the extension: the arrays the Python layer hands
// over (C-ordered float64, one signal per row) and the loop that runs one
// call per row on several threads with the interpreter lock released.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace korvane_py {

namespace py = pybind11;

// What the Python layer passes: float64 in C order, converted there (a
// wrong array is refused by pybind11 with TypeError instead of being copied
// here behind the caller's back).
using in_array = py::array_t<double, py::array::c_style>;
using out_array = py::array_t<double, py::array::c_style>;

// Rows of equal length over one C-ordered buffer.
template <class T>
struct rows {
  T* data = nullptr;
  std::size_t count = 0;
  std::size_t length = 0;
  std::span<T> operator[](std::size_t i) const { return {data + i * length, length}; }
};

// A 2-D input array as rows (a 1-D one is one row).
inline rows<const double> input_rows(const in_array& a) {
  if (a.ndim() != 2) throw std::invalid_argument("internal: a batch of signals is a 2-D array");
  if (reinterpret_cast<std::uintptr_t>(a.data()) % alignof(double) != 0)
    throw std::invalid_argument("internal: the signals are not aligned to whole doubles");
  return {a.data(), static_cast<std::size_t>(a.shape(0)), static_cast<std::size_t>(a.shape(1))};
}

inline out_array new_rows(std::size_t count, std::size_t length) {
  return out_array({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(length)});
}

inline rows<double> output_rows(out_array& a) {
  return {a.mutable_data(), static_cast<std::size_t>(a.shape(0)), static_cast<std::size_t>(a.shape(1))};
}

// A row of a batch that failed: its index and what it threw. The module
// raises what the row threw, with the row named in a note.
struct row_failure {
  std::size_t row;
  std::exception_ptr error;
};

// Runs body(state, i) for every row i in [0, count) on up to `workers`
// threads, the interpreter lock released; each thread makes its own state
// with make_state(t) (a transform object, scratch space; t = 0 is the calling
// thread, which may take over an object made before) and keeps it for all
// the rows it takes. Rows are handed out in increasing order in small
// blocks, so the result of a row never depends on the thread that computed
// it. When rows fail, the error of the lowest failing row is the one
// rethrown, whatever the number of workers: rows after it are skipped, rows
// before it all run. With more than one row the error is thrown as a
// row_failure.
template <class MakeState, class Body>
void for_each_row(std::size_t count, int workers, MakeState&& make_state, Body&& body) {
  if (count == 0) return;
  const std::size_t threads = std::clamp<std::size_t>(workers < 1 ? 1 : static_cast<std::size_t>(workers), 1, count);
  // About sixteen blocks per thread: enough to even out the load, few
  // enough that the shared counter is not contended.
  const std::size_t block = std::max<std::size_t>(1, count / (threads * 16));

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_failure{count};
  std::mutex failure_lock;
  std::exception_ptr failure;

  auto fail = [&](std::size_t row, std::exception_ptr e) {
    std::lock_guard<std::mutex> hold(failure_lock);
    if (row < first_failure.load()) {
      first_failure.store(row);
      failure = e;
    }
  };

  auto work = [&](std::size_t thread) {
    std::size_t row = 0;  // a state that cannot be made fails as the first row
    try {
      auto state = make_state(thread);
      for (;;) {
        const std::size_t start = next.fetch_add(block);
        if (start >= count || start > first_failure.load()) return;
        const std::size_t end = std::min(count, start + block);
        for (row = start; row < end; ++row) body(state, row);
      }
    } catch (...) {
      fail(row, std::current_exception());
    }
  };

  {
    py::gil_scoped_release unlocked;
    if (threads == 1) {
      work(0);
    } else {
      std::vector<std::thread> pool;
      pool.reserve(threads - 1);
      try {
        for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
      } catch (...) {
        // No more threads to be had: the ones started and this one finish the rows.
      }
      work(0);
      for (std::thread& t : pool) t.join();
    }
  }
  if (failure) {
    if (count == 1) std::rethrow_exception(failure);
    throw row_failure{first_failure.load(), failure};
  }
}

}  // namespace korvane_py
