// The C++ interface of the extension modes and the n-dimensional
// transforms: checks, conversions and the multilevel loops over the
// one-level transforms of transforms/transform_nd.hpp.
#include <korvane/korvane.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/block_memory.hpp"
#include "cxx/choices.hpp"
#include "core/keywords.hpp"
#include "core/messages.hpp"
#include "transforms/transform_nd.hpp"

namespace korvane {

namespace d = detail;
using idx = std::ptrdiff_t;

namespace {

d::Mode to_mode(mode m) { return d::as<d::Mode>(m); }
mode from_mode(d::Mode m) { return d::as<mode>(m); }

// The view carries the caller's data pointer, so the caller's values must outlive every use of it.
// Strides count doubles, not bytes, as the pointer arithmetic in pad_by_copies shows.
d::ConstStrided to_strided(const array_view& v) { return {v.data, v.shape, v.strides}; }
d::ConstStrided to_strided(std::span<const double> x) {
  return {x.data(), {static_cast<idx>(x.size())}, {1}};
}
ndarray to_public(d::NdArray&& a) { return ndarray{std::move(a.shape), std::move(a.data)}; }

d::AxisFilters filters_of(const wavelet& w, mode m) {
  return {w.dec_lo(), w.dec_hi(), w.rec_lo(), w.rec_hi(), to_mode(m)};
}

// One entry, or one per axis, of per-axis settings.
template <class T>
const T& per_axis(std::span<const T> v, std::size_t i) {
  // The callers first check that there is one entry or one per axis. Nothing is checked here, so
  // an empty span or a wrong count would read outside it. The result refers to the caller's
  // memory.
  return v.size() == 1 ? v[0] : v[i];
}

[[noreturn]] void refuse_count(const char* function, std::size_t given, const char* noun, std::size_t axes) {
  d::refuse_as(function, d::msg::nd_per_axis, given, noun, axes);
}

// Entry i of the result belongs to the i-th transformed axis, in the order of the caller's axis
// list, not to axis i of the array. A single wavelet or mode serves all the axes, and a null
// wavelet is refused with its position in that order.
std::vector<d::AxisFilters> axis_filters(const char* function, std::span<const wavelet* const> wavelets,
                                         std::span<const mode> modes, std::size_t axes) {
  if (wavelets.size() != 1 && wavelets.size() != axes) refuse_count(function, wavelets.size(), "wavelets", axes);
  if (modes.size() != 1 && modes.size() != axes) refuse_count(function, modes.size(), "modes", axes);
  std::vector<d::AxisFilters> f;
  for (std::size_t i = 0; i < axes; ++i) {
    const wavelet* w = per_axis(wavelets, i);
    if (!w) d::refuse_as(function, d::msg::nd_no_wavelet, i);
    f.push_back(filters_of(*w, per_axis(modes, i)));
  }
  return f;
}

d::BandViews to_views(const band_view_map& bands) {
  d::BandViews v;
  for (auto& [key, b] : bands) v.emplace(key, to_strided(b));
  return v;
}

// Moves the arrays out of the map it is given, so the caller must not read those bands afterwards.
band_map to_public(d::Bands&& bands) {
  band_map out;
  for (auto& [key, b] : bands) out.emplace(key, to_public(std::move(b)));
  return out;
}

// Keeps the values and drops the shape, which loses nothing only for an array of one axis; the
// one-dimensional functions below use it for that.
std::vector<double> take_line(d::NdArray&& a) { return std::move(a.data); }

}  // namespace

// ---- keywords and helpers -------------------------------------------------------

mode parse_mode(std::string_view word) { return from_mode(d::named_in("parse_mode", [&] { return d::expect_mode(word); })); }
const char* to_string(mode m) noexcept { return d::name_of(to_mode(m)); }

int dwt_coeff_len(int data_len, int filter_len, mode m) {
  if (data_len < 1 || filter_len < 1) d::refuse_as("dwt_coeff_len", d::msg::nd_length, data_len, filter_len);
  return static_cast<int>(d::band_length(data_len, filter_len, to_mode(m)));
}

int dwt_max_level(int data_len, int filter_len) { return d::max_dwt_level(data_len, filter_len); }
int dwt_max_level(int data_len, const wavelet& w) { return d::max_dwt_level(data_len, w.filter_length()); }

// The axis that allows the fewest levels decides: limits of 5 and 3 give 3. The starting -1 means
// that no axis has been seen yet, and it becomes 0 if there is none.
int dwtn_max_level(std::span<const idx> shape, std::span<const wavelet* const> wavelets, std::span<const int> axes) {
  const char* f = "dwtn_max_level";
  const std::vector<int> ax = d::named_in(f, [&] { return d::normalise_axes(axes, static_cast<int>(shape.size())); });
  if (wavelets.size() != 1 && wavelets.size() != ax.size()) refuse_count(f, wavelets.size(), "wavelets", ax.size());
  int level = -1;
  for (std::size_t i = 0; i < ax.size(); ++i) {
    const wavelet* w = per_axis(wavelets, i);
    if (!w) d::refuse_as(f, d::msg::nd_no_wavelet, i);
    const int l = d::max_dwt_level(shape[static_cast<std::size_t>(ax[i])], w->filter_length());
    level = level < 0 ? l : std::min(level, l);
  }
  return std::max(level, 0);
}

int swt_max_level(int input_len) {
  // Needed for more than the answer: 0 is even and halves to 0, so the loop below would not end on
  // it.
  if (input_len < 1) return 0;
  int j = 0;
  // Counts how often 2 divides the length, since level j needs a multiple of 2^j. For 48 the steps
  // are 24, 12, 6, 3, which gives 4; an odd length gives 0.
  while (input_len % 2 == 0) {
    input_len /= 2;
    ++j;
  }
  return j;
}

std::vector<double> pad(std::span<const double> x, int before, int after, mode m) {
  if (before < 0 || after < 0) d::refuse_as("pad", d::msg::nd_pad, before, after);
  const d::ConstStrided v = to_strided(x);
  d::named_in("pad", [&] { return d::check_array(v); });
  return take_line(d::pad_axis(v, 0, before, after, to_mode(m)));
}

namespace {

// Where the modes that only copy values take output position i (i < 0 before
// the axis, i >= n after it) from along an axis of n values, for pads no
// longer than the axis (reflect: shorter); -1 for a zero.
idx source_of(idx i, idx n, mode m) {
  if (i >= 0 && i < n) return i;
  // For n = 5 the evened axis has 6 values, the sixth a repeat of the fifth. Position 5 keeps j =
  // 5 and is clamped to 4, position 6 wraps to 0, and position -1 goes to 5 and so to 4.
  if (m == mode::periodization) {
    // periodic over the axis evened by its last value once more
    const idx even = n + n % 2;
    const idx j = i < 0 ? i + even : i >= even ? i - even : i;
    return std::min(j, n - 1);
  }
  // For n = 4, position -1 reads index 0 under symmetric, 1 under reflect and 3 under periodic;
  // position 4 reads 3, 2 and 0. Each formula folds or wraps only once, which is why copies_only
  // limits the pad widths.
  switch (m) {
    case mode::zero: return -1;
    case mode::constant: return i < 0 ? 0 : n - 1;
    case mode::symmetric: return i < 0 ? -1 - i : 2 * n - 1 - i;
    case mode::reflect: return i < 0 ? -i : 2 * n - 2 - i;
    default: return i < 0 ? i + n : i - n;  // periodic
  }
}

// Tells whether pad_by_copies can do the whole job. A false is not an error in itself: pad then
// goes axis by axis through d::pad_axis, and it is there that negative widths are refused.
bool copies_only(const array_view& x, std::span<const std::pair<int, int>> widths, mode m) {
  if (m != mode::zero && m != mode::constant && m != mode::symmetric && m != mode::reflect && m != mode::periodic &&
      m != mode::periodization)
    return false;
  for (std::size_t i = 0; i < x.shape.size(); ++i) {
    const auto [b, a] = per_axis(widths, i);
    // Reflect does not repeat the end value, so a pad of p values reads up to index p. With n = 4
    // a pad of 3 reaches index 3, the last one, and a pad of 4 would read past the axis.
    const idx most = m == mode::reflect ? x.shape[i] - 1 : x.shape[i];
    if (b < 0 || a < 0 || b > most || a > most || x.shape[i] < 1) return false;
  }
  return !x.shape.empty();
}

// The pad in one pass over the output (C order, the padded shape), row by row
// along the last axis: every output row is one row of x (or zeros) with its
// ends copied from it, the values of the extension axis by axis.
void pad_by_copies(const array_view& x, std::span<const std::pair<int, int>> widths, mode m, double* out) {
  const std::size_t rank = x.shape.size();
  std::vector<std::vector<idx>> from(rank);  // source index of each output index, axes before the last
  std::vector<idx> shape;
  // periodization evens an odd axis first: one value more, copied like a pad
  auto evened = [&](idx n) { return m == mode::periodization ? n + n % 2 : n; };
  // The axes before the last get a full table of source indices, so the mode's arithmetic runs
  // once per index and not once per row. The last axis needs no table: its middle is copied
  // straight and only its ends are looked up.
  for (std::size_t k = 0; k < rank; ++k) {
    const auto [b, a] = per_axis(widths, k);
    const idx n = x.shape[k];
    shape.push_back(evened(n) + b + a);
    if (k + 1 < rank)
      for (idx i = -b; i < evened(n) + a; ++i) from[k].push_back(source_of(i, n, m));
  }
  // Stays 1 for an array of one axis, which is then handled as a single row.
  idx rows = 1;
  for (std::size_t k = 0; k + 1 < rank; ++k) rows *= shape[k];
  const idx len = shape[rank - 1], n = x.shape[rank - 1], step = x.strides[rank - 1];
  // Taken from the row length and not from the width asked for, so it includes the value that
  // evens an odd axis under periodization. With n = 5 and pads of 2 and 2 the row has 10 values
  // and after is 3.
  const idx before = per_axis(widths, rank - 1).first, after = len - before - n;
  std::vector<idx> ends;  // the sources of the last axis's pads, before then after
  for (idx i = -before; i < 0; ++i) ends.push_back(source_of(i, n, m));
  for (idx i = n; i < n + after; ++i) ends.push_back(source_of(i, n, m));
  std::vector<idx> at(rank, 0);  // the output row's index along the axes before the last
  for (idx row = 0; row < rows; ++row) {
    double* o = out + row * len;
    bool zero = false;
    idx off = 0;
    // Adds up where the source row starts, in doubles. A source of -1 spoils the offset, but then
    // zero is set and the offset is not used.
    for (std::size_t k = 0; k + 1 < rank; ++k) {
      const idx j = from[k][static_cast<std::size_t>(at[k])];
      zero = zero || j < 0;
      off += j * x.strides[k];
    }
    // Only mode::zero yields -1. One outer index inside a pad is enough to make the whole row
    // zero, whatever the other indices are.
    if (zero) {
      std::fill(o, o + len, 0.0);
    } else {
      const double* src = x.data + off;
      // Entry e counts through the before pad and then the after pad, so the after loop below
      // starts at e = before. The negative test must come first, as -1 is a mark and not an index.
      auto end_value = [&](std::size_t e) { return ends[e] < 0 ? 0.0 : src[ends[e] * step]; };
      for (idx t = 0; t < before; ++t) o[t] = end_value(static_cast<std::size_t>(t));
      // Neighbouring values can be copied as one block; any other stride, such as that of a
      // transposed or reversed view, has to be walked value by value.
      if (step == 1) {
        std::copy(src, src + n, o + before);
      } else {
        for (idx t = 0; t < n; ++t) o[before + t] = src[t * step];
      }
      for (idx t = 0; t < after; ++t) o[before + n + t] = end_value(static_cast<std::size_t>(before + t));
    }
    // Steps the outer index like an odometer, the axis next to the last fastest, which matches the
    // C order of the output rows. With outer lengths 2 and 3 it runs (0,0), (0,1), (0,2), (1,0).
    // With one axis the loop does not run.
    for (std::size_t k = rank - 1; k-- > 0;) {
      if (++at[k] < shape[k]) break;
      at[k] = 0;
    }
  }
}

}  // namespace

ndarray pad(const array_view& x, std::span<const std::pair<int, int>> widths, mode m) {
  const d::ConstStrided v = to_strided(x);
  d::named_in("pad", [&] { return d::check_array(v); });
  const std::size_t rank = x.shape.size();
  if (widths.size() != 1 && widths.size() != rank) refuse_count("pad", widths.size(), "widths", rank);
  // Both routes extend the axes one after another in effect, so corners hold the extension of an
  // extension. This one writes each output value once, without an array in between for each axis.
  if (copies_only(x, widths, m)) {
    ndarray r;
    // The shape must agree with the one pad_by_copies works out for itself, including the extra
    // value of an odd axis under periodization, because that function writes by its own count and
    // not by the size of the buffer.
    for (std::size_t k = 0; k < rank; ++k)
      r.shape.push_back(x.shape[k] + (m == mode::periodization ? x.shape[k] % 2 : 0) + per_axis(widths, k).first +
                        per_axis(widths, k).second);
    idx total = 1;
    for (idx s : r.shape) total *= s;
    r.data.resize(static_cast<std::size_t>(total));
    pad_by_copies(x, widths, m, r.data.data());
    return r;
  }
  d::NdArray cur;
  bool have = false;
  for (std::size_t i = 0; i < rank; ++i) {
    const auto [b, a] = per_axis(widths, i);
    if (b < 0 || a < 0) d::refuse_as("pad", d::msg::nd_pad, b, a);
    // Each axis pads the result of the axis before it. The new array is held in next until the
    // call is done, because the view being read points into cur.
    d::NdArray next = d::pad_axis(have ? std::as_const(cur).view() : v, static_cast<int>(i), b, a, to_mode(m));
    cur = std::move(next);
    have = true;
  }
  return to_public(std::move(cur));
}

// Pads into memory of the caller, which must hold exactly the padded number of values in C order;
// a larger buffer is refused just like a smaller one.
void pad_into(const array_view& x, std::span<const std::pair<int, int>> widths, mode m, std::span<double> out) {
  const d::ConstStrided v = to_strided(x);
  d::named_in("pad", [&] { return d::check_array(v); });
  const std::size_t rank = x.shape.size();
  if (widths.size() != 1 && widths.size() != rank) refuse_count("pad", widths.size(), "widths", rank);
  idx total = 1;
  // Negative widths are refused before copies_only is asked, so a false from it further down can
  // only mean a mode or a width that needs the general route.
  for (std::size_t k = 0; k < rank; ++k) {
    const auto [b, a] = per_axis(widths, k);
    if (b < 0 || a < 0) d::refuse_as("pad", d::msg::nd_pad, b, a);
    total *= x.shape[k] + (m == mode::periodization ? x.shape[k] % 2 : 0) + b + a;
  }
  if (copies_only(x, widths, m)) {
    // The size must be settled before the first write, since pad_by_copies gets a bare pointer and
    // does not know where the buffer ends.
    if (static_cast<std::size_t>(total) != out.size()) d::refuse_as("pad_into", d::msg::nd_pad_out, out.size(), total);
    pad_by_copies(x, widths, m, out.data());
    return;
  }
  // (periodization first gives an odd axis one value more)
  const ndarray r = pad(x, widths, m);
  if (r.data.size() != out.size())
    d::refuse_as("pad_into", d::msg::nd_pad_out, out.size(), static_cast<idx>(r.data.size()));
  std::copy(r.data.begin(), r.data.end(), out.begin());
}

// ---- one dimension --------------------------------------------------------------

dwt_result dwt(std::span<const double> x, const wavelet& w, mode m) {
  const d::ConstStrided v = to_strided(x);
  d::named_in("dwt", [&] { return d::check_array(v); });
  const d::AxisFilters f = filters_of(w, m);
  const int axes[] = {0};
  // The n-dimensional transform is used with a list of one axis, so its band keys have one letter:
  // "a" for the approximation and "d" for the detail.
  d::Bands b = d::dwtn(v, std::span(&f, 1), axes);
  return {take_line(std::move(b["a"])), take_line(std::move(b["d"]))};
}

// An empty span stands for a band that is not given and is left out of the map; at least one of
// the two must be there. If both are given, checking their lengths against each other is left to
// the inverse transform.
std::vector<double> idwt(std::span<const double> a, std::span<const double> dd, const wavelet& w, mode m) {
  d::BandViews bands;
  if (!a.empty()) bands.emplace("a", to_strided(a));
  if (!dd.empty()) bands.emplace("d", to_strided(dd));
  if (bands.empty()) d::refuse_as("idwt", d::msg::nd_no_band);
  const d::AxisFilters f = filters_of(w, m);
  const int axes[] = {0};
  return take_line(d::named_in("idwt", [&] { return d::idwtn(bands, std::span(&f, 1), axes); }));
}

std::vector<std::vector<double>> wavedec(std::span<const double> x, const wavelet& w, mode m, int level) {
  const d::ConstStrided v = to_strided(x);
  d::named_in("wavedec", [&] { return d::check_array(v); });
  // Any negative level asks for the deepest useful one, which depends on the signal and the filter
  // length. An explicit level is not held to that limit.
  if (level < 0) level = d::max_dwt_level(static_cast<idx>(x.size()), w.filter_length());
  const d::AxisFilters f = filters_of(w, m);
  const int axes[] = {0};
  std::vector<std::vector<double>> out;   // finest first, reversed at the end
  std::vector<double> a;
  for (int j = 0; j < level; ++j) {
    // From the second level on the input is a view into a. It stays valid because a is replaced
    // only after the transform has returned and its detail has been stored.
    d::Bands b = d::dwtn(j == 0 ? v : to_strided(std::span<const double>(a)), std::span(&f, 1), axes);
    out.push_back(take_line(std::move(b["d"])));
    a = take_line(std::move(b["a"]));
  }
  // No transform has run in this case, so without this the single block of the result would be
  // empty instead of holding the signal.
  if (level == 0) a.assign(x.begin(), x.end());
  out.push_back(std::move(a));
  std::reverse(out.begin(), out.end());
  return out;
}

// Takes the list as wavedec returns it, coarsest first: the approximation, then the details from
// the deepest level to the first. An empty detail stands for a band that is left out.
std::vector<double> waverec(const std::vector<std::vector<double>>& coeffs, const wavelet& w, mode m) {
  if (coeffs.empty()) d::refuse_as("waverec", d::msg::nd_no_band);
  // With the approximation alone there is nothing to invert, and it is returned as it is; this is
  // the counterpart of wavedec at level 0.
  if (coeffs.size() == 1) {
    if (coeffs[0].empty()) d::refuse_as("waverec", d::msg::nd_no_band);
    return coeffs[0];
  }
  const d::AxisFilters f = filters_of(w, m);
  const int axes[] = {0};
  // the levels before the last into two working lines taken in turn (memory
  // the thread has already touched), the last into the result
  d::BlockVector<double> work[2];
  // Only a view moves from level to level: first over the caller's coefficients, then over the
  // line written last. Cutting the extra value therefore shortens the view and copies nothing.
  std::span<const double> a(coeffs[0]);
  std::vector<double> result;
  for (std::size_t j = 1; j < coeffs.size(); ++j) {
    const std::vector<double>& det = coeffs[j];
    // an approximation one longer than the details: cut (odd lengths)
    if (!a.empty() && !det.empty() && a.size() == det.size() + 1) a = a.first(det.size());
    d::BandViews bands;
    if (!a.empty()) bands.emplace("a", to_strided(a));
    if (!det.empty()) bands.emplace("d", to_strided(std::span<const double>(det)));
    if (bands.empty()) d::refuse_as("waverec", d::msg::nd_no_band);
    // The length is asked for before the inverse runs, because the output memory has to be ready
    // for idwtn_into to write to.
    const std::vector<idx> shape = d::named_in("waverec", [&] { return d::idwtn_shape(bands, std::span(&f, 1), axes); });
    const auto n = static_cast<std::size_t>(shape[0]);
    double* out = nullptr;
    if (j + 1 == coeffs.size()) {
      d::NdArray last(shape);
      result = std::move(last.data);
      out = result.data();
    } else {
      // The index alternates, so the line being written is never the one being read: j = 1 fills
      // work[1], j = 2 reads it and fills work[0]. With a single buffer the resize or the writes
      // could destroy the input of the step.
      d::BlockVector<double>& buf = work[j & 1];
      buf.resize(n);
      out = buf.data();
    }
    d::named_in("waverec", [&] { return d::idwtn_into(bands, std::span(&f, 1), axes, d::Strided{out, shape, {1}}); });
    a = std::span<const double>(out, n);
  }
  return result;
}

// Follows the approximation down and keeps just the band asked for, so the other details are
// dropped on the way. For part 'd' only the last step takes the detail: level 3 takes "a", "a",
// "d".
std::vector<double> downcoef(char part, std::span<const double> x, const wavelet& w, mode m, int level) {
  if (part != 'a' && part != 'd') d::refuse_as("downcoef", d::msg::nd_part, part);
  if (level < 1) d::refuse_as("downcoef", d::msg::level_outside, level, 1 << 30);
  const d::ConstStrided v = to_strided(x);
  d::named_in("downcoef", [&] { return d::check_array(v); });
  const d::AxisFilters f = filters_of(w, m);
  const int axes[] = {0};
  std::vector<double> a(x.begin(), x.end());
  for (int j = 0; j < level; ++j) {
    d::Bands b = d::dwtn(to_strided(std::span<const double>(a)), std::span(&f, 1), axes);
    a = take_line(std::move(b[j + 1 == level && part == 'd' ? "d" : "a"]));
  }
  return a;
}

// Raises one band through the levels as if all the others were zero. The part matters only in the
// first step, since what comes out of it is the approximation of the next finer level.
std::vector<double> upcoef(char part, std::span<const double> coeffs, const wavelet& w, int level, int take) {
  if (part != 'a' && part != 'd') d::refuse_as("upcoef", d::msg::nd_part, part);
  if (level < 1) d::refuse_as("upcoef", d::msg::level_outside, level, 1 << 30);
  const d::ConstStrided v = to_strided(coeffs);
  d::named_in("upcoef", [&] { return d::check_array(v); });
  // each level the full synthesis, 2n + L - 2 values: the band padded by
  // L/2 - 1 zeros... computed as the inverse of a band longer by L - 2
  const int L = w.filter_length();
  std::vector<double> cur(coeffs.begin(), coeffs.end());
  const d::AxisFilters f = filters_of(w, mode::zero);
  const int axes[] = {0};
  for (int j = 0; j < level; ++j) {
    // the full convolution of the upsampled band: out[i] = sum_k f[i - 2k] c[k],
    // i = 0 .. 2n + L - 3; the inverse step gives out[i] = sum f[i + L - 2 - 2k] c[k],
    // so pad the band with L/2 - 1 zeros on each side (L even).
    const int z = L / 2 - 1;
    // With L = 4 and n = 3 there is one zero on each side, so the band has 5 values and the
    // inverse gives 2 * 5 - 4 + 2 = 8. That is the full 2n + L - 2, where the unpadded band would
    // give only 4.
    std::vector<double> padded(cur.size() + 2 * static_cast<std::size_t>(z), 0.0);
    std::copy(cur.begin(), cur.end(), padded.begin() + z);
    d::BandViews bands;
    bands.emplace(j == 0 && part == 'd' ? "d" : "a", to_strided(std::span<const double>(padded)));
    cur = take_line(d::named_in("upcoef", [&] { return d::idwtn(bands, std::span(&f, 1), axes); }));
  }
  // Cuts the middle out. From 8 values a take of 3 starts at (8 - 3) / 2 = 2 and keeps indices 2
  // to 4. A take of zero or less, or one not below the length, leaves the whole result.
  if (take > 0 && static_cast<std::size_t>(take) < cur.size()) {
    const std::size_t begin = (cur.size() - static_cast<std::size_t>(take)) / 2;
    cur = std::vector<double>(cur.begin() + static_cast<idx>(begin),
                              cur.begin() + static_cast<idx>(begin) + take);
  }
  return cur;
}

// ---- n dimensions, one level ------------------------------------------------------

band_map dwtn(const array_view& x, std::span<const wavelet* const> wavelets, std::span<const mode> modes,
              std::span<const int> axes) {
  const d::ConstStrided v = to_strided(x);
  d::named_in("dwtn", [&] { return d::check_array(v); });
  const std::vector<int> ax = d::named_in("dwtn", [&] { return d::normalise_axes(axes, static_cast<int>(x.shape.size())); });
  // The counts are checked against the axes that are transformed, not the rank of the array: two
  // wavelets fit a three-dimensional array if two axes are listed.
  const auto f = axis_filters("dwtn", wavelets, modes, ax.size());
  return to_public(d::dwtn(v, f, ax));
}

band_map dwtn(const array_view& x, const wavelet& w, mode m, std::span<const int> axes) {
  const wavelet* ws[] = {&w};
  return dwtn(x, ws, std::span(&m, 1), axes);
}

namespace {

// Bands without data are passed over, as they say nothing about the shape. The callers need the
// rank before anything else, because axes can be resolved only against it.
int rank_of(const char* function, const band_view_map& bands) {
  for (auto& [key, b] : bands)
    if (b.data) return static_cast<int>(b.shape.size());
  d::refuse_as(function, d::msg::nd_no_band);
}

}  // namespace

ndarray idwtn(const band_view_map& bands, std::span<const wavelet* const> wavelets, std::span<const mode> modes,
              std::span<const int> axes) {
  const int rank = rank_of("idwtn", bands);
  const std::vector<int> ax = d::named_in("idwtn", [&] { return d::normalise_axes(axes, rank); });
  const auto f = axis_filters("idwtn", wavelets, modes, ax.size());
  return to_public(d::named_in("idwtn", [&] { return d::idwtn(to_views(bands), f, ax); }));
}

ndarray idwtn(const band_view_map& bands, const wavelet& w, mode m, std::span<const int> axes) {
  const wavelet* ws[] = {&w};
  return idwtn(bands, ws, std::span(&m, 1), axes);
}

namespace {
// Has to outlive the functions that use it: dwt2 and idwt2 let their axes span point here if the
// caller names no axes. Counting from the end makes a stack of images transform image by image.
const int last_two[] = {-2, -1};
}

dwt2_result dwt2(const array_view& x, const wavelet& w, mode m, std::span<const int> axes) {
  if (axes.empty()) axes = last_two;
  if (axes.size() != 2) refuse_count("dwt2", axes.size(), "axes", 2);
  band_map b = dwtn(x, w, m, axes);
  // The first letter of a key belongs to axes[0] and the second to axes[1], so "da" is the detail
  // along the first axis and the approximation along the second. idwt2 maps its arguments h and v
  // to the same keys, and the two must stay in step.
  return {std::move(b["aa"]), std::move(b["da"]), std::move(b["ad"]), std::move(b["dd"])};
}

ndarray idwt2(const array_view& a, const array_view& h, const array_view& v, const array_view& dd, const wavelet& w,
              mode m, std::span<const int> axes) {
  if (axes.empty()) axes = last_two;
  if (axes.size() != 2) refuse_count("idwt2", axes.size(), "axes", 2);
  // An empty view means that the band is absent, so it gets no entry. Rank and axes are then taken
  // from the bands that remain, and if there are none rank_of refuses.
  band_view_map bands;
  if (!a.empty()) bands.emplace("aa", a);
  if (!h.empty()) bands.emplace("da", h);
  if (!v.empty()) bands.emplace("ad", v);
  if (!dd.empty()) bands.emplace("dd", dd);
  const int rank = rank_of("idwt2", bands);
  const std::vector<int> ax = d::named_in("idwt2", [&] { return d::normalise_axes(axes, rank); });
  const d::AxisFilters f = filters_of(w, m);
  const d::AxisFilters fs[] = {f, f};
  return to_public(d::named_in("idwt2", [&] { return d::idwtn(to_views(bands), fs, ax); }));
}

// ---- n dimensions, multilevel -------------------------------------------------------

wavedecn_result wavedecn(const array_view& x, std::span<const wavelet* const> wavelets, std::span<const mode> modes,
                         int level, std::span<const int> axes) {
  const char* fn = "wavedecn";
  const d::ConstStrided v = to_strided(x);
  d::named_in(fn, [&] { return d::check_array(v); });
  const std::vector<int> ax = d::named_in(fn, [&] { return d::normalise_axes(axes, static_cast<int>(x.shape.size())); });
  const auto f = axis_filters(fn, wavelets, modes, ax.size());
  if (level < 0) {
    int l = -1;
    // All axes go down together, so the default depth is that of the axis that allows the fewest
    // levels.
    for (std::size_t i = 0; i < ax.size(); ++i) {
      const int li = d::max_dwt_level(x.shape[static_cast<std::size_t>(ax[i])], f[i].length());
      l = l < 0 ? li : std::min(l, li);
    }
    level = std::max(l, 0);
  }
  wavedecn_result r;
  const std::string all_a(ax.size(), 'a');
  d::NdArray a;
  if (level > 0) {
    // every band of every level first, then the levels into them
    std::vector<d::Bands> bands(static_cast<std::size_t>(level));
    // These views point into the arrays held by bands. The bands must stay where they are, neither
    // moved nor replaced, until wavedecn_into has written through the views.
    std::vector<std::map<std::string, d::Strided>> views(static_cast<std::size_t>(level));
    // Carried from level to level: each pass shortens the transformed axes to the band length of
    // the level before, while axes that are not listed keep their length.
    std::vector<idx> shape = x.shape;
    const std::size_t count = std::size_t{1} << ax.size();
    for (std::size_t j = 0; j < bands.size(); ++j) {
      for (std::size_t i = 0; i < ax.size(); ++i) {
        auto& len = shape[static_cast<std::size_t>(ax[i])];
        len = d::band_length(len, f[i].length(), f[i].mode);
      }
      // Each bit of b picks the letter of one axis, the highest bit for the first: with two axes
      // 1, 2 and 3 give "ad", "da" and "dd". Number 0 would be the pure approximation, which is
      // skipped because it is only the input of the next level.
      for (std::size_t b = 1; b < count; ++b) {
        std::string key;
        for (std::size_t i = 0; i < ax.size(); ++i) key += (b >> (ax.size() - 1 - i)) & 1 ? 'd' : 'a';
        auto it = bands[j].emplace(key, d::NdArray(shape)).first;
        views[j].emplace(key, it->second.view());
      }
    }
    // After the loop shape is that of the deepest level, the only one whose approximation is kept.
    a = d::NdArray(shape);
    d::wavedecn_into(v, f, ax, views, a.view());
    for (auto& b : bands) r.details.push_back(to_public(std::move(b)));
  }
  if (level == 0) {
    // the input itself, in C order
    d::NdArray copy(x.shape);
    const d::Strided dst = copy.view();
    // A pad of no width at either end serves as a copy from any strides into C order; the
    // functions below use it in the same way.
    d::axis_pad(v, 0, 0, 0, d::Mode::zero, dst);
    a = std::move(copy);
  }
  r.approx = to_public(std::move(a));
  // The levels were stored finest first, while the result, and waverecn which takes it, go from
  // the coarsest to the finest.
  std::reverse(r.details.begin(), r.details.end());
  return r;
}

wavedecn_result wavedecn(const array_view& x, const wavelet& w, mode m, int level, std::span<const int> axes) {
  const wavelet* ws[] = {&w};
  return wavedecn(x, ws, std::span(&m, 1), level, axes);
}

ndarray waverecn(const array_view& approx, const std::vector<band_view_map>& details,
                 std::span<const wavelet* const> wavelets, std::span<const mode> modes, std::span<const int> axes) {
  const char* fn = "waverecn";
  // The rank comes from the approximation if there is one, otherwise from the first detail band
  // with data. The approximation may be missing, but not everything.
  int rank = -1;
  if (!approx.empty()) rank = static_cast<int>(approx.shape.size());
  for (auto& lvl : details)
    for (auto& [key, b] : lvl)
      if (rank < 0 && b.data) rank = static_cast<int>(b.shape.size());
  if (rank < 0) d::refuse_as(fn, d::msg::nd_no_band);
  const std::vector<int> ax = d::named_in(fn, [&] { return d::normalise_axes(axes, rank); });
  const auto f = axis_filters(fn, wavelets, modes, ax.size());
  const std::string all_a(ax.size(), 'a');
  if (details.empty()) {
    if (approx.empty()) d::refuse_as(fn, d::msg::nd_no_band);
    const d::ConstStrided v = to_strided(approx);
    d::named_in(fn, [&] { return d::check_array(v); });
    d::NdArray copy(approx.shape);
    d::axis_pad(v, 0, 0, 0, d::Mode::zero, copy.view());
    return to_public(std::move(copy));
  }
  d::NdArray a;
  bool have_a = !approx.empty();
  for (std::size_t j = 0; j < details.size(); ++j) {
    d::BandViews bands = to_views(details[j]);
    // The approximation of a level is either the argument or the result of the level before, so
    // one given among the details would compete with it and is refused.
    if (bands.count(all_a)) d::refuse_as(fn, d::msg::nd_key, all_a.c_str(), ax.size());
    // the shape of this level's details
    const d::ConstStrided* ref = nullptr;
    for (auto& [key, b] : bands)
      if (b.data) {
        ref = &b;
        break;
      }
    d::ConstStrided av;
    if (have_a) {
      av = j == 0 ? to_strided(approx) : std::as_const(a).view();
      if (j == 0) d::named_in(fn, [&] { return d::check_array(av); });
      // an approximation one longer than the details along an axis is cut
      if (ref && av.shape.size() == ref->shape.size()) {
        // Only the shape is reduced and the strides stay, so the last slice along that axis is
        // simply not read. An approximation of 6 x 5 beside details of 5 x 5 is read as 5 x 5; any
        // other difference is refused below.
        for (std::size_t i = 0; i < av.shape.size(); ++i)
          if (av.shape[i] == ref->shape[i] + 1) av.shape[i] = ref->shape[i];
      }
      if (ref && av.shape != ref->shape)
        d::refuse_as(fn, d::msg::nd_band_shape, all_a.c_str(), d::shape_text(av.shape).c_str(),
                  d::shape_text(ref->shape).c_str());
      bands.emplace(all_a, av);
    }
    if (bands.empty()) d::refuse_as(fn, d::msg::nd_no_band);
    // The band av may point into a, so the old array has to live until the inverse has returned;
    // the assignment replaces it only then.
    a = d::named_in(fn, [&] { return d::idwtn(bands, f, ax); });
    // From here on there is always an approximation, so a later level may come with no details at
    // all and is then rebuilt from the approximation alone.
    have_a = true;
  }
  return to_public(std::move(a));
}

ndarray waverecn(const array_view& approx, const std::vector<band_view_map>& details, const wavelet& w, mode m,
                 std::span<const int> axes) {
  const wavelet* ws[] = {&w};
  return waverecn(approx, details, ws, std::span(&m, 1), axes);
}

fswavedecn_result fswavedecn(const array_view& x, std::span<const wavelet* const> wavelets,
                             std::span<const mode> modes, std::span<const int> levels, std::span<const int> axes) {
  const char* fn = "fswavedecn";
  const d::ConstStrided v = to_strided(x);
  d::named_in(fn, [&] { return d::check_array(v); });
  const std::vector<int> ax = d::named_in(fn, [&] { return d::normalise_axes(axes, static_cast<int>(x.shape.size())); });
  const auto f = axis_filters(fn, wavelets, modes, ax.size());
  if (!levels.empty() && levels.size() != 1 && levels.size() != ax.size())
    refuse_count(fn, levels.size(), "levels", ax.size());
  fswavedecn_result r;
  r.axes = ax;
  d::NdArray cur;
  bool have = false;
  // Each axis is taken through all its levels before the next one starts, and the next works on
  // the joined result. The axes can therefore differ in depth, unlike in wavedecn, where they go
  // down together.
  for (std::size_t i = 0; i < ax.size(); ++i) {
    const auto u = static_cast<std::size_t>(ax[i]);
    const idx n = x.shape[u];
    int level = levels.empty() ? d::max_dwt_level(n, f[i].length()) : per_axis(levels, i);
    if (level < 0) d::refuse_as(fn, d::msg::nd_level, level);
    // wavedec along the axis: the blocks [cA_n, cD_n, ..., cD_1] one after another
    std::vector<d::NdArray> blocks;   // finest detail first
    d::NdArray a;
    const d::AxisFilters* fi = &f[i];
    const int one[] = {ax[i]};
    for (int j = 0; j < level; ++j) {
      // The first level reads the result of the axes done so far, or the input if there is none;
      // deeper levels read the last approximation of this axis.
      d::Bands b = d::dwtn(j == 0 ? (have ? std::as_const(cur).view() : v) : std::as_const(a).view(),
                           std::span(fi, 1), one);
      blocks.push_back(std::move(b["d"]));
      a = std::move(b["a"]);
    }
    if (level == 0) {
      const d::ConstStrided src = have ? std::as_const(cur).view() : v;
      d::NdArray copy(src.shape);
      d::axis_pad(src, 0, 0, 0, d::Mode::zero, copy.view());
      a = std::move(copy);
    }
    blocks.push_back(std::move(a));
    std::reverse(blocks.begin(), blocks.end());
    // The joined array does not show where one block ends and the next begins, so the lengths are
    // recorded for fswaverecn, level + 1 of them. An axis of 8 values with a filter of length 2
    // and two levels gives 2, 2, 4.
    std::vector<int> lengths;
    idx total = 0;
    for (auto& b : blocks) {
      lengths.push_back(static_cast<int>(b.shape[u]));
      total += b.shape[u];
    }
    std::vector<idx> shape = blocks[0].shape;
    shape[u] = total;
    d::NdArray joined(shape);
    d::Strided dst = joined.view();
    idx offset = 0;
    for (auto& b : blocks) {
      // A window into the joined array: the same strides, a start moved along the axis by the
      // blocks already placed, and the length of this block. The offsets of the blocks add up to
      // total, so they fill the axis without a gap.
      d::Strided part = dst;
      part.data = dst.data + offset * dst.strides[u];
      part.shape[u] = b.shape[u];
      d::axis_pad(std::as_const(b).view(), static_cast<int>(u), 0, 0, d::Mode::zero, part);
      offset += b.shape[u];
    }
    cur = std::move(joined);
    have = true;
    r.levels.push_back(level);
    r.lengths.push_back(std::move(lengths));
    r.modes.push_back(from_mode(f[i].mode));
    // Only the name is kept, and fswaverecn builds the wavelet again from it.
    r.wavelets.push_back(per_axis(wavelets, i)->name());
  }
  r.coeffs = to_public(std::move(cur));
  return r;
}

ndarray fswaverecn(const fswavedecn_result& r) {
  const char* fn = "fswaverecn";
  const d::ConstStrided v = to_strided(r.coeffs.view());
  d::named_in(fn, [&] { return d::check_array(v); });
  const std::size_t n_ax = r.axes.size();
  // These lists run in parallel, entry i of each describing the i-th transformed axis, so they
  // must all be as long as the list of axes.
  if (r.levels.size() != n_ax || r.lengths.size() != n_ax || r.modes.size() != n_ax || r.wavelets.size() != n_ax)
    refuse_count(fn, r.levels.size(), "levels", n_ax);
  d::NdArray cur;
  bool have = false;
  // The axes are undone in reverse, the last one transformed first, so that each step starts from
  // the array that fswavedecn had after that axis.
  for (std::size_t i = n_ax; i-- > 0;) {
    const int axis = r.axes[i];
    // Stored axes are used as they are and not normalised again, so a negative one is refused here
    // rather than counted from the end.
    if (axis < 0 || axis >= static_cast<int>(r.coeffs.shape.size()))
      d::refuse_as(fn, d::msg::nd_axis_range, axis, static_cast<int>(r.coeffs.shape.size()));
    const auto u = static_cast<std::size_t>(axis);
    const wavelet w(r.wavelets[i]);
    const d::AxisFilters f = filters_of(w, r.modes[i]);
    const d::ConstStrided src = have ? std::as_const(cur).view() : v;
    idx total = 0;
    for (int l : r.lengths[i]) total += l;
    // The block views below take their offsets from these lengths alone. The sum must match the
    // axis and the count must be one approximation plus one detail per level, or the views would
    // not fit the array.
    if (total != src.shape[u] || static_cast<int>(r.lengths[i].size()) != r.levels[i] + 1) {
      std::vector<idx> expected = src.shape;
      expected[u] = total;
      d::refuse_as(fn, d::msg::nd_band_shape, "coeffs", d::shape_text(src.shape).c_str(),
                d::shape_text(expected).c_str());
    }
    // the blocks as views into src
    auto block = [&](std::size_t b, idx offset) {
      d::ConstStrided p = src;
      p.data = src.data + offset * src.strides[u];
      p.shape[u] = r.lengths[i][b];
      return p;
    };
    // The details begin behind the approximation. With lengths 2, 2, 4 the approximation starts at
    // 0 and the details at 2 and 4, from the deepest level to the finest.
    idx offset = r.lengths[i][0];
    d::NdArray a;
    d::ConstStrided av = block(0, 0);
    const int one[] = {axis};
    for (std::size_t b = 1; b < r.lengths[i].size(); ++b) {
      const d::ConstStrided dv = block(b, offset);
      offset += r.lengths[i][b];
      if (av.shape[u] == dv.shape[u] + 1) av.shape[u] = dv.shape[u];
      d::BandViews bands{{"a", av}, {"d", dv}};
      a = d::named_in(fn, [&] { return d::idwtn(bands, std::span(&f, 1), one); });
      // The view has to be renewed after each step, as the assignment to a has replaced the array
      // it pointed into.
      av = std::as_const(a).view();
    }
    // An axis of level 0 has a single block and the loop above did not run, so its values are
    // copied; otherwise an empty array would be passed on to the next axis.
    if (r.lengths[i].size() == 1) {
      d::NdArray copy(av.shape);
      d::axis_pad(av, 0, 0, 0, d::Mode::zero, copy.view());
      a = std::move(copy);
    }
    cur = std::move(a);
    have = true;
  }
  return to_public(std::move(cur));
}

// ---- stationary, n dimensions --------------------------------------------------------

swtn_result swtn(const array_view& x, const wavelet& w, int level, int start_level, std::span<const int> axes,
                 bool trim_approx, bool norm) {
  const char* fn = "swtn";
  const d::ConstStrided v = to_strided(x);
  d::named_in(fn, [&] { return d::check_array(v); });
  const std::vector<int> ax = d::named_in(fn, [&] { return d::normalise_axes(axes, static_cast<int>(x.shape.size())); });
  if (level < 1 || start_level < 0) d::refuse_as(fn, d::msg::swt_level, level, start_level);
  const int top = start_level + level;
  // Level numbers go on from start_level, so the length must be a multiple of 2^top and not just
  // of 2^level: level 2 from start level 1 needs a multiple of 8. The bound on top is tested first
  // to keep the shift within 64 bits.
  for (int a : ax) {
    const idx n = x.shape[static_cast<std::size_t>(a)];
    if (top >= 62 || n % (idx{1} << top) != 0) d::refuse_as(fn, d::msg::swt_axis_length, n, a, top, level);
  }
  const std::string all_a(ax.size(), 'a');
  swtn_result r;
  d::NdArray a;
  for (int j = 0; j < level; ++j) {
    d::Bands b = d::swtn_level(j == 0 ? v : std::as_const(a).view(), w.dec_lo(), w.dec_hi(), start_level + j + 1,
                               norm, ax);
    // This is a copy, because the band may also stay in the result of this level while the next
    // level needs it as input. With trim_approx the one in the map is removed, and only the last
    // approximation is returned on its own.
    a = b[all_a];
    if (trim_approx) b.erase(all_a);
    r.levels.push_back(to_public(std::move(b)));
  }
  if (trim_approx) r.approx = to_public(std::move(a));
  std::reverse(r.levels.begin(), r.levels.end());
  return r;
}

ndarray iswtn(const std::vector<band_view_map>& levels, const array_view& approx, const wavelet& w,
              std::span<const int> axes, bool norm) {
  const char* fn = "iswtn";
  if (levels.empty()) d::refuse_as(fn, d::msg::nd_no_band);
  int rank = -1;
  if (!approx.empty()) rank = static_cast<int>(approx.shape.size());
  for (auto& lvl : levels)
    for (auto& [key, b] : lvl)
      if (rank < 0 && b.data) rank = static_cast<int>(b.shape.size());
  if (rank < 0) d::refuse_as(fn, d::msg::nd_no_band);
  const std::vector<int> ax = d::named_in(fn, [&] { return d::normalise_axes(axes, rank); });
  const std::string all_a(ax.size(), 'a');
  // levels[0] is the coarsest: level number = levels.size() - index (start level 0)
  d::NdArray a;
  bool have_a = false;
  d::ConstStrided av;
  if (!approx.empty()) {
    av = to_strided(approx);
    d::named_in(fn, [&] { return d::check_array(av); });
    have_a = true;
  }
  const int n_levels = static_cast<int>(levels.size());
  for (int j = 0; j < n_levels; ++j) {
    d::BandViews bands = to_views(levels[static_cast<std::size_t>(j)]);
    // A level may hold its own approximation, as swtn returns it without trim_approx. It counts
    // only on the coarsest level, and only if no approximation was passed in.
    auto own = bands.find(all_a);
    if (have_a) {
      // the approximation of the level above replaces this level's own
      if (own != bands.end()) bands.erase(own);
      bands.emplace(all_a, av);
    }
    // Looks only at the first band that has data and then leaves the loop. A level number of 62 or
    // more, or a band of another rank, skips the length test, as the shift or the axis index would
    // not be valid for it.
    for (auto& [key, b] : bands)
      if (b.data) {
        const int level = n_levels - j;
        if (level < 62 && b.shape.size() == static_cast<std::size_t>(rank))
          for (int x : ax) {
            const idx n = b.shape[static_cast<std::size_t>(x)];
            // The coarsest level asks for the most: with three levels it needs a multiple of 8,
            // the next a multiple of 4 and the last an even length.
            if (n % (idx{1} << level) != 0) d::refuse_as(fn, d::msg::swt_axis_length, n, x, level, level);
          }
        break;
      }
    a = d::named_in(fn, [&] { return d::iswtn_level(bands, w.rec_lo(), w.rec_hi(), w.dec_lo(), n_levels - j, norm, ax); });
    // Points the view at the new array, since the one it referred to before may just have been
    // replaced; the next level takes it as its approximation.
    av = std::as_const(a).view();
    have_a = true;
  }
  return to_public(std::move(a));
}

}  // namespace korvane
