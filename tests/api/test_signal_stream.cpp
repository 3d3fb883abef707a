// The signal-stream reader returns its outcome instead of ending the process:
// kind, count and the refusal line, for every way a reading can end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "signal_file.h"

namespace {

// Returned by value, so the outcome and the cells can still be checked after the stream is closed.
// The table's capacity is 4, which leaves the fifth cell as a guard.
struct Read {
  signal_read_result result;
  double scratch[5];
};

Read read_text(const std::string& text, int capacity) {
  Read r{};
  // No input contains -1, so a cell that still holds it was not written.
  for (double& v : r.scratch) v = -1.0;
  std::string copy = text.empty() ? std::string(1, ' ') : text;  // fmemopen needs a byte
  FILE* f = fmemopen(copy.data(), text.empty() ? 1 : copy.size(), "r");
  // Consumes the placeholder blank, so the reader starts at the end of the data as it would with
  // an empty file.
  if (text.empty()) std::fgetc(f);
  r.result = read_signal_stream(f, r.scratch, capacity);
  std::fclose(f);
  return r;
}

std::string refusal(const signal_read_result& r) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  print_signal_refusal(out, "x.txt", &r);
  // buf and len are dependable only after a flush or close, so the stream is closed before the
  // string is built; the buffer then belongs to the caller and is freed here.
  std::fclose(out);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(SignalStream, EveryOutcomeIsReturned) {
  const struct {
    const char* text;
    int capacity;
    signal_read_kind kind;
    int count;
    const char* line;
  } cases[] = {
      {"1 2 3\n", 4, SIGNAL_READ_VALUES, 3, ""},
      {"1 2 3 4", 4, SIGNAL_READ_VALUES, 4, ""},
      {"1 2 3 4 5\n", 4, SIGNAL_READ_TOO_MANY, 4, "x.txt: holds more than 4 values\n"},
      {"1\nabc\n", 4, SIGNAL_READ_NOT_A_NUMBER, 1, "x.txt: value 2 is not a number\n"},
      {"1 2 3 4 x", 4, SIGNAL_READ_NOT_A_NUMBER, 4, "x.txt: value 5 is not a number\n"},
      {"", 4, SIGNAL_READ_NO_VALUES, 0, "x.txt: holds no values\n"},
      {" \t\n", 4, SIGNAL_READ_NO_VALUES, 0, "x.txt: holds no values\n"},
  };
  // With four cells filled, the fifth token decides the kind: "5" gives too many, "x" gives not a
  // number, and the count is 4 in both.
  for (const auto& c : cases) {
    const Read r = read_text(c.text, c.capacity);
    EXPECT_EQ(r.result.kind, c.kind) << c.text;
    EXPECT_EQ(r.result.count, c.count) << c.text;
    EXPECT_EQ(r.result.capacity, c.capacity) << c.text;
    EXPECT_EQ(refusal(r.result), c.line) << c.text;
    EXPECT_EQ(r.scratch[4], -1.0) << "past the capacity: " << c.text;
  }
}

}  // namespace
