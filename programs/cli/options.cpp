/*
 * Turns option texts into checked values and pairs every input with its output, refusing what does
 * not fit before any data is read. plan_outputs expands folders, assigns outputs, looks for
 * clashes and only then makes the --outdir folder. The remaining functions stand apart from it and
 * parse or check one option each; they share no state, so they may be called in any order. Bad
 * values are thrown as bad_usage, except in parse_dt, which returns false and leaves the message
 * to its caller.
 */
#include "options.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "failure.hpp"
#include "io/files.hpp"
#include "io/numbers.hpp"

namespace kcli {

namespace fs = std::filesystem;

namespace {

// The files of known formats in a folder (and with `recursive` in its
// subfolders, hidden ones aside); `skipped` counts the subfolders left out.
void folder_files(const std::string& in, bool recursive, std::vector<std::string>& files, std::size_t& skipped,
                  std::error_code& ec) {
  for (const auto& e : fs::directory_iterator(in, ec)) {
    const std::string name = e.path().filename().string();
    // Tested before the kind of entry, so a hidden subfolder is neither entered nor counted in
    // `skipped`.
    if (name.empty() || name.front() == '.') continue;
    std::error_code ec2;
    // ec2 is apart from ec so that one entry that cannot be examined (a dangling link, say) is
    // passed over and not reported as a failure of the folder.
    if (e.is_directory(ec2)) {
      if (recursive)
        folder_files(e.path().string(), true, files, skipped, ec);
      else
        ++skipped;
      continue;
    }
    if (!e.is_regular_file(ec2)) continue;
    if (format_of_path(name)) files.push_back(e.path().string());
  }
}

// Names that are not folders pass through unchecked, missing files and unknown extensions
// included; only files found in a folder are filtered by format.
std::vector<std::string> expand_inputs(const std::vector<std::string>& inputs, bool recursive) {
  std::vector<std::string> out;
  for (const auto& in : inputs) {
    std::error_code ec;
    if (in != "-" && fs::is_directory(in, ec)) {
      std::vector<std::string> files;
      std::size_t skipped = 0;
      folder_files(in, recursive, files, skipped, ec);
      // Printed before the errors below, so a folder holding nothing but subfolders gives the hint
      // about --recursive as well as the refusal.
      if (skipped > 0)
        std::fprintf(stderr, "korvane: note: %s holds %zu %s, not read (give --recursive to read them too)\n",
                     in.c_str(), skipped, skipped == 1 ? "subfolder" : "subfolders");
      if (ec) throw bad_usage("cannot read the folder " + in + ": " + ec.message());
      if (files.empty())
        throw bad_usage("the folder " + in + " holds no file it reads", "it reads " + format_list() + " files");
      // Directory order is unspecified, so sorting makes runs repeatable. Each folder is sorted by
      // itself: z.csv followed by a folder d with b.csv and a.csv gives z.csv, d/a.csv, d/b.csv.
      std::sort(files.begin(), files.end());
      out.insert(out.end(), files.begin(), files.end());
    } else {
      out.push_back(in);
    }
  }
  return out;
}

}  // namespace

std::vector<batch_item> plan_outputs(const file_options& o, const std::string& command,
                                     const std::string& extension_of_output) {
  if (o.inputs.empty()) throw bad_usage("no input given", "korvane " + command + " FILE... (or - for standard input)");
  if (o.jobs < 1) throw bad_usage("--jobs " + std::to_string(o.jobs) + ": at least 1");
  // Expanded before the counts below, so that -o with one folder of two files is refused as two
  // inputs.
  const std::vector<std::string> inputs = expand_inputs(o.inputs, o.recursive);
  // None of the three is allowed too: a single input then goes to standard output.
  const int ways = (o.output.empty() ? 0 : 1) + (o.outdir.empty() ? 0 : 1) + (o.in_place ? 1 : 0);
  if (ways > 1) throw bad_usage("-o, --outdir and --in-place exclude each other");
  std::vector<batch_item> items;
  for (const auto& in : inputs) {
    batch_item item{in, ""};
    if (!o.output.empty()) {
      if (inputs.size() > 1)
        throw bad_usage("-o names one output, and there are " + std::to_string(inputs.size()) + " inputs",
                        "write them into a folder with --outdir DIR");
      item.output = o.output;
    } else if (!o.outdir.empty()) {
      if (in == "-") throw bad_usage("standard input has no name to write under --outdir", "use -o FILE");
      fs::path name = fs::path(in).filename();
      // Only the last extension changes: run/x.csv with ".txt" becomes x.txt in the output folder.
      if (!extension_of_output.empty()) name.replace_extension(extension_of_output);
      item.output = (fs::path(o.outdir) / name).string();
    } else if (o.in_place) {
      if (in == "-") throw bad_usage("--in-place needs a file, not standard input");
      item.output = in;
    } else {
      if (inputs.size() > 1)
        throw bad_usage("there are " + std::to_string(inputs.size()) + " inputs and nowhere to write them",
                        "give --outdir DIR, or --in-place to replace each input");
      item.output = "-";
    }
    items.push_back(std::move(item));
  }
  // No output may replace an input (unless --in-place), nor another output.
  // Files are told apart by device and inode, so links and other spellings
  // of a name count as the same file.
  std::map<std::pair<dev_t, ino_t>, std::string> input_files;
  // Inputs that cannot be examined are left out of the map, and a file given twice keeps the first
  // name it was given by.
  for (const auto& in : inputs) {
    struct stat st;
    if (in != "-" && ::stat(in.c_str(), &st) == 0) input_files.emplace(std::make_pair(st.st_dev, st.st_ino), in);
  }
  std::set<std::string> seen;
  for (const auto& item : items) {
    if (item.output == "-") continue;
    // Compared as text, since an output may not exist yet and then has no inode: out/./a.txt and
    // out/a.txt give one key. This also catches the same file listed twice under --in-place.
    const std::string key = fs::absolute(item.output).lexically_normal().string();
    if (!seen.insert(key).second)
      throw bad_usage("two inputs would both be written to " + item.output,
                      "inputs of the same name from different folders need different --outdir runs");
    if (o.in_place) continue;
    struct stat st;
    // An output that does not exist yet cannot be one of the inputs.
    if (::stat(item.output.c_str(), &st) != 0) continue;
    const auto it = input_files.find(std::make_pair(st.st_dev, st.st_ino));
    if (it != input_files.end())
      throw bad_usage("the output " + item.output + " is the input " + it->second + ": it would be overwritten",
                      "choose another output, or give --in-place to replace the input");
  }
  std::vector<planned_output> planned;
  for (const auto& item : items) planned.push_back({item.output, "-o"});
  check_paths(inputs, planned, o.in_place);
  if (!o.outdir.empty()) {
    std::error_code ec;
    // Kept last, so a command refused by the checks above leaves no new folder behind. Missing
    // parents are made too, and a folder already there is no error.
    fs::create_directories(o.outdir, ec);
    if (ec) throw bad_usage("cannot make the folder " + o.outdir + ": " + ec.message());
  }
  return items;
}

read_options reading(const file_options& o) {
  read_options r;
  if (!o.input_format.empty()) {
    r.fmt = parse_format(o.input_format);
    if (!r.fmt) throw bad_usage("--input-format " + quote_token(o.input_format) + " is not a format", "formats: " + format_list());
  }
  r.columns = o.columns;
  r.decimal_comma = o.decimal == ",";
  if (!o.channel.empty()) {
    std::size_t a = 0;
    for (;;) {
      // min turns "no comma found" into the end of the text. For "1,12" the items are [0,1) and
      // [2,4), and the loop ends at 4; for "1," the second item is empty and is refused.
      const std::size_t e = std::min(o.channel.find(',', a), o.channel.size());
      const std::string item = o.channel.substr(a, e - a);
      // The order matters: stoi runs only on one to four digits, so it can neither throw nor
      // overflow. Channels go from 1 to 9999.
      if (item.empty() || item.size() > 4 || item.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(item) < 1)
        throw bad_usage("--channel " + quote_token(o.channel) + ": give a channel number from 1, several as 1,2");
      r.channels.push_back(std::stoi(item));
      if (e == o.channel.size()) break;
      a = e + 1;
    }
  }
  return r;
}

nan_policy nan_of(const file_options& o) {
  const auto p = parse_nan_policy(o.nan);
  if (!p) throw bad_usage("--nan " + quote_token(o.nan) + ": choose refuse, interpolate or zero");
  return *p;
}

format output_format(const file_options& o, const std::string& output, format fallback) {
  if (!o.output_format.empty()) {
    const auto f = parse_format(o.output_format);
    if (!f) throw bad_usage("--output-format " + quote_token(o.output_format) + " is not a format", "formats: " + format_list());
    return *f;
  }
  // An unknown extension is no error here, unlike an unknown --output-format: the fallback is
  // used.
  if (output != "-")
    if (const auto f = format_of_path(output)) return *f;
  return fallback;
}

// Text formats pass even on a terminal, and binary ones pass when standard output is a pipe or a
// file.
void check_terminal_output(const std::string& output, format f) {
  if (output == "-" && is_binary(f) && ::isatty(STDOUT_FILENO))
    throw bad_usage(std::string("will not write ") + format_name(f) + " data to the terminal",
                    "give -o FILE, or redirect standard output");
}

int parse_level(const std::string& text, const std::string& option) {
  if (text == "auto") return 0;
  // At most two digits keeps stoi in range. 0 stands for auto in the result, so a typed "0" is
  // refused; "08" gives 8, while "65" and "064" are refused.
  if (!text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos) {
    const int v = std::stoi(text);
    if (v >= 1 && v <= 64) return v;
  }
  throw bad_usage(option + " " + quote_token(text) + ": give a number of levels (1 or more) or auto");
}

namespace {

// The end of the number that starts at `from` in `text` (digits, point, sign, exponent).
std::size_t number_end(const std::string& text, std::size_t from) {
  std::size_t end = from;
  // A loose scan that would also take "1-2"; parse_number judges the result. An e counts only
  // before a digit or sign: "1e-3s" stops at the s, but "2eV" stops after the 2 and leaves eV as
  // the unit.
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                               text[end] == '+' || text[end] == '-' ||
                               ((text[end] == 'e' || text[end] == 'E') && end + 1 < text.size() &&
                                (std::isdigit(static_cast<unsigned char>(text[end + 1])) || text[end + 1] == '-' ||
                                 text[end + 1] == '+'))))
    ++end;
  return end;
}

}  // namespace

