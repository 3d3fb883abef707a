#include "io/number_text.hpp"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <stdlib.h>

namespace korvane::text {
namespace {

constexpr int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex_digit(int c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); }
constexpr bool is_payload(int c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_'; }

// Characters of a token, one at a time: current() is the one looked at (-1
// past the end), take() adds it to the text read and moves on, drop() moves
// on without it; taken() counts the text read.
struct token_source {
  std::string_view s;
  std::size_t at = 0;
  int current() const { return at < s.size() ? static_cast<unsigned char>(s[at]) : -1; }
  void take() { ++at; }
  void drop() { ++at; }
  std::size_t taken() const { return at; }
};

// Characters of a stream: the one looked at has been read from the stream;
// after the scan it is put back (the one character a stream takes back).
struct stream_source {
  std::FILE* f;
  int c;
  std::string text;
  int current() const { return c == EOF ? -1 : c; }
  void take() {
    text.push_back(static_cast<char>(c));
    c = std::getc(f);
  }
  void drop() { c = std::getc(f); }
  std::size_t taken() const { return text.size(); }
};

// What the two readers take: a token of the tool names a NaN's payload and
// has no hexadecimal numbers; a signal text has hexadecimal numbers and no
// payloads.
struct dialect {
  bool hexadecimal;
  bool payload;
};
constexpr dialect token_dialect{false, true};
constexpr dialect stream_dialect{true, false};

// Takes the longest run of characters that can begin a number, looking one
// character ahead only, and returns the length of the longest number at its
// front (0: none). A word that goes wrong ("infx" past "inf", "nax") loses
// the character that does not fit as well. So "1e+" is taken and 1 is its
// number; "0x" or "infin" is taken and makes none.
template <class Source>
std::size_t scan(Source& s, dialect d) {
  if (s.current() == '+' || s.current() == '-') s.take();
  auto word = [&s](const char* w) {
    for (; *w != '\0'; ++w) {
      if (lower(s.current()) != *w) {
        if (s.current() != -1) s.drop();
        return false;
      }
      s.take();
    }
    return true;
  };
  const int first = lower(s.current());
  if (first == 'n') {
    if (!word("nan")) return 0;
    const std::size_t nan = s.taken();
    if (!d.payload || s.current() != '(') return nan;
    s.take();
    while (is_payload(s.current())) s.take();
    if (s.current() != ')') return nan;
    s.take();
    return s.taken();
  }
  if (first == 'i') {
    if (!word("inf")) return 0;
    if (lower(s.current()) != 'i') return s.taken();
    return word("inity") ? s.taken() : 0;
  }
  bool hex = false, digits = false, point = false;
  std::size_t valid = 0, zero = 0;
  if (d.hexadecimal && s.current() == '0') {
    s.take();
    valid = zero = s.taken();
    if (lower(s.current()) == 'x') {
      s.take();
      hex = true;
      valid = 0;  // "0x" is no number, "0x." is 0
    } else {
      digits = true;
    }
  }
  for (;;) {
    const int c = s.current();
    if (hex ? is_hex_digit(c) : is_digit(c)) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
      if (hex && !digits) valid = zero;
    } else {
      break;
    }
    s.take();
    if (digits) valid = s.taken();
  }
  if (!digits) return valid;
  if (lower(s.current()) != (hex ? 'p' : 'e')) return valid;
  s.take();
  if (s.current() == '+' || s.current() == '-') s.take();
  while (is_digit(s.current())) {
    s.take();
    valid = s.taken();
  }
  return valid;
}

// The C locale's conversion, whatever the process's locale is.
double c_strtod(const char* text) {
  static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text, nullptr, c_locale);
}

void skip_space(std::FILE* f) {
  int c;
  do c = std::getc(f);
  while (is_space(c));
  if (c != EOF) std::ungetc(c, f);
}

}  // namespace

std::string_view trim(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  const auto b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::optional<double> parse_number(std::string_view t) {
  token_source s{t};
  if (t.empty() || scan(s, token_dialect) != t.size()) return std::nullopt;
  const bool negative = t.front() == '-';
  if (t.front() == '+' || t.front() == '-') t.remove_prefix(1);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves v as it was. Overflow or underflow: the decimal's
    // own magnitude decides (0.000...1 without an exponent is tiny), as the
    // correctly rounded conversion gives it: infinity, or 0 or a subnormal
    // value.
    v = c_strtod(std::string(t).c_str());
  } else if (ec != std::errc() || end != t.data() + t.size()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

scan_end read_number(std::FILE* stream, double& value) {
  int c;
  do c = std::getc(stream);
  while (is_space(c));
  if (c == EOF) return scan_end::end;
  stream_source s{stream, c, {}};
  const std::size_t number = scan(s, stream_dialect);
  if (s.c != EOF) std::ungetc(s.c, stream);
  if (number == 0) return scan_end::not_a_number;
  s.text.resize(number);
  value = c_strtod(s.text.c_str());
  skip_space(stream);
  return scan_end::number;
}

std::string read_word(std::FILE* stream, std::size_t max_length) {
  int c;
  do c = std::getc(stream);
  while (is_space(c));
  std::string w;
  while (c != EOF && !is_space(c) && w.size() < max_length) {
    w.push_back(static_cast<char>(c));
    c = w.size() < max_length ? std::getc(stream) : EOF;
  }
  if (c != EOF) std::ungetc(c, stream);
  return w;
}

}  // namespace korvane::text
