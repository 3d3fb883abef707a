// The C++ interface: thin owners of the library's internal objects. Every
// refusal is the internal korvane::refusal, let through; nothing here
// prints or ends the process.
#include <korvane/korvane.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "core/keywords.hpp"
#include "core/layout.hpp"
#include "core/messages.hpp"
#include "core/parallel.hpp"
#include "cxx/choices.hpp"
#include "denoise/denoise_run.hpp"
#include "denoise/methods.hpp"
#include "denoise/shrinkage.hpp"
#include "io/signal_text.hpp"
#include "stats/autocovariance.hpp"
#include "stats/branch_reconstruction.hpp"
#include "stats/statistics.hpp"
#include "transforms/continuous.hpp"
#include "transforms/synchrosqueeze.hpp"
#include "transforms/continuous_significance.hpp"
#include "transforms/packet_tree.hpp"
#include "transforms/transform_1d.hpp"
#include "transforms/transform_2d.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane {

namespace d = detail;

// ---- keywords ------------------------------------------------------------------

namespace {

// The enums of the interface and the internal ones have the same names;
// as<To> converts by name (cxx/choices.hpp). Rules and noise estimates are
// also converted by name below, where the interface reads them.
using d::as;

// Anything that is not hard becomes soft, so a rule added to the enum would run as soft until it
// is handled here.
d::Rule as_rule(threshold_rule r) { return r == threshold_rule::hard ? d::Rule::hard : d::Rule::soft; }
// first and robust are matched by hand and whatever remains becomes all.
d::NoiseMode as_noise(noise_estimate n) {
  return n == noise_estimate::first    ? d::NoiseMode::first
         : n == noise_estimate::robust ? d::NoiseMode::robust
                                       : d::NoiseMode::all;
}

// sym and per are the internal Extension; the other values name a Mode.
bool sym_or_per(extension e) { return e == extension::sym || e == extension::per; }
// Maps each public extension to its internal mode, and public_extension maps it back. The two
// switches must stay inverse to each other, or get_extension would report something other than
// what was set.
d::Mode internal_mode(extension e) {
  switch (e) {
    case extension::sym: return d::Mode::symmetric;
    case extension::per: return d::Mode::periodization;
    case extension::zero: return d::Mode::zero;
    case extension::constant: return d::Mode::constant;
    case extension::reflect: return d::Mode::reflect;
    case extension::periodic: return d::Mode::periodic;
    case extension::smooth: return d::Mode::smooth;
    case extension::antisymmetric: return d::Mode::antisymmetric;
    case extension::antireflect: return d::Mode::antireflect;
  }
  // Reached only by a value outside the enumerators. Leaving out a default label lets compilers
  // warn when a new enumerator has no case.
  return d::Mode::symmetric;
}
// The way back for getters: periodization becomes per again, which internal_mode turns into
// periodization.
extension public_extension(d::Mode m) {
  switch (m) {
    case d::Mode::symmetric: return extension::sym;
    case d::Mode::periodization: return extension::per;
    case d::Mode::zero: return extension::zero;
    case d::Mode::constant: return extension::constant;
    case d::Mode::reflect: return extension::reflect;
    case d::Mode::periodic: return extension::periodic;
    case d::Mode::smooth: return extension::smooth;
    case d::Mode::antisymmetric: return extension::antisymmetric;
    case d::Mode::antireflect: return extension::antireflect;
  }
  return extension::sym;
}
// What keeps to sym and per (packets, trees, the rules) refuses the others.
d::Extension only_sym_per(extension e, const char* function, const char* what) {
  // The refused value has no counterpart in d::Extension, so its name for the text is taken from
  // its mode.
  if (!sym_or_per(e)) d::refuse_as(function, d::msg::extension_sym_per, d::name_of(internal_mode(e)), what);
  // Past the check e is sym or per, so the conversion by name finds its counterpart.
  return as<d::Extension>(e);
}

// The length must match exactly; a longer span is refused as well as a shorter one. needed must
// not be negative, since the cast would turn it into a huge count.
void check_length(const char* function, std::size_t given, int needed) {
  if (given != static_cast<std::size_t>(needed)) d::refuse_as(function, d::msg::span_length, given, needed);
}

}  // namespace

// The parsers share one pattern: the internal expect function reads the word and refuses an
// unknown one, named_in puts the public name on that refusal, and the result is converted to the
// public enum.
method parse_method(std::string_view w) { return as<method>(d::named_in("parse_method", [&] { return d::expect_method(w); })); }
extension parse_extension(std::string_view w) { return as<extension>(d::named_in("parse_extension", [&] { return d::expect_extension(w); })); }
// The internal parser answers with a truth value, true for fft, which is also the form set_fft and
// convolution_name take.
convolution parse_convolution(std::string_view w) {
  return d::named_in("parse_convolution", [&] { return d::expect_convolution(w); }) ? convolution::fft : convolution::direct;
}
threshold_rule parse_threshold_rule(std::string_view w) {
  return d::named_in("parse_threshold_rule", [&] { return d::expect_rule(w); }) == d::Rule::hard ? threshold_rule::hard : threshold_rule::soft;
}
noise_estimate parse_noise_estimate(std::string_view w) {
  switch (d::named_in("parse_noise_estimate", [&] { return d::expect_noise_mode(w); })) {
    case d::NoiseMode::first: return noise_estimate::first;
    case d::NoiseMode::robust: return noise_estimate::robust;
    // Leaves the switch for the return below it, so the function has a result on every path.
    case d::NoiseMode::all: break;
  }
  return noise_estimate::all;
}
entropy parse_entropy(std::string_view w) { return as<entropy>(d::named_in("parse_entropy", [&] { return d::expect_cost(w); })); }
cwt_family parse_cwt_family(std::string_view w) { return as<cwt_family>(d::named_in("parse_cwt_family", [&] { return d::expect_cwt_family(w); })); }
scale_type parse_scale_type(std::string_view w) { return as<scale_type>(d::named_in("parse_scale_type", [&] { return d::expect_scale_type(w); })); }
band parse_band(std::string_view w) { return as<band>(d::named_in("parse_band", [&] { return d::expect_kind(w); })); }
branch parse_branch(std::string_view w) { return as<branch>(d::named_in("parse_branch", [&] { return d::expect_branch(w); })); }

const char* to_string(method m) noexcept { return d::name_of(as<d::Method>(m)); }
// Text for sym and per comes from the Extension names and text for the others from the Mode names,
// the same split that set_extension makes.
const char* to_string(extension e) noexcept {
  return sym_or_per(e) ? d::name_of(as<d::Extension>(e)) : d::name_of(internal_mode(e));
}
// This cast goes by number, unlike the conversions by name elsewhere. The public mode and d::Mode
// must keep equal values for equal meanings; reordering one of them would silently change the
// extension.
extension extension_of(mode m) noexcept { return public_extension(static_cast<d::Mode>(static_cast<int>(m))); }
// The reverse of extension_of, with the same dependence on matching numbers.
mode mode_of(extension e) noexcept { return static_cast<mode>(static_cast<int>(internal_mode(e))); }
const char* to_string(convolution c) noexcept { return d::convolution_name(c == convolution::fft); }
const char* to_string(threshold_rule r) noexcept { return d::name_of(as_rule(r)); }
const char* to_string(noise_estimate n) noexcept { return d::name_of(as_noise(n)); }
const char* to_string(entropy e) noexcept { return d::name_of(as<d::Cost>(e)); }
const char* to_string(cwt_family f) noexcept { return d::name_of(as<d::CwtFamily>(f)); }
const char* to_string(scale_type t) noexcept { return d::name_of(as<d::ScaleType>(t)); }
const char* to_string(band b) noexcept { return d::name_of(as<d::Kind>(b)); }
const char* to_string(branch b) noexcept { return d::name_of(as<d::Branch>(b)); }

