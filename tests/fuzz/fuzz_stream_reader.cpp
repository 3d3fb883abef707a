// The command-line tool's stream reader on arbitrary bytes.
//
// Input: one byte chooses the format (text or f64), the missing-value policy
// and the size of the pieces the rest is fed in. Fed in pieces or at once,
// the reader must give the same samples, or the same refusal; every sample
// is finite; without a refusal there is one sample per value read; and the
// samples written back and read again are the same.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "failure.hpp"
#include "io/stream_io.hpp"

#include "same_bits.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_stream_reader: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

struct outcome {
  std::vector<double> samples;
  std::uint64_t values = 0;
  bool refused = false;
  std::string message;
};

outcome read(kcli::sample_format f, kcli::nan_policy p, std::string_view bytes, std::size_t piece) {
  outcome o;
  kcli::sample_reader r(f, p);
  try {
    for (std::size_t i = 0; i < bytes.size(); i += piece) r.feed(bytes.substr(i, piece), o.samples);
    r.finish(o.samples);
  } catch (const kcli::failure& e) {
    check(e.status() == 1, "a refusal with another status");
    check(std::strlen(e.what()) > 0, "a refusal without a message");
    o.refused = true;
    o.message = e.what();
  }
  o.values = r.values();
  return o;
}

using korvane_test::same_bits;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const kcli::sample_format f = (data[0] & 1) ? kcli::sample_format::f64 : kcli::sample_format::text;
  const int p = (data[0] >> 1) % 3;
  const kcli::nan_policy policy = p == 0 ? kcli::nan_policy::refuse : p == 1 ? kcli::nan_policy::zero
                                                                             : kcli::nan_policy::interpolate;
  const std::size_t piece = 1 + (data[0] >> 3);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const outcome whole = read(f, policy, bytes, bytes.size() + 1);
  const outcome pieces = read(f, policy, bytes, piece);
  check(whole.refused == pieces.refused && whole.message == pieces.message, "pieces refused otherwise");
  if (whole.refused) return 0;
  check(same_bits(whole.samples, pieces.samples), "pieces read otherwise");
  check(whole.samples.size() == whole.values, "not one sample per value");
  for (double v : whole.samples) check(std::isfinite(v), "a sample that is not finite");

  std::string again;
  kcli::append_samples(f, whole.samples, again);
  const outcome back = read(f, kcli::nan_policy::refuse, again, piece);
  check(!back.refused, "samples written back are refused");
  check(same_bits(back.samples, whole.samples), "samples written back read otherwise");
  return 0;
}
