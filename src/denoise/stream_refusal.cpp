/*
 * Builds the message for each kind of refused stream request and throws it. The text functions
 * only return strings, so nothing is refused until one is handed to stream_refuse. Limits quoted
 * in the wording are literal text, so a changed limit needs its sentence edited too.
 */
#include "denoise/stream_refusal.hpp"

#include <cstdio>
#include <stdexcept>

namespace korvane::shrinkage {

void stream_refuse(const std::string& text) { throw std::invalid_argument(text); }

namespace stream_text {
namespace {
// The compiler cannot match f against args here, so each specifier must fit its argument exactly:
// %d int, %lld long long, %zu std::size_t, %s a C string.
template <class... Args>
std::string format(const char* f, Args... args) {
  // snprintf stores at most 255 characters and the terminator, cutting longer text. An unknown
  // wavelet's name fits whole up to 220 characters, beside 35 fixed ones.
  char buf[256];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}
}  // namespace

std::string levels(int J) { return format("stream denoiser: the number of levels must be from 1 to 20, got %d", J); }
std::string delay(long long D) {
  return format("stream denoiser: a delay of %lld samples is more than the 1048576 a stream allows", D);
}
std::string filters() {
  return "stream denoiser: the four filters must be finite and have one even length of at least 2 taps";
}
std::string rule() { return "stream denoiser: the threshold rule must be hard or soft"; }
std::string fixed_count(std::size_t given, int J) {
  return format("stream denoiser: %zu fixed thresholds given for %d levels", given, J);
}
std::string fixed_value(int level) {
  return format("stream denoiser: the threshold of level %d must be a number >= 0", level);
}
std::string sigma() { return "stream denoiser: the noise level sigma must be a finite number >= 0"; }
std::string nominal_length() {
  return "stream denoiser: the universal threshold from a given sigma needs a nominal length of at least 1";
}
std::string window(int W) {
  return format("stream denoiser: the window must hold from 1 to 1048576 coefficients, got %d", W);
}
std::string not_finite(long long position) {
  return format("stream denoiser: sample %lld of the stream is not a finite number", position);
}
std::string push_after_flush() { return "stream denoiser: push after flush (the stream has ended)"; }
std::string flush_after_flush() { return "stream denoiser: flush after flush (the stream has ended)"; }
// Both counts share one type, so swapped arguments would compile and misreport.
std::string output_too_short(std::size_t holds, std::size_t needs) {
  return format("stream denoiser: the output holds %zu values, this call writes %zu", holds, needs);
}
// Passing null to %s is undefined, hence the substitute.
std::string unknown_wavelet(const char* name) {
  return format("stream denoiser: unknown wavelet \"%s\"", name ? name : "(null)");
}
}  // namespace stream_text

}  // namespace korvane::shrinkage