const char* version() noexcept { return KORVANE_VERSION_STRING; }

void set_threads(int count) {
  // Both ends are allowed: 1 and kMaxThreads pass, 0 and kMaxThreads + 1 are refused. A refused
  // count leaves the earlier setting in force.
  if (count < 1 || count > d::kMaxThreads) d::refuse_as("set_threads", d::msg::thread_count, d::kMaxThreads, count);
  d::set_thread_count(count);
}

int threads() noexcept { return d::thread_count(); }

// ---- the objects' insides ---------------------------------------------------------

struct wavelet::impl {
  // Not owned when it comes from find_wavelet, which hands out a reference. For a caller's own
  // filters it points at own_entry in this same object.
  const d::WaveletEntry* entry;
  // For a caller's own filters own_entry holds pointers into these strings, so they must not
  // change after construction. family stays empty in that case.
  std::string name, family;
  // A caller's own filters: entry points at own_entry, whose filters are these.
  std::vector<double> own_filters;
  // Its pointers lead into this impl, so an impl must not be copied or moved once they are set.
  // Moving a wavelet is fine, because only the pointer to the impl changes hands.
  d::WaveletEntry own_entry{};
};
struct transform::impl {
  d::Transform1D t;
};
// Keeps the coefficient array outside the internal transform, which is handed a pointer to it on
// each forward and inverse. Layout and array therefore have to be kept in step by the methods of
// transform2.
struct transform2::impl {
  d::Transform2D t;
  std::vector<double> coefficients;    // laid out as t's arrays
  std::vector<double> approximations;  // A_1 .. A_(J-1) of the last forward that kept them
  d::GridShape kept_shape;             // the shape of each, or 0 x 0 when none is kept
  // Set by the first forward that succeeds and not cleared again. set_extension reads it to decide
  // whether the array may be remade.
  bool forwarded = false;
};
struct cwt::impl {
  d::Cwt t;
  // The variance, lag1, background, significance and spectrum methods read these, so they need a
  // forward first; until then the values are the defaults.
  d::SeriesMoments moments{};  // of the last series transformed
};
struct packets::impl {
  d::Packets t;
  // A copy of the internal basis in the public node type, so that basis can return a view. forward
  // refills it and set_extension empties it.
  std::vector<node_id> basis;
};
struct tree::impl {
  d::Tree t;
};

// Lets the constructors of other classes and reconstruct_branch reach the internal object behind a
// wavelet or a transform. Both return references into that object, valid only while it lives.
struct internal_access {
  static const d::WaveletEntry& entry(const wavelet& w) { return *w.impl_->entry; }
  static const d::Transform1D& transform_of(const transform& t) { return t.impl_->t; }
};

// Defaulted here and not in the class, because deleting an impl needs its complete type, which is
// known only from this point on. A moved-from object holds no impl, so it may only be destroyed or
// assigned to.
#define KORVANE_MOVES(cls)                             \
  cls::~cls() = default;                               \
  cls::cls(cls&&) noexcept = default;                  \
  cls& cls::operator=(cls&&) noexcept = default;

// denoiser is not in this list, since its impl is defined further down; its line follows that
// definition.
KORVANE_MOVES(wavelet)
KORVANE_MOVES(transform)
KORVANE_MOVES(transform2)
KORVANE_MOVES(cwt)
KORVANE_MOVES(packets)
KORVANE_MOVES(tree)

// ---- wavelet --------------------------------------------------------------------------

wavelet::wavelet(std::string_view name) {
  // The reference return type matters here: if the lambda returned a copy, the address stored
  // below would point at a local that ends with this constructor.
  const d::WaveletEntry& e = d::named_in("wavelet", [&]() -> const d::WaveletEntry& { return d::find_wavelet(name); });
  // Only the entry, the name and the family are filled. own_filters and own_entry stay empty
  // because the entry is not the caller's.
  impl_ = std::make_unique<impl>(impl{&e, e.name, e.family, {}, {}});
}
// Builds a wavelet from the caller's four filters. They are copied into one block, so the spans
// may go away once the constructor returns.
wavelet::wavelet(std::string_view name, std::span<const double> dec_lo, std::span<const double> dec_hi,
                 std::span<const double> rec_lo, std::span<const double> rec_hi) {
  const std::string own(name);
  const std::size_t L = dec_lo.size();
  // All four filters must have one even length of at least 2. Four of length 8 pass; four of
  // length 7 are refused, and so is a set with one filter of length 6 among eights. The text lists
  // all four lengths.
  if (L < 2 || L % 2 != 0 || dec_hi.size() != L || rec_lo.size() != L || rec_hi.size() != L)
    d::refuse_as("wavelet", d::msg::bank_lengths, own.c_str(), dec_lo.size(), dec_hi.size(), rec_lo.size(), rec_hi.size());
  // The length is stored as an int, and this bound keeps four times the length within int as well.
  if (L > static_cast<std::size_t>(INT_MAX / 4))
    d::refuse_as("wavelet", d::msg::bank_lengths, own.c_str(), dec_lo.size(), dec_hi.size(), rec_lo.size(), rec_hi.size());
  const std::span<const double> parts[] = {dec_lo, dec_hi, rec_lo, rec_hi};
  const char* labels[] = {"dec_lo", "dec_hi", "rec_lo", "rec_hi"};
  auto p = std::make_unique<impl>();
  p->name = own;
  p->own_filters.reserve(4 * L);
  // The filters are laid end to end in the order of parts, which the pointers below rely on. With
  // L = 4, rec_lo takes places 8 to 11.
  for (int f = 0; f < 4; ++f)
    for (std::size_t k = 0; k < L; ++k) {
      // Infinities and NaN are refused with the filter's label and the index of the value. p is
      // still local, so nothing half built is left behind.
      if (!std::isfinite(parts[f][k])) d::refuse_as("wavelet", d::msg::bank_not_finite, labels[f], own.c_str(), k);
      p->own_filters.push_back(parts[f][k]);
    }
  // Taken only after the last push_back, because growth of the vector would move the values.
  const double* base = p->own_filters.data();
  // Every pointer leads into p's own members, which stay put because p is on the heap. The false
  // and the 0 are fixed and not worked out from the filters.
  p->own_entry = d::WaveletEntry{p->name.c_str(), p->family.c_str(), false, 0, static_cast<int>(L),
                                 base, base + L, base + 2 * L, base + 3 * L};
  p->entry = &p->own_entry;
  impl_ = std::move(p);
}
const std::string& wavelet::name() const noexcept { return impl_->name; }
const std::string& wavelet::family() const noexcept { return impl_->family; }
bool wavelet::orthogonal() const noexcept { return impl_->entry->orthogonal; }
int wavelet::vanishing_moments() const noexcept { return impl_->entry->vanishing_moments; }
int wavelet::filter_length() const noexcept { return impl_->entry->length; }
// This view and the three after it look into the entry without copying. For a caller's own filters
// they end with the wavelet.
std::span<const double> wavelet::dec_lo() const noexcept {
  return {impl_->entry->dec_lo, static_cast<std::size_t>(impl_->entry->length)};
}
std::span<const double> wavelet::dec_hi() const noexcept {
  return {impl_->entry->dec_hi, static_cast<std::size_t>(impl_->entry->length)};
}
std::span<const double> wavelet::rec_lo() const noexcept {
  return {impl_->entry->rec_lo, static_cast<std::size_t>(impl_->entry->length)};
}
std::span<const double> wavelet::rec_hi() const noexcept {
  return {impl_->entry->rec_hi, static_cast<std::size_t>(impl_->entry->length)};
}
std::vector<std::string> wavelet::names() {
  std::vector<std::string> out;
  // Lists the table only, so a wavelet built from a caller's filters does not appear.
  for (const auto& e : d::wavelet_table()) out.emplace_back(e.name);
  return out;
}

