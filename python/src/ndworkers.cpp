#include "ndworkers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>

namespace korvane_py {

namespace {

using korvane::array_view;
using korvane::ndarray;

std::ptrdiff_t product(const std::vector<std::ptrdiff_t>& v, std::size_t from, std::size_t to) {
  std::ptrdiff_t n = 1;
  for (std::size_t i = from; i < to; ++i) n *= v[i];
  return n;
}

// Block b of `blocks` of [0, n): [first, last).
std::pair<std::ptrdiff_t, std::ptrdiff_t> block(std::ptrdiff_t n, int b, int blocks) {
  return {n * b / blocks, n * (b + 1) / blocks};
}

// The rows [first, last) along axis s of a view.
array_view rows(const array_view& v, int s, std::ptrdiff_t first, std::ptrdiff_t last) {
  if (v.empty()) return v;
  array_view r = v;
  const auto k = static_cast<std::size_t>(s);
  r.data = v.data + first * v.strides[k];
  r.shape[k] = last - first;
  return r;
}

// A C-ordered copy of a view. (The library's passes take a different
// route over an array that is not one C-ordered block, with values that may
// differ in the last bit; every block of a threaded pass is given as one, as
// the whole array is.)
ndarray contiguous(const array_view& v) {
  ndarray out;
  out.shape = v.shape;
  const std::size_t rank = v.shape.size();
  out.data.resize(static_cast<std::size_t>(product(v.shape, 0, rank)));
  if (out.data.empty()) return out;
  std::vector<std::ptrdiff_t> index(rank, 0);
  const std::ptrdiff_t last = v.shape[rank - 1], step = v.strides[rank - 1];
  double* dst = out.data.data();
  for (;;) {
    const double* src = v.data;
    for (std::size_t i = 0; i + 1 < rank; ++i) src += index[i] * v.strides[i];
    for (std::ptrdiff_t j = 0; j < last; ++j) *dst++ = src[j * step];
    std::size_t i = rank - 1;
    for (;;) {
      if (i == 0) return out;
      --i;
      if (++index[i] < v.shape[i]) break;
      index[i] = 0;
    }
  }
}

// f(b) for every block b of `blocks`, each on a thread of its own (the
// first on the calling thread); the first exception is rethrown.
template <class F>
void run_blocks(int blocks, F&& f) {
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(blocks));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(blocks));
  auto guarded = [&](int b) {
    try {
      f(b);
    } catch (...) {
      errors[static_cast<std::size_t>(b)] = std::current_exception();
    }
  };
  for (int b = 1; b < blocks; ++b) threads.emplace_back(guarded, b);
  guarded(0);
  for (auto& t : threads) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

// A thread is worth starting for this many values or more.
constexpr std::ptrdiff_t values_per_block = std::ptrdiff_t{1} << 16;

int blocks_for(const std::vector<std::ptrdiff_t>& shape, int s, int workers) {
  if (s < 0) return 1;
  const std::ptrdiff_t by_size = product(shape, 0, shape.size()) / values_per_block;
  const std::ptrdiff_t n = std::min({static_cast<std::ptrdiff_t>(workers), shape[static_cast<std::size_t>(s)], by_size});
  return static_cast<int>(std::max<std::ptrdiff_t>(1, n));
}

// Whether the threaded blocks may serve a call (the library's own call
// checks and refuses the others).
bool threaded(int workers, std::ptrdiff_t size, std::size_t rank, const std::vector<int>& axes, std::size_t wavelets,
              std::size_t modes) {
  if (workers <= 1 || axes.empty() || size == 0) return false;
  if ((wavelets != 1 && wavelets != axes.size()) || (modes != 1 && modes != axes.size())) return false;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    if (axes[i] < 0 || axes[i] >= static_cast<int>(rank)) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (axes[j] == axes[i]) return false;
  }
  return true;
}

// The batch axis (one not transformed) whose blocks go to the threads: the
// first (its blocks are C-ordered blocks themselves) where it is one, else
// the longest; -1 when there is none of two lines or more.
int batch_axis(const std::vector<std::ptrdiff_t>& shape, const std::vector<int>& axes) {
  int best = -1;
  for (int i = 0; i < static_cast<int>(shape.size()); ++i) {
    if (std::find(axes.begin(), axes.end(), i) != axes.end() || shape[static_cast<std::size_t>(i)] < 2) continue;
    if (i == 0) return 0;
    if (best < 0 || shape[static_cast<std::size_t>(i)] > shape[static_cast<std::size_t>(best)]) best = i;
  }
  return best;
}