// dt and unit are written only on success, so a caller's values survive a refusal. The number must
// be finite and above zero.
bool parse_dt(const std::string& text, double& dt, std::string& unit) {
  std::size_t end = number_end(text, 0);
  auto v = parse_number(text.substr(0, end));
  if (!v || !(*v > 0) || !std::isfinite(*v)) return false;
  // A fraction: 1/12years, 1/44100 s.
  if (end < text.size() && text[end] == '/') {
    // In "1/12years" the slash is at 1 and the divisor ends at 4, giving 1/12 and the unit
    // "years".
    const std::size_t d_end = number_end(text, end + 1);
    const auto d = parse_number(text.substr(end + 1, d_end - end - 1));
    if (!d || !(*d > 0) || !std::isfinite(*d)) return false;
    v = *v / *d;
    // Two finite numbers can still divide to zero or infinity, as 1e-300/1e300 does, so the
    // quotient is tested again.
    if (!(*v > 0) || !std::isfinite(*v)) return false;
    end = d_end;
  }
  // Bytes from 0x80 up are let through below, so a unit may begin with a UTF-8 letter such as the
  // µ of µs.
  std::size_t u = end;
  while (u < text.size() && text[u] == ' ') ++u;
  // A unit is a word, not more arithmetic ("1/12/2", "2*3").
  if (u < text.size() && !std::isalpha(static_cast<unsigned char>(text[u])) &&
      static_cast<unsigned char>(text[u]) < 0x80)
    return false;
  dt = *v;
  unit = text.substr(u);
  return true;
}

std::string plot_name_for(const std::string& plot, const std::string& input, bool batch) {
  if (!batch || plot.empty()) return plot;
  const fs::path p(plot);
  const std::string stem = fs::path(input).stem().string();
  return (p.parent_path() / (p.stem().string() + "-" + stem + p.extension().string())).string();
}

void check_output_folder(const std::string& option, const std::string& path) {
  if (path.empty() || path == "-") return;
  const fs::path folder = fs::path(path).parent_path();
  // A bare file name has no parent part and goes to the current folder.
  if (folder.empty()) return;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  // Tells a parent that is missing from one that is there but is, say, a plain file, as each needs
  // its own advice.
  const bool exists = fs::exists(folder, ec);
  throw bad_usage(option + " " + path + ": " + (exists ? "" : "the folder ") + folder.string() +
                      (exists ? " is not a folder" : " does not exist"),
                  exists ? "choose a path in a folder" : "make it first (mkdir -p " + folder.string() + ")");
}

}  // namespace kcli
