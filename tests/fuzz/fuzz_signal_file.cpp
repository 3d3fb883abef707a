// The signal-file reader on arbitrary bytes.
//
// Input: two bytes choose the capacity (1 to 2400), the rest is the file.
// Every outcome must be a signal or a refusal with its one line; a file of
// whole numbers must read as exactly those numbers (strtod as the reference),
// and a byte that belongs to no number must be refused.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "signal_file.h"

#include "same_bits.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_signal_file: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// The same bytes bit for bit (NaNs included).
using korvane_test::same_bits;

bool is_space(unsigned char c) { return std::isspace(c) != 0; }

// The whitespace-separated tokens of a text.
std::vector<std::string> tokens_of(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
    const size_t b = i;
    while (i < text.size() && !is_space(static_cast<unsigned char>(text[i]))) ++i;
    if (i > b) out.push_back(text.substr(b, i - b));
  }
  return out;
}

// A token that strtod takes whole (and no "nan(...)", which "%lf" reads
// only up to the parenthesis): the reader must give exactly its value.
bool whole_number(const std::string& t, double& value) {
  if (t.find('\0') != std::string::npos || t.find('(') != std::string::npos) return false;
  char* end = nullptr;
  value = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size();
}

// A byte that no number can hold: "%lf" never reads past it.
bool foreign(unsigned char c) {
  return !is_space(c) && !std::isalnum(c) && c != '+' && c != '-' && c != '.';
}

// Reads the bytes through a memory stream.
signal_read_result read_bytes(const uint8_t* data, size_t size, std::vector<double>& scratch) {
  static const char nothing[1] = {0};
  FILE* f = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "r")
                     : fmemopen(const_cast<char*>(nothing), 1, "r");
  if (f == nullptr) fail("fmemopen failed");
  if (size == 0) std::fgetc(f);  // an empty stream: the one byte is consumed at once
  signal_read_result r = read_signal_stream(f, scratch.data(), static_cast<int>(scratch.size()));
  std::fclose(f);
  return r;
}

std::string refusal_text(const signal_read_result& r) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  if (out == nullptr) fail("open_memstream failed");
  print_signal_refusal(out, "s.txt", &r);
  std::fclose(out);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int capacity = 1 + (data[0] | (data[1] << 8)) % 2400;
  data += 2;
  size -= 2;

  // Exactly `capacity` doubles on the heap: any write past them is reported.
  std::vector<double> scratch(static_cast<size_t>(capacity), -12345.0);
  const signal_read_result r = read_bytes(data, size, scratch);

  check(r.capacity == capacity, "capacity not kept");
  check(r.count >= 0 && r.count <= capacity, "count outside 0..capacity");
  for (size_t i = static_cast<size_t>(r.count); i < scratch.size(); ++i)
    check(same_bits(scratch[i], -12345.0), "slot past the count written");

  const std::string text = refusal_text(r);
  switch (r.kind) {
    case SIGNAL_READ_VALUES:
      check(r.count >= 1, "a signal of no values");
      check(text.empty(), "a signal with a refusal line");
      break;
    case SIGNAL_READ_NOT_A_NUMBER:
      check(text == "s.txt: value " + std::to_string(r.count + 1) + " is not a number\n",
            "wrong not-a-number line");
      break;
    case SIGNAL_READ_TOO_MANY:
      check(r.count == capacity, "too many before the capacity was full");
      check(text == "s.txt: holds more than " + std::to_string(capacity) + " values\n",
            "wrong too-many line");
      break;
    case SIGNAL_READ_NO_VALUES:
      check(r.count == 0, "no values but a count");
      check(text == "s.txt: holds no values\n", "wrong no-values line");
      break;
    default:
      fail("unknown outcome");
  }

  // Only white space (or nothing) is exactly the no-values outcome.
  bool blank = true;
  for (size_t i = 0; i < size; ++i) blank = blank && is_space(data[i]);
  check(blank == (r.kind == SIGNAL_READ_NO_VALUES), "no-values outcome does not match the bytes");

  // A file of whole numbers reads as exactly those values, in order.
  const std::vector<std::string> tokens =
      tokens_of(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<double> expected;
  bool clean = true;
  for (const auto& t : tokens) {
    double v = 0.0;
    clean = clean && whole_number(t, v);
    expected.push_back(v);
  }
  if (clean && !tokens.empty()) {
    if (tokens.size() > static_cast<size_t>(capacity)) {
      check(r.kind == SIGNAL_READ_TOO_MANY, "more numbers than the capacity not refused");
    } else {
      check(r.kind == SIGNAL_READ_VALUES, "a file of numbers refused");
      check(r.count == static_cast<int>(tokens.size()), "count differs from the numbers of the file");
    }
    for (int i = 0; i < r.count; ++i)
      check(same_bits(scratch[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]),
            "a value differs from the number in the file");
  }
  // A byte that belongs to no number is refused (unless the capacity ran out first).
  bool has_foreign = false;
  for (size_t i = 0; i < size; ++i) has_foreign = has_foreign || foreign(data[i]);
  if (has_foreign) check(r.kind != SIGNAL_READ_VALUES, "a byte that is no number was accepted");

  // A smaller capacity keeps the same prefix and refuses the rest.
  if (r.count > 1) {
    std::vector<double> small(static_cast<size_t>(r.count - 1), -12345.0);
    const signal_read_result s = read_bytes(data, size, small);
    check(s.kind == SIGNAL_READ_TOO_MANY && s.count == r.count - 1, "smaller capacity not refused");
    for (size_t i = 0; i < small.size(); ++i) check(same_bits(small[i], scratch[i]), "prefix differs");
  }
  return 0;
}
