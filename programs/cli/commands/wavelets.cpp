// korvane wavelets [NAME]
#include <cstdio>
#include <string>

#include "../commands.hpp"
#include "../engine.hpp"
#include "../failure.hpp"
#include "../io/files.hpp"

namespace kcli {

// Prints either a table of the wavelets the engine offers, when no name is given, or the filters
// of the one named. An unknown name ends in a usage error that suggests others of its family. The
// text is gathered in one string and written at the end, so a failure on the way leaves no partial
// listing.
int run_wavelets(const wavelets_options& o) {
  std::string out;
  char line[160];
  if (o.name.empty()) {
    std::snprintf(line, sizeof line, "%-10s %-7s %6s %11s %18s\n", "name", "family", "taps", "orthogonal",
                  "vanishing moments");
    out += line;
    for (const auto& w : engine::wavelets()) {
      // A negative count is a marker rather than a number, and prints as a dash.
      const std::string moments = w.vanishing_moments < 0 ? "-" : std::to_string(w.vanishing_moments);
      std::snprintf(line, sizeof line, "%-10s %-7s %6d %11s %18s\n", w.name.c_str(), w.family.c_str(),
                    w.filter_length, w.orthogonal ? "yes" : "no", moments.c_str());
      out += line;
    }
    write_output("-", out);
    return status_ok;
  }
  if (!engine::is_wavelet(o.name)) {
    std::string near;
    // The family is the text before the first digit or dot, so "db99" looks for names starting
    // with "db". A name that begins with a digit gives an empty family, which is skipped below
    // because it would match every name.
    const std::string family = o.name.substr(0, o.name.find_first_of("0123456789."));
    for (const auto& w : engine::wavelets())
      if (!family.empty() && w.name.rfind(family, 0) == 0) near += (near.empty() ? "" : " ") + w.name;
    throw bad_usage(o.name + " is not a wavelet",
                    near.empty() ? "'korvane wavelets' lists them" : "of that family there are: " + near);
  }
  const engine::wavelet_filters f = engine::filters(o.name);
  const std::string moments =
      f.info.vanishing_moments < 0 ? "-" : std::to_string(f.info.vanishing_moments);
  out += "# " + f.info.name + ": family " + f.info.family + ", " + std::to_string(f.info.filter_length) +
         " taps, " + (f.info.orthogonal ? "orthogonal" : "biorthogonal") + ", vanishing moments " + moments + "\n";
  std::snprintf(line, sizeof line, "%5s %24s %24s %24s %24s\n", "index", "dec_lo", "dec_hi", "rec_lo", "rec_hi");
  out += line;
  for (std::size_t i = 0; i < f.dec_lo.size(); ++i) {
    // Seventeen significant digits let each double be read back exactly. The index runs over
    // dec_lo, so the other three filters must be as long.
    std::snprintf(line, sizeof line, "%5zu %24.17g %24.17g %24.17g %24.17g\n", i, f.dec_lo[i], f.dec_hi[i],
                  f.rec_lo[i], f.rec_hi[i]);
    out += line;
  }
  write_output("-", out);
  return status_ok;
}

}  // namespace kcli
