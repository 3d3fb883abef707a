// The extension modes and the n-dimensional transforms against PyWavelets:
// every case of tests/data/ndmodes_fixtures.txt (tools/ndmodes_fixtures.py)
// recomputed here, each result array compared by its shape and two weighted
// sums to 1e-12 of its scale (plus 1e-13 a value); then the refusals.
#include <korvane/korvane.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using korvane::array_view;
using korvane::mode;
using korvane::ndarray;
using korvane::wavelet;
using idx = std::ptrdiff_t;

// One data line of the fixture: a case id, the name of an array, then its shape and three sums.
// For the names "levels" and "v" the third field is kept as text and the shape stays empty.
struct Expected {
  std::string name;
  std::vector<idx> shape;
  // c1 and c2 are sums under two different weightings and s is the sum of absolute values;
  // compare() recomputes all three with the same weights.
  double c1 = 0, c2 = 0, s = 0;
  std::string text;   // the value of "levels" / "v" lines
};

using Cases = std::vector<std::pair<std::string, std::vector<Expected>>>;

// Turns "5x6x7" into {5, 6, 7}. The text "0" stands for a shape without axes, not for an axis of
// length 0.
std::vector<idx> parse_shape(const std::string& t) {
  std::vector<idx> s;
  if (t == "0") return s;
  std::stringstream in(t);
  std::string part;
  while (std::getline(in, part, 'x')) s.push_back(std::stoll(part));
  return s;
}

// Reads the file once, on first use, and groups its lines by case id. A file that can't be opened
// is a failure that does not stop the test; the list is then empty, and the checks on the number
// of cases fail as well.
const Cases& fixture() {
  static const Cases cases = [] {
    Cases c;
    std::ifstream in(KORVANE_TEST_DATA_DIR "/ndmodes_fixtures.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    // Maps an id to its index in c. An index stays valid when the vector grows, where a pointer or
    // reference to the element would not.
    std::map<std::string, std::size_t> at;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::stringstream ls(line);
      std::string id, name, third;
      ls >> id >> name >> third;
      Expected e;
      e.name = name;
      if (name == "levels" || name == "v") {
        e.text = third;
      } else {
        e.shape = parse_shape(third);
        ls >> e.c1 >> e.c2 >> e.s;
      }
      // The first line of an id opens its case and later ones join it, so the lines of a case need
      // not be adjacent. Cases keep the order of their first appearance.
      auto it = at.find(id);
      if (it == at.end()) {
        at[id] = c.size();
        c.push_back({id, {}});
        it = at.find(id);
      }
      c[it->second].second.push_back(std::move(e));
    }
    return c;
  }();
  return cases;
}

// An empty string gives no parts, and a separator at the end adds no empty part: "a/b/" gives two.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

// "0,2" becomes {0, 2}. The word "all" becomes an empty list, which is handed to dwtn and idwtn as
// it is.
std::vector<int> parse_axes(const std::string& t) {
  std::vector<int> a;
  if (t == "all") return a;
  for (auto& p : split(t, ',')) a.push_back(std::stoi(p));
  return a;
}

