// The C++ stream denoiser: an owner of the internal StreamDenoiser. Its
// refusals are the internal ones, with the C interface's texts.
#include <korvane/korvane.hpp>

#include "cxx/choices.hpp"
#include "core/keywords.hpp"
#include "core/refusal.hpp"
#include "denoise/stream_denoiser.hpp"
#include "wavelets/filter_bank.hpp"

namespace korvane {

namespace d = detail;

// Holds the denoiser by value, so replacing or destroying impl_ ends its life too, and no second
// object needs releasing.
struct stream_denoiser::impl {
  d::StreamDenoiser s;
};

namespace {

// Translates the public options for both constructors. dwt is refused before anything is copied,
// because the two-way choice of transform below would otherwise turn it into modwt. Numbers such
// as sigma and window pass through unchecked here.
d::StreamSettings internal_settings(int levels, const stream_options& o) {
  if (o.transform == method::dwt) d::named_in("stream_denoiser", [&] { return d::refuse_keyword("transform", "dwt", "modwt, swt"); });
  d::StreamSettings s;
  s.transform = o.transform == method::swt ? d::StreamTransform::swt : d::StreamTransform::modwt;
  s.levels = levels;
  s.rule = d::as<d::Rule>(o.rule);
  // A value outside the four enumerators matches no case and leaves the field as StreamSettings
  // initialised it.
  switch (o.thresholds) {
    case stream_thresholds::universal: s.thresholds = d::StreamThresholds::universal; break;
    case stream_thresholds::sure: s.thresholds = d::StreamThresholds::sure; break;
    case stream_thresholds::bayes: s.thresholds = d::StreamThresholds::bayes; break;
    case stream_thresholds::fixed: s.thresholds = d::StreamThresholds::fixed; break;
  }
  s.fixed = o.fixed;
  s.sigma = o.sigma;
  s.nominal_length = o.nominal_length;
  s.window = o.window;
  return s;
}

}  // namespace

// Matches whole words with exact case, so "Sure" and an empty word are both refused. The accepted
// words are the ones to_string gives, and the two lists must change together.
stream_thresholds parse_stream_thresholds(std::string_view w) {
  if (w == "universal") return stream_thresholds::universal;
  if (w == "sure") return stream_thresholds::sure;
  if (w == "bayes") return stream_thresholds::bayes;
  if (w == "fixed") return stream_thresholds::fixed;
  d::named_in("parse_stream_thresholds", [&] { return d::refuse_keyword("threshold method", w, "universal, sure, bayes, fixed"); });
  return stream_thresholds::universal;  // not reached: the word was refused
}

// Being noexcept, it answers a value outside the enumeration with an empty string instead of
// refusing it.
const char* to_string(stream_thresholds t) noexcept {
  switch (t) {
    case stream_thresholds::universal: return "universal";
    case stream_thresholds::sure: return "sure";
    case stream_thresholds::bayes: return "bayes";
    case stream_thresholds::fixed: return "fixed";
  }
  return "";
}

stream_denoiser::stream_denoiser(const wavelet& w, int levels, const stream_options& o) {
  const d::StreamSettings s = internal_settings(levels, o);
  impl_ = std::make_unique<impl>(impl{d::named_in("stream_denoiser", [&] {
    return d::StreamDenoiser(w.dec_lo(), w.dec_hi(), w.rec_lo(), w.rec_hi(), s);
  })});
}

// The lookup runs only for its refusal: its result is dropped and make_stream_denoiser gets the
// name again. An unknown name given together with dwt is therefore reported as a bad name.
stream_denoiser::stream_denoiser(std::string_view wavelet, int levels, const stream_options& o) {
  // the name is checked before the settings
  d::named_in("stream_denoiser", [&]() -> const d::WaveletEntry& { return d::find_wavelet(wavelet); });
  const d::StreamSettings s = internal_settings(levels, o);
  impl_ = std::make_unique<impl>(impl{d::named_in("stream_denoiser", [&] { return d::make_stream_denoiser(wavelet, s); })});
}

stream_denoiser::~stream_denoiser() = default;
// A move leaves the source without an impl, and the methods below dereference impl_ unchecked. A
// moved-from object may only be destroyed or assigned to.
stream_denoiser::stream_denoiser(stream_denoiser&&) noexcept = default;
stream_denoiser& stream_denoiser::operator=(stream_denoiser&&) noexcept = default;

std::size_t stream_denoiser::push(std::span<const double> in, std::span<double> out) {
  return d::named_in("stream_denoiser::push", [&] { return impl_->s.push(in, out); });
}
// Allocates one slot per input sample, then trims to the count the span overload returns: if 100
// samples go in and it returns 60, the result has 60 values.
std::vector<double> stream_denoiser::push(std::span<const double> in) {
  std::vector<double> out(in.size());
  out.resize(push(in, out));
  return out;
}
std::size_t stream_denoiser::flush(std::span<double> out) {
  return d::named_in("stream_denoiser::flush", [&] { return impl_->s.flush(out); });
}
// pending() is read before the flush, since it sizes the buffer that the flush fills.
std::vector<double> stream_denoiser::flush() {
  std::vector<double> out(impl_->s.pending());
  flush(out);
  return out;
}
void stream_denoiser::reset() { impl_->s.reset(); }

long long stream_denoiser::delay() const noexcept { return impl_->s.delay(); }
long long stream_denoiser::pushed() const noexcept { return impl_->s.pushed(); }
long long stream_denoiser::written() const noexcept { return impl_->s.written(); }
std::size_t stream_denoiser::pending() const noexcept { return impl_->s.pending(); }
bool stream_denoiser::ended() const noexcept { return impl_->s.ended(); }
int stream_denoiser::levels() const noexcept { return impl_->s.levels(); }
int stream_denoiser::filter_length() const noexcept { return impl_->s.filter_length(); }

}  // namespace korvane