// ---- one-dimensional transforms ---------------------------------------------------------

int max_level(method, int N) noexcept { return d::max_level(N); }

transform::transform(const wavelet& w, method m, int N, int J)
    : impl_(new impl{d::named_in("transform", [&] {
        return d::Transform1D(d::FilterBank(internal_access::entry(w)), as<d::Method>(m), N, J);
      })}) {}
// The internal transform has two setters: sym and per go through its Extension and all others
// through its Mode. One public call covers both.
void transform::set_extension(extension e) {
  d::named_in("set_extension", [&] {
    if (sym_or_per(e))
      impl_->t.set_extension(as<d::Extension>(e));
    else
      impl_->t.set_mode(internal_mode(e));
  });
}
void transform::set_convolution(convolution c) {
  d::named_in("set_convolution", [&] { impl_->t.set_fft(c == convolution::fft); });
}
void transform::forward(std::span<const double> signal) { forward(signal, false); }
void transform::forward(std::span<const double> signal, bool keep_approximations) {
  // The name comes from the transform itself, so a refusal speaks of the method that is running
  // and not of forward in general.
  check_length(impl_->t.forward_name(), signal.size(), impl_->t.signal_length());
  d::named_in(impl_->t.forward_name(), [&] { impl_->t.forward(signal.data(), keep_approximations); });
}
// The caller's array must have exactly signal_length places, checked before anything is written.
void transform::inverse(std::span<double> out) {
  check_length(impl_->t.inverse_name(), out.size(), impl_->t.signal_length());
  d::named_in(impl_->t.inverse_name(), [&] { impl_->t.inverse(out.data()); });
}
std::vector<double> transform::inverse() {
  // Sized by the signal length itself, so the length check of the other overload is not needed.
  std::vector<double> out(static_cast<std::size_t>(impl_->t.signal_length()));
  d::named_in(impl_->t.inverse_name(), [&] { impl_->t.inverse(out.data()); });
  return out;
}
// A view of the transform's own storage and not a copy, which lets a caller change coefficients
// between forward and inverse.
std::span<double> transform::coefficients() noexcept { return impl_->t.coefficients(); }
std::span<const double> transform::coefficients() const noexcept { return impl_->t.coefficients(); }
std::span<const int> transform::level_lengths() const noexcept { return impl_->t.lengths(); }
std::span<double> transform::approximation() noexcept { return impl_->t.approximation(); }
// The level is checked by the internal transform and refused under this name, while detail below
// checks its level itself.
std::span<const double> transform::approximation(int level) const {
  return d::named_in("approximation", [&] { return impl_->t.approximation(level); });
}
std::span<double> transform::detail(int level) {
  // Levels count from 1. With 3 levels, 1 to 3 pass while 0 and 4 are refused.
  if (level < 1 || level > impl_->t.levels()) d::refuse_as("detail", d::msg::level_outside, level, impl_->t.levels());
  return impl_->t.detail(level);
}
int transform::signal_length() const noexcept { return impl_->t.signal_length(); }
int transform::levels() const noexcept { return impl_->t.levels(); }
int transform::output_length() const noexcept { return impl_->t.output_length(); }
int transform::modwt_length() const noexcept { return impl_->t.modwt_length(); }
method transform::get_method() const noexcept { return as<method>(impl_->t.method()); }
// Read from the mode and not from the internal Extension, because only the mode can tell all the
// extensions apart.
extension transform::get_extension() const noexcept { return public_extension(impl_->t.mode()); }
convolution transform::get_convolution() const noexcept {
  return impl_->t.fft() ? convolution::fft : convolution::direct;
}
const std::string& transform::wavelet_name() const noexcept { return impl_->t.bank().name; }

// ---- two-dimensional transforms ------------------------------------------------------------

transform2::transform2(const wavelet& w, method m, int rows, int cols, int J)
    : impl_(new impl{d::named_in("transform2", [&] {
                       return d::Transform2D(d::FilterBank(internal_access::entry(w)), as<d::Method>(m), rows, cols, J);
                     }),
                     {}, {}, {}, false}) {
  // Zeros in the full layout, so coefficients and block have something to point at before the
  // first forward.
  impl_->coefficients.assign(static_cast<std::size_t>(impl_->t.output_length()), 0.0);
}
// Chooses between the two internal setters as transform::set_extension does. The array needs care
// as well, because the output length is asked for anew after the change.
void transform2::set_extension(extension e) {
  d::named_in("set_extension", [&] {
    if (sym_or_per(e))
      impl_->t.set_extension(as<d::Extension>(e));
    else
      impl_->t.set_mode(internal_mode(e));
  });
  // Before the first forward the array follows the layout; after it, the
  // array keeps the layout it was made with until the next forward.
  if (!impl_->forwarded) impl_->coefficients.assign(static_cast<std::size_t>(impl_->t.output_length()), 0.0);
}
void transform2::forward(std::span<const double> grid) { forward(grid, false); }
void transform2::forward(std::span<const double> grid, bool keep_approximations) {
  d::Transform2D& t = impl_->t;
  // Used only for the text of a refusal: the name of the method that is running.
  const char* name = t.method() == d::Method::dwt ? "dwt2" : t.method() == d::Method::swt ? "swt2" : "modwt2";
  check_length(name, grid.size(), t.rows() * t.cols());
  // Kept approximations are stored with one shape for all levels, and dwt is refused before any
  // state changes.
  if (keep_approximations && t.method() == d::Method::dwt) d::refuse_as(name, d::msg::approximations_undecimated);
  // Cleared before the run, so if the forward throws or keeps nothing, approximation refuses
  // instead of handing out grids of an earlier signal.
  impl_->kept_shape = {};
  double* kept = nullptr;
  if (keep_approximations) {
    // Room for levels 1 to J - 1; the last approximation is already part of the coefficients. With
    // J = 3 and a level shape of 8 by 8 this is 2 * 64 = 128 values, and with J = 1 it is none.
    impl_->approximations.resize(static_cast<std::size_t>(t.levels() - 1) * t.layout().shape(1).size());
    // Taken after the resize, which may move the storage.
    kept = impl_->approximations.data();
  }
  // In the array's own storage: a forward allocates nothing once the layout is set.
  impl_->coefficients.resize(static_cast<std::size_t>(t.output_length()));
  d::named_in(name, [&] { t.forward(grid.data(), impl_->coefficients.data(), kept); });
  // Recorded only once the forward has succeeded, which is what makes the kept grids visible to
  // approximation.
  if (keep_approximations) impl_->kept_shape = t.layout().shape(1);
  impl_->forwarded = true;
}
// Works from the array as it stands, so changes made through coefficients or block go into the
// result.
void transform2::inverse(std::span<double> out) {
  const char* name = impl_->t.method() == d::Method::dwt ? "idwt2" : impl_->t.method() == d::Method::swt ? "iswt2" : "imodwt2";
  check_length(name, out.size(), impl_->t.rows() * impl_->t.cols());
  d::named_in(name, [&] { impl_->t.inverse(impl_->coefficients.data(), out.data()); });
}
std::vector<double> transform2::inverse() {
  std::vector<double> out(static_cast<std::size_t>(impl_->t.rows()) * static_cast<std::size_t>(impl_->t.cols()));
  inverse(out);
  return out;
}
transform2::block_view transform2::block(int level, band kind) {
  d::GridShape shape;
  // block_offset gives the start as its result and fills shape on the way, so it has to run before
  // shape is read. The view made from them may dangle after a forward or set_extension that
  // resizes the array.
  const std::size_t at = d::named_in("block", [&] { return impl_->t.block_offset(level, as<d::Kind>(kind), shape); });
  return {std::span<double>(impl_->coefficients).subspan(at, shape.size()), shape.rows, shape.cols};
}
transform2::approximation_view transform2::approximation(int level) const {
  const int J = impl_->t.levels();
  // Checked here for both branches below, since the lower levels are found by plain arithmetic and
  // not by the internal transform.
  if (level < 1 || level > J) d::refuse_as("approximation", d::msg::level_outside, level, J);
  d::GridShape shape;
  // The last level is read from the coefficients, so it needs no kept approximations and shows any
  // change made to them.
  if (level == J) {
    const std::size_t at = impl_->t.block_offset(J, d::Kind::A, shape);
    return {std::span<const double>(impl_->coefficients).subspan(at, shape.size()), shape.rows, shape.cols};
  }
  shape = impl_->kept_shape;
  // An empty shape is the mark that the last forward kept nothing.
  if (shape.size() == 0) d::refuse_as("approximation", d::msg::approximations_not_kept, level);
  const std::size_t size = shape.size();
  // Level 1 sits at the front. With 64 values a level, level 2 starts at 64 and level 3 at 128.
  return {std::span<const double>(impl_->approximations).subspan(static_cast<std::size_t>(level - 1) * size, size),
          shape.rows, shape.cols};
}
std::span<double> transform2::coefficients() noexcept { return impl_->coefficients; }
std::span<const double> transform2::coefficients() const noexcept { return impl_->coefficients; }
int transform2::rows() const noexcept { return impl_->t.rows(); }
int transform2::cols() const noexcept { return impl_->t.cols(); }
int transform2::levels() const noexcept { return impl_->t.levels(); }
int transform2::output_length() const noexcept { return impl_->t.output_length(); }
method transform2::get_method() const noexcept { return as<method>(impl_->t.method()); }
extension transform2::get_extension() const noexcept { return public_extension(impl_->t.mode()); }

