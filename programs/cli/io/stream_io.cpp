/*
 * Turns a stream that arrives in pieces into finite doubles, and doubles back into bytes. feed
 * cuts its bytes into tokens or 8-byte groups and carries an incomplete tail over to the next
 * call. Completed values pass through take, which applies the missing-value policy and may hold
 * output back until a finite value comes. finish has to follow the last feed, or the carried token
 * and the held run are lost.
 */
#include "stream_io.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "../failure.hpp"
#include "numbers.hpp"

namespace kcli {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

const char* const nan_hint = "--nan=interpolate fills such values in from their neighbours, --nan=zero with 0";

// The bits of a little-endian value in the host's order, and back.
std::uint64_t little_endian(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    // Reversing the bytes is its own inverse, so one function serves both reading and writing.
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i) {
      r = (r << 8) | (v & 0xff);
      v >>= 8;
    }
    return r;
  }
}

double f64_of(const char* p) {
  std::uint64_t bits;
  // The source may start at any byte of a piece, so it is copied rather than read through a double
  // pointer.
  std::memcpy(&bits, p, 8);
  return std::bit_cast<double>(little_endian(bits));
}

}  // namespace

std::optional<sample_format> parse_sample_format(std::string_view word) noexcept {
  if (word == "txt" || word == "text") return sample_format::text;
  if (word == "f64") return sample_format::f64;
  return std::nullopt;
}

void sample_reader::take(double v, std::string_view token, std::vector<double>& out) {
  const std::uint64_t index = values_++;
  if (std::isfinite(v)) {
    if (run_ > 0) {
      // A run of missing values ends: the line from the last finite value
      // (or this one, at the start) to this one.
      const double a = last_finite_ ? *last_finite_ : v;
      // Three missing values between two finite ones give a span of 4 and the fractions 0.25, 0.5
      // and 0.75.
      const double span = static_cast<double>(run_ + 1);
      for (std::uint64_t k = 1; k <= run_; ++k) out.push_back(point_between(a, v, static_cast<double>(k) / span));
      run_ = 0;
    }
    out.push_back(v);
    last_finite_ = v;
    return;
  }
  switch (policy_) {
    case nan_policy::refuse:
      // value_of passes unreadable text on as NaN, so the token is parsed again to tell a word
      // like abc from a written nan.
      if (format_ == sample_format::text)
        throw bad_data("line " + std::to_string(token_line_) + ": " + quote_token(token) +
                           (std::isnan(v) && !parse_number(token) ? " is not a number" : " is not a finite number"),
                       nan_hint);
      throw bad_data("sample " + std::to_string(index) + " is not finite (" + format_number(v) + ")", nan_hint);
    case nan_policy::zero:
      out.push_back(0.0);
      return;
    case nan_policy::interpolate:
      // Nothing is appended yet: out lags behind values_ until take sees a finite value or finish
      // closes the run.
      ++run_;
      return;
  }
}

void sample_reader::value_of(std::string_view token, std::vector<double>& out) {
  // values_ stays 0 after a mark that stands alone, so bom_seen_ is what stops a second mark from
  // being skipped.
  if (values_ == 0 && !bom_seen_ && token.substr(0, 3) == "\xEF\xBB\xBF") {
    // A UTF-8 byte-order mark before the first value is no part of it.
    bom_seen_ = true;
    token.remove_prefix(3);
    if (token.empty()) return;
  }
  const auto v = parse_number(token);
  take(v ? *v : std::nan(""), token, out);
}

// A stream without blanks (zero bytes, say) would grow the carried token
// without end; no number takes this many characters.
void sample_reader::check_token_length(std::string_view token) const {
  if (token.size() > max_token_length)
    throw bad_data("line " + std::to_string(token_line_) + ": a token of more than " +
                   std::to_string(max_token_length) + " bytes without a blank is not a number: " + quote_token(token));
}

void sample_reader::feed(std::string_view b, std::vector<double>& out) {
  if (format_ == sample_format::f64) {
    std::size_t i = 0;
    if (!carry_.empty()) {
      while (i < b.size() && carry_.size() < 8) carry_ += b[i++];
      // The bytes already sit in carry_, so a piece of a byte or two just adds to it.
      if (carry_.size() < 8) return;
      take(f64_of(carry_.data()), {}, out);
      carry_.clear();
    }
    for (; i + 8 <= b.size(); i += 8) take(f64_of(b.data() + i), {}, out);
    // Leaves 0 to 7 bytes: a 20-byte piece with nothing carried yields two samples and carries 4
    // bytes.
    carry_.assign(b.substr(i));
    return;
  }
  std::size_t i = 0;
  if (!carry_.empty()) {
    // The token the last piece ended in goes on to the first blank.
    std::size_t j = 0;
    while (j < b.size() && !blank(b[j])) ++j;
    carry_.append(b.substr(0, j));
    check_token_length(carry_);
    // No blank yet, so the token may go on in the next piece.
    if (j == b.size()) return;
    value_of(carry_, out);
    carry_.clear();
    // Stops on the blank itself, so that the loop below counts it if it is a line break.
    i = j;
  }
  while (i < b.size()) {
    if (blank(b[i])) {
      if (b[i] == '\n') ++line_;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < b.size() && !blank(b[j])) ++j;
    token_line_ = line_;
    // (Whole or in pieces, a token is held to the same length.)
    check_token_length(b.substr(i, j - i));
    if (j == b.size()) {
      // A token that touches the end of the piece is carried even if it looks whole: 12 may turn
      // out to be 123.
      carry_.assign(b.substr(i));
      return;
    }
    value_of(b.substr(i, j - i), out);
    i = j;
  }
}

void sample_reader::finish(std::vector<double>& out) {
  if (!carry_.empty()) {
    if (format_ == sample_format::f64)
      throw bad_data("ends inside sample " + std::to_string(values_) + ": " + std::to_string(carry_.size()) +
                     " of its 8 bytes");
    const std::string token = std::move(carry_);
    carry_.clear();
    value_of(token, out);
  }
  if (run_ > 0) {
    // Only interpolate raises run_, so the other policies accept a stream without finite values
    // here.
    if (!last_finite_) throw bad_data("it has no value that is a finite number");
    out.insert(out.end(), run_, *last_finite_);
    run_ = 0;
  }
}

void append_samples(sample_format f, std::span<const double> samples, std::string& out) {
  if (f == sample_format::text) {
    for (double v : samples) {
      append_number(out, v);
      out += '\n';
    }
    return;
  }
  const std::size_t at = out.size();
  // Grows once, past what out already holds, and the loop then fills the new bytes in place.
  out.resize(at + 8 * samples.size());
  char* p = out.data() + at;
  for (double v : samples) {
    const std::uint64_t bits = little_endian(std::bit_cast<std::uint64_t>(v));
    std::memcpy(p, &bits, 8);
    p += 8;
  }
}

}  // namespace kcli
