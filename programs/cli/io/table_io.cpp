// Delimited tables (CSV, TSV): quoted cells as RFC 4180 writes them, an
// optional header row, '#' comment lines, blank lines skipped (and both
// kept for writing the table back).
#include <algorithm>
#include <cmath>
#include <string>

#include "../failure.hpp"
#include "dataset_io.hpp"
#include "io/number_text.hpp"
#include "numbers.hpp"

namespace kcli {

namespace {

using korvane::text::trim;

// A cell's text: trimmed, its quotes removed and doubled quotes made single.
std::string cell_text(std::string_view raw) {
  const std::string_view t = trim(raw);
  // Only a quote that comes first after trimming makes a quoted cell; 5" keeps its quote.
  if (t.empty() || t.front() != '"') return std::string(t);
  std::string out;
  std::size_t i = 1;
  // "a""b" gives a"b. The loop stops with i on the closing quote, from where the rest of the cell
  // is picked up.
  for (; i < t.size(); ++i) {
    if (t[i] == '"') {
      if (i + 1 < t.size() && t[i + 1] == '"') {
        out += '"';
        ++i;
      } else {
        break;
      }
    } else {
      out += t[i];
    }
  }
  // Anything after the closing quote is kept, as spreadsheets do.
  if (i + 1 < t.size()) out.append(t.substr(i + 1));
  return out;
}

bool is_blank_line(std::string_view line) { return trim(line).empty(); }

// Splits the bytes into lines of cells. Quoted cells may hold delimiters,
// quotes (doubled) and line breaks.
void split_lines(std::string_view b, char delim, table_layout& t) {
  std::size_t i = 0, line = 1;
  bool first = true;
  // Room for every line at once: a tall table's lines and cells would
  // otherwise take up to twice their size while their vectors grow.
  const std::size_t breaks = static_cast<std::size_t>(std::count(b.begin(), b.end(), '\n'));
  t.text.reserve(b.size());
  t.lines.reserve(breaks + 1);
  auto add_cell = [&t](table_layout::line& l, std::string_view c) {
    t.text.append(c);
    t.ends.push_back(t.text.size());
    ++l.count;
  };
  auto begin_line = [&t](table_layout::line& l, std::size_t number) {
    l.number = number;
    l.first = t.ends.size();
  };
  while (i < b.size()) {
    std::size_t eol = b.find('\n', i);
    if (eol == std::string_view::npos) eol = b.size();
    const std::string_view whole = b.substr(i, eol - i);
    if (is_blank_line(whole)) {
      // Kept (as a comment is) so that the table is written back with it.
      table_layout::line l;
      begin_line(l, line);
      l.comment = true;
      std::string_view c = whole;
      while (!c.empty() && c.back() == '\r') c.remove_suffix(1);
      add_cell(l, c);
      t.lines.push_back(std::move(l));
      i = eol + 1;
      ++line;
      continue;
    }
    // The first line that is not blank tells the line ends to write: a
    // comment by its own end, a row by the line break that ends it (not one
    // inside a quoted cell; a row that ends the file has none).
    const bool first_line = first;
    first = false;
    table_layout::line l;
    begin_line(l, line);
    if (whole.front() == '#') {
      if (first_line && whole.back() == '\r') t.line_end = "\r\n";
      l.comment = true;
      std::string_view c = whole;
      while (!c.empty() && c.back() == '\r') c.remove_suffix(1);
      add_cell(l, c);
      t.lines.push_back(std::move(l));
      i = eol + 1;
      ++line;
      continue;
    }
    // Cells, following quotes across line breaks.
    std::size_t start = i;
    bool quoted_cell = false, at_cell_start = true;
    const std::size_t opened_at = line;
    for (;;) {
      if (i >= b.size()) {
        if (quoted_cell)
          throw bad_data("line " + std::to_string(opened_at) + ": a quoted cell is not closed");
        std::string_view c = b.substr(start, i - start);
        while (!c.empty() && c.back() == '\r') c.remove_suffix(1);
        add_cell(l, c);
        break;
      }
      const char c = b[i];
      if (quoted_cell) {
        if (c == '"') {
          if (i + 1 < b.size() && b[i + 1] == '"') {
            i += 2;
            continue;
          }
          quoted_cell = false;
        } else if (c == '\n') {
          ++line;
        }
        ++i;
        continue;
      }
      if (c == '"' && at_cell_start) {
        quoted_cell = true;
        at_cell_start = false;
        ++i;
        continue;
      }
      if (c == delim || c == '\n') {
        std::string_view cell = b.substr(start, i - start);
        if (c == '\n') {
          if (first_line && i > 0 && b[i - 1] == '\r') t.line_end = "\r\n";
          while (!cell.empty() && cell.back() == '\r') cell.remove_suffix(1);
        }
        add_cell(l, cell);
        ++i;
        if (c == '\n') {
          ++line;
          break;
        }
        start = i;
        at_cell_start = true;
        continue;
      }
      if (c != ' ' && c != '\t') at_cell_start = false;
      ++i;
    }
    t.lines.push_back(std::move(l));
  }
}

std::string column_label(const table_layout& t, int c) {
  // Columns count from 0 in the code and from 1 in messages: c = 2 without a name is "column 3".
  const std::string& n = t.names[static_cast<std::size_t>(c)];
  return n.empty() ? "column " + std::to_string(c + 1) : "column \"" + n + "\"";
}

std::string all_names(const table_layout& t) {
  std::string s;
  for (std::size_t c = 0; c < t.names.size(); ++c) {
    if (!s.empty()) s += ", ";
    s += t.names[c].empty() ? std::to_string(c + 1) : t.names[c];
  }
  return s;
}

// The 0-based columns a --column list names: header names first, then
// 1-based numbers; each word may itself be a comma-separated list.
std::vector<int> resolve_columns(const table_layout& t, const std::vector<std::string>& words) {
  const int n = static_cast<int>(t.names.size());
  std::vector<int> out;
  if (words.empty()) {
    for (int c = 0; c < n; ++c) out.push_back(c);
    return out;
  }
  // A word that names a column whole is that column; otherwise it may be a
  // comma-separated list.
  std::vector<std::string> items;
  for (const auto& w : words) {
    bool whole = false;
    // A header name may hold a comma itself: where a column is called a,b, the word a,b means that
    // one column.
    for (const auto& n : t.names) whole = whole || (t.header && n == w);
    if (whole) {
      items.push_back(w);
      continue;
    }
    std::size_t a = 0;
    for (;;) {
      const auto b = w.find(',', a);
      items.emplace_back(trim(std::string_view(w).substr(a, b == std::string::npos ? std::string::npos : b - a)));
      if (b == std::string::npos) break;
      a = b + 1;
    }
  }
  for (const auto& item : items) {
    int found = -1;
    // Names go before numbers, so 2 picks a column headed 2 wherever it stands; of equal names the
    // first is taken.
    for (int c = 0; c < n && found < 0; ++c)
      if (t.header && t.names[static_cast<std::size_t>(c)] == item) found = c;
    if (found < 0 && !item.empty() && item.find_first_not_of("0123456789") == std::string::npos) {
      // More than nine digits become 0, which the range test refuses, so stol cannot overflow even
      // a 32-bit long.
      const long k = item.size() > 9 ? 0 : std::stol(item);
      if (k < 1 || k > n)
        throw bad_usage("--column " + item + ": the table has " + std::to_string(n) +
                            (n == 1 ? " column" : " columns"),
                        "columns are numbered from 1" +
                            (t.header ? std::string(" or named: ") + all_names(t) : std::string()));
      found = static_cast<int>(k - 1);
    }
    if (found < 0) {
      if (!t.header)
        throw bad_usage("--column " + quote_token(item) + ": the table has no header row",
                        "give the column by its number, 1 to " + std::to_string(n));
      throw bad_usage("--column " + quote_token(item) + ": no such column", "the columns are: " + all_names(t));
    }
    // Columns stay in the order asked for and a repeat is dropped: 3,1,3 gives the indexes 2, 0.
    bool seen = false;
    for (int c : out) seen = seen || c == found;
    if (!seen) out.push_back(found);
  }
  return out;
}

}  // namespace

namespace {

// "3,14", "-0,5": a number written with a decimal comma.
bool decimal_comma_number(const std::string& s) {
  const auto comma = s.find(',');
  if (comma == std::string::npos || s.find(',', comma + 1) != std::string::npos) return false;
  std::string dotted = s;
  dotted[comma] = '.';
  return parse_number(dotted).has_value() && comma > 0 && comma + 1 < s.size();
}

}  // namespace

void read_table(std::string_view b, char delim, const std::vector<std::string>& columns, dataset& d) {
  const bool decimal_comma = d.table.decimal_comma;
  table_layout& t = d.table;
  t = table_layout{};
  t.decimal_comma = decimal_comma;
  t.delimiter = delim;
  split_lines(b, delim, t);

  std::size_t first_row = 0;
  while (first_row < t.lines.size() && t.lines[first_row].comment) ++first_row;
  if (first_row == t.lines.size()) throw bad_data("holds no values");
  const auto& head = t.lines[first_row];
  const std::size_t width = head.count;
  // The first row is a header when its cells are words, or when one of its
  // cells is not a number above a number: names may be numbers themselves
  // (id,2019,2020), and a headerless table may hold a column of notes.
  std::size_t second_row = first_row + 1;
  while (second_row < t.lines.size() && t.lines[second_row].comment) ++second_row;
  bool any_number = false, any_text = false, text_over_number = false;
  for (std::size_t c = 0; c < head.count; ++c) {
    const std::string s = cell_text(t.cell(head, c));
    if (parse_number(s)) {
      any_number = true;
    } else if (!s.empty()) {
      any_text = true;
      if (second_row < t.lines.size() && c < t.lines[second_row].count &&
          parse_number(cell_text(t.cell(t.lines[second_row], c))))
        text_over_number = true;
    }
  }
  t.header = (any_text && !any_number) || text_over_number;
  t.names.assign(width, "");
  if (t.header)
    for (std::size_t c = 0; c < width; ++c) t.names[c] = cell_text(t.cell(head, c));

  t.columns = resolve_columns(t, columns);
  d.channels.assign(t.columns.size(), {});
  for (auto& ch : d.channels) ch.reserve(t.lines.size() - first_row);
  d.channel_names.clear();
  for (int c : t.columns) d.channel_names.push_back(column_label(t, c));

  std::size_t rows = 0;
  for (std::size_t k = first_row + (t.header ? 1 : 0); k < t.lines.size(); ++k) {
    const auto& l = t.lines[k];
    if (l.comment) continue;
    if (l.count != width)
      throw bad_data("line " + std::to_string(l.number) + " has " + std::to_string(l.count) +
                         (l.count == 1 ? " cell" : " cells") + ", line " + std::to_string(head.number) +
                         " has " + std::to_string(width),
                     "every row of a table needs the same number of cells");
    ++rows;
    for (std::size_t j = 0; j < t.columns.size(); ++j) {
      const int c = t.columns[j];
      std::string s = cell_text(t.cell(l, static_cast<std::size_t>(c)));
      if (decimal_comma && decimal_comma_number(s)) s[s.find(',')] = '.';
      const auto v = parse_number(s);
      if (v && std::isfinite(*v)) {
        d.channels[j].push_back(*v);
        continue;
      }
      if (d.missing.count++ == 0)
        d.missing.first = "line " + std::to_string(l.number) + ", " + column_label(t, c) + ": " +
                          (s.empty()                  ? std::string("the cell is empty")
                           : !v && decimal_comma_number(s) ? quote_token(s) + " is not a number: it has a decimal comma "
                                                                                "(give --decimal , to read it)"
                                                          : quote_token(s) + (v ? " is not a finite number" : " is not a number"));
      d.channels[j].push_back(std::nan(""));
    }
  }
  if (rows == 0) throw bad_data(t.header ? "has a header row but no values" : "holds no values");
}

}  // namespace kcli