// A repeatable signal in [-0.5, 0.5): sample 0 is 13/1009 - 0.5, sample 1 is 869/1009 - 0.5. It
// repeats after 1009 samples. The fixture's sums belong to these very values, so a change of the
// formula needs new fixtures.
std::vector<double> signal(idx n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (idx i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = static_cast<double>((i * 7919 + 13) % 1009) / 1009.0 - 0.5;
  return x;
}

// Fills the array in C order, the last axis running fastest: shape {3, 4} takes samples 0 to 3 as
// its first row. An empty shape gives the product 1 and so a single value.
ndarray signal_array(const std::vector<idx>& shape) {
  idx n = 1;
  for (idx s : shape) n *= s;
  return ndarray{shape, signal(n)};
}

// The length is read before the vector is moved from; read afterwards, it would no longer be that
// of the data.
ndarray line(std::vector<double> v) {
  const idx n = static_cast<idx>(v.size());
  return ndarray{{n}, std::move(v)};
}

// The results of one case, by the fixture's array names.
using Results = std::map<std::string, ndarray>;

// Goes through the expected arrays, so a result that the fixture does not name is ignored. Every
// mismatch adds to the caller's failure count, which decides when to stop.
void compare(const std::string& id, const std::vector<Expected>& expected, const Results& got, int& failures) {
  for (const Expected& e : expected) {
    if (!e.text.empty() && e.shape.empty() && e.name != "levels" && e.name != "v") continue;
    if (e.name == "levels" || e.name == "v") continue;   // checked by the case itself
    auto it = got.find(e.name);
    if (it == got.end()) {
      ADD_FAILURE() << id << ": no result " << e.name;
      ++failures;
      continue;
    }
    const ndarray& a = it->second;
    // The shape has to agree first, because the sums below run over the flat data and can't tell a
    // 2 x 6 array from a 3 x 4 one.
    if (a.shape != e.shape) {
      ADD_FAILURE() << id << " " << e.name << ": shape differs";
      ++failures;
      continue;
    }
    double c1 = 0, c2 = 0, s = 0;
    for (std::size_t i = 0; i < a.data.size(); ++i) {
      // The weights repeat after 7 and 17 values, so values that trade places usually change a
      // sum. Positions 0 and 7 both weigh 1 in c1, but -8 and 5 in c2.
      c1 += (1.0 + static_cast<double>(i % 7) / 7.0) * a.data[i];
      c2 += (static_cast<double>((31 * i) % 17) - 8.0) * a.data[i];
      s += std::fabs(a.data[i]);
    }
    // 1e-12 of the sums' scale, and an absolute 1e-13 a value (inputs lie
    // in [-0.5, 0.5]) for bands that are rounding noise around zero
    const double tol = 1e-12 * 8.0 * e.s + 8e-13 * static_cast<double>(a.data.size());
    // The factor 8 in the tolerance is the largest weight of c2. For 100 values with an absolute
    // sum of 25 the tolerance is 2e-10 + 8e-11 = 2.8e-10.
    if (std::fabs(c1 - e.c1) > tol || std::fabs(c2 - e.c2) > tol || std::fabs(s - e.s) > tol) {
      ADD_FAILURE() << id << " " << e.name << ": sums " << c1 << " " << c2 << " " << s << ", PyWavelets " << e.c1
                    << " " << e.c2 << " " << e.s;
      ++failures;
    }
  }
}

// Runs every case whose id starts with `family` + "/".
void run_family(const std::string& family,
                const std::function<Results(const std::vector<std::string>&, const std::vector<Expected>&)>& run) {
  int count = 0, failures = 0;
  for (auto& [id, expected] : fixture()) {
    // The first part is compared whole, so "pad" does not pick up the cases of "pad2", nor
    // "wavedecn" those of "wavedecn_axes".
    const auto parts = split(id, '/');
    if (parts[0] != family) continue;
    ++count;
    try {
      // An exception from the case is reported under its id and counted as one failure, and the
      // remaining cases still run.
      compare(id, expected, run(parts, expected), failures);
    } catch (const std::exception& ex) {
      ADD_FAILURE() << id << ": " << ex.what();
      ++failures;
    }
    // Ends the family once more than 20 arrays are wrong, so that one broken kernel does not flood
    // the log.
    if (failures > 20) break;
  }
  // Without this a misspelt family or an empty fixture would pass with nothing compared.
  EXPECT_GT(count, 0) << family;
}

// The views point into the arrays of b and own nothing: b must outlive them, and its arrays must
// not be resized or erased meanwhile.
std::map<std::string, array_view> views(const korvane::band_map& b) {
  std::map<std::string, array_view> v;
  for (auto& [k, a] : b) v.emplace(k, a.view());
  return v;
}

// The id is dwt/wavelet/mode/length. Besides the full inverse, each band is inverted alone, with
// an empty list in place of the other.
TEST(ModesNdFixtures, DwtIdwtEveryModeAndWavelet) {
  run_family("dwt", [](const std::vector<std::string>& p, const std::vector<Expected>&) {
    const wavelet w(p[1]);
    const mode m = korvane::parse_mode(p[2]);
    const auto x = signal(std::stoll(p[3]));
    auto r = korvane::dwt(x, w, m);
    Results out;
    out["idwt"] = line(korvane::idwt(r.a, r.d, w, m));
    out["idwt_a"] = line(korvane::idwt(r.a, {}, w, m));
    out["idwt_d"] = line(korvane::idwt({}, r.d, w, m));
    // The bands are moved out last, since the three inverses above still read them.
    out["a"] = line(std::move(r.a));
    out["d"] = line(std::move(r.d));
    return out;
  });
}

// The id is wavedec/wavelet/mode/length/level. The list cs starts with the approximation, followed
// by the details from the coarsest to the finest.
TEST(ModesNdFixtures, WavedecWaverecEveryLevel) {
  run_family("wavedec", [](const std::vector<std::string>& p, const std::vector<Expected>&) {
    const wavelet w(p[1]);
    const mode m = korvane::parse_mode(p[2]);
    const auto x = signal(std::stoll(p[3]));
    auto cs = korvane::wavedec(x, w, m, std::stoi(p[4]));
    Results out;
    for (std::size_t j = 0; j < cs.size(); ++j) out["c" + std::to_string(j)] = line(cs[j]);
    // The blocks have been copied to the results by now, so they are compared unchanged. Halving
    // the coarsest details means that the inverse has to work from the coefficients and does not
    // just return the signal.
    for (double& v : cs[1]) v *= 0.5;
    out["waverec"] = line(korvane::waverec(cs, w, m));
    return out;
  });
}

// The id is pad/mode/length followed by the two pad widths.
TEST(ModesNdFixtures, Pad) {
  run_family("pad", [](const std::vector<std::string>& p, const std::vector<Expected>&) {
    const auto x = signal(std::stoll(p[2]));
    return Results{{"p", line(korvane::pad(x, std::stoi(p[3]), std::stoi(p[4]), korvane::parse_mode(p[1])))}};
  });
  run_family("pad2", [](const std::vector<std::string>& p, const std::vector<Expected>&) {
    const ndarray x = signal_array({3, 4});
    // One pair of widths per axis: the 3 x 4 array grows to 3 + 1 + 2 = 6 rows and 4 + 3 + 1 = 8
    // columns.
    const std::pair<int, int> widths[] = {{1, 2}, {3, 1}};
    return Results{{"p", korvane::pad(x.view(), widths, korvane::parse_mode(p[1]))}};
  });
}

TEST(ModesNdFixtures, DowncoefUpcoef) {
  run_family("downcoef", [](const std::vector<std::string>& p, const std::vector<Expected>&) {
    const wavelet w(p[1]);
    // The length is fixed at 13, so the id has no field for it: it holds wavelet, band letter,
    // level and mode.
    const auto x = signal(13);
    return Results{{"v", line(korvane::downcoef(p[2][0], x, w, korvane::parse_mode(p[4]), std::stoi(p[3])))}};
  });
  run_family("upcoef", [](const std::vector<std::string>& p, const std::vector<Expected>&) {
    const wavelet w(p[1]);
    const auto x = signal(13);
    // Here the first 5 samples serve as the coefficients to be raised, and the id's last two
    // numbers go straight to upcoef.
    return Results{{"v", line(korvane::upcoef(p[2][0], std::span(x).first(5), w, std::stoi(p[3]), std::stoi(p[4])))}};
  });
}

// The id is dwtn/shape/wavelet/mode/axes.
TEST(ModesNdFixtures, DwtnIdwtnOneToFourDimensions) {
  run_family("dwtn", [](const std::vector<std::string>& p, const std::vector<Expected>& expected) {
    const wavelet w(p[2]);
    const mode m = korvane::parse_mode(p[3]);
    const auto axes = parse_axes(p[4]);
    const ndarray x = signal_array(parse_shape(p[1]));
    Results out = korvane::dwtn(x.view(), w, m, axes);
    // The views stay valid while further results go into the same map, because inserting into a
    // std::map does not move the elements it already holds.
    const auto all = views(out);
    out["idwtn"] = korvane::idwtn(all, w, m, axes);
    for (const Expected& e : expected)
      if (e.name.rfind("idwtn_no_", 0) == 0) {
        // The fixture's name says which band to leave out: "idwtn_no_ad" loses its first 9
        // characters and "ad" is erased. The copy holds views, so no band data is duplicated and
        // the full set stays intact for the next name.
        auto some = all;
        some.erase(e.name.substr(9));
        out[e.name] = korvane::idwtn(some, w, m, axes);
      }
    return out;
  });
}

TEST(ModesNdFixtures, Dwt2AlongChosenAxes) {
  run_family("dwt2", [](const std::vector<std::string>& p, const std::vector<Expected>&) {
    const wavelet w("db2");
    const mode m = korvane::parse_mode(p[1]);
    const ndarray x = signal_array({5, 6, 7});
    // Axis 1 lies between the two transformed axes and keeps its length of 6, which makes the
    // passes step over values that are not neighbours in memory.
    const int axes[] = {0, 2};
    auto r = korvane::dwt2(x.view(), w, m, axes);
    Results out;
    // The empty view in third place leaves the v band out of the inverse. This call has to come
    // before the moves below, which empty the arrays it reads.
    out["idwt2"] = korvane::idwt2(r.a.view(), r.h.view(), array_view(), r.d.view(), w, m, axes);
    out["a"] = std::move(r.a);
    out["h"] = std::move(r.h);
    out["v"] = std::move(r.v);
    out["d"] = std::move(r.d);
    return out;
  });
}

// Collects the bands under level index plus key, such as "0da", index 0 being the coarsest level,
// and adds the inverse that rec computes. With perturb the coefficients in r are changed before
// that inverse, which needs at least one level.
Results wavedecn_results(korvane::wavedecn_result& r, const std::function<ndarray(const array_view&,
                                                                                  const std::vector<korvane::band_view_map>&)>& rec,
                         bool perturb) {
  Results out;
  out["approx"] = r.approx;
  for (std::size_t j = 0; j < r.details.size(); ++j)
    for (auto& [k, a] : r.details[j]) out[std::to_string(j) + k] = a;
  if (perturb) {
    for (auto& [k, a] : r.details[0])
      for (double& v : a.data) v *= 0.5;
    // The map is sorted by key, so the first band of the finest level goes: "ad" in two
    // dimensions, "aad" in three. With a single level this is the level halved just above.
    r.details.back().erase(r.details.back().begin());
  }
  // The views are made only now, after the erase, so that none refers to the band removed.
  std::vector<korvane::band_view_map> det;
  for (auto& lvl : r.details) det.push_back(views(lvl));
  out["waverecn"] = rec(r.approx.view(), det);
  return out;
}

// The id is wavedecn/shape/wavelet/mode/level. The final true asks for the inverse of changed
// coefficients, with one band absent.
TEST(ModesNdFixtures, WavedecnWaverecnEveryLevel) {
  run_family("wavedecn", [](const std::vector<std::string>& p, const std::vector<Expected>&) {
    const wavelet w(p[2]);
    const mode m = korvane::parse_mode(p[3]);
    const ndarray x = signal_array(parse_shape(p[1]));
    auto r = korvane::wavedecn(x.view(), w, m, std::stoi(p[4]));
    return wavedecn_results(r, [&](const array_view& a, const std::vector<korvane::band_view_map>& d) {
      return korvane::waverecn(a, d, w, m);
    }, true);
  });
}

TEST(ModesNdFixtures, WavedecnPerAxisWaveletsAndModes) {
  run_family("wavedecn_axes", [](const std::vector<std::string>& p, const std::vector<Expected>&) {
    const wavelet w0("db2"), w1("haar"), w2("sym4");
    const wavelet* ws[] = {&w0, &w1, &w2};
    const mode ms[] = {mode::zero, mode::smooth, mode::periodization};
    // The axes are given out of order, and both directions must get the same three lists. A mix-up
    // between an axis's number and its place in the list shows in the bands, as the three lengths,
    // wavelets and modes all differ.
    const int axes[] = {2, 0, 1};
    const ndarray x = signal_array({9, 10, 11});
    auto r = korvane::wavedecn(x.view(), ws, ms, std::stoi(p[1]), axes);
    return wavedecn_results(r, [&](const array_view& a, const std::vector<korvane::band_view_map>& d) {
      return korvane::waverecn(a, d, ws, ms, axes);
    }, false);
  });
}

// The classes give back the signal's own length; PyWavelets' inverse of an
// odd length is one longer, so that one is not compared.
std::vector<Expected> without_longer_inverse(const std::vector<Expected>& expected, const std::string& name,
                                             const std::vector<idx>& shape) {
  // Drops an entry only if it has the given name and another shape. For 13 samples the fixture's
  // inverse has shape {14} and goes, while the coefficient blocks are kept.
  std::vector<Expected> out;
  for (const Expected& e : expected)
    if (e.name != name || e.shape == shape) out.push_back(e);
  return out;
}

// The transform classes (the C records' storage) in every mode: wavedec's
// and two-dimensional wavedecn's cases, where the class takes the level.
TEST(ModesNdFixtures, TransformClassesTakeEveryMode) {
  int failures = 0;
  for (auto& [id, expected] : fixture()) {
    const auto p = split(id, '/');
    if (p[0] != "wavedec") continue;
    const idx n = std::stoll(p[3]);
    const int J = std::stoi(p[4]);
    // The class has its own limit on levels, found from the length alone; fixture cases beyond it
    // are left out.
    if (J < 1 || J > korvane::max_level(korvane::method::dwt, static_cast<int>(n))) continue;
    const wavelet w(p[1]);
    const mode m = korvane::parse_mode(p[2]);
    korvane::transform t(w, korvane::method::dwt, static_cast<int>(n), J);
    t.set_extension(korvane::extension_of(m));
    ASSERT_EQ(t.get_extension(), korvane::extension_of(m)) << id;
    t.forward(signal(n));
    Results out;
    // The coefficients lie in one flat array, first the approximation and then the details from
    // coarsest to finest. The running offset cuts it into J + 1 blocks, which get wavedec's names
    // c0 to cJ.
    const auto lengths = t.level_lengths();
    std::size_t at = 0;
    for (int j = 0; j <= J; ++j) {
      const auto len = static_cast<std::size_t>(lengths[static_cast<std::size_t>(j)]);
      out["c" + std::to_string(j)] = line(std::vector<double>(t.coefficients().begin() + static_cast<idx>(at),
                                                              t.coefficients().begin() + static_cast<idx>(at + len)));
      at += len;
    }
    // The class counts levels from the finest, so detail(J) is the block "c1" that the wavedec
    // case halves. The change is made in the transform's own storage, which inverse() then reads.
    for (double& v : t.detail(J)) v *= 0.5;
    out["waverec"] = line(t.inverse());
    compare(id, without_longer_inverse(expected, "waverec", {n}), out, failures);
    if (failures > 20) break;
  }
  for (auto& [id, expected] : fixture()) {
    const auto p = split(id, '/');
    if (p[0] != "wavedecn") continue;
    const auto shape = parse_shape(p[1]);
    const int J = std::stoi(p[4]);
    if (shape.size() != 2 || J < 1) continue;
    const int rows = static_cast<int>(shape[0]), cols = static_cast<int>(shape[1]);
    // The shorter side decides how many levels the class takes.
    if (J > korvane::max_level(korvane::method::dwt, std::min(rows, cols))) continue;
    const wavelet w(p[2]);
    const mode m = korvane::parse_mode(p[3]);
    korvane::transform2 t(w, korvane::method::dwt, rows, cols, J);
    t.set_extension(korvane::extension_of(m));
    const ndarray x = signal_array(shape);
    t.forward(x.data);
    Results out;
    // Copies a block out of the transform's storage, so the halving further down does not alter a
    // result already taken.
    auto take = [&](int level, korvane::band kind) {
      auto b = t.block(level, kind);
      return ndarray{{b.rows, b.cols}, std::vector<double>(b.values.begin(), b.values.end())};
    };
    out["approx"] = take(J, korvane::band::A);
    const std::pair<korvane::band, const char*> kinds[] = {
        {korvane::band::H, "da"}, {korvane::band::V, "ad"}, {korvane::band::D, "dd"}};
    // The class numbers levels from 1 at the finest, the fixture from 0 at the coarsest: with J =
    // 3, level 3 gives the names "0da", "0ad" and "0dd".
    for (int level = J; level >= 1; --level)
      for (auto [kind, key] : kinds) out[std::to_string(J - level) + key] = take(level, kind);
    // as wavedecn_results perturbs: the coarsest details halved, the finest "ad" absent
    for (auto [kind, key] : kinds)
      for (double& v : t.block(J, kind).values) v *= 0.5;
    // The class has storage for every band and can't leave one out, so zeros stand for the absent
    // band. It comes after the halving, so with J = 1 this band still ends as zero.
    for (double& v : t.block(1, korvane::band::V).values) v = 0.0;
    out["waverecn"] = ndarray{shape, t.inverse()};
    compare(id, without_longer_inverse(expected, "waverecn", shape), out, failures);
    if (failures > 20) break;
  }
  EXPECT_EQ(failures, 0);
}

// The id is fswavedecn/shape/wavelet/mode. One wavelet and one mode are passed for all axes.
TEST(ModesNdFixtures, FullySeparable) {
  run_family("fswavedecn", [](const std::vector<std::string>& p, const std::vector<Expected>& expected) {
    const wavelet w(p[2]);
    const wavelet* ws[] = {&w};
    const mode m = korvane::parse_mode(p[3]);
    const ndarray x = signal_array(parse_shape(p[1]));
    auto r = korvane::fswavedecn(x.view(), ws, std::span(&m, 1));
    // Joins the levels with commas, as in "3,2", to match the text of the fixture's "levels" line.
    std::string levels;
    for (int l : r.levels) levels += (levels.empty() ? "" : ",") + std::to_string(l);
    for (const Expected& e : expected)
      if (e.name == "levels") {
        EXPECT_EQ(levels, e.text) << p[1];
      }
    Results out;
    out["coeffs"] = r.coeffs;
    const ndarray f = signal_array(r.coeffs.shape);
    // Each coefficient gets its own factor, between 0.875 and 1.125 since f lies in [-0.5, 0.5). A
    // position mixed up in the inverse therefore shows. The untouched coefficients were copied to
    // the results first.
    for (std::size_t i = 0; i < r.coeffs.data.size(); ++i) r.coeffs.data[i] *= 1.0 + 0.25 * f.data[i];
    out["fswaverecn"] = korvane::fswaverecn(r);
    return out;
  });
}

// The id is swtn/shape/wavelet/level/flag, where "1" sets norm. The same flag has to go to the
// inverse.
TEST(ModesNdFixtures, StationaryNd) {
  run_family("swtn", [](const std::vector<std::string>& p, const std::vector<Expected>&) {
    const wavelet w(p[2]);
    const bool norm = p[4] == "1";
    const ndarray x = signal_array(parse_shape(p[1]));
    auto r = korvane::swtn(x.view(), w, std::stoi(p[3]), 0, {}, false, norm);
    Results out;
    for (std::size_t j = 0; j < r.levels.size(); ++j)
      for (auto& [k, a] : r.levels[j]) {
        // The copy must precede the scaling below, as the fixture holds the plain bands and the
        // inverse of the scaled ones.
        out[std::to_string(j) + k] = a;
        const ndarray f = signal_array(a.shape);
        for (std::size_t i = 0; i < a.data.size(); ++i) a.data[i] *= 1.0 + 0.25 * f.data[i];
      }
    // These views point into r.levels, so they see the scaled values, and r has to live until
    // iswtn returns.
    std::vector<korvane::band_view_map> lv;
    for (auto& l : r.levels) lv.push_back(views(l));
    out["iswtn"] = korvane::iswtn(lv, array_view(), w, {}, norm);
    return out;
  });
}

// These cases hold a single number each, which is compared as text; they need no array and so do
// not go through compare().
TEST(ModesNdFixtures, Helpers) {
  int n_cases = 0;
  for (auto& [id, expected] : fixture()) {
    const auto p = split(id, '/');
    if (p[0] == "max_level") {
      EXPECT_EQ(std::to_string(korvane::dwt_max_level(std::stoi(p[1]), std::stoi(p[2]))), expected[0].text) << id;
      ++n_cases;
    } else if (p[0] == "coeff_len") {
      EXPECT_EQ(std::to_string(korvane::dwt_coeff_len(std::stoi(p[1]), std::stoi(p[2]), korvane::parse_mode(p[3]))),
                expected[0].text)
          << id;
      ++n_cases;
    }
  }
  EXPECT_GT(n_cases, 0);
}

}  // namespace