// ---- continuous transform ---------------------------------------------------------------------

cwt::cwt(cwt_family family, double parameter, int N, double dt, int J)
    : impl_(new impl{d::named_in("cwt", [&] { return d::Cwt(as<d::CwtFamily>(family), parameter, N, dt, J); })}) {}
double cwt::default_scale_count(cwt_family family, double parameter, int N, double dt, double s0, double dj,
                                scale_type type, int power, double gamma) {
  // The argument order differs: gamma comes last in the interface but right after parameter
  // inside. Both are double, so a swap with a neighbour would still compile.
  return d::named_in("default_scale_count", [&] {
    return d::default_scale_count(as<d::CwtFamily>(family), parameter, gamma, N, dt, s0, dj, as<d::ScaleType>(type),
                                  power);
  });
}
void cwt::set_scales(double s0, double dj, scale_type type, int power) {
  d::named_in("set_scales", [&] { impl_->t.set_scales(s0, dj, as<d::ScaleType>(type), power); });
}
void cwt::forward(std::span<const double> signal) {
  check_length("cwt", signal.size(), impl_->t.signal_length());
  d::named_in("cwt", [&] { impl_->t.forward(signal.data()); });
  // Taken after the forward, so a series that was refused does not replace the moments of the last
  // one that went through.
  impl_->moments = d::series_moments(signal);
}
void cwt::inverse(std::span<double> out) {
  check_length("icwt", out.size(), impl_->t.signal_length());
  d::named_in("icwt", [&] { impl_->t.inverse(out.data()); });
}
std::vector<double> cwt::inverse() {
  std::vector<double> out(static_cast<std::size_t>(impl_->t.signal_length()));
  d::named_in("icwt", [&] { impl_->t.inverse(out.data()); });
  return out;
}
std::span<const std::complex<double>> cwt::coefficients() const noexcept {
  // The impl is reached through a pointer, so t is not const even in a const method. The cast
  // picks the const overload.
  return static_cast<const d::Cwt&>(impl_->t).coefficients();
}
std::span<std::complex<double>> cwt::coefficients() noexcept { return impl_->t.coefficients(); }
// Rows count from 0, unlike the levels of the other transforms, so the refusal gives scale_count -
// 1 as the last valid row.
std::span<const std::complex<double>> cwt::row(int j) const {
  if (j < 0 || j >= impl_->t.scale_count()) d::refuse_as("row", d::msg::level_outside, j, impl_->t.scale_count() - 1);
  // Checks that scales are set before the plane is cut into rows; it runs after the range check,
  // so a bad row is reported first.
  d::named_in("row", [&] { impl_->t.require_scales(); });
  const auto n = static_cast<std::size_t>(impl_->t.signal_length());
  // The plane holds one run of n values for each scale. With n = 512, row 3 starts at 1536.
  return coefficients().subspan(static_cast<std::size_t>(j) * n, n);
}
std::span<const double> cwt::scales() const noexcept { return impl_->t.scales(); }
std::span<const double> cwt::periods() const noexcept { return impl_->t.periods(); }
std::span<const double> cwt::coi() const noexcept { return impl_->t.coi(); }
int cwt::signal_length() const noexcept { return impl_->t.signal_length(); }
int cwt::scale_count() const noexcept { return impl_->t.scale_count(); }
int cwt::padded_length() const noexcept { return impl_->t.padded_length(); }
double cwt::dt() const noexcept { return impl_->t.dt(); }
double cwt::parameter() const noexcept { return impl_->t.wavelet().parameter; }
void cwt::set_morse_gamma(double gamma) {
  d::named_in("set_morse_gamma", [&] { impl_->t.set_morse_gamma(gamma); });
}
double cwt::morse_gamma() const noexcept { return impl_->t.wavelet().gamma; }
cwt::squeezed cwt::synchrosqueeze(std::span<const double> signal, double threshold) const {
  check_length("synchrosqueeze", signal.size(), impl_->t.signal_length());
  // The series is passed in again next to the transform and must have the length the transform was
  // made for.
  d::SqueezedPlane p = d::named_in("synchrosqueeze", [&] { return d::synchrosqueeze(impl_->t, signal.data(), threshold); });
  // The two arrays are moved out of the internal plane, so a large plane is not copied.
  return {p.N, std::move(p.values), std::move(p.frequencies)};
}
std::vector<double> cwt::squeezed_band(const squeezed& plane, double f1, double f2) {
  // Works from the plane alone and reads nothing of a cwt, so the transform that made the plane
  // may have changed or gone.
  return d::named_in("squeezed_band",
                     [&] { return d::squeezed_band(plane.values, plane.frequencies, plane.signal_length, f1, f2); });
}
double cwt::signal_mean() const noexcept { return impl_->t.signal_mean(); }
double cwt::fourier_factor() const noexcept { return impl_->t.wavelet().fourier_factor; }
double cwt::efolding_factor() const noexcept { return impl_->t.wavelet().efolding_factor; }
double cwt::psi0() const noexcept { return impl_->t.wavelet().psi0; }
double cwt::cdelta() const noexcept { return impl_->t.cdelta(); }
cwt_family cwt::family() const noexcept { return as<cwt_family>(impl_->t.wavelet().family); }
// Belongs to the last series given to forward, not to the coefficients, so editing them does not
// change it.
double cwt::signal_variance() const noexcept { return impl_->moments.variance; }
// Worked out from the stored moments on each call. Refusals carry the name cwt_lag1, not lag1.
double cwt::lag1() const { return d::named_in("cwt_lag1", [&] { return d::transform_lag1(impl_->moments); }); }
std::vector<double> cwt::background(double lag1) const {
  // One value for each scale; the internal routine writes into the array and does not size it.
  // significance does the same.
  std::vector<double> out(static_cast<std::size_t>(impl_->t.scale_count()));
  d::named_in("cwt_background", [&] { return d::transform_background(impl_->t, impl_->moments, lag1, out); });
  return out;
}
std::vector<double> cwt::significance(double lag1, double level) const {
  std::vector<double> out(static_cast<std::size_t>(impl_->t.scale_count()));
  d::named_in("cwt_significance", [&] { return d::transform_significance(impl_->t, impl_->moments, lag1, level, out); });
  return out;
}
// The older yes or no form: true counts outside_coi and false counts trimmed. samples can be had
// only through the overload with global_count.
cwt::spectrum cwt::global_spectrum(double lag1, double level, bool outside_coi) const {
  return global_spectrum(lag1, level, outside_coi ? global_count::outside_coi : global_count::trimmed);
}
cwt::spectrum cwt::global_spectrum(double lag1, double level, global_count count) const {
  const auto J = static_cast<std::size_t>(impl_->t.scale_count());
  // All three arrays get one place for each scale beforehand, because the internal routine fills
  // them in place.
  spectrum r{std::vector<double>(J), std::vector<double>(J), std::vector<double>(J)};
  const d::GlobalCount c = count == global_count::samples       ? d::GlobalCount::samples
                           : count == global_count::outside_coi ? d::GlobalCount::outside_coi
                                                                : d::GlobalCount::trimmed;
  d::named_in("cwt_global_spectrum", [&] { return d::transform_global_spectrum(impl_->t, impl_->moments, lag1, level, c, r.power, r.signif,
                               r.dof); });
  return r;
}
std::vector<double> cwt::global_power(bool outside_coi) const {
  const auto J = static_cast<std::size_t>(impl_->t.scale_count());
  std::vector<double> power(J);
  // The internal routine also reports a count for each scale. It needs the room, but the counts
  // are dropped here.
  std::vector<int> counts(J);
  d::global_spectrum(impl_->t.coefficients(), static_cast<std::size_t>(impl_->t.signal_length()), impl_->t.periods(),
                     impl_->t.coi(), outside_coi, power, counts);
  return power;
}
cwt::band_average cwt::scale_average(double p1, double p2, double lag1, double level) const {
  band_average r;
  // One value for each sample of the series, not for each scale, since the averaging runs across
  // scales.
  r.average.resize(static_cast<std::size_t>(impl_->t.signal_length()));
  const auto b = d::named_in("cwt_scale_average", [&] { return d::transform_scale_average(impl_->t, impl_->moments, p1, p2, lag1, level,
                                            r.average); });
  // The indices of the first and last scale taken into the average, so a caller can see which
  // scales the periods p1 to p2 picked.
  r.first_scale = static_cast<int>(b.band.first);
  r.last_scale = static_cast<int>(b.band.last);
  r.dof = b.test.dof;
  r.signif = b.test.signif;
  return r;
}

