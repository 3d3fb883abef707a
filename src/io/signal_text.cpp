#include "io/signal_text.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/messages.hpp"
#include "io/number_text.hpp"

namespace korvane::detail {
namespace {

// Each reading skips white space, reads one number and consumes the white
// space after it, so end of file is seen right after the last number whether
// or not a newline follows it. store(value) returns false when there is no
// room for it.
template <class Store>
signal_read_result read_values(std::FILE* stream, int capacity, Store&& store) {
  signal_read_result r = {SIGNAL_READ_VALUES, 0, capacity};
  while (!std::feof(stream)) {
    double value;
    const text::scan_end got = text::read_number(stream, value);
    if (got == text::scan_end::end) break;  // only white space was left
    if (got == text::scan_end::not_a_number) {
      r.kind = SIGNAL_READ_NOT_A_NUMBER;
      return r;
    }
    if (r.count >= capacity || !store(value)) {
      r.kind = SIGNAL_READ_TOO_MANY;
      return r;
    }
    ++r.count;
  }
  if (r.count == 0) r.kind = SIGNAL_READ_NO_VALUES;
  return r;
}

}  // namespace

signal_read_result read_signal_values(std::FILE* stream, double* values, int capacity) {
  int at = 0;
  return read_values(stream, capacity, [&](double v) {
    values[at++] = v;
    return true;
  });
}

signal_read_result read_all_signal_values(std::FILE* stream, std::vector<double>& values) {
  values.clear();
  return read_values(stream, INT_MAX, [&](double v) {
    values.push_back(v);
    return true;
  });
}

std::vector<double> read_signal_file_values(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) refuse(msg::cannot_open, path);
  std::vector<double> values;
  signal_read_result r;
  try {
    r = read_all_signal_values(f, values);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  // The token the reader stopped at, as the message shows it (at most 32
  // characters, control bytes as '?').
  std::string token;
  if (r.kind == SIGNAL_READ_NOT_A_NUMBER) token = text::read_word(f, 32);
  std::fclose(f);
  for (char& c : token)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"') c = '?';
  if (r.kind == SIGNAL_READ_NOT_A_NUMBER) refuse(msg::token_not_a_number, path, r.count + 1, token.c_str());
  if (r.kind == SIGNAL_READ_NO_VALUES) refuse(msg::no_values, path);
  if (r.kind == SIGNAL_READ_TOO_MANY) refuse(msg::too_many_values, path, INT_MAX);
  return values;
}

}  // namespace korvane::detail
