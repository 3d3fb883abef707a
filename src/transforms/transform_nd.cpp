#include "transforms/transform_nd.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <sys/mman.h>

#include "core/block_memory.hpp"
#include "core/messages.hpp"

namespace korvane::detail {

using idx = std::ptrdiff_t;

std::vector<idx> c_strides(const std::vector<idx>& shape) {
  std::vector<idx> st(shape.size(), 1);
  for (std::size_t i = shape.size(); i-- > 1;) st[i - 1] = st[i] * shape[i];
  return st;
}

NdArray::NdArray(std::vector<idx> s) : shape(std::move(s)) {
  idx n = 1;
  for (idx v : shape) n *= v;
  const auto count = static_cast<std::size_t>(n);
  // A large array is offered for transparent huge pages before it is first
  // touched: one fault per 2 MiB instead of one per 4 KiB.
  data.reserve(count);
  const std::size_t bytes = count * sizeof(double);
  if (bytes >= kHugeBytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data.data());
    const std::uintptr_t page = 4096;
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  data.resize(count, 0.0);
}

ConstStrided NdArray::view() const { return {data.data(), shape, c_strides(shape)}; }
Strided NdArray::view() { return {data.data(), shape, c_strides(shape)}; }

std::string shape_text(const std::vector<idx>& shape) {
  std::string s = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i) s += ", ";
    s += std::to_string(shape[i]);
  }
  if (shape.size() == 1) s += ",";
  return s + ")";
}

idx band_length(idx n, int L, Mode m) { return m == Mode::periodization ? (n + 1) / 2 : (n + L - 1) / 2; }
idx inverse_length(idx nb, int L, Mode m) { return m == Mode::periodization ? 2 * nb : 2 * nb - L + 2; }

int max_dwt_level(idx n, int L) {
  if (L < 2 || n < L - 1) return 0;
  // the largest j with (L - 1) 2^j <= n, exactly
  int j = 0;
  while ((static_cast<idx>(L - 1) << (j + 1)) <= n) ++j;
  return j;
}

void check_array(const char* function, const ConstStrided& x) {
  if (x.strides.size() != x.shape.size()) refuse(msg::nd_rank, function, x.strides.size(), x.shape.size());
  if (x.shape.empty()) refuse(msg::nd_no_axis, function);
  for (idx s : x.shape)
    if (s < 1) refuse(msg::nd_empty, function, shape_text(x.shape).c_str());
  if (!x.data) refuse(msg::nd_empty, function, shape_text(x.shape).c_str());
}

std::vector<int> normalise_axes(const char* function, std::span<const int> axes, int rank) {
  std::vector<int> out;
  if (axes.empty()) {
    for (int i = 0; i < rank; ++i) out.push_back(i);
    return out;
  }
  std::string given;
  for (int a : axes) given += (given.empty() ? "" : ", ") + std::to_string(a);
  given = "(" + given + ")";
  for (int a : axes) {
    if (a < -rank || a >= rank) refuse(msg::nd_axis_range, function, a, rank);
    const int u = a < 0 ? a + rank : a;
    if (std::find(out.begin(), out.end(), u) != out.end()) refuse(msg::nd_axis_repeated, function, u, given.c_str());
    out.push_back(u);
  }
  return out;
}

namespace {

// True when every axis after the first of (shape, strides) is laid out in C
// order and the first steps over whole rows of the others.
// Rows of at least this many values are transformed one output row at a time.
constexpr idx kFusedRow = 1024;

bool rows_in_c_order(const std::vector<idx>& shape, const std::vector<idx>& strides, idx& row) {
  row = 1;
  for (std::size_t i = shape.size(); i-- > 1;) {
    if (shape[i] != 1 && strides[i] != row) return false;
    row *= shape[i];
  }
  return strides[0] == row;
}

}  // namespace