// ---- packets and trees --------------------------------------------------------------------------

packets::packets(const wavelet& w, int N, int J)
    : impl_(new impl{d::named_in("packets", [&] { return d::Packets(d::FilterBank(internal_access::entry(w)), N, J); }),
                     {}}) {}
void packets::set_extension(extension e) {
  // Checked before anything changes, so a refused extension leaves both the transform and the
  // basis as they were.
  const d::Extension x = only_sym_per(e, "packets", "the packet transform");
  d::named_in("set_extension", [&] { impl_->t.set_extension(x); });
  // The basis belonged to a forward under the old extension; it stays empty until the next one.
  impl_->basis.clear();
}
void packets::set_entropy(entropy e, double p) {
  d::named_in("set_entropy", [&] { impl_->t.set_entropy(as<d::Cost>(e), p); });
}
void packets::forward(std::span<const double> signal) {
  check_length("dwpt", signal.size(), impl_->t.signal_length());
  d::named_in("dwpt", [&] { impl_->t.forward(signal.data()); });
  impl_->basis.clear();
  // Copied node by node in the order of the internal basis. The clear before it keeps the storage,
  // so repeated forwards need not allocate it again.
  for (const d::NodeId& n : impl_->t.basis()) impl_->basis.push_back({n.level, n.position});
}
void packets::inverse(std::span<double> out) {
  check_length("idwpt", out.size(), impl_->t.signal_length());
  d::named_in("idwpt", [&] { impl_->t.inverse(out.data()); });
}
std::vector<double> packets::inverse() {
  std::vector<double> out(static_cast<std::size_t>(impl_->t.signal_length()));
  inverse(out);
  return out;
}
std::span<const node_id> packets::basis() const noexcept { return impl_->basis; }
std::span<double> packets::coefficients() noexcept { return impl_->t.coefficients(); }
std::span<const int> packets::level_lengths() const noexcept { return impl_->t.layout().lengths; }
// Any node can be asked for, not only those in the basis. The checks go from level to position to
// basis, each with its own text.
std::span<const double> packets::node(int level, int position) const {
  const int J = impl_->t.levels();
  if (level < 0 || level > J) d::refuse_as("node", d::msg::level_outside, level, J);
  // Level 3 has 8 nodes, so last is 7; level 0 has the single node 0. The level is checked before,
  // which keeps the shift within bounds.
  const int last = (1 << level) - 1;
  if (position < 0 || position > last) d::refuse_as("node", d::msg::node_position, position, last, level);
  // An empty basis means there is no finished forward to read nodes from.
  if (impl_->t.basis().empty()) d::refuse_as("node", d::msg::no_basis);
  return impl_->t.node(level, position);
}
int packets::signal_length() const noexcept { return impl_->t.signal_length(); }
int packets::levels() const noexcept { return impl_->t.levels(); }

tree::tree(const wavelet& w, int N, int J)
    : impl_(new impl{d::named_in("tree", [&] { return d::Tree(d::FilterBank(internal_access::entry(w)), N, J); })}) {}
void tree::set_extension(extension e) {
  // Trees share the limit of packets, but the refusal speaks of wtree and the wavelet tree.
  const d::Extension x = only_sym_per(e, "wtree", "the wavelet tree");
  d::named_in("set_extension", [&] { impl_->t.set_extension(x); });
}
void tree::forward(std::span<const double> signal) {
  check_length("wtree", signal.size(), impl_->t.signal_length());
  d::named_in("wtree", [&] { impl_->t.forward(signal.data()); });
}
int tree::node_length(int level) const {
  // The level and position checks of a tree are made by the internal object, here and in node, and
  // only renamed on the way out.
  return d::named_in("node_length", [&] { return impl_->t.node_length(level); });
}
std::span<const double> tree::node(int level, int position) const {
  return d::named_in("node", [&] { return impl_->t.node(level, position); });
}
std::span<const double> tree::coefficients() const noexcept { return impl_->t.coefficients(); }
int tree::signal_length() const noexcept { return impl_->t.signal_length(); }
int tree::levels() const noexcept { return impl_->t.levels(); }

// ---- shrinkage rules ----------------------------------------------------------------------------

