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

// The axis other than `axis` whose lines are shared out: the first (its
// blocks are C-ordered blocks themselves), else the longest.
int split_axis(const std::vector<std::ptrdiff_t>& shape, int axis) {
  if (axis != 0 && !shape.empty() && shape[0] > 1) return 0;
  int best = -1;
  for (int i = 0; i < static_cast<int>(shape.size()); ++i)
    if (i != axis && (best < 0 || shape[static_cast<std::size_t>(i)] > shape[static_cast<std::size_t>(best)]))
      best = i;
  return best;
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

// Copies a C-ordered block (the rows [first, ...) along axis s) into the
// C-ordered array `out`.
void place(const ndarray& part, ndarray& out, int s, std::ptrdiff_t first) {
  const auto k = static_cast<std::size_t>(s);
  const std::ptrdiff_t outer = product(out.shape, 0, k);
  const std::ptrdiff_t inner = product(out.shape, k + 1, out.shape.size());
  const std::ptrdiff_t n = part.shape[k];
  const std::ptrdiff_t total = out.shape[k];
  for (std::ptrdiff_t o = 0; o < outer; ++o)
    std::memcpy(out.data.data() + (o * total + first) * inner, part.data.data() + o * n * inner,
                sizeof(double) * static_cast<std::size_t>(n * inner));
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

// One forward pass along `axis`: ("a", "d").
std::pair<ndarray, ndarray> forward_pass(const array_view& x, const korvane::wavelet* w, korvane::mode m, int axis,
                                         int workers) {
  const int s = split_axis(x.shape, axis);
  const int blocks = blocks_for(x.shape, s, workers);
  const korvane::wavelet* ws[] = {w};
  const korvane::mode ms[] = {m};
  const int ax[] = {axis};
  if (blocks == 1) {
    korvane::band_map r = korvane::dwtn(x, ws, ms, ax);
    return {std::move(r["a"]), std::move(r["d"])};
  }
  std::vector<korvane::band_map> parts(static_cast<std::size_t>(blocks));
  ndarray a, d;
  // The first block gives the band length along the axis.
  auto [f0, l0] = block(x.shape[static_cast<std::size_t>(s)], 0, blocks);
  auto pass = [&](std::ptrdiff_t first, std::ptrdiff_t last) {
    if (s == 0) return korvane::dwtn(rows(x, s, first, last), ws, ms, ax);
    const ndarray block_copy = contiguous(rows(x, s, first, last));
    return korvane::dwtn(block_copy.view(), ws, ms, ax);
  };
  parts[0] = pass(f0, l0);
  a.shape = parts[0]["a"].shape;
  a.shape[static_cast<std::size_t>(s)] = x.shape[static_cast<std::size_t>(s)];
  d.shape = a.shape;
  a.data.resize(static_cast<std::size_t>(product(a.shape, 0, a.shape.size())));
  d.data.resize(a.data.size());
  place(parts[0]["a"], a, s, f0);
  place(parts[0]["d"], d, s, f0);
  run_blocks(blocks - 1, [&](int b) {
    auto [first, last] = block(x.shape[static_cast<std::size_t>(s)], b + 1, blocks);
    korvane::band_map r = pass(first, last);
    place(r["a"], a, s, first);
    place(r["d"], d, s, first);
  });
  return {std::move(a), std::move(d)};
}

// One inverse pass along `axis` from a and d (either may be absent).
ndarray inverse_pass(const array_view& a, const array_view& d, const korvane::wavelet* w, korvane::mode m, int axis,
                     int workers) {
  const array_view& ref = a.empty() ? d : a;
  const int s = split_axis(ref.shape, axis);
  const int blocks = blocks_for(ref.shape, s, workers);
  const korvane::wavelet* ws[] = {w};
  const korvane::mode ms[] = {m};
  const int ax[] = {axis};
  auto one = [&](std::ptrdiff_t first, std::ptrdiff_t last, bool whole) {
    korvane::band_view_map bands;
    ndarray ca, cd;
    if (whole || s == 0) {
      if (!a.empty()) bands["a"] = whole ? a : rows(a, s, first, last);
      if (!d.empty()) bands["d"] = whole ? d : rows(d, s, first, last);
    } else {
      if (!a.empty()) {
        ca = contiguous(rows(a, s, first, last));
        bands["a"] = ca.view();
      }
      if (!d.empty()) {
        cd = contiguous(rows(d, s, first, last));
        bands["d"] = cd.view();
      }
    }
    return korvane::idwtn(bands, ws, ms, ax);
  };
  if (blocks == 1) return one(0, 0, true);
  const std::ptrdiff_t n = ref.shape[static_cast<std::size_t>(s)];
  auto [f0, l0] = block(n, 0, blocks);
  ndarray first_part = one(f0, l0, false);
  ndarray y;
  y.shape = first_part.shape;
  y.shape[static_cast<std::size_t>(s)] = n;
  y.data.resize(static_cast<std::size_t>(product(y.shape, 0, y.shape.size())));
  place(first_part, y, s, f0);
  run_blocks(blocks - 1, [&](int b) {
    auto [first, last] = block(n, b + 1, blocks);
    place(one(first, last, false), y, s, first);
  });
  return y;
}

template <class T>
const T& pick(std::span<const T> v, std::size_t i) {
  return v[v.size() == 1 ? 0 : i];
}

// Whether the threaded passes serve a call (the library's own call checks
// and refuses the others).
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

}  // namespace

korvane::band_map dwtn_workers(const array_view& x, std::span<const korvane::wavelet* const> wavelets,
                               std::span<const korvane::mode> modes, const std::vector<int>& axes, int workers) {
  if (!threaded(workers, x.size(), x.shape.size(), axes, wavelets.size(), modes.size()))
    return korvane::dwtn(x, wavelets, modes, axes);
  // The first pass reads x; each later one the bands of the one before.
  korvane::band_map cur;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    korvane::band_map next;
    if (i == 0) {
      auto [a, d] = forward_pass(x, pick(wavelets, 0), pick(modes, 0), axes[0], workers);
      next["a"] = std::move(a);
      next["d"] = std::move(d);
    } else {
      for (auto& [key, band] : cur) {
        auto [a, d] = forward_pass(band.view(), pick(wavelets, i), pick(modes, i), axes[i], workers);
        next[key + "a"] = std::move(a);
        next[key + "d"] = std::move(d);
      }
    }
    cur = std::move(next);
  }
  return cur;
}