namespace {

using korvane::refusal;

// The text of the refusal f throws ("" when it throws none).
template <class F>
std::string refusal_text(F&& f) {
  // Any other kind of exception passes through and fails the test, so it can't be mistaken for a
  // refusal or for success.
  try {
    f();
  } catch (const refusal& r) {
    return r.what();
  }
  return "";
}

TEST(ModesNd, ExtensionValuesNameTheModes) {
  // the two names of one extension, and what keeps to sym and per refuses the others
  for (const char* word : {"zero", "constant", "symmetric", "reflect", "periodic", "smooth", "antisymmetric",
                           "antireflect", "periodization"}) {
    const mode m = korvane::parse_mode(word);
    // Going to an extension and back must return the same mode, so no two of the nine modes may
    // share an extension.
    EXPECT_EQ(korvane::mode_of(korvane::extension_of(m)), m) << word;
  }
  EXPECT_EQ(korvane::extension_of(mode::symmetric), korvane::extension::sym);
  EXPECT_EQ(korvane::extension_of(mode::periodization), korvane::extension::per);
  EXPECT_STREQ(korvane::to_string(korvane::extension::sym), "sym");
  EXPECT_STREQ(korvane::to_string(korvane::extension::antireflect), "antireflect");
  const wavelet w("db2");
  korvane::packets pk(w, 64, 2);
  EXPECT_EQ(refusal_text([&] { pk.set_extension(korvane::extension::zero); }),
            "packets: extension \"zero\" is for transform and transform2; the packet transform takes sym or per");
  korvane::transform sw(w, korvane::method::swt, 64, 2);
  EXPECT_EQ(refusal_text([&] { sw.set_extension(korvane::extension::smooth); }),
            "set_extension: swt is periodic; only \"per\" is available");
  korvane::transform2 mo(w, korvane::method::modwt, 16, 16, 2);
  EXPECT_FALSE(refusal_text([&] { mo.set_extension(korvane::extension::reflect); }).empty());
  // The refused call must leave the extension that was set before.
  EXPECT_EQ(mo.get_extension(), korvane::extension::per);
  korvane::shrink_options o;
  o.ext = korvane::extension::constant;
  std::vector<double> x(64, 1.0), y(64);
  // Here it counts that the call is refused at all; the wording is left open.
  EXPECT_FALSE(refusal_text([&] { korvane::visushrink(x, 3, "db2", o, y); }).empty());
}

// Rows of 1024 values and more go through the other axes one output row at a
// time: the bands must be exactly those of one axis after the other.
TEST(ModesNd, LongRowsGiveTheBandsOfOneAxisAfterAnother) {
  struct Case {
    std::vector<idx> shape;
    std::vector<int> axes;
    const char* wavelet;
  };
  // A row here means the values behind the first axis, and all four shapes reach 1024: 1030, 3 *
  // 700 = 2100, 4 * 9 * 40 = 1440 and 2 * 600 = 1200.
  const Case cases[] = {{{7, 1030}, {0, 1}, "db2"},
                        {{5, 3, 700}, {0, 1, 2}, "sym4"},
                        {{6, 4, 9, 40}, {0, 3, 1}, "bior3.5"},
                        {{9, 2, 600}, {0, 2}, "haar"}};
  for (const Case& c : cases) {
    const ndarray x = signal_array(c.shape);
    const wavelet w(c.wavelet);
    for (const char* word : {"zero", "smooth", "symmetric", "antireflect", "periodization"}) {
      const mode m = korvane::parse_mode(word);
      const korvane::band_map all = korvane::dwtn(x.view(), w, m, c.axes);
      // The reference starts as the whole array under an empty key. Each axis splits every entry
      // in two and appends its letter, so two axes give "aa", "ad", "da" and "dd". The letters
      // follow the order of c.axes, as dwtn's keys do.
      korvane::band_map step{{"", x}};
      for (int ax : c.axes) {
        korvane::band_map next;
        const int one[] = {ax};
        for (auto& [key, arr] : step)
          for (auto& [k, b] : korvane::dwtn(arr.view(), w, m, one)) next.emplace(key + k, std::move(b));
        step = std::move(next);
      }
      ASSERT_EQ(all.size(), step.size());
      for (auto& [key, b] : all) {
        EXPECT_EQ(b.shape, step.at(key).shape) << word << " " << key;
        EXPECT_TRUE(b.data == step.at(key).data) << word << " " << c.wavelet << " " << key;
      }
      // and back: the inverse of the bands gives the signal
      const ndarray back = korvane::idwtn(views(all), w, m, c.axes);
      // Of the four shapes only {6, 4, 9, 40} gets past this line: its transformed axes, 6, 40 and
      // 4, are even.
      if (back.shape != x.shape) continue;   // odd lengths come back one longer
      double worst = 0;
      for (std::size_t i = 0; i < back.data.size(); ++i) worst = std::max(worst, std::fabs(back.data[i] - x.data[i]));
      EXPECT_LT(worst, 1e-12) << word << " " << c.wavelet;
    }
  }
}

// Long rows along the first axis: each level's approximation goes on to the
// next level row by row, never held whole. Sizes where the rows are handed
// over through a ring (two and three such levels, short axes where every row
// is held, a last level too short for it), with long filters and every
// mode: the bands are bit for bit those of one level after another.
TEST(ModesNd, WavedecnOfLongRowsEqualsOneLevelAfterAnother) {
  struct Case {
    std::vector<idx> shape;
    std::vector<int> axes;
    const char* wavelet;
    int level;
  };
  // With periodization, the rows of the 300 x 4200 array shrink to 2100, 1050 and 525 values, so
  // the first three levels have rows of 1024 or more and the fourth does not. The other modes add
  // a few values at each step, more for longer filters.
  const Case cases[] = {{{300, 4200}, {0, 1}, "db8", 4},
                        {{300, 4200}, {0, 1}, "coif5", 3},
                        {{130, 64, 70}, {0, 1, 2}, "bior3.5", 3},
                        {{97, 40, 53}, {0, 2, 1}, "db2", 4},
                        {{21, 3, 700}, {0, 2}, "sym5", 2}};
  const char* words[] = {"zero",   "constant",      "symmetric",   "reflect",      "periodic",
                         "smooth", "antisymmetric", "antireflect", "periodization"};
  for (const Case& c : cases) {
    const ndarray x = signal_array(c.shape);
    const wavelet w(c.wavelet);
    for (const char* word : words) {
      const mode m = korvane::parse_mode(word);
      const korvane::wavedecn_result r = korvane::wavedecn(x.view(), w, m, c.level, c.axes);
      ASSERT_EQ(r.details.size(), static_cast<std::size_t>(c.level)) << word;
      ndarray a = x;
      for (int j = 0; j < c.level; ++j) {
        korvane::band_map b = korvane::dwtn(a.view(), w, m, c.axes);
        // The key of only 'a's, such as "aa", is the approximation. It is not among the details,
        // hence the 1 added to their count below.
        const std::string all_a(c.axes.size(), 'a');
        // The details are stored from the coarsest level on, while this loop begins at the finest:
        // with 4 levels, j = 0 reads entry 3.
        const korvane::band_map& got = r.details[static_cast<std::size_t>(c.level - 1 - j)];
        ASSERT_EQ(got.size() + 1, b.size()) << word << " level " << j + 1;
        for (auto& [key, band] : got) {
          EXPECT_EQ(band.shape, b.at(key).shape) << word << " " << key;
          EXPECT_TRUE(band.data == b.at(key).data) << c.wavelet << " " << word << " level " << j + 1 << " " << key;
        }
        // The approximation feeds the next round. It is moved out last, when the bands of this
        // level have been compared.
        a = std::move(b.at(all_a));
      }
      EXPECT_EQ(r.approx.shape, a.shape) << word;
      EXPECT_TRUE(r.approx.data == a.data) << c.wavelet << " " << word << " approximation";
    }
  }
}

// The inverse along long rows goes one output row at a time along the first
// axis: bit for bit the inverse one axis after another (the last axis
// first), with every band, with one band missing, and with a whole half
// missing; odd lengths and strided (cut) bands among them.
TEST(ModesNd, InverseOfLongRowsEqualsOneAxisAfterAnother) {
  struct Case {
    std::vector<idx> shape;
    std::vector<int> axes;
    const char* wavelet;
  };
  const Case cases[] = {{{40, 1030}, {0, 1}, "db2"},
                        {{37, 45, 41}, {0, 1, 2}, "bior3.5"},
                        {{9, 3, 700}, {0, 2}, "sym5"},
                        {{30, 40, 50}, {0, 2, 1}, "db8"}};
  const char* words[] = {"zero",   "constant",      "symmetric",   "reflect",      "periodic",
                         "smooth", "antisymmetric", "antireflect", "periodization"};
  for (const Case& c : cases) {
    const ndarray x = signal_array(c.shape);
    const wavelet w(c.wavelet);
    for (const char* word : words) {
      const mode m = korvane::parse_mode(word);
      const korvane::band_map all = korvane::dwtn(x.view(), w, m, c.axes);
      // The key is "ad" for two axes and "add" for three: one band that is missing while its
      // neighbours are present.
      const std::string one_detail = "a" + std::string(c.axes.size() - 1, 'd');
      for (int drop = 0; drop < 3; ++drop) {
        korvane::band_map given;
        for (auto& [key, b] : all) {
          if (drop == 1 && key == one_detail) continue;
          // Drops every band that is detail along the first axis, so that the inverse has nothing
          // for that half.
          if (drop == 2 && key[0] == 'd') continue;
          given.emplace(key, b);
        }
        // the odd-numbered bands as views into arrays one longer along each axis
        std::map<std::string, ndarray> wide;
        // The views collected here point into both the bands of given and the arrays of wide.
        // Those two maps must stay alive and unchanged until both inverses are done.
        korvane::band_view_map in;
        int n = 0;
        for (auto& [key, b] : given) {
          // Counting from 0, the even bands go in as they are and the odd ones through a strided
          // view, so one call mixes both layouts.
          if (n++ % 2 == 0) {
            in.emplace(key, b.view());
            continue;
          }
          std::vector<idx> big = b.shape;
          for (idx& v : big) ++v;
          ndarray& wb = wide[key];
          // The surplus cells hold signal values, none of which is zero, so a pass that strays
          // outside the band picks up wrong numbers.
          wb = signal_array(big);
          std::vector<idx> st(big.size(), 1);
          // Strides are counted in values, in C order: a 2 x 4 band sits in a 3 x 5 array with
          // strides {5, 1}, so its element (1, 2), number 6 of the band, goes to offset 7.
          for (std::size_t i = big.size() - 1; i-- > 0;) st[i] = st[i + 1] * big[i + 1];
          std::vector<idx> at(big.size(), 0);
          for (std::size_t f = 0; f < b.data.size(); ++f) {
            idx off = 0;
            for (std::size_t i = 0; i < at.size(); ++i) off += at[i] * st[i];
            wb.data[static_cast<std::size_t>(off)] = b.data[f];
            // Steps the index like an odometer: the last axis moves first, and one that reaches
            // its end returns to 0 and carries. In a 2 x 4 band, (0, 3) is followed by (1, 0).
            for (std::size_t i = at.size(); i-- > 0;) {
              if (++at[i] < b.shape[i]) break;
              at[i] = 0;
            }
          }
          in.emplace(key, array_view(wb.data.data(), b.shape, st));
        }
        const ndarray got = korvane::idwtn(in, w, m, c.axes);
        // one axis after another: pairs of keys differing in the last letter merge
        // (from the same views: a strided band takes another kernel than its copy)
        korvane::band_view_map src = in;
        // Owns the arrays of the latest step, which the views in src refer to from the second
        // round on.
        std::map<std::string, ndarray> step;
        for (std::size_t i = c.axes.size(); i-- > 0;) {
          std::map<std::string, ndarray> next;
          const int one[] = {c.axes[i]};
          for (auto& [key, v] : src) {
            // Axis i is undone by joining the keys that agree in their first i letters: for i = 2,
            // "ada" and "add" make "ad". Both halves lead to the same parent, so the second one is
            // skipped.
            const std::string parent = key.substr(0, i);
            if (next.count(parent)) continue;
            korvane::band_view_map pair;
            // A dropped half is simply not put in the pair, so the one-axis inverse meets the same
            // absence as the full one.
            for (const char* half : {"a", "d"})
              if (auto it = src.find(parent + half); it != src.end()) pair.emplace(half, it->second);
            next.emplace(parent, korvane::idwtn(pair, w, m, one));
          }
          // The assignment discards the arrays that src still points to, so src is emptied and
          // rebuilt at once. It can't be done earlier, since next was computed from those arrays.
          step = std::move(next);
          src.clear();
          for (auto& [key, v] : step) src.emplace(key, v.view());
        }
        // After the first axis no letters are left, and the finished array stands under the empty
        // key.
        const ndarray& want = step.at("");
        EXPECT_EQ(got.shape, want.shape) << word;
        EXPECT_TRUE(got.data == want.data) << c.wavelet << " " << word << " drop " << drop;
      }
    }
  }
}

TEST(ModesNd, ModeWordsAndTheirRefusal) {
  EXPECT_EQ(korvane::parse_mode("sym"), mode::symmetric);
  EXPECT_EQ(korvane::parse_mode("per"), mode::periodization);
  for (const char* w : {"zero", "constant", "symmetric", "reflect", "periodic", "smooth", "antisymmetric",
                        "antireflect", "periodization"})
    EXPECT_STREQ(korvane::to_string(korvane::parse_mode(w)), w);
  // The words are case-sensitive, and the message lists the short forms along with the long ones.
  EXPECT_EQ(refusal_text([] { korvane::parse_mode("Zero"); }),
            "parse_mode: extension \"Zero\" is not one of sym, per, zero, constant, symmetric, reflect, periodic, "
            "smooth, antisymmetric, antireflect, periodization");
}

TEST(ModesNd, StridedViewsGiveTheValuesOfTheirCopy) {
  // a 4 x 5 x 6 array seen with its axes permuted and one reversed
  const ndarray x = signal_array({4, 5, 6});
  // Element (i, j, k) of the view lies at 5 - i + 30j + 6k of x. It starts at offset 5 because
  // axis 0 runs backwards; the highest offset, for i = 0, j = 3, k = 4, is 119, the last of the
  // 120 values.
  const array_view permuted(x.data.data() + 5, {6, 4, 5}, {-1, 30, 6});   // axis 0 reversed last axis
  ndarray copy{{6, 4, 5}, {}};
  // Writes out the same elements in the view's own C order, independent of the library's handling
  // of strides.
  for (idx i = 0; i < 6; ++i)
    for (idx j = 0; j < 4; ++j)
      for (idx k = 0; k < 5; ++k) copy.data.push_back(x.data[static_cast<std::size_t>(j * 30 + k * 6 + (5 - i))]);
  const wavelet w("db2");
  // (the copy runs on the kernels of C-ordered memory, the view on the
  // general passes: the same sums in other orders)
  auto near = [](const std::vector<double>& u, const std::vector<double>& v) {
    ASSERT_EQ(u.size(), v.size());
    for (std::size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(u[i], v[i], 1e-12);
  };
  for (mode m : {mode::zero, mode::smooth, mode::periodization, mode::antireflect}) {
    const auto a = korvane::wavedecn(permuted, w, m, 2);
    const auto b = korvane::wavedecn(copy.view(), w, m, 2);
    near(a.approx.data, b.approx.data);
    ASSERT_EQ(a.details.size(), b.details.size());
    for (std::size_t j = 0; j < a.details.size(); ++j)
      for (auto& [k, v] : a.details[j]) near(v.data, b.details[j].at(k).data);
    const std::vector<korvane::band_view_map> none;
    // With no detail levels there is nothing to invert, and waverecn has to return the
    // approximation it was given.
    near(korvane::waverecn(a.approx.view(), none, w, m).data, a.approx.data);
  }
  // every level along the second axis alone, through a view of every other row
  const array_view rows(x.data.data(), {2, 5, 6}, {60, 6, 1});
  const int axis[] = {1};
  ndarray rows_copy{{2, 5, 6}, {}};
  // The stride of 60 skips every other block of 30 values, so the copy takes values 0 to 29 and 60
  // to 89.
  rows_copy.data.assign(x.data.begin(), x.data.begin() + 30);
  rows_copy.data.insert(rows_copy.data.end(), x.data.begin() + 60, x.data.begin() + 90);
  const auto s = korvane::dwtn(rows, w, mode::reflect, axis);
  const auto t = korvane::dwtn(rows_copy.view(), w, mode::reflect, axis);
  // Only axis 1 shrinks: 5 samples and the 4 taps of db2 give (5 + 4 - 1) / 2 = 4.
  EXPECT_EQ(s.at("a").shape, (std::vector<idx>{2, 4, 6}));
  near(s.at("a").data, t.at("a").data);
  near(s.at("d").data, t.at("d").data);
}

TEST(ModesNd, PeriodicPadRepeatsPastOnePeriod) {
  const std::vector<double> x = {0.1, 0.7, -0.3};
  const auto p = korvane::pad(x, 7, 8, mode::periodic);
  ASSERT_EQ(p.size(), 18u);
  // In C++ the remainder of a negative number is negative, hence the added 3: for i = 0, -7 % 3 is
  // -1, which becomes 2, so the padding starts with x[2] = -0.3.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(p[static_cast<std::size_t>(i)], x[static_cast<std::size_t>(((i - 7) % 3 + 3) % 3)]);
  const auto q = korvane::pad(x, 1, 1, mode::periodization);   // 0.1 0.7 -0.3 -0.3, periodic
  // The odd length is first made even by repeating the last sample. The value in front is
  // therefore that repeated -0.3, and the one behind is 0.1.
  EXPECT_EQ(q, (std::vector<double>{-0.3, 0.1, 0.7, -0.3, -0.3, 0.1}));
}

TEST(ModesNd, OneSampleWithEveryMode) {
  // reflect and antireflect of one sample repeat it (PyWavelets 1.1 does not return)
  const std::vector<double> x = {2.0};
  const wavelet w("db2");
  for (mode m : {mode::reflect, mode::antireflect}) {
    const auto c = korvane::dwt(x, w, m);
    // Constant mode repeats the edge sample by definition, which makes it the reference for the
    // other two.
    const auto k = korvane::dwt(x, w, mode::constant);
    EXPECT_EQ(c.a, k.a);
    EXPECT_EQ(c.d, k.d);
  }
}

TEST(ModesNd, Refusals) {
  const ndarray x = signal_array({4, 6});
  const wavelet w("haar");
  // The call is stored and run later, in the loop, so the arrays captured by reference must live
  // as long as the list of cases.
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  };
  const int out_of_range[] = {2};
  // Negative axes count from the end, so -1 is axis 1 of the two, the same axis given twice.
  const int repeated[] = {1, -1};
  const std::vector<Case> cases = {
      {"axis out of range", [&] { korvane::dwtn(x.view(), w, mode::zero, out_of_range); },
       "dwtn: axis 2 is outside the 2 axes of the array"},
      {"repeated axis", [&] { korvane::wavedecn(x.view(), w, mode::zero, 1, repeated); },
       "wavedecn: axis 1 is given twice (axes (1, -1))"},
      {"empty array", [&] { korvane::dwtn(array_view(x.data.data(), {0, 6}), w); },
       "dwtn: the array has no element (shape (0, 6))"},
      {"strides", [&] { korvane::dwtn(array_view(x.data.data(), {4, 6}, {6}), w); },
       "dwtn: 1 strides were given for 2 axes"},
      {"band shape", [&] {
         // The band "aa" sets the shape that "ad" is measured against.
         const ndarray a = signal_array({2, 3}), d = signal_array({2, 4});
         korvane::idwtn({{"aa", a.view()}, {"ad", d.view()}}, w);
       }, "idwtn: band \"ad\" has shape (2, 4), expected (2, 3)"},
      {"band key", [&] {
         const ndarray a = signal_array({2, 3});
         korvane::idwtn({{"ax", a.view()}}, w);
       }, "idwtn: band key \"ax\" is not 2 letters 'a' or 'd'"},
      {"every band absent", [&] { korvane::idwtn({{"aa", array_view()}}, w); }, "idwtn: every band is absent"},
      {"idwt lengths", [&] {
         const std::vector<double> a(5, 1.0), d(4, 1.0);
         korvane::idwt(a, d, w);
       }, "idwt: band \"d\" has shape (4,), expected (5,)"},
      {"waverecn neighbours", [&] {
         // Here the details set the expected shape, and the approximation is the one refused.
         const ndarray a = signal_array({5, 5}), d = signal_array({3, 3});
         korvane::waverecn(a.view(), {{{"ad", d.view()}, {"da", d.view()}, {"dd", d.view()}}}, w);
       }, "waverecn: band \"aa\" has shape (5, 5), expected (3, 3)"},
      {"per-axis count", [&] {
         // A single wavelet is accepted for both axes, so the count of modes is what gets refused.
         const mode ms[] = {mode::zero, mode::zero, mode::zero};
         const wavelet* ws[] = {&w};
         korvane::dwtn(x.view(), ws, ms);
       }, "dwtn: 3 modes were given for 2 axes (give one, or one per axis)"},
      {"swtn length", [&] { korvane::swtn(signal_array({6, 8}).view(), w, 2); },
       "swtn: 6 samples along axis 0 do not divide by 2^2 (level 2)"},
      {"dwt2 axes", [&] {
         const int one[] = {0};
         korvane::dwt2(x.view(), w, mode::zero, one);
       }, "dwt2: 1 axes were given for 2 axes (give one, or one per axis)"},
      {"coefficient length", [&] { korvane::dwt_coeff_len(0, 4, mode::zero); },
       "dwt_coeff_len: a length of 0 and a filter of 4 taps: both must be at least 1"},
  };
  // A call that is not refused yields an empty text and fails here under its label.
  for (const Case& c : cases) EXPECT_EQ(refusal_text(c.call), c.text) << c.what;
}

}  // namespace

