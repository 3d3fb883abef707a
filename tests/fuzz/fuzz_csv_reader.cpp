// The command-line tool's table reader on arbitrary bytes.
//
// Input: one byte chooses the delimiter and the columns (every column, or
// the first), the rest is the file. Every outcome must be a table or a
// refusal with a message; a table's columns are all as long as its rows, its
// NaNs are exactly the values reported missing, and written back and read
// again it gives the same values, the same header and the same shape.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "failure.hpp"
#include "io/dataset_io.hpp"

#include "same_bits.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_csv_reader: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

using korvane_test::same_bits;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const kcli::format f = (data[0] & 1) ? kcli::format::tsv : kcli::format::csv;
  kcli::read_options o;
  o.fmt = f;
  if (data[0] & 2) o.columns = {"1"};
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  kcli::dataset d;
  try {
    d = kcli::read_dataset("t.csv", bytes, o);
  } catch (const kcli::failure& e) {
    check(e.status() == 1 || e.status() == 2, "a refusal with another status");
    check(std::strlen(e.what()) > 0, "a refusal without a message");
    return 0;
  }
  check(!d.channels.empty(), "a table without channels");
  check(d.channels.size() == d.table.columns.size(), "channels and chosen columns differ");
  std::size_t nans = 0;
  for (const auto& ch : d.channels) {
    check(ch.size() == d.length() && !ch.empty(), "channels of different or no length");
    for (double v : ch) {
      check(!std::isinf(v), "an infinity kept as a value");
      nans += std::isnan(v) ? 1 : 0;
    }
  }
  check(nans == d.missing.count, "NaNs differ from the missing count");
  check((nans == 0) == d.missing.first.empty(), "missing report without missing values, or the reverse");

  const std::string again = kcli::encode_dataset(d, d.channels, f);
  kcli::dataset e;
  try {
    e = kcli::read_dataset("t.csv", again, o);
  } catch (const kcli::failure& x) {
    std::fprintf(stderr, "re-read: %s\n", x.what());
    fail("a table written back is refused");
  }
  check(e.table.header == d.table.header, "header lost or gained");
  check(e.table.names == d.table.names, "column names changed");
  check(e.channels.size() == d.channels.size() && e.length() == d.length(), "shape changed");
  for (std::size_t c = 0; c < d.channels.size(); ++c)
    for (std::size_t i = 0; i < d.length(); ++i) check(same_bits(e.channels[c][i], d.channels[c][i]), "a value changed");
  check(kcli::encode_dataset(e, e.channels, f) == again, "writing back is not stable");
  return 0;
}
