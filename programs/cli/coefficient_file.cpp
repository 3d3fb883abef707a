/*
 * Turns a coefficient_file into CSV text and parses such text back, refusing whatever does not
 * form a whole transform. Both directions share one block order: block 0 is the approximation, and
 * the blocks after it hold the details from the coarsest level down to level 1. The parser takes
 * metadata lines until the header row, which fixes the level count and so the number of blocks. It
 * then files each row under its block and index, and flattens the blocks into values and
 * block_lengths only after the last row.
 */
#include "coefficient_file.hpp"

#include <cmath>
#include <map>
#include <optional>

#include "failure.hpp"
#include "io/number_text.hpp"
#include "io/numbers.hpp"

namespace kcli {

namespace {

using korvane::text::trim;

// Accepts plain digits only, so "-1", "+3" and "1.0" give nullopt, as does an empty cell. The
// limit of 18 digits keeps the value below 10^18, which a 64-bit long holds without overflow.
std::optional<long> whole(std::string_view s) {
  s = trim(s);
  if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  long v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

std::string at_line(std::size_t line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

// Relies on values holding at least as many entries as block_lengths adds up to; that sum is not
// checked here. Optional metadata lines are left out when their string is empty, and the parser
// then leaves the same field empty.
std::string format_coefficients(const coefficient_file& c) {
  std::string s = "# korvane transform coefficients\n";
  s += "# wavelet: " + c.wavelet + "\n";
  s += "# method: " + c.method + "\n";
  if (!c.extension.empty()) s += "# extension: " + c.extension + "\n";
  if (!c.convolution.empty()) s += "# convolution: " + c.convolution + "\n";
  s += "# levels: " + std::to_string(c.levels) + "\n";
  s += "# length: " + std::to_string(c.length) + "\n";
  if (!c.source.empty()) s += "# source: " + c.source + "\n";
  s += "level,band,index,value\n";
  // 32 bytes a row is only an estimate to spare regrowth; longer rows still fit.
  s.reserve(s.size() + c.values.size() * 32);
  // Runs on across all blocks, while i restarts at 0 in each one.
  std::size_t at = 0;
  for (std::size_t b = 0; b < c.block_lengths.size(); ++b) {
    // With 3 levels, blocks 0, 1, 2 and 3 get levels 3, 3, 2 and 1: the approximation and the
    // coarsest detail share a level.
    const int level = b == 0 ? c.levels : c.levels - static_cast<int>(b) + 1;
    const std::string prefix = std::to_string(level) + (b == 0 ? ",A," : ",D,");
    for (int i = 0; i < c.block_lengths[b]; ++i, ++at) {
      s += prefix;
      s += std::to_string(i);
      s += ',';
      append_number(s, c.values[at]);
      s += '\n';
    }
  }
  return s;
}

coefficient_file parse_coefficients(std::string_view b) {
  coefficient_file c;
  std::map<std::string, std::string> keys;
  std::size_t line = 0, i = 0;
  bool header = false;
  // Per block (0 = A_J, k = D_(J-k+1)): index -> (value, line).
  std::vector<std::map<long, std::pair<double, std::size_t>>> blocks;
  // Looks a key up among the metadata gathered so far. It is called at the header row, so the
  // levels and length lines must stand above that row.
  auto meta_int = [&](const char* key, long lo, long hi) {
    const auto it = keys.find(key);
    if (it == keys.end())
      throw bad_data(std::string("has no \"# ") + key + ":\" line", "it must be a file that korvane transform wrote");
    const auto v = whole(it->second);
    if (!v || *v < lo || *v > hi)
      throw bad_data(std::string("\"# ") + key + ": " + it->second + "\" is not a whole number from " +
                     std::to_string(lo) + " to " + std::to_string(hi));
    // The cast loses nothing, since the largest bound passed in is 2^30.
    return static_cast<int>(*v);
  };
  while (i < b.size()) {
    ++line;
    std::size_t eol = b.find('\n', i);
    if (eol == std::string_view::npos) eol = b.size();
    const std::string_view l = trim(b.substr(i, eol - i));
    // Without a final newline this steps past the end of the text, which ends the loop.
    i = eol + 1;
    if (l.empty()) continue;
    if (l.front() == '#') {
      // After the header row a # line is a plain comment and can no longer change the metadata.
      if (header) continue;
      const auto colon = l.find(':');
      // Only the first colon splits, so a source that contains colons stays whole. A title line
      // without a colon is skipped, and a repeated key keeps its last value.
      if (colon != std::string_view::npos)
        keys[std::string(trim(l.substr(1, colon - 1)))] = std::string(trim(l.substr(colon + 1)));
      continue;
    }
    if (!header) {
      if (l != "level,band,index,value")
        throw bad_data(at_line(line) + "expected the header level,band,index,value, found " + quote_token(l),
                       "it must be a file that korvane transform wrote");
      header = true;
      c.levels = meta_int("levels", 1, 64);
      c.length = meta_int("length", 1, 1L << 30);
      blocks.resize(static_cast<std::size_t>(c.levels) + 1);
      continue;
    }
    std::string_view cells[4];
    std::size_t n = 0, a = 0;
    // Cells past the fourth are counted but not stored, so the message can give the true count. A
    // trailing comma counts as one more, empty cell.
    for (;;) {
      const auto comma = l.find(',', a);
      if (n < 4) cells[n] = trim(l.substr(a, comma == std::string_view::npos ? std::string_view::npos : comma - a));
      ++n;
      if (comma == std::string_view::npos) break;
      a = comma + 1;
    }
    if (n != 4) throw bad_data(at_line(line) + "has " + std::to_string(n) + " cells, not 4 (level,band,index,value)");
    const auto level = whole(cells[0]);
    if (!level || *level < 1 || *level > c.levels)
      throw bad_data(at_line(line) + "level " + quote_token(cells[0]) + " is not a level from 1 to " +
                     std::to_string(c.levels));
    if (cells[1] != "A" && cells[1] != "D")
      throw bad_data(at_line(line) + "band " + quote_token(cells[1]) + " is neither A nor D");
    if (cells[1] == "A" && *level != c.levels)
      throw bad_data(at_line(line) + "band A belongs to level " + std::to_string(c.levels) + ", not " +
                     std::to_string(*level));
    const auto index = whole(cells[2]);
    if (!index) throw bad_data(at_line(line) + "index " + quote_token(cells[2]) + " is not a whole number");
    const auto value = parse_number(cells[3]);
    if (!value) throw bad_data(at_line(line) + quote_token(cells[3]) + " is not a number");
    if (!std::isfinite(*value)) throw bad_data(at_line(line) + quote_token(cells[3]) + " is not a finite number");
    // The inverse of the level formula in format_coefficients: with 3 levels, D at level 3 goes to
    // block 1 and D at level 1 to block 3.
    const std::size_t block = cells[1] == "A" ? 0 : static_cast<std::size_t>(c.levels - *level + 1);
    // emplace leaves an existing entry alone, so on a duplicate the iterator points to the first
    // row, whose line the message quotes.
    const auto [it, fresh] = blocks[block].emplace(*index, std::make_pair(*value, line));
    if (!fresh)
      throw bad_data(at_line(line) + "level " + std::to_string(*level) + ", band " + std::string(cells[1]) +
                     ", index " + std::to_string(*index) + " appears again (first on line " +
                     std::to_string(it->second.second) + ")");
  }
  if (!header)
    throw bad_data("has no line level,band,index,value", "it must be a file that korvane transform wrote");
  for (const char* key : {"wavelet", "method"}) {
    const auto it = keys.find(key);
    if (it == keys.end() || it->second.empty())
      throw bad_data(std::string("has no \"# ") + key + ":\" line", "it must be a file that korvane transform wrote");
  }
  c.wavelet = keys["wavelet"];
  c.method = keys["method"];
  if (keys.count("extension")) c.extension = keys["extension"];
  if (keys.count("convolution")) c.convolution = keys["convolution"];
  if (keys.count("source")) c.source = keys["source"];
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const int level = k == 0 ? c.levels : c.levels - static_cast<int>(k) + 1;
    const std::string name = "level " + std::to_string(level) + ", band " + (k == 0 ? "A" : "D");
    if (blocks[k].empty()) throw bad_data("has no values for " + name);
    long expect = 0;
    // The map yields indices in ascending order, which is why rows may stand in any order in the
    // text.
    for (const auto& [index, entry] : blocks[k]) {
      // Indices 0, 1, 2, 7 stop at 7, the last one, which is reported as out of place after index
      // 2. Indices 0, 1, 3, 4 stop at 3, and index 2 is reported as missing.
      if (index != expect) {
        // The block's last index out of the run is a stray one: named with
        // its line. A gap with more values after it is a missing index.
        if (index == blocks[k].rbegin()->first)
          throw bad_data(at_line(entry.second) + name + ": index " + std::to_string(index) + " is out of place " +
                             (expect == 0 ? std::string("(the block has no index 0)")
                                          : "after index " + std::to_string(expect - 1)),
                         "a block's indices run from 0 without a gap");
        throw bad_data(name + ": index " + std::to_string(expect) + " is missing");
      }
      ++expect;
      c.values.push_back(entry.first);
    }
    // With no gap left, expect has counted the entries of the block.
    c.block_lengths.push_back(static_cast<int>(expect));
  }
  // Every transform of N samples has at least N coefficients: a length the
  // values cannot fill is refused here, before a transform of that length
  // is made (and its memory claimed).
  if (c.values.size() < static_cast<std::size_t>(c.length))
    throw bad_data("\"# length: " + std::to_string(c.length) + "\" declares more samples than its " +
                   std::to_string(c.values.size()) + " coefficients can give (a transform of N samples has at least N)");
  return c;
}

}  // namespace kcli