#include <korvane/korvane.h>

namespace {

// The C record takes every mode: its dwt gives wavedec's blocks, its idwt
// waverec's signal, and the record names the mode.
TEST(ModesNdC, SetDWTExtensionTakesEveryMode) {
  // An odd length, so the library's inverse comes out one sample longer than the record's.
  const int N = 77, J = 3;
  const auto x = signal(N);
  wave_rec* wave = wave_init("db2");
  const korvane::wavelet w("db2");
  for (const char* word : {"zero", "constant", "symmetric", "reflect", "periodic", "smooth", "antisymmetric",
                           "antireflect", "periodization", "sym", "per"}) {
    // A new record for each word, so no setting or coefficient carries over; the wavelet record is
    // shared and is freed after the loop.
    wt_rec* wt = wt_init(wave, "dwt", N, J);
    setDWTExtension(wt, word);
    const mode m = korvane::parse_mode(word);
    EXPECT_STREQ(wt->mode, korvane::to_string(m)) << word;
    // Only the two modes with a short name fill this field; for the other seven it is an empty
    // string while mode holds the word.
    EXPECT_STREQ(wt->extension, m == mode::symmetric ? "sym" : m == mode::periodization ? "per" : "") << word;
    ::dwt(wt, x.data());
    const auto cs = korvane::wavedec(x, w, m, J);
    std::vector<double> flat;
    for (auto& c : cs) flat.insert(flat.end(), c.begin(), c.end());
    // The lengths must agree before the loop indexes both arrays.
    ASSERT_EQ(flat.size(), static_cast<std::size_t>(wt->output_length)) << word;
    for (std::size_t i = 0; i < flat.size(); ++i) EXPECT_NEAR(wt->coefficients[i], flat[i], 1e-13) << word << " " << i;
    // an inverse of changed coefficients
    for (int i = 0; i < wt->output_length; i += 3) wt->coefficients[i] *= 0.5;
    auto changed = cs;
    // Counts on across the blocks, so the values halved here are those at flat positions 0, 3, 6
    // and so on, the ones changed in the record.
    std::size_t k = 0;
    for (auto& c : changed)
      for (double& v : c) {
        if (k % 3 == 0) v *= 0.5;
        ++k;
      }
    std::vector<double> out(N);
    ::idwt(wt, out.data());
    const auto ref = korvane::waverec(changed, w, m);
    // Compares the first 77 values; waverec returns 78 for this odd length, and the last one has
    // no counterpart in out.
    for (int i = 0; i < N; ++i) EXPECT_NEAR(out[static_cast<std::size_t>(i)], ref[static_cast<std::size_t>(i)], 1e-13) << word;
    wt_free(wt);
  }
  wave_free(wave);
}

}  // namespace