void dwtn_into(const ConstStrided& x, std::span<const AxisFilters> filters, std::span<const int> axes,
               const std::map<std::string, Strided>& out) {
  idx row = 0;
  // (short rows: the passes below, whose intermediate bands are then small)
  bool fused = axes.size() >= 2 && axes[0] == 0 && x.shape.size() >= 2 && rows_in_c_order(x.shape, x.strides, row) &&
               row >= kFusedRow;
  for (auto& [key, v] : out) {
    idx r = 0;
    if (!fused) break;
    fused = rows_in_c_order(v.shape, v.strides, r) && v.data;
  }
  if (fused) {
    // Along the first axis one output row at a time: its two rows (the
    // approximation and the detail along that axis, each a block of the
    // other axes) go through the other axes at once, straight into the
    // bands. The working memory is those two rows and what their own
    // passes hold, never a whole intermediate band.
    const AxisFilters& f = filters[0];
    const idx n = x.shape[0];
    const idx nb = band_length(n, f.length(), f.mode);
    const std::vector<idx> sub_shape(x.shape.begin() + 1, x.shape.end());
    const std::vector<idx> sub_strides = c_strides(sub_shape);
    std::vector<double> row_a(static_cast<std::size_t>(row)), row_d(static_cast<std::size_t>(row));
    std::vector<int> sub_axes;
    for (std::size_t i = 1; i < axes.size(); ++i) sub_axes.push_back(axes[i] - 1);
    const std::span<const AxisFilters> sub_filters = filters.subspan(1);
    std::map<std::string, Strided> sub_a, sub_d;
    for (auto& [key, v] : out) {
      Strided s{v.data, std::vector<idx>(v.shape.begin() + 1, v.shape.end()),
                std::vector<idx>(v.strides.begin() + 1, v.strides.end())};
      (key[0] == 'a' ? sub_a : sub_d).emplace(key.substr(1), std::move(s));
    }
    for (idx k = 0; k < nb; ++k) {
      rows_dwt(x.data, x.strides[0], n, row, f.dec_lo, f.dec_hi, f.mode, k, k + 1, row_a.data(), row_d.data(), 0);
      for (int half = 0; half < 2; ++half) {
        std::map<std::string, Strided>& sub = half == 0 ? sub_a : sub_d;
        std::map<std::string, Strided> at_k;
        for (auto& [key, v] : sub) {
          Strided s = v;
          const std::string full = (half == 0 ? "a" : "d") + key;
          s.data = v.data + k * out.at(full).strides[0];
          at_k.emplace(key, std::move(s));
        }
        const ConstStrided src{half == 0 ? row_a.data() : row_d.data(), sub_shape, sub_strides};
        dwtn_into(src, sub_filters, sub_axes, at_k);
      }
    }
    return;
  }
  // along axes[0] first: each band splits in two, the key gains a letter;
  // the last axis writes into the bands
  Bands current;
  std::map<std::string, ConstStrided> source{{"", x}};
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const int ax = axes[i];
    const AxisFilters& f = filters[i];
    const bool last = i + 1 == axes.size();
    Bands next;
    for (auto& [key, view] : source) {
      if (last) {
        axis_dwt(view, ax, f.dec_lo, f.dec_hi, f.mode, out.at(key + "a"), out.at(key + "d"));
      } else {
        std::vector<idx> shape = view.shape;
        shape[static_cast<std::size_t>(ax)] = band_length(shape[static_cast<std::size_t>(ax)], f.length(), f.mode);
        NdArray a(shape), d(shape);
        axis_dwt(view, ax, f.dec_lo, f.dec_hi, f.mode, a.view(), d.view());
        next.emplace(key + "a", std::move(a));
        next.emplace(key + "d", std::move(d));
      }
      // the parent is no longer needed
      if (!key.empty()) current.erase(key);
    }
    if (last) break;
    current = std::move(next);
    source.clear();
    for (auto& [key, arr] : current) source.emplace(key, std::as_const(arr).view());
  }
}

Bands dwtn(const ConstStrided& x, std::span<const AxisFilters> filters, std::span<const int> axes) {
  std::vector<idx> shape = x.shape;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    auto& len = shape[static_cast<std::size_t>(axes[i])];
    len = band_length(len, filters[i].length(), filters[i].mode);
  }
  Bands bands;
  std::map<std::string, Strided> out;
  const std::size_t count = std::size_t{1} << axes.size();
  for (std::size_t b = 0; b < count; ++b) {
    std::string key;
    for (std::size_t i = 0; i < axes.size(); ++i) key += (b >> (axes.size() - 1 - i)) & 1 ? 'd' : 'a';
    auto it = bands.emplace(key, NdArray(shape)).first;
    out.emplace(key, it->second.view());
  }
  dwtn_into(x, filters, axes, out);
  return bands;
}

namespace {

bool valid_key(const std::string& key, std::size_t n) {
  return key.size() == n && std::all_of(key.begin(), key.end(), [](char c) { return c == 'a' || c == 'd'; });
}

// Checks the keys and that every band present has one shape; returns it.
std::vector<idx> band_shape(const char* function, const BandViews& bands, std::size_t axes) {
  const ConstStrided* first = nullptr;
  std::string first_key;
  for (auto& [key, v] : bands) {
    if (!valid_key(key, axes)) refuse(msg::nd_key, function, key.c_str(), axes);
    if (!v.data) continue;
    check_array(function, v);
    if (!first) {
      first = &v;
      first_key = key;
    } else if (v.shape != first->shape) {
      refuse(msg::nd_band_shape, function, key.c_str(), shape_text(v.shape).c_str(),
             shape_text(first->shape).c_str());
    }
  }
  if (!first) refuse(msg::nd_no_band, function);
  return first->shape;
}

}  // namespace