ndarray idwtn_workers(const korvane::band_view_map& bands, std::span<const korvane::wavelet* const> wavelets,
                      std::span<const korvane::mode> modes, const std::vector<int>& axes, int workers) {
  std::size_t rank = 0;
  for (auto& [key, b] : bands)
    if (!b.empty()) rank = b.shape.size();
  if (!threaded(workers, 1, rank, axes, wavelets.size(), modes.size()))
    return korvane::idwtn(bands, wavelets, modes, axes);
  // Checks the bands as the library's own call does (keys, shapes) before
  // the passes: a refusal names the n-D call, not one pass of it.
  for (auto& [key, b] : bands)
    if (key.size() != axes.size() || key.find_first_not_of("ad") != std::string::npos)
      return korvane::idwtn(bands, wavelets, modes, axes);
  const array_view* ref = nullptr;
  for (auto& [key, b] : bands)
    if (!b.empty()) {
      if (ref && b.shape != ref->shape) return korvane::idwtn(bands, wavelets, modes, axes);
      ref = &b;
    }
  if (!ref) return korvane::idwtn(bands, wavelets, modes, axes);
  std::map<std::string, ndarray> owned;
  std::map<std::string, array_view> cur;
  for (auto& [key, b] : bands)
    if (!b.empty()) cur[key] = b;
  for (std::size_t i = axes.size(); i-- > 0;) {
    std::map<std::string, ndarray> next_owned;
    std::map<std::string, array_view> next;
    std::map<std::string, std::pair<array_view, array_view>> pairs;
    for (auto& [key, v] : cur) {
      auto& p = pairs[key.substr(0, i)];
      (key[i] == 'a' ? p.first : p.second) = v;
    }
    for (auto& [prefix, p] : pairs) {
      next_owned[prefix] = inverse_pass(p.first, p.second, pick(wavelets, i), pick(modes, i), axes[i], workers);
      next[prefix] = next_owned[prefix].view();
    }
    owned = std::move(next_owned);
    // the views point into `owned`, whose vectors moved without reallocating
    cur = std::move(next);
  }
  return std::move(owned.at(""));
}

korvane::wavedecn_result wavedecn_workers(const array_view& x, std::span<const korvane::wavelet* const> wavelets,
                                          std::span<const korvane::mode> modes, int level,
                                          const std::vector<int>& axes, int workers) {
  if (level < 1 || !threaded(workers, x.size(), x.shape.size(), axes, wavelets.size(), modes.size()))
    return korvane::wavedecn(x, wavelets, modes, level, axes);
  korvane::wavedecn_result r;
  const std::string all_a(axes.size(), 'a');
  ndarray a;
  for (int j = 0; j < level; ++j) {
    korvane::band_map b = dwtn_workers(j == 0 ? x : a.view(), wavelets, modes, axes, workers);
    ndarray next = std::move(b[all_a]);
    b.erase(all_a);
    r.details.push_back(std::move(b));
    a = std::move(next);
  }
  r.approx = std::move(a);
  std::reverse(r.details.begin(), r.details.end());
  return r;
}

ndarray waverecn_workers(const array_view& approx, const std::vector<korvane::band_view_map>& details,
                         std::span<const korvane::wavelet* const> wavelets, std::span<const korvane::mode> modes,
                         const std::vector<int>& axes, int workers) {
  if (details.empty() || approx.empty() ||
      !threaded(workers, approx.size(), approx.shape.size(), axes, wavelets.size(), modes.size()))
    return korvane::waverecn(approx, details, wavelets, modes, axes);
  const std::string all_a(axes.size(), 'a');
  ndarray a;
  array_view av = approx;
  for (const auto& level : details) {
    korvane::band_view_map bands = level;
    const array_view* ref = nullptr;
    for (auto& [key, b] : bands)
      if (!b.empty()) {
        ref = &b;
        break;
      }
    // an approximation one longer than the details along an axis is cut
    if (ref && av.shape.size() == ref->shape.size())
      for (std::size_t i = 0; i < av.shape.size(); ++i)
        if (av.shape[i] == ref->shape[i] + 1) av.shape[i] = ref->shape[i];
    bands[all_a] = av;
    a = idwtn_workers(bands, wavelets, modes, axes, workers);
    av = a.view();
  }
  return a;
}

}  // namespace korvane_py