namespace {

// The 2-D record takes every mode too: its blocks are wavedecn's bands
// (H = "da", V = "ad", D = "dd"), its inverse waverecn's grid.
TEST(ModesNdC, SetDWT2ExtensionTakesEveryMode) {
  const int rows = 9, cols = 12, J = 2;
  const ndarray x = signal_array({rows, cols});
  wave_rec* wave = wave_init("db2");
  const korvane::wavelet w("db2");
  for (const char* word : {"zero", "constant", "reflect", "periodic", "smooth", "antisymmetric", "antireflect",
                           "symmetric", "periodization"}) {
    wt2_rec* wt = wt2_init(wave, "dwt", rows, cols, J);
    setDWT2Extension(wt, word);
    const mode m = korvane::parse_mode(word);
    EXPECT_STREQ(wt->mode, korvane::to_string(m)) << word;
    // The returned array belongs to the caller, who frees it at the end of the round, after idwt2
    // has read it.
    double* c = ::dwt2(wt, x.data.data());
    auto ref = korvane::wavedecn(x.view(), w, m, J);
    // Compares one block with its band, then halves every second value in both, so that the two
    // inverses further down start from the same changed coefficients. The pointer b leads into c,
    // which is how the change reaches idwt2.
    auto check = [&](int level, const char* kind, ndarray& band) {
      int r = 0, q = 0;
      double* b = getWT2Coeffs(wt, c, level, kind, &r, &q);
      // A failed ASSERT leaves just this lambda; the other blocks are still checked.
      ASSERT_EQ((std::vector<idx>{r, q}), band.shape) << word << kind;
      for (std::size_t i = 0; i < band.data.size(); ++i) EXPECT_NEAR(b[i], band.data[i], 1e-13) << word << kind;
      for (std::size_t i = 0; i < band.data.size(); i += 2) {
        b[i] *= 0.5;   // the inverse of changed coefficients
        band.data[i] *= 0.5;
      }
    };
    check(J, "A", ref.approx);
    for (int level = J; level >= 1; --level) {
      // The record numbers its levels from 1 at the finest, while details begins with the
      // coarsest: with J = 2, level 2 is entry 0.
      auto& det = ref.details[static_cast<std::size_t>(J - level)];
      check(level, "H", det.at("da"));
      check(level, "V", det.at("ad"));
      check(level, "D", det.at("dd"));
    }
    std::vector<double> out(static_cast<std::size_t>(rows * cols));
    ::idwt2(wt, c, out.data());
    std::vector<korvane::band_view_map> det;
    for (auto& lvl : ref.details) det.push_back(views(lvl));
    const ndarray back = korvane::waverecn(ref.approx.view(), det, w, m);
    // The 9 rows come back as 10 from waverecn, but the 12 columns stay 12. The extra row lies at
    // the end in C order, so the first 108 values line up by flat index. An odd number of columns
    // would break this.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], back.data[i], 1e-13) << word;
    free(c);
    wt2_free(wt);
  }
  wave_free(wave);
}

}  // namespace