namespace {

// Turns the public rule options into the internal ones. run_rule calls it last, just before the
// rule, so complaints about the wavelet or the lengths come ahead of one about the extension.
d::ShrinkOptions internal_options(const shrink_options& o) {
  d::ShrinkOptions s;
  s.method = as<d::Method>(o.transform);
  s.ext = only_sym_per(o.ext, "shrink", "a shrinkage rule");
  s.fft = o.conv == convolution::fft;
  s.rule = as_rule(o.rule);
  s.noise = as_noise(o.noise);
  s.sigma = o.sigma;
  s.refuse_non_finite = o.refuse_non_finite;
  return s;
}

// An empty signal, or one too short for a single level with the filter:
// said as such, before the level-count check gives its historic text.
void check_samples(const char* function, std::size_t n, const d::FilterBank& fb, std::string_view wavelet) {
  if (n == 0) d::refuse_as(function, d::msg::signal_holds_no_values);
  // Held to INT_MAX so that a longer span does not wrap to a negative count.
  const int N = static_cast<int>(std::min<std::size_t>(n, INT_MAX));
  // No level count could succeed below this limit, so the signal length is named as the cause. For
  // a filter of length 8 the text gives 2 * 7 = 14 samples.
  if (d::shrink_level_limit(N, fb.length()) < 1) {
    // A string_view need not end in a zero, and the message takes a C string, so the name is
    // copied first.
    const std::string w(wavelet);
    d::refuse_as(function, d::msg::signal_too_short, N, w.c_str(), 2 * (fb.length() - 1));
  }
}

using InternalRule = void (*)(std::span<const double>, int, const d::FilterBank&, const d::ShrinkOptions&,
                              std::span<double>);

// The single path for all the shrinkage rules: look up the wavelet, check the output length, check
// the samples, convert the options, then call the rule. A new rule needs only its name and a
// function of the InternalRule form.
void run_rule(const char* function, InternalRule rule, std::span<const double> x, int J, std::string_view wavelet,
              const shrink_options& o, std::span<double> out) {
  d::named_in(function, [&] {
    // The bank comes first because check_samples needs the filter length, so an unknown wavelet is
    // reported ahead of a wrong length.
    const d::FilterBank fb(d::find_wavelet(wavelet));
    check_length(function, out.size(), static_cast<int>(x.size()));
    check_samples(function, x.size(), fb, wavelet);
    rule(x, J, fb, internal_options(o), out);
  });
}

}  // namespace

// The rules that follow differ only in the name and the internal function given to run_rule. J is
// passed on unchecked, for the rule to judge.
void visushrink(std::span<const double> x, int J, std::string_view w, const shrink_options& o, std::span<double> out) {
  run_rule("visushrink", d::visushrink, x, J, w, o, out);
}
void sureshrink(std::span<const double> x, int J, std::string_view w, const shrink_options& o, std::span<double> out) {
  run_rule("sureshrink", d::sureshrink, x, J, w, o, out);
}
void modwtshrink(std::span<const double> x, int J, std::string_view w, const shrink_options& o, std::span<double> out) {
  run_rule("modwtshrink", d::modwtshrink, x, J, w, o, out);
}
// The vector forms make an output of the input's length, which meets the length check, and then
// take the same path.
std::vector<double> visushrink(std::span<const double> x, int J, std::string_view w, const shrink_options& o) {
  std::vector<double> out(x.size());
  visushrink(x, J, w, o, out);
  return out;
}
std::vector<double> sureshrink(std::span<const double> x, int J, std::string_view w, const shrink_options& o) {
  std::vector<double> out(x.size());
  sureshrink(x, J, w, o, out);
  return out;
}
std::vector<double> modwtshrink(std::span<const double> x, int J, std::string_view w, const shrink_options& o) {
  std::vector<double> out(x.size());
  modwtshrink(x, J, w, o, out);
  return out;
}
int shrink_level_limit(int N, int filter_length) noexcept { return d::shrink_level_limit(N, filter_length); }

void bayesshrink(std::span<const double> x, int J, std::string_view w, const shrink_options& o, std::span<double> out) {
  run_rule("bayesshrink", d::bayesshrink, x, J, w, o, out);
}
void modwtsure(std::span<const double> x, int J, std::string_view w, const shrink_options& o, std::span<double> out) {
  run_rule("modwtsure", d::modwtsure, x, J, w, o, out);
}
std::vector<double> bayesshrink(std::span<const double> x, int J, std::string_view w, const shrink_options& o) {
  std::vector<double> out(x.size());
  bayesshrink(x, J, w, o, out);
  return out;
}
std::vector<double> modwtsure(std::span<const double> x, int J, std::string_view w, const shrink_options& o) {
  std::vector<double> out(x.size());
  modwtsure(x, J, w, o, out);
  return out;
}

// ---- denoising by method ------------------------------------------------------------------------

denoise_method parse_denoise_method(std::string_view w) {
  return as<denoise_method>(d::named_in("parse_denoise_method", [&] { return d::expect_denoise_method(w); }));
}
prior parse_prior(std::string_view w) { return as<prior>(d::named_in("parse_prior", [&] { return d::expect_prior(w); })); }
const char* to_string(denoise_method m) noexcept { return d::name_of(as<d::DenoiseMethod>(m)); }
const char* to_string(prior p) noexcept { return d::name_of(as<d::Prior>(p)); }

int auto_levels(int N, std::string_view wavelet) {
  // The wavelet matters only through its filter length. An unknown name is refused under
  // auto_levels.
  return d::named_in("auto_levels", [&] { return d::auto_levels(N, d::find_wavelet(wavelet).length); });
}

// Unlike auto_levels the result depends on the method too, since each has its own default.
int default_levels(denoise_method m, int N, std::string_view wavelet) {
  return d::named_in("default_levels",
                     [&] { return d::default_levels(as<d::DenoiseMethod>(m), N, d::find_wavelet(wavelet).length); });
}

// Translates one row of the internal table. Scalars go in by position here, so their order must
// follow method_info; the lists and the optional parts are filled in afterwards.
method_info describe(denoise_method m) {
  const d::MethodRow& r = d::method_row(as<d::DenoiseMethod>(m));
  method_info i{m, r.name, {}, {}, r.wavelet, 0, r.noise, std::nullopt, std::nullopt, r.prior, r.fixed_thresholds,
                r.summary};
  for (const d::Method t : r.transforms) i.transforms.push_back(as<korvane::method>(t));
  for (const char* w : r.own_wavelets) i.own_wavelets.emplace_back(w);
  // A count is given only for a method whose default is a fixed upper number. 0 marks a default
  // found in another way.
  i.level_count = r.levels == d::LevelDefault::up_to ? r.level_count : 0;
  // Left empty for a method that takes no noise option, so a caller can tell having no such option
  // from having a default.
  if (r.noise_option)
    i.noise_mode = d::default_noise_mode(r.method) == d::NoiseMode::first    ? noise_estimate::first
                   : d::default_noise_mode(r.method) == d::NoiseMode::robust ? noise_estimate::robust
                                                                              : noise_estimate::all;
  // soft is the default wherever a rule can be chosen, and the field stays empty elsewhere.
  if (r.rule_option) i.rule = threshold_rule::soft;
  return i;
}

std::vector<method_info> method_table() {
  std::vector<method_info> out;
  for (const d::MethodRow& r : d::method_rows()) out.push_back(describe(as<denoise_method>(r.method)));
  return out;
}