// Block b of view v along s as a C-ordered block: the rows themselves when
// s is the first axis of a C-ordered array, else a copy kept in `keep`.
array_view block_view(const array_view& v, int s, std::ptrdiff_t first, std::ptrdiff_t last, ndarray& keep) {
  if (v.empty()) return v;
  const array_view r = rows(v, s, first, last);
  if (s == 0) return r;
  keep = contiguous(r);
  return keep.view();
}

// f(first, last) for the blocks of [0, n) on `blocks` threads, in order.
template <class F>
auto over_blocks(std::ptrdiff_t n, int blocks, std::vector<std::ptrdiff_t>& starts, F&& f) {
  using R = decltype(f(std::ptrdiff_t{0}, std::ptrdiff_t{0}));
  std::vector<R> parts(static_cast<std::size_t>(blocks));
  starts.assign(static_cast<std::size_t>(blocks), 0);
  for (int b = 0; b < blocks; ++b) starts[static_cast<std::size_t>(b)] = block(n, b, blocks).first;
  run_blocks(blocks, [&](int b) {
    auto [first, last] = block(n, b, blocks);
    parts[static_cast<std::size_t>(b)] = f(first, last);
  });
  return parts;
}

}  // namespace

std::vector<std::ptrdiff_t> joined_shape(const std::vector<const ndarray*>& parts, int axis) {
  std::vector<std::ptrdiff_t> shape = parts[0]->shape;
  std::ptrdiff_t total = 0;
  for (auto* p : parts) total += p->shape[static_cast<std::size_t>(axis)];
  shape[static_cast<std::size_t>(axis)] = total;
  return shape;
}

void place_all(const std::vector<std::vector<const ndarray*>>& groups, const std::vector<double*>& outs,
               const block_layout& where) {
  const int blocks = static_cast<int>(where.starts.size());
  run_blocks(blocks, [&](int b) {
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const ndarray& part = *groups[g][static_cast<std::size_t>(b)];
      const std::vector<std::ptrdiff_t> shape = joined_shape(groups[g], where.axis);
      const auto k = static_cast<std::size_t>(where.axis);
      const std::ptrdiff_t outer = product(shape, 0, k);
      const std::ptrdiff_t inner = product(shape, k + 1, shape.size());
      const std::ptrdiff_t n = part.shape[k], total = shape[k], first = where.starts[static_cast<std::size_t>(b)];
      for (std::ptrdiff_t o = 0; o < outer; ++o)
        std::memcpy(outs[g] + (o * total + first) * inner, part.data.data() + o * n * inner,
                    sizeof(double) * static_cast<std::size_t>(n * inner));
    }
  });
}

std::vector<korvane::band_map> dwtn_blocks(const array_view& x, std::span<const korvane::wavelet* const> wavelets,
                                           std::span<const korvane::mode> modes, const std::vector<int>& axes,
                                           int workers, block_layout& where) {
  where = block_layout();
  const int s = threaded(workers, x.size(), x.shape.size(), axes, wavelets.size(), modes.size())
                    ? batch_axis(x.shape, axes)
                    : -1;
  const int blocks = blocks_for(x.shape, s, workers);
  if (blocks == 1) {
    std::vector<korvane::band_map> one;
    one.push_back(korvane::dwtn(x, wavelets, modes, axes));
    return one;
  }
  where.axis = s;
  return over_blocks(x.shape[static_cast<std::size_t>(s)], blocks, where.starts, [&](auto first, auto last) {
    ndarray keep;
    return korvane::dwtn(block_view(x, s, first, last, keep), wavelets, modes, axes);
  });
}

std::vector<korvane::wavedecn_result> wavedecn_blocks(const array_view& x,
                                                      std::span<const korvane::wavelet* const> wavelets,
                                                      std::span<const korvane::mode> modes, int level,
                                                      const std::vector<int>& axes, int workers,
                                                      block_layout& where) {
  where = block_layout();
  const int s = level >= 1 && threaded(workers, x.size(), x.shape.size(), axes, wavelets.size(), modes.size())
                    ? batch_axis(x.shape, axes)
                    : -1;
  const int blocks = blocks_for(x.shape, s, workers);
  if (blocks == 1) {
    std::vector<korvane::wavedecn_result> one;
    one.push_back(korvane::wavedecn(x, wavelets, modes, level, axes));
    return one;
  }
  where.axis = s;
  return over_blocks(x.shape[static_cast<std::size_t>(s)], blocks, where.starts, [&](auto first, auto last) {
    ndarray keep;
    return korvane::wavedecn(block_view(x, s, first, last, keep), wavelets, modes, level, axes);
  });
}

