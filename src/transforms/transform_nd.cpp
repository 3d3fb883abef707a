#include "transforms/transform_nd.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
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
#ifdef MADV_POPULATE_WRITE
    // Memory fresh from the system (its last page not yet mapped) is mapped
    // in one call rather than one fault per page on first touch; memory the
    // allocator already had is left as it is.
    const std::uintptr_t lo = begin & ~(page - 1);
    unsigned char resident = 1;
    if (last > first && mincore(reinterpret_cast<void*>(last - page), page, &resident) == 0 && !(resident & 1))
      madvise(reinterpret_cast<void*>(lo), (begin + bytes) - lo, MADV_POPULATE_WRITE);
#endif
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

void check_array(const ConstStrided& x) {
  if (x.strides.size() != x.shape.size()) refuse(msg::nd_rank, x.strides.size(), x.shape.size());
  if (x.shape.empty()) refuse(msg::nd_no_axis);
  for (idx s : x.shape)
    if (s < 1) refuse(msg::nd_empty, shape_text(x.shape).c_str());
  if (!x.data) refuse(msg::nd_empty, shape_text(x.shape).c_str());
}

std::vector<int> normalise_axes(std::span<const int> axes, int rank) {
  std::vector<int> out;
  if (axes.empty()) {
    for (int i = 0; i < rank; ++i) out.push_back(i);
    return out;
  }
  std::string given;
  for (int a : axes) given += (given.empty() ? "" : ", ") + std::to_string(a);
  given = "(" + given + ")";
  for (int a : axes) {
    if (a < -rank || a >= rank) refuse(msg::nd_axis_range, a, rank);
    const int u = a < 0 ? a + rank : a;
    if (std::find(out.begin(), out.end(), u) != out.end()) refuse(msg::nd_axis_repeated, u, given.c_str());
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

// One analysis level whose first transformed axis is axis 0 of C-ordered
// rows, computed one output row along that axis at a time: the output row's
// two rows (the approximation and the detail along axis 0, each a block of
// the other axes) go through the other axes at once, straight into the
// bands. The input is either a whole array or rows handed over one at a
// time by the level above (the all-'a' band of that level, row by row as it
// is made), and this level's all-'a' rows go on the same way to the next
// level, or into an array. So a multilevel analysis holds no intermediate
// approximation: only a few rows of each level's input.
//
// Rows handed over stay in slots: the first `keep` rows for good (the
// extension at either end reads them), the later ones in a ring of `ring`
// slots. Output k is made once every row it reads is in; rows are read only
// by outputs near them, so a row leaves the ring only when no output still
// to be made reads it (checked: reading a row no longer held is an
// internal error, never a wrong value).
class LevelStream {
 public:
  // shape: the level's input; details: every band of the level but the
  // all-'a' one, which goes to next or, without next, into approx.
  LevelStream(std::vector<idx> shape, std::span<const AxisFilters> filters, std::span<const int> axes,
              const std::map<std::string, Strided>& details, LevelStream* next, const Strided* approx)
      : shape_(std::move(shape)), filters_(filters), next_(next) {
    const AxisFilters& f = filters_[0];
    n_ = shape_[0];
    L_ = f.length();
    nb_ = band_length(n_, static_cast<int>(L_), f.mode);
    row_ = 1;
    for (std::size_t i = 1; i < shape_.size(); ++i) row_ *= shape_[i];
    sub_shape_.assign(shape_.begin() + 1, shape_.end());
    sub_strides_ = c_strides(sub_shape_);
    for (std::size_t i = 1; i < axes.size(); ++i) sub_axes_.push_back(axes[i] - 1);
    const std::string all_a(axes.size(), 'a');
    for (auto& [key, v] : details) add_band(key, v);
    if (!next_) add_band(all_a, *approx);
    all_a_sub_ = all_a.substr(1);
    row_a_.resize(static_cast<std::size_t>(row_));
    row_d_.resize(static_cast<std::size_t>(row_));
    const bool wraps = f.mode == Mode::periodic || f.mode == Mode::periodization;
    // an end's extension reads at most reach_ rows from either end
    reach_ = L_ + 2;
    // periodic rows at the start may come last (the level above makes its
    // first outputs once its last rows are in): room for those waiting
    keep_ = wraps ? 2 * L_ + 6 : reach_ + 1;
    ring_ = L_ + 4;
    // short axes: every row held, nothing leaves
    if (n_ <= keep_ + ring_ || n_ <= 2 * (reach_ + 1)) {
      keep_ = n_;
      ring_ = 0;
    }
    wraps_ = wraps;
    // outputs whose taps end before the ring: 2k + c < keep
    const idx c = f.mode == Mode::periodization ? L_ / 2 : 1;
    early_ = ring_ == 0 ? nb_ : std::clamp<idx>((keep_ - c + 1) / 2, 0, nb_);
    cursor_ = early_;
    arrived_.assign(static_cast<std::size_t>(n_), 0);
    done_.assign(static_cast<std::size_t>(nb_), 0);
  }

  // The whole input at once (the first level).
  void run(const ConstStrided& x) {
    x_ = &x;
    for (idx k = 0; k < nb_; ++k) emit(k);
  }

  // Where row i goes; the row it replaces in the ring is gone from then on.
  double* slot(idx i) {
    if (slots_.empty()) slots_.resize(static_cast<std::size_t>((keep_ + ring_) * row_));
    if (i >= keep_) newest_ = std::max(newest_, i);
    return slots_.data() + slot_index(i) * row_;
  }

  // Row i is in its slot: every output it completes is made.
  void arrived(idx i) {
    arrived_[static_cast<std::size_t>(i)] = 1;
    // outputs that read no row of the ring, in any order (periodic ones at
    // the start read the last rows too, and so wait for the end)
    for (idx k = 0; k < early_; ++k)
      if (!done_[static_cast<std::size_t>(k)] && ready(k)) emit(k);
    // the others in order, as their rows come
    while (cursor_ < nb_ && ready(cursor_)) emit(cursor_++);
  }

  // Every output made (the check after the last row).
  bool complete() const { return std::all_of(done_.begin(), done_.end(), [](char c) { return c != 0; }); }

 private:
  idx slot_index(idx i) const { return i < keep_ ? i : keep_ + (i - keep_) % ring_; }

  bool held(idx i) const {
    if (!arrived_[static_cast<std::size_t>(i)]) return false;
    return i < keep_ || i > newest_ - ring_;
  }

  // The rows output k may read: its taps, and at an end the rows the
  // extension copies (both ends for the periodic modes).
  void rows_of(idx k, idx& tap_lo, idx& tap_hi, bool& left, bool& right) const {
    const AxisFilters& f = filters_[0];
    const idx c = f.mode == Mode::periodization ? L_ / 2 : 1;
    tap_lo = 2 * k + c - L_ + 1;
    tap_hi = 2 * k + c;
    left = tap_lo < 0;
    right = tap_hi >= n_;
    if (wraps_ && (left || right)) left = right = true;
    tap_lo = std::max<idx>(tap_lo, 0);
    tap_hi = std::min<idx>(tap_hi, n_ - 1);
  }

  bool ready(idx k) const {
    idx lo, hi;
    bool left, right;
    rows_of(k, lo, hi, left, right);
    auto span_held = [&](idx a, idx b) {
      for (idx i = std::max<idx>(a, 0); i <= std::min(b, n_ - 1); ++i)
        if (!held(i)) return false;
      return true;
    };
    if (!span_held(lo, hi)) return false;
    if (left && !span_held(0, reach_)) return false;
    if (right && !span_held(n_ - 1 - reach_, n_ - 1)) return false;
    return true;
  }

  const double* input_row(idx i) const {
    if (x_) return x_->data + i * x_->strides[0];
    if (!held(i)) refuse(msg::internal_error);
    return slots_.data() + slot_index(i) * row_;
  }

  void emit(idx k) {
    const AxisFilters& f = filters_[0];
    const RowAt row = [this](idx i) { return input_row(i); };
    rows_dwt(row, n_, row_, f.dec_lo, f.dec_hi, f.mode, k, k + 1, row_a_.data(), row_d_.data(), 0);
    done_[static_cast<std::size_t>(k)] = 1;
    for (int half = 0; half < 2; ++half) {
      std::map<std::string, Strided> at_k;
      for (auto& [key, b] : bands_[half]) {
        Strided s = b;
        s.data = b.data + k * step_[half].at(key);
        at_k.emplace(key, std::move(s));
      }
      if (half == 0 && next_) at_k.emplace(all_a_sub_, Strided{next_->slot(k), sub_shape_of_next(), sub_strides_of_next()});
      const ConstStrided src{half == 0 ? row_a_.data() : row_d_.data(), sub_shape_, sub_strides_};
      dwtn_into(src, filters_.subspan(1), sub_axes_, at_k);
    }
    if (next_) next_->arrived(k);
  }

  const std::vector<idx>& sub_shape_of_next() const { return next_->sub_shape_; }
  const std::vector<idx>& sub_strides_of_next() const { return next_->sub_strides_; }

  void add_band(const std::string& key, const Strided& v) {
    const int half = key[0] == 'a' ? 0 : 1;
    bands_[half].emplace(key.substr(1), Strided{v.data, std::vector<idx>(v.shape.begin() + 1, v.shape.end()),
                                                std::vector<idx>(v.strides.begin() + 1, v.strides.end())});
    step_[half].emplace(key.substr(1), v.strides[0]);
  }

  std::vector<idx> shape_, sub_shape_, sub_strides_;
  std::span<const AxisFilters> filters_;
  std::vector<int> sub_axes_;
  LevelStream* next_;
  std::map<std::string, Strided> bands_[2];
  std::map<std::string, idx> step_[2];
  std::string all_a_sub_;
  std::vector<double> row_a_, row_d_, slots_;
  std::vector<char> arrived_, done_;
  const ConstStrided* x_ = nullptr;
  idx n_ = 0, L_ = 0, nb_ = 0, row_ = 0, reach_ = 0, keep_ = 0, ring_ = 0, newest_ = -1, cursor_ = 0, early_ = 0;
  bool wraps_ = false;
};

// The first transformed axis is axis 0 of C-ordered rows of at least
// kFusedRow values, and every band is C-ordered: one output row at a time.
bool streams(const ConstStrided& x, std::span<const int> axes) {
  idx row = 0;
  return axes.size() >= 2 && axes[0] == 0 && x.shape.size() >= 2 && rows_in_c_order(x.shape, x.strides, row) &&
         row >= kFusedRow;
}

}  // namespace

void dwtn_into(const ConstStrided& x, std::span<const AxisFilters> filters, std::span<const int> axes,
               const std::map<std::string, Strided>& out) {
  // (short rows: the passes below, whose intermediate bands are then small)
  bool fused = streams(x, axes);
  for (auto& [key, v] : out) {
    idx r = 0;
    if (!fused) break;
    fused = rows_in_c_order(v.shape, v.strides, r) && v.data;
  }
  if (fused) {
    const std::string all_a(axes.size(), 'a');
    std::map<std::string, Strided> details = out;
    details.erase(all_a);
    LevelStream level(x.shape, filters, axes, details, nullptr, &out.at(all_a));
    level.run(x);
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

void wavedecn_into(const ConstStrided& x, std::span<const AxisFilters> filters, std::span<const int> axes,
                   const std::vector<std::map<std::string, Strided>>& details, const Strided& approx) {
  const std::size_t levels = details.size();
  if (levels == 0) return;
  const std::string all_a(axes.size(), 'a');
  auto c_ordered = [](const Strided& v) {
    idx r = 0;
    return v.data && rows_in_c_order(v.shape, v.strides, r);
  };
  // the levels from the first on that go one output row at a time, each
  // fed by the one before
  std::vector<std::vector<idx>> shapes{x.shape};
  for (std::size_t l = 0; l < levels; ++l) {
    std::vector<idx> next = shapes.back();
    for (std::size_t i = 0; i < axes.size(); ++i) {
      auto& len = next[static_cast<std::size_t>(axes[i])];
      len = band_length(len, filters[i].length(), filters[i].mode);
    }
    shapes.push_back(std::move(next));
  }
  std::size_t chain = 0;
  while (chain < levels) {
    const ConstStrided probe{x.data, shapes[chain], chain == 0 ? x.strides : c_strides(shapes[chain])};
    bool ok = streams(probe, axes);
    for (auto& [key, v] : details[chain]) ok = ok && c_ordered(v);
    if (chain + 1 == levels) ok = ok && c_ordered(approx);
    if (!ok) break;
    ++chain;
  }
  NdArray a;   // the approximation after the chain, when levels follow it
  std::size_t j = 0;
  if (chain > 0) {
    if (chain < levels) a = NdArray(shapes[chain]);
    Strided a_view = a.view();
    const Strided& last = chain == levels ? approx : a_view;
    std::vector<std::unique_ptr<LevelStream>> stream(chain);
    for (std::size_t l = chain; l-- > 0;)
      stream[l] = std::make_unique<LevelStream>(shapes[l], filters, axes, details[l],
                                                l + 1 < chain ? stream[l + 1].get() : nullptr, &last);
    stream[0]->run(x);
    for (auto& s : stream)
      if (!s->complete()) refuse(msg::internal_error);
    j = chain;
  }
  for (; j < levels; ++j) {
    std::map<std::string, Strided> out = details[j];
    NdArray next;
    if (j + 1 == levels) {
      out.emplace(all_a, approx);
    } else {
      next = NdArray(shapes[j + 1]);
      out.emplace(all_a, next.view());
    }
    dwtn_into(j == 0 ? x : std::as_const(a).view(), filters, axes, out);
    if (j + 1 < levels) a = std::move(next);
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
std::vector<idx> band_shape(const BandViews& bands, std::size_t axes) {
  const ConstStrided* first = nullptr;
  std::string first_key;
  for (auto& [key, v] : bands) {
    if (!valid_key(key, axes)) refuse(msg::nd_key, key.c_str(), axes);
    if (!v.data) continue;
    check_array(v);
    if (!first) {
      first = &v;
      first_key = key;
    } else if (v.shape != first->shape) {
      refuse(msg::nd_band_shape, key.c_str(), shape_text(v.shape).c_str(),
             shape_text(first->shape).c_str());
    }
  }
  if (!first) refuse(msg::nd_no_band);
  return first->shape;
}

}  // namespace

std::vector<idx> idwtn_shape(const BandViews& bands, std::span<const AxisFilters> filters,
                             std::span<const int> axes) {
  std::vector<idx> shape = band_shape(bands, axes.size());
  for (int ax : axes)
    if (ax >= static_cast<int>(shape.size())) refuse(msg::nd_axis_range, ax, static_cast<int>(shape.size()));
  for (std::size_t i = axes.size(); i-- > 0;) {
    const auto u = static_cast<std::size_t>(axes[i]);
    shape[u] = inverse_length(shape[u], filters[i].length(), filters[i].mode);
    if (shape[u] < 1) shape[u] = 0;
  }
  return shape;
}

namespace {

void idwtn_passes(const BandViews& bands, std::span<const AxisFilters> filters,
                  std::span<const int> axes, const Strided* result, NdArray* own);

// The inverse one output row along axis 0 at a time, when axis 0 is the
// first transformed axis, the output rows are long and both halves
// ('a...' and 'd...') are given: the rows of the two halves that an output
// row reads (each the inverse of the band rows along the other axes) are
// made into a few slots as they are needed, never whole. The values are
// those of the passes (the same kernels on the same rows). False: not
// this layout, nothing done.
bool idwtn_rows(const BandViews& bands, std::span<const AxisFilters> filters,
                std::span<const int> axes, const std::vector<idx>& shape0, const Strided* result, NdArray* own) {
  if (axes.size() < 2 || axes[0] != 0 || shape0.size() < 2) return false;
  bool half[2] = {false, false};
  for (auto& [key, v] : bands)
    if (v.data) half[key[0] == 'a' ? 0 : 1] = true;
  if (!half[0] || !half[1]) return false;
  const std::vector<idx> out_shape = idwtn_shape(bands, filters, axes);
  idx orow = 1;
  for (std::size_t i = 1; i < out_shape.size(); ++i) orow *= out_shape[i];
  for (idx v : out_shape)
    if (v < 1) return false;
  if (orow < kFusedRow) return false;
  if (result) {
    idx r = 0;
    if (!rows_in_c_order(result->shape, result->strides, r)) return false;
  }
  const AxisFilters& f = filters[0];
  const bool per = f.mode == Mode::periodization;
  const idx nb = shape0[0], nout = out_shape[0];
  const int H = synthesis_taps(f.rec_lo);
  if (H < 1) return false;
  if (own) *own = NdArray(out_shape);
  const Strided target = own ? own->view() : *result;
  // the bands of each half, without their first letter, as rows of axis 0
  std::map<std::string, ConstStrided> sub[2];
  for (auto& [key, v] : bands)
    if (v.data)
      sub[key[0] == 'a' ? 0 : 1].emplace(key.substr(1), ConstStrided{v.data, std::vector<idx>(v.shape.begin() + 1, v.shape.end()),
                                                                      std::vector<idx>(v.strides.begin() + 1, v.strides.end())});
  std::vector<int> sub_axes;
  for (std::size_t i = 1; i < axes.size(); ++i) sub_axes.push_back(axes[i] - 1);
  const std::vector<idx> row_shape(out_shape.begin() + 1, out_shape.end());
  const std::vector<idx> row_strides = c_strides(row_shape);
  // slots of rows u of both halves, the least recently used one taken
  const int slots = 2 * H + 2;
  std::vector<double> store(static_cast<std::size_t>(2 * slots) * static_cast<std::size_t>(orow));
  std::vector<idx> tag(static_cast<std::size_t>(slots), -1), used(static_cast<std::size_t>(slots), 0);
  auto slot_data = [&](int s, int h) { return store.data() + (2 * static_cast<idx>(s) + h) * orow; };
  auto fetch = [&](idx u, idx stamp) -> int {
    int victim = -1;
    for (int s = 0; s < slots; ++s) {
      if (tag[static_cast<std::size_t>(s)] == u) {
        used[static_cast<std::size_t>(s)] = stamp;
        return s;
      }
      if (used[static_cast<std::size_t>(s)] != stamp &&
          (victim < 0 || used[static_cast<std::size_t>(s)] < used[static_cast<std::size_t>(victim)]))
        victim = s;
    }
    for (int h = 0; h < 2; ++h) {
      BandViews at_u;
      for (auto& [key, v] : sub[h]) {
        ConstStrided r = v;
        r.data = bands.at((h == 0 ? "a" : "d") + key).data + u * bands.at((h == 0 ? "a" : "d") + key).strides[0];
        at_u.emplace(key, std::move(r));
      }
      const Strided dst{slot_data(victim, h), row_shape, row_strides};
      idwtn_passes(at_u, filters.subspan(1), sub_axes, &dst, nullptr);
    }
    tag[static_cast<std::size_t>(victim)] = u;
    used[static_cast<std::size_t>(victim)] = stamp;
    return victim;
  };
  std::vector<const double*> pa(static_cast<std::size_t>(H)), pd(static_cast<std::size_t>(H));
  for (idx i = 0; i < nout; ++i) {
    const idx first = synthesis_first_row(i, f.rec_lo, per);
    for (int m = 0; m < H; ++m) {
      idx u = first - m;
      if (per) u = ((u % nb) + nb) % nb;
      if (u < 0 || u >= nb) refuse(msg::internal_error);
      const int s = fetch(u, i + 1);
      pa[static_cast<std::size_t>(m)] = slot_data(s, 0);
      pd[static_cast<std::size_t>(m)] = slot_data(s, 1);
    }
    row_idwt(pa.data(), pd.data(), i, orow, f.rec_lo, f.rec_hi, per, target.data + i * target.strides[0]);
  }
  return true;
}

// The passes of idwtn; the last writes into *result, or into *own made then
// (after the passes before have let their arrays go).
void idwtn_passes(const BandViews& bands, std::span<const AxisFilters> filters,
                  std::span<const int> axes, const Strided* result, NdArray* own) {
  const std::vector<idx> shape0 = band_shape(bands, axes.size());
  for (int ax : axes)
    if (ax >= static_cast<int>(shape0.size())) refuse(msg::nd_axis_range, ax, static_cast<int>(shape0.size()));
  if (idwtn_rows(bands, filters, axes, shape0, result, own)) return;
  // along the last axis first: pairs of keys differing in the last letter
  // merge; the first axis writes into the result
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
      if (i == 0) {
        if (own) *own = NdArray(out_shape);
        const Strided target = own ? own->view() : *result;
        if (out_shape[u] > 0) axis_idwt(a, d, ax, f.rec_lo, f.rec_hi, f.mode == Mode::periodization, target);
        continue;
      }
      NdArray out(out_shape);
      if (out_shape[u] > 0) axis_idwt(a, d, ax, f.rec_lo, f.rec_hi, f.mode == Mode::periodization, out.view());
      next.emplace(parent, std::move(out));
      // the pair is merged: its arrays go at once
      held.erase(parent + "a");
      held.erase(parent + "d");
    }
    if (i == 0) break;
    held = std::move(next);
    source.clear();
    for (auto& [key, arr] : held) source.emplace(key, std::as_const(arr).view());
    shape = out_shape;
  }
}

}  // namespace

void idwtn_into(const BandViews& bands, std::span<const AxisFilters> filters,
                std::span<const int> axes, const Strided& result) {
  idwtn_passes(bands, filters, axes, &result, nullptr);
}

NdArray idwtn(const BandViews& bands, std::span<const AxisFilters> filters,
              std::span<const int> axes) {
  NdArray out;
  idwtn_passes(bands, filters, axes, nullptr, &out);
  return out;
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

NdArray iswtn_level(const BandViews& bands, std::span<const double> rec_lo,
                    std::span<const double> rec_hi, std::span<const double> dec_lo, int level, bool norm,
                    std::span<const int> axes) {
  (void)dec_lo;
  const std::vector<idx> shape = band_shape(bands, axes.size());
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