namespace {

// Turns the public options into the full internal specification, with every open choice settled:
// wavelet, extension, noise estimate and guard. denoise and the denoiser constructor both start
// here, so they agree on the defaults.
d::DenoiseSpec spec_of(const denoise_options& o) {
  d::DenoiseSpec s;
  s.method = as<d::DenoiseMethod>(o.rule);
  const d::MethodRow& row = d::method_row(s.method);
  // An empty name asks for the method's own wavelet from its table row.
  s.wavelet = o.wavelet.empty() ? std::string(row.wavelet) : o.wavelet;
  s.levels = o.levels;
  s.table_levels = true;
  s.thresholds = o.thresholds;
  s.shrink.method = as<d::Method>(o.transform);
  // These two rules run over modwt whatever the transform option says, and the default extension
  // has to follow what really runs. With modwtshrink and transform left at dwt the default is per,
  // where dwt would have given sym.
  const bool over_modwt = o.rule == denoise_method::modwtshrink || o.rule == denoise_method::modwtsure;
  const method transform = over_modwt ? method::modwt : o.transform;
  // A given extension is used if it is sym or per and refused otherwise. Only without one does the
  // transform decide.
  s.shrink.ext = o.ext ? only_sym_per(*o.ext, "denoise", "denoising") : transform == method::dwt ? d::Extension::sym : d::Extension::per;
  s.shrink.fft = o.conv == convolution::fft;
  s.shrink.rule = as_rule(o.threshold);
  // With no estimate given the method's own default applies. Whether one was given is asked again
  // below, for the guard.
  s.shrink.noise = o.noise ? as_noise(*o.noise) : d::default_noise_mode(s.method);
  s.shrink.sigma = o.sigma;
  s.shrink.refuse_non_finite = o.refuse_non_finite;
  s.prior.prior = as<d::Prior>(o.eb_prior);
  s.shifts = o.shifts;
  s.exact = o.exact;
  // The caller's word comes first. Otherwise the guard is on when no noise estimate was chosen,
  // and for modwtshrink in any case: visushrink with robust runs without it, modwtshrink with
  // robust runs with it. sureselect keeps the default of DenoiseSpec.
  if (o.guard)
    s.guard = *o.guard;
  else if (s.method != d::DenoiseMethod::sureselect)
    s.guard = !o.noise.has_value() || s.method == d::DenoiseMethod::modwtshrink;
  if (o.laplace_scale) {
    // 0 means "estimated" inside; a given scale must be above it.
    if (!(std::isfinite(*o.laplace_scale) && *o.laplace_scale > 0.0))
      d::refuse_as(d::name_of(s.method), d::msg::laplace_scale, *o.laplace_scale);
    // Stored only past the check, which also turns away NaN and infinity. Without a given scale
    // the field is not touched.
    s.prior.laplace_scale = *o.laplace_scale;
  }
  return s;
}

// Turns an internal choice into the public one. The candidate is an index, so the list must be the
// very one the choice was made from.
sureselect_choice choice_of(const d::SelectChoice& c, const std::vector<d::SelectCandidate>& candidates) {
  sureselect_choice r;
  // A negative index means that no candidate was chosen; the wavelet then stays empty and levels
  // keeps its default.
  if (c.candidate >= 0) {
    r.wavelet = candidates[static_cast<std::size_t>(c.candidate)].wavelet;
    r.levels = candidates[static_cast<std::size_t>(c.candidate)].levels;
  }
  r.two_stage = c.two_stage;
  r.risk = c.sure;
  r.sigma = c.sigma;
  r.input_kept = c.input_kept;
  // All or nothing at this point: 0 for an input that was kept and 1 for a full estimate.
  // denoiser::run puts the guard's weight in its place when the guard fired.
  r.weight = c.input_kept ? 0.0 : 1.0;
  return r;
}

}  // namespace

namespace {

// check_samples for a method: its wavelet, or for sureselect the shortest
// of its own (haar).
void check_method_samples(std::size_t n, const d::DenoiseSpec& spec) {
  const std::string w = spec.method == d::DenoiseMethod::sureselect ? std::string("haar") : spec.wavelet;
  const char* function = d::name_of(spec.method);
  // The bank is built only for its filter length. The lookup is named after the method, so an
  // unknown wavelet is refused under the method's name.
  check_samples(function, n, d::FilterBank(d::named_in(function, [&]() -> const d::WaveletEntry& { return d::find_wavelet(w); })), w);
}

}  // namespace

void denoise(std::span<const double> x, const denoise_options& o, std::span<double> out) {
  // The output length is the one check reported as denoise for all methods. From the sample check
  // on, refusals carry the method's own name.
  check_length("denoise", out.size(), static_cast<int>(x.size()));
  const d::DenoiseSpec spec = spec_of(o);
  check_method_samples(x.size(), spec);
  d::named_in(d::name_of(spec.method), [&] { d::run_denoise(x, spec, out); });
}
std::vector<double> denoise(std::span<const double> x, const denoise_options& o) {
  std::vector<double> out(x.size());
  denoise(x, o, out);
  return out;
}
// Runs as the overload above and also tells what sureselect chose. For any other method choice is
// left as the caller passed it.
void denoise(std::span<const double> x, const denoise_options& o, std::span<double> out, sureselect_choice& choice) {
  check_length("denoise", out.size(), static_cast<int>(x.size()));
  const d::DenoiseSpec spec = spec_of(o);
  check_method_samples(x.size(), spec);
  // Local, so that a run that throws does not disturb the caller's choice.
  d::SelectChoice c;
  d::named_in(d::name_of(spec.method), [&] { d::run_denoise(x, spec, out, &c); });
  // Over blocks too the choice indexes the whole signal's candidates.
  if (spec.method == d::DenoiseMethod::sureselect)
    choice = choice_of(c, d::named_in(d::name_of(spec.method), [&] { return d::select_candidates(static_cast<int>(x.size()), spec.levels); }));
}

// What a denoiser keeps between runs. For sureselect exactly one of select and blocks is set; for
// the other methods both are null, and run tells the three cases apart by that.
struct denoiser::impl {
  int N;
  denoise_options options;
  d::DenoiseSpec spec;
  std::unique_ptr<d::SureSelect> select;
  // Replaced by each run that gets to its end; last_choice returns a reference to it.
  sureselect_choice choice;
  progress_function progress;
  std::unique_ptr<d::BlockSelect> blocks;  // sureselect over blocks, for long signals
  int levels = 0;                          // the other methods: their level count
};

// Everything is built in locals and checked before impl_ is made at the end, so bad options are
// refused here and not at the first run.
denoiser::denoiser(int N, const denoise_options& o) {
  d::DenoiseSpec spec = spec_of(o);
  std::unique_ptr<d::SureSelect> select;
  std::unique_ptr<d::BlockSelect> blocks;
  int levels = 0;
  // A negative N counts as 0 and is refused as a signal that holds no values.
  check_method_samples(static_cast<std::size_t>(std::max(N, 0)), spec);
  d::named_in(d::name_of(spec.method), [&] {
  // Long signals are done in blocks, unless exact asks for the whole signal at once. A signal of
  // exactly kBlockThreshold samples is still done whole.
  if (spec.method == d::DenoiseMethod::sureselect && N > d::kBlockThreshold && !spec.exact) {
    blocks = std::make_unique<d::BlockSelect>(N, spec.levels);
    blocks->set_noise(spec.shrink.noise);
  } else if (spec.method == d::DenoiseMethod::sureselect) {
    select = std::make_unique<d::SureSelect>(N, d::select_candidates(N, spec.levels));
    select->set_noise(spec.shrink.noise);
  } else {
    // The bank serves only to find and check the level count; run_denoise receives the
    // specification and not this bank.
    const d::FilterBank fb(d::find_wavelet(spec.wavelet));
    levels = d::levels_of(spec, N, fb.length());
    // The count is checked after levels_of has settled it, so a default and a number from the
    // caller meet the same limit.
    d::check_level_count(N, fb.length(), levels);
    d::check_spec(spec, N);
  }
  });
  // The values go in by the order of the members. The two empty braces are choice and progress,
  // which come between select and blocks.
  impl_ = std::make_unique<impl>(impl{N, o, std::move(spec), std::move(select), {}, {}, std::move(blocks), levels});
}
// Has to stand after the definition of denoiser::impl, as the destructor deletes one.
KORVANE_MOVES(denoiser)