namespace {

// The common batch axis and block count of an inverse's arrays (all of one
// rank, the same length along it), or 1 block.
std::pair<int, int> inverse_blocks(const std::vector<const array_view*>& arrays, const std::vector<int>& axes,
                                   std::size_t wavelets, std::size_t modes, int workers) {
  if (arrays.empty()) return {-1, 1};
  const array_view& ref = *arrays[0];
  std::ptrdiff_t size = 0;
  for (auto* a : arrays) size += a->size();
  if (!threaded(workers, size, ref.shape.size(), axes, wavelets, modes)) return {-1, 1};
  const int s = batch_axis(ref.shape, axes);
  if (s < 0) return {-1, 1};
  for (auto* a : arrays)
    if (a->shape.size() != ref.shape.size() || a->shape[static_cast<std::size_t>(s)] != ref.shape[static_cast<std::size_t>(s)])
      return {-1, 1};
  const std::ptrdiff_t by_size = size / values_per_block;
  const std::ptrdiff_t n = std::min({static_cast<std::ptrdiff_t>(workers), ref.shape[static_cast<std::size_t>(s)], by_size});
  return {s, static_cast<int>(std::max<std::ptrdiff_t>(1, n))};
}

}  // namespace

std::vector<ndarray> idwtn_blocks(const korvane::band_view_map& bands, std::span<const korvane::wavelet* const> wavelets,
                                  std::span<const korvane::mode> modes, const std::vector<int>& axes, int workers,
                                  block_layout& where) {
  where = block_layout();
  std::vector<const array_view*> arrays;
  for (auto& [key, b] : bands)
    if (!b.empty()) arrays.push_back(&b);
  auto [s, blocks] = inverse_blocks(arrays, axes, wavelets.size(), modes.size(), workers);
  if (blocks == 1) {
    std::vector<ndarray> one;
    one.push_back(korvane::idwtn(bands, wavelets, modes, axes));
    return one;
  }
  where.axis = s;
  return over_blocks(arrays[0]->shape[static_cast<std::size_t>(s)], blocks, where.starts, [&](auto first, auto last) {
    std::map<std::string, ndarray> keep;
    korvane::band_view_map views;
    for (auto& [key, b] : bands)
      if (!b.empty()) views[key] = block_view(b, s, first, last, keep[key]);
    return korvane::idwtn(views, wavelets, modes, axes);
  });
}

std::vector<ndarray> waverecn_blocks(const array_view& approx, const std::vector<korvane::band_view_map>& details,
                                     std::span<const korvane::wavelet* const> wavelets,
                                     std::span<const korvane::mode> modes, const std::vector<int>& axes, int workers,
                                     block_layout& where) {
  where = block_layout();
  std::vector<const array_view*> arrays;
  if (!approx.empty()) arrays.push_back(&approx);
  for (auto& level : details)
    for (auto& [key, b] : level)
      if (!b.empty()) arrays.push_back(&b);
  auto [s, blocks] = inverse_blocks(arrays, axes, wavelets.size(), modes.size(), workers);
  if (blocks == 1) {
    std::vector<ndarray> one;
    one.push_back(korvane::waverecn(approx, details, wavelets, modes, axes));
    return one;
  }
  where.axis = s;
  return over_blocks(arrays[0]->shape[static_cast<std::size_t>(s)], blocks, where.starts, [&](auto first, auto last) {
    ndarray keep_a;
    std::vector<std::map<std::string, ndarray>> keep(details.size());
    const array_view a = block_view(approx, s, first, last, keep_a);
    std::vector<korvane::band_view_map> views(details.size());
    for (std::size_t j = 0; j < details.size(); ++j)
      for (auto& [key, b] : details[j])
        if (!b.empty()) views[j][key] = block_view(b, s, first, last, keep[j][key]);
    return korvane::waverecn(a, views, wavelets, modes, axes);
  });
}

}  // namespace korvane_py
