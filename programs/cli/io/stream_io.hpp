// stream_io.hpp - samples of an unbounded stream, read and written piece by
// piece as the bytes come: text (numbers separated by white space) or raw
// little-endian float64.
//
// The reader keeps only what a piece leaves unfinished (a token or the bytes
// of a sample cut at the piece's end, and under --nan=interpolate the count
// of a run of missing values waiting for the next finite one), so its memory
// does not grow with the stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "missing.hpp"

namespace kcli {

enum class sample_format { text, f64 };

// "txt" (or "text") and "f64".
std::optional<sample_format> parse_sample_format(std::string_view word) noexcept;

class sample_reader {
 public:
  sample_reader(sample_format f, nan_policy policy) : format_(f), policy_(policy) {}

  // Appends to `out` the samples that `bytes` completes, each finite (the
  // policy applied). Throws kcli::failure (status 1) at the first value that
  // is not a number, or not finite under --nan=refuse, naming its line (text)
  // or its position in the stream (f64, from 0).
  void feed(std::string_view bytes, std::vector<double>& out);
  // The end of the stream: the last token, the run of missing values at the
  // end (the last finite value under interpolate). Throws for bytes of an
  // unfinished sample, and for a stream without one finite value when the
  // policy needs one (interpolate).
  void finish(std::vector<double>& out);

  // Values read so far (missing ones included).
  std::uint64_t values() const noexcept { return values_; }

 private:
  void take(double v, std::string_view token, std::vector<double>& out);
  void value_of(std::string_view token, std::vector<double>& out);
  void check_token_length(std::string_view token) const;

  static constexpr std::size_t max_token_length = 1 << 16;
  bool bom_seen_ = false;

  sample_format format_;
  nan_policy policy_;
  std::string carry_;              // an unfinished token or sample
  std::uint64_t line_ = 1;         // text: the line the next byte is on
  std::uint64_t token_line_ = 1;   // text: the line the carried token started on
  std::uint64_t values_ = 0;
  // interpolate: the last finite value (if any) and the missing values since.
  std::optional<double> last_finite_;
  std::uint64_t run_ = 0;
};

// Appends the samples to `out`: text one per line, in the shortest form that
// reads back as the same double; f64 as 8 little-endian bytes each.
void append_samples(sample_format f, std::span<const double> samples, std::string& out);

}  // namespace kcli