namespace {

// The stationary and maximal-overlap records keep their own extensions.
std::string last_refusal;
// Copies the text, so it can still be compared after the refusing call has returned.
void keep_refusal(const char* text, int) { last_refusal = text; }

TEST(ModesNdC, UndecimatedRecordsRefuseTheOtherModes) {
  // The earlier handler is kept and put back at the end, so refusals in later tests do not come
  // here.
  korvane_refusal_handler* before = korvane_set_refusal_handler(keep_refusal);
  wave_rec* wave = wave_init("db2");
  wt_rec* modwt_rec = wt_init(wave, "modwt", 64, 2);
  wt_rec* swt_rec = wt_init(wave, "swt", 64, 2);
  wt2_rec* swt2_rec = wt2_init(wave, "swt", 16, 16, 2);
  setDWTExtension(modwt_rec, "zero");
  EXPECT_EQ(last_refusal, "setDWTExtension: extension \"zero\" is for dwt only; modwt takes sym or per");
  // The refused call must leave the record's extension as it was.
  EXPECT_STREQ(modwt_rec->extension, "per");
  setDWTExtension(swt_rec, "smooth");
  EXPECT_EQ(last_refusal, "setDWTExtension: swt is periodic; only \"per\" is available");
  setDWT2Extension(swt2_rec, "reflect");
  EXPECT_EQ(last_refusal, "setDWT2Extension: swt is periodic; only \"per\" is available");
  wt_free(modwt_rec);
  wt_free(swt_rec);
  wt2_free(swt2_rec);
  wave_free(wave);
  korvane_set_refusal_handler(before);
}

}  // namespace