NdArray idwtn(const char* function, const BandViews& bands, std::span<const AxisFilters> filters,
              std::span<const int> axes) {
  const std::vector<idx> shape0 = band_shape(function, bands, axes.size());
  for (int ax : axes)
    if (ax >= static_cast<int>(shape0.size())) refuse(msg::nd_axis_range, function, ax, static_cast<int>(shape0.size()));
  // along the last axis first: pairs of keys differing in the last letter merge
  std::map<std::string, ConstStrided> source;
  for (auto& [key, v] : bands)
    if (v.data) source.emplace(key, v);
  std::map<std::string, NdArray> held;
  std::vector<idx> shape = shape0;
  for (std::size_t i = axes.size(); i-- > 0;) {
    const int ax = axes[i];
    const AxisFilters& f = filters[i];
    const auto u = static_cast<std::size_t>(ax);
    std::vector<idx> out_shape = shape;
    out_shape[u] = inverse_length(shape[u], f.length(), f.mode);
    if (out_shape[u] < 1) out_shape[u] = 0;
    std::map<std::string, NdArray> next;
    std::map<std::string, bool> parents;
    for (auto& [key, v] : source) parents[key.substr(0, i)] = true;
    for (auto& [parent, unused] : parents) {
      (void)unused;
      auto ia = source.find(parent + "a"), id = source.find(parent + "d");
      const ConstStrided none{};
      const ConstStrided& a = ia != source.end() ? ia->second : none;
      const ConstStrided& d = id != source.end() ? id->second : none;
      NdArray out(out_shape);
      if (out_shape[u] > 0) axis_idwt(a, d, ax, f.rec_lo, f.rec_hi, f.mode == Mode::periodization, out.view());
      next.emplace(parent, std::move(out));
    }
    held = std::move(next);
    source.clear();
    for (auto& [key, arr] : held) source.emplace(key, std::as_const(arr).view());
    shape = out_shape;
  }
  auto it = held.find("");
  return std::move(it->second);
}

Bands swtn_level(const ConstStrided& x, std::span<const double> dec_lo, std::span<const double> dec_hi, int level,
                 bool norm, std::span<const int> axes) {
  std::vector<double> lo(dec_lo.begin(), dec_lo.end()), hi(dec_hi.begin(), dec_hi.end());
  if (norm) {
    for (double& v : lo) v /= std::sqrt(2.0);
    for (double& v : hi) v /= std::sqrt(2.0);
  }
  const int L = static_cast<int>(lo.size());
  const int D = 1 << (level - 1);
  const long long shift = static_cast<long long>(D) * L / 2;
  Bands current;
  std::map<std::string, ConstStrided> source{{"", x}};
  for (int ax : axes) {
    Bands next;
    for (auto& [key, view] : source) {
      NdArray a(view.shape), d(view.shape);
      axis_swt(view, ax, lo, hi, D, shift, a.view(), d.view());
      if (!key.empty()) current.erase(key);
      next.emplace(key + "a", std::move(a));
      next.emplace(key + "d", std::move(d));
    }
    current = std::move(next);
    source.clear();
    for (auto& [key, arr] : current) source.emplace(key, std::as_const(arr).view());
  }
  return current;
}

NdArray iswtn_level(const char* function, const BandViews& bands, std::span<const double> rec_lo,
                    std::span<const double> rec_hi, std::span<const double> dec_lo, int level, bool norm,
                    std::span<const int> axes) {
  (void)dec_lo;
  const std::vector<idx> shape = band_shape(function, bands, axes.size());
  const double scale = norm ? 1.0 / std::sqrt(2.0) : 0.5;
  std::vector<double> lo(rec_lo.begin(), rec_lo.end()), hi(rec_hi.begin(), rec_hi.end());
  for (double& v : lo) v *= scale;
  for (double& v : hi) v *= scale;
  const int L = static_cast<int>(lo.size());
  const int D = 1 << (level - 1);
  const long long shift = static_cast<long long>(D) * (L / 2 - 1);
  std::map<std::string, ConstStrided> source;
  for (auto& [key, v] : bands)
    if (v.data) source.emplace(key, v);
  std::map<std::string, NdArray> held;
  for (std::size_t i = axes.size(); i-- > 0;) {
    const int ax = axes[i];
    std::map<std::string, NdArray> next;
    std::map<std::string, bool> parents;
    for (auto& [key, v] : source) parents[key.substr(0, i)] = true;
    for (auto& [parent, unused] : parents) {
      (void)unused;
      auto ia = source.find(parent + "a"), id = source.find(parent + "d");
      const ConstStrided none{};
      NdArray out(shape);
      axis_iswt(ia != source.end() ? ia->second : none, id != source.end() ? id->second : none, ax, lo, hi, D, shift,
                out.view());
      next.emplace(parent, std::move(out));
    }
    held = std::move(next);
    source.clear();
    for (auto& [key, arr] : held) source.emplace(key, std::as_const(arr).view());
  }
  return std::move(held.find("")->second);
}

NdArray pad_axis(const ConstStrided& x, int axis, idx before, idx after, Mode m) {
  std::vector<idx> shape = x.shape;
  auto& len = shape[static_cast<std::size_t>(axis)];
  const idx extra = m == Mode::periodization && (len & 1) ? 1 : 0;
  len += before + after + extra;
  NdArray out(shape);
  axis_pad(x, axis, before, after, m, out.view());
  return out;
}

}  // namespace korvane::detail