void denoiser::run(std::span<const double> x, std::span<double> out) {
  // Both lengths must equal the N given at construction, since the prepared selection was built
  // for it. A signal of another length needs another denoiser.
  check_length("denoiser::run", x.size(), impl_->N);
  check_length("denoiser::run", out.size(), impl_->N);
  const progress_function& progress = impl_->progress;
  if (impl_->blocks) {
    // The block search gets only the signal and sigma, so finite values and sigma are checked
    // against the options here.
    d::named_in("sureselect", [&] { return d::check_signal_and_sigma(x, impl_->spec.shrink); });
    try {
      // The choice is read against the candidates of blocks, the list its index refers to, and is
      // stored only if the run finishes.
      impl_->choice = choice_of(d::named_in("sureselect", [&] { return impl_->blocks->run(x, impl_->spec.shrink.sigma, out); }),
                                impl_->blocks->candidates());
    } catch (const d::SureSelect::Cancelled&) {
      // Turns the internal signal into the public exception. Refusals are of another type and pass
      // through unchanged.
      throw cancelled("denoiser::run: cancelled");
    }
    return;
  }
  if (!impl_->select) {
    // The other methods report only their start and their end, so the start is the one point where
    // the callback can stop them, and nothing has been written by then.
    if (progress && !progress(0.0)) throw cancelled("denoiser::run: cancelled");
    d::GuardResult g;
    // The null stands for the sureselect choice, which these methods do not make. The guard's
    // result comes back in g.
    d::named_in(d::name_of(impl_->spec.method), [&] { d::run_denoise(x, impl_->spec, out, nullptr, &g); });
    // Filled by hand, with the wavelet and level count settled at construction, so last_choice
    // answers for every method.
    sureselect_choice& c = impl_->choice;
    c.wavelet = impl_->spec.wavelet;
    c.levels = impl_->levels;
    c.two_stage = false;
    c.risk = g.risk;
    c.sigma = g.sigma;
    // True only when the guard fired and gave the estimate no weight at all. A guard that fired
    // with a weight of 0.25 leaves it false.
    c.input_kept = g.fired && g.weight == 0.0;
    c.weight = g.weight;
    // The answer is ignored, because the output is already complete.
    if (progress) progress(1.0);
    return;
  }
  // The same check as for blocks, made before the search starts and outside the try, as it cannot
  // be cancelled.
  d::named_in("sureselect", [&] { return d::check_signal_and_sigma(x, impl_->spec.shrink); });
  try {
    d::GuardResult g;
    d::SelectChoice c = d::named_in("sureselect", [&] { return d::run_selected(*impl_->select, x, impl_->spec, out, &g); });
    impl_->choice = choice_of(c, impl_->select->candidates());
    // choice_of knows only 0 and 1. When the guard fired, its own weight takes that place.
    if (g.fired) impl_->choice.weight = g.weight;
  } catch (const d::SureSelect::Cancelled&) {
    throw cancelled("denoiser::run: cancelled");
  }
}
// Kept here for the methods that run reports on itself, and handed to the selection object if
// there is one. An empty function turns reporting off for those methods.
void denoiser::set_progress(progress_function progress) {
  impl_->progress = std::move(progress);
  // Passes the stored function, because the parameter was moved from on the line before.
  if (impl_->select) impl_->select->set_progress(impl_->progress);
  if (impl_->blocks) impl_->blocks->set_progress(impl_->progress);
}
std::vector<double> denoiser::run(std::span<const double> x) {
  // Takes the length of x and not N, so a signal of the wrong length is refused by the first check
  // of run.
  std::vector<double> out(x.size());
  run(x, out);
  return out;
}
// A reference to the stored choice, so a later run changes what it shows. After a cancelled run it
// still holds the choice of the run before.
const sureselect_choice& denoiser::last_choice() const noexcept { return impl_->choice; }
int denoiser::signal_length() const noexcept { return impl_->N; }
const denoise_options& denoiser::options() const noexcept { return impl_->options; }

// ---- statistics and helpers ----------------------------------------------------------------------

namespace {
// The internal statistics count in int. A longer span is cut to its first INT_MAX values instead
// of wrapping to a negative count.
int count_of(std::span<const double> x) { return static_cast<int>(std::min<std::size_t>(x.size(), INT_MAX)); }
}  // namespace

double mean(std::span<const double> x) noexcept { return d::mean(x.data(), count_of(x)); }
double var(std::span<const double> x) noexcept { return d::var(x.data(), count_of(x)); }
double median(std::span<const double> x) {
  // The internal routine takes a writable array, so it works on a copy and the caller's values
  // keep their order. mad does the same.
  std::vector<double> copy(x.begin(), x.end());
  return d::median(copy.data(), count_of(x));
}
double mad(std::span<const double> x) {
  std::vector<double> copy(x.begin(), x.end());
  return d::mad(copy.data(), count_of(x));
}
int minindex(std::span<const double> x) noexcept { return d::minindex(x.data(), count_of(x)); }
std::vector<double> autocovariance(std::span<const double> x, int lags) {
  const int N = count_of(x);
  // The number of lags is brought into range and not refused: 10 lags of 5 values give 5 results,
  // and a negative number gives an empty vector.
  const int K = std::clamp(lags, 0, N);
  std::vector<double> out(static_cast<std::size_t>(K));
  d::autocovariance(x.data(), N, out.data(), K);
  return out;
}
std::vector<double> autocorrelation(std::span<const double> x, int lags) {
  const int N = count_of(x);
  const int K = std::clamp(lags, 0, N);
  // At least one place even when K is 0, so the internal routine is handed a real array; the
  // resize below cuts the result back to K values.
  std::vector<double> out(static_cast<std::size_t>(std::max(K, 1)));
  d::autocorrelation(x.data(), N, out.data(), K);
  out.resize(static_cast<std::size_t>(K));
  return out;
}
bool all_finite(std::span<const double> x) noexcept {
  // Counted in long long, so every value is looked at even beyond INT_MAX.
  return d::all_finite(x.data(), static_cast<long long>(x.size()));
}

// Rebuilds the signal from one branch at one level and leaves the transform as it is. It goes from
// the coefficients as they stand, changes by the caller included.
std::vector<double> reconstruct_branch(const transform& t, branch b, int level) {
  const d::Transform1D& tr = internal_access::transform_of(t);
  if (tr.method() != d::Method::dwt) d::refuse_as("reconstruct_branch", d::msg::wrong_method, d::name_of(tr.method()));
  std::vector<double> out(static_cast<std::size_t>(tr.signal_length()));
  const int J = tr.levels();
  const auto lengths = tr.lengths();
  // The approximation lies at the front of the coefficients, so its start is 0. A detail starts at
  // the offset of its level. A level outside 1 to J also gets 0, so the offset is not computed for
  // it, and the level goes on to branch_reconstruct as given.
  const std::size_t start =
      b == branch::appx || level < 1 || level > J ? 0 : d::detail_offset_by_level(lengths, J, level);
  d::named_in("reconstruct_branch", [&] {
    d::branch_reconstruct(tr.coefficients().data() + start, lengths, as<d::Branch>(b), tr.extension(), level, J,
                          tr.bank().rec_lo, tr.bank().rec_hi, tr.signal_length(), out.data());
  });
  return out;
}

std::vector<double> read_signal(const std::string& path) {
  // The internal reader does the opening and parsing; what it refuses is reported under
  // read_signal.
  return d::named_in("read_signal", [&] { return d::read_signal_file_values(path.c_str()); });
}

}  // namespace korvane
