// Numbers as text: the tool's whole tokens, the signal reader's stream (held
// to the C library's own "%lf" reading in the C locale, character for
// character), and both the same under a locale with a decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "child_process.hpp"
#include "io/number_text.hpp"

namespace {

using korvane::text::parse_number;
using korvane::text::read_number;
using korvane::text::read_word;
using korvane::text::scan_end;

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

const double inf = std::numeric_limits<double>::infinity();

// What a reading of a whole text gave: the bits of every number, how it
// ended, the word a message would show and where the stream was left.
std::string reading(const std::string& text, bool c_library) {
  std::string copy = text + " ";
  std::FILE* f = fmemopen(copy.data(), text.empty() ? 1 : text.size(), "r");
  if (text.empty()) std::fgetc(f);
  std::string log;
  bool refused = false;
  while (!std::feof(f)) {
    double v = 0.0;
    if (c_library) {
      const int got = std::fscanf(f, "%lf \n", &v);
      if (got == EOF) break;
      refused = got != 1;
    } else {
      const scan_end got = read_number(f, v);
      if (got == scan_end::end) break;
      refused = got == scan_end::not_a_number;
    }
    if (refused) break;
    log += std::to_string(bits(v)) + " ";
  }
  if (refused) {
    char word[33] = "";
    if (c_library) {
      if (std::fscanf(f, "%32s", word) != 1) word[0] = '\0';
      log += std::string("refused at \"") + word + "\"";
    } else {
      log += "refused at \"" + read_word(f, 32) + "\"";
    }
  }
  log += " left at " + std::to_string(std::ftell(f));
  std::fclose(f);
  return log;
}

// Makes a locale whose decimal separator is a comma (de_DE) in a temporary
// folder and puts it in force for LC_NUMERIC; false where the machine cannot.
bool decimal_comma_locale(const korvane_test::TempDir& dir) {
  const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir.file("de_DE.UTF-8") + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  setenv("LOCPATH", dir.path().c_str(), 1);
  const bool ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return ok && std::localeconv()->decimal_point[0] == ',';
}

TEST(NumberText, WholeTokens) {
  const struct {
    const char* token;
    bool read;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},          {"-0.25e1", true, -2.5},   {"+3", true, 3.0},
      {".5", true, 0.5},           {"5.", true, 5.0},         {"1E+2", true, 100.0},
      {"inf", true, inf},          {"-Infinity", true, -inf}, {"1e400", true, inf},
      {"-1e-400", true, -0.0},     {"4.9e-324", true, 4.9e-324},
      {"", false, 0},              {"-", false, 0},           {".", false, 0},
      {"+-1", false, 0},           {"--1", false, 0},         {"1e", false, 0},
      {"1e+", false, 0},           {" 1", false, 0},          {"1 ", false, 0},
      {"1,5", false, 0},           {"0x10", false, 0},        {"infinit", false, 0},
      {"1.5abc", false, 0},        {"1..2", false, 0},        {"nan(", false, 0},
  };
  for (const auto& c : cases) {
    const auto v = parse_number(c.token);
    ASSERT_EQ(v.has_value(), c.read) << c.token;
    if (c.read) {
      EXPECT_EQ(bits(*v), bits(c.value)) << c.token;
    }
  }
  for (const char* t : {"nan", "-NaN", "nan()", "nan(12_ab)"}) {
    const auto v = parse_number(t);
    ASSERT_TRUE(v.has_value()) << t;
    EXPECT_TRUE(std::isnan(*v)) << t;
    EXPECT_EQ(std::signbit(*v), t[0] == '-') << t;
  }
}

TEST(NumberText, Trim) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"  a b\t\r", "a b"}, {"\r\t ", ""}, {"", ""}, {"x", "x"}, {"\nx\n", "\nx\n"}};
  for (const auto& c : cases) {
    EXPECT_EQ(korvane::text::trim(c.in), c.out) << c.in;
  }
}

// The signal reader reads what the C library's "%lf" reads in the C locale,
// and leaves the stream where it does: the same numbers, bit for bit, the same
// refusal at the same word. Awkward cases, then random texts over the
// characters that matter.
TEST(NumberText, StreamReadsAsTheCLibraryDoesInTheCLocale) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  const char* cases[] = {
      "1 2 3\n", "1.5abc", "1,2,3", "infinity", "infinit", "infx", "nan(12_a)", "nanx", "n0", "0x1.8p1",
      "0x", "0x.", "-0X.8P+2", "0x1pz", "1e+", "1e5.3", "..5", "-.5e-3", "+inf", "1e-400", "-1e400",
      "5.", "0xg", "  \t", "", "1\f2\v3\r\n", "0.1 0.2\n0.3", "12345678901234567890123e-10",
  };
  for (const char* t : cases) EXPECT_EQ(reading(t, false), reading(t, true)) << t;
  const std::string alphabet = "0019.eE+-xXpPafinINtTyY()_ \n,b";
  std::mt19937 g(2027);
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    for (int n = static_cast<int>(g() % 16); n > 0; --n) t += alphabet[g() % alphabet.size()];
    ASSERT_EQ(reading(t, false), reading(t, true)) << '[' << t << ']';
  }
}

// Under a locale with a decimal comma the C library reads "1.5" as 1 and
// stops at ".5"; ours reads 1.5 (and "1,5" stays no number of ours).
TEST(NumberText, SameUnderADecimalCommaLocale) {
  korvane_test::TempDir dir;
  if (!decimal_comma_locale(dir)) GTEST_SKIP() << "no de_DE locale can be made here (localedef)";
  const std::string c_reading = reading("1.5 -2.25e-1\n0x1.8p1 1e999\n", false);
  const auto token = parse_number("1.5e-400");
  const auto big = parse_number("-2.5e999");
  const auto plain = parse_number("0.125");
  const auto comma = parse_number("1,5");
  const std::string word_reading = reading("1.5 x,5", false);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(c_reading, reading("1.5 -2.25e-1\n0x1.8p1 1e999\n", true));
  EXPECT_EQ(word_reading, reading("1.5 x,5", true));
  ASSERT_TRUE(token && big && plain);
  EXPECT_EQ(bits(*token), bits(0.0));
  EXPECT_EQ(*big, -inf);
  EXPECT_EQ(*plain, 0.125);
  EXPECT_FALSE(comma.has_value());
}

}  // namespace
