// Every refusal of the system in one place: the transform library, the
// denoising library, the numerical helpers, the signal-file reader and the
// programs. One row per refusal: the call, the exact bytes it writes on
// standard output (with or without a line break) and the exit status it ends
// with (255 for a refusal, 100 for a file that cannot be opened, 0 for the
// autocovariance messages, which warn and go on).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "child_process.hpp"
#include <korvane/denoise.h>
#include <korvane/korvane.h>
#include <korvane/signal_aux.h>
#include "signal_file.h"

using korvane_test::Outcome;
using korvane_test::run_in_child;
using korvane_test::run_program;
using korvane_test::TempDir;

namespace {

using Runner = std::function<Outcome()>;

struct Row {
  const char* what;
  Runner run;
  std::string output;
  int status;
};

void expect_rows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    const Outcome o = r.run();
    EXPECT_EQ(o.signal, 0) << r.what;
    EXPECT_EQ(o.status, r.status) << r.what;
    EXPECT_EQ(o.output, r.output) << r.what;
  }
}

// A call run in a child process.
Runner call(std::function<void()> body) {
  return [body] { return run_in_child(body); };
}

struct DataFile {
  const char* name;
  std::string contents;  // empty: a copy of the bundled file of that name
};

// A program run in a fresh directory that holds only the given files.
Runner program(const char* name, std::vector<DataFile> files = {}) {
  return [name, files] {
    TempDir dir;
    for (const DataFile& f : files) {
      if (f.contents.empty())
        dir.copy_in(std::string(KORVANE_DATA_DIR) + "/" + f.name, f.name);
      else
        dir.write(f.name, f.contents);
    }
    return run_program(std::string(KORVANE_BIN_DIR) + "/" + name, dir.path());
  };
}

std::vector<double> ramp(int n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.1 * i) + 0.01 * (i % 7);
  return x;
}

std::string numbers(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::to_string(0.25 * (i % 13) - 1.0) + "\n";
  return s;
}

wave_rec* db4() {
  static wave_rec* w = wave_init("db4");
  return w;
}

// ---- transform library ---------------------------------------------------

TEST(RefusalTable, TransformLibrary) {
  static const std::vector<double> x = ramp(64);
  static std::vector<double> y(64);
  const int big = 1 << 28;
  expect_rows({
      // wavelets
      {"wave_init: unknown name", call([] { wave_init("db99"); }), "wave_init: unknown wavelet \"db99\"\n", 255},
      {"wave_init: name in capitals", call([] { wave_init("DB4"); }), "wave_init: unknown wavelet \"DB4\"\n", 255},
      {"wave_init: no name", call([] { wave_init(nullptr); }), "wave_init: unknown wavelet \"(null)\"\n", 255},
      // one-dimensional records
      {"wt_init: no wavelet", call([] { wt_init(nullptr, "dwt", 64, 2); }), "wt_init: no wavelet\n", 255},
      {"wt_init: empty signal", call([] { wt_init(db4(), "modwt", 0, 1); }),
       "wt_init: the signal length must be at least 1, got 0\n", 255},
      {"wt_init: no levels", call([] { wt_init(db4(), "dwt", 64, 0); }),
       "wt_init: dwt of 64 samples takes 1 to 6 levels, got 0\n", 255},
      {"wt_init: too many swt levels", call([] { wt_init(db4(), "swt", 64, 7); }),
       "wt_init: swt of 64 samples takes 1 to 6 levels, got 7\n", 255},
      {"wt_init: too many modwt levels", call([] { wt_init(db4(), "modwt", 100, 7); }),
       "wt_init: modwt of 100 samples takes 1 to 6 levels, got 7\n", 255},
      {"wt_init: unknown method without levels", call([] { wt_init(db4(), "cwt", 64, 0); }),
       "wt_init: the number of levels must be at least 1, got 0\n", 255},
      {"wt_init: swt blocks beyond int", call([big] { wt_init(db4(), "swt", big, 10); }),
       "wt_init: 10 levels of 268435456 samples do not fit one coefficient vector\n", 255},
      {"wt_init: modwt blocks beyond int", call([] { wt_init(db4(), "modwt", 1 << 30, 1); }),
       "wt_init: 1 levels of 1073741824 samples do not fit one coefficient vector\n", 255},
      {"wt_init: dwt bands beyond int", call([] { wt_init(db4(), "dwt", INT_MAX, 1); }),
       "wt_init: 1 levels of 2147483647 samples do not fit one coefficient vector\n", 255},
      {"setDWTExtension: unknown", call([] { setDWTExtension(wt_init(db4(), "dwt", 64, 2), "Sym"); }),
       "setDWTExtension: extension \"Sym\" is not one of sym, per\n", 255},
      {"setDWTExtension: none", call([] { setDWTExtension(wt_init(db4(), "dwt", 64, 2), nullptr); }),
       "setDWTExtension: extension \"\" is not one of sym, per\n", 255},
      {"setDWTExtension: swt is periodic", call([] { setDWTExtension(wt_init(db4(), "swt", 64, 2), "sym"); }),
       "setDWTExtension: swt is periodic; only \"per\" is available\n", 255},
      {"setWTConv: unknown", call([] { setWTConv(wt_init(db4(), "modwt", 64, 2), "FFT"); }),
       "setWTConv: convolution \"FFT\" is not one of direct, fft\n", 255},
      {"setWTConv: fft for dwt", call([] { setWTConv(wt_init(db4(), "dwt", 64, 2), "fft"); }),
       "setWTConv: fft convolution is available for modwt only\n", 255},
      {"setWTConv: fft for swt", call([] { setWTConv(wt_init(db4(), "swt", 64, 2), "fft"); }),
       "setWTConv: fft convolution is available for modwt only\n", 255},
      {"modwt: sym with direct",
       call([] {
         wt_rec* t = wt_init(db4(), "modwt", 64, 2);
         setDWTExtension(t, "sym");
         modwt(t, x.data());
       }),
       "modwt: symmetric extension needs the fft convolution (setWTConv \"fft\")\n", 255},
      {"imodwt: sym with direct",
       call([] {
         wt_rec* t = wt_init(db4(), "modwt", 64, 2);
         setWTConv(t, "fft");
         setDWTExtension(t, "sym");
         modwt(t, x.data());
         setWTConv(t, "direct");
         imodwt(t, y.data());
       }),
       "imodwt: symmetric extension needs the fft convolution (setWTConv \"fft\")\n", 255},
      {"dwt: record of an unknown method", call([] { dwt(wt_init(db4(), "foo", 64, 2), x.data()); }),
       "dwt: the transform record was made for method \"foo\"\n", 255},
      {"idwt: swt record", call([] { idwt(wt_init(db4(), "swt", 64, 2), y.data()); }),
       "idwt: the transform record was made for method \"swt\"\n", 255},
      {"swt: dwt record", call([] { swt(wt_init(db4(), "dwt", 64, 2), x.data()); }),
       "swt: the transform record was made for method \"dwt\"\n", 255},
      {"iswt: modwt record", call([] { iswt(wt_init(db4(), "modwt", 64, 2), y.data()); }),
       "iswt: the transform record was made for method \"modwt\"\n", 255},
      {"modwt: dwt record", call([] { modwt(wt_init(db4(), "dwt", 64, 2), x.data()); }),
       "modwt: the transform record was made for method \"dwt\"\n", 255},
      {"imodwt: swt record", call([] { imodwt(wt_init(db4(), "swt", 64, 2), y.data()); }),
       "imodwt: the transform record was made for method \"swt\"\n", 255},
      // packets
      {"wpt_init: no wavelet", call([] { wpt_init(nullptr, 64, 1); }), "wpt_init: no wavelet\n", 255},
      {"wpt_init: empty signal", call([] { wpt_init(db4(), 0, 1); }),
       "wpt_init: the signal length must be at least 1, got 0\n", 255},
      {"wpt_init: no levels", call([] { wpt_init(db4(), 64, 0); }), "wpt_init: 64 samples take 1 to 6 levels, got 0\n",
       255},
      {"wpt_init: too many levels", call([] { wpt_init(db4(), 64, 7); }),
       "wpt_init: 64 samples take 1 to 6 levels, got 7\n", 255},
      {"wpt_init: nodes beyond int", call([] { wpt_init(db4(), INT_MAX, 1); }),
       "wpt_init: 1 levels of 2147483647 samples do not fit one coefficient vector\n", 255},
      {"setDWPTExtension: nodes beyond int", call([] { setDWPTExtension(wpt_init(db4(), INT_MAX - 5, 1), "sym"); }),
       "setDWPTExtension: 1 levels of 2147483642 samples do not fit one coefficient vector\n", 255},
      {"setDWPTExtension: unknown", call([] { setDWPTExtension(wpt_init(db4(), 64, 2), "Per"); }),
       "setDWPTExtension: extension \"Per\" is not one of per, sym\n", 255},
      {"setDWPTEntropy: unknown", call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "entropy", 0.0); }),
       "setDWPTEntropy: entropy \"entropy\" is not one of shannon, logenergy, threshold, norm\n", 255},
      {"setDWPTEntropy: norm below 1", call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "norm", 0.5); }),
       "setDWPTEntropy: \"norm\" takes a finite parameter of at least 1, got 0.5\n", 255},
      {"setDWPTEntropy: norm infinite",
       call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "norm", std::numeric_limits<double>::infinity()); }),
       "setDWPTEntropy: \"norm\" takes a finite parameter of at least 1, got inf\n", 255},
      {"setDWPTEntropy: negative threshold",
       call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "threshold", -1.0); }),
       "setDWPTEntropy: \"threshold\" takes a finite parameter of at least 0, got -1\n", 255},
      {"setDWPTEntropy: threshold NaN",
       call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "threshold", std::nan("")); }),
       "setDWPTEntropy: \"threshold\" takes a finite parameter of at least 0, got nan\n", 255},
      {"idwpt: before dwpt", call([] { idwpt(wpt_init(db4(), 64, 2), y.data()); }),
       "idwpt: there is no basis to rebuild from; run dwpt first\n", 255},
      {"idwpt: extension changed after dwpt",
       call([] {
         wpt_rec* p = wpt_init(db4(), 64, 2);
         dwpt(p, x.data());
         setDWPTExtension(p, "sym");
         idwpt(p, y.data());
       }),
       "idwpt: there is no basis to rebuild from; run dwpt first\n", 255},
      // trees
      {"wtree_init: no wavelet", call([] { wtree_init(nullptr, 64, 1); }), "wtree_init: no wavelet\n", 255},
      {"wtree_init: empty signal", call([] { wtree_init(db4(), -3, 1); }),
       "wtree_init: the signal length must be at least 1, got -3\n", 255},
      {"wtree_init: no levels", call([] { wtree_init(db4(), 147, 0); }),
       "wtree_init: 147 samples take 1 to 7 levels, got 0\n", 255},
      {"wtree_init: too many levels", call([] { wtree_init(db4(), 147, 8); }),
       "wtree_init: 147 samples take 1 to 7 levels, got 8\n", 255},
      {"wtree_init: nodes beyond int", call([] { wtree_init(db4(), INT_MAX, 2); }),
       "wtree_init: 2 levels of 2147483647 samples do not fit one coefficient vector\n", 255},
      {"setWTREEExtension: unknown", call([] { setWTREEExtension(wtree_init(db4(), 64, 2), "symmetric"); }),
       "setWTREEExtension: extension \"symmetric\" is not one of sym, per\n", 255},
      {"getWTREENodelength: level 0", call([] { getWTREENodelength(wtree_init(db4(), 64, 3), 0); }),
       "getWTREENodelength: level 0 is outside 1 to 3\n", 255},
      {"getWTREENodelength: below J", call([] { getWTREENodelength(wtree_init(db4(), 64, 3), 4); }),
       "getWTREENodelength: level 4 is outside 1 to 3\n", 255},
      {"getWTREECoeffs: level", call([] { getWTREECoeffs(wtree_init(db4(), 64, 3), 4, 0, y.data(), 64); }),
       "getWTREECoeffs: level 4 is outside 1 to 3\n", 255},
      {"getWTREECoeffs: position past the level",
       call([] { getWTREECoeffs(wtree_init(db4(), 64, 3), 3, 8, y.data(), 14); }),
       "getWTREECoeffs: position 8 is outside 0 to 7 on level 3\n", 255},
      {"getWTREECoeffs: negative position",
       call([] { getWTREECoeffs(wtree_init(db4(), 64, 3), 1, -1, y.data(), 35); }),
       "getWTREECoeffs: position -1 is outside 0 to 1 on level 1\n", 255},
      {"getWTREECoeffs: length", call([] { getWTREECoeffs(wtree_init(db4(), 64, 3), 3, 5, y.data(), 13); }),
       "getWTREECoeffs: nodes of level 3 hold 14 coefficients, not 13\n", 255},
  });
}

wave_rec* db2() {
  static wave_rec* w = wave_init("db2");
  return w;
}

// A record of a 16 x 12 grid to 3 levels, after its forward transform.
Runner with_grid(const char* method, std::function<void(wt2_rec*, double*)> body) {
  return call([method, body] {
    wt2_rec* wt = wt2_init(db2(), method, 16, 12, 3);
    const std::vector<double> grid(16 * 12, 1.0);
    const std::string m = method;
    double* c = m == "dwt" ? dwt2(wt, grid.data()) : m == "swt" ? swt2(wt, grid.data()) : modwt2(wt, grid.data());
    body(wt, c);
  });
}

Runner block(int level, const char* kind) {
  return with_grid("dwt", [level, kind](wt2_rec* wt, double* c) {
    int r = 0, k = 0;
    getWT2Coeffs(wt, c, level, kind, &r, &k);
  });
}

Runner with_cwt(std::function<void(cwt_rec*)> body) {
  return call([body] { body(cwt_init("morlet", 6, 64, 1.0, 4)); });
}

TEST(RefusalTable, GridAndContinuousTransforms) {
  static const std::vector<double> g(16 * 12, 1.0);
  static std::vector<double> out(16 * 12);
  static const std::vector<double> x = ramp(64);
  static std::vector<double> y(64);
  expect_rows({
      // two-dimensional records
      {"wt2_init: no wavelet", call([] { wt2_init(nullptr, "dwt", 8, 8, 1); }), "wt2_init: no wavelet\n", 255},
      {"wt2_init: unknown method", call([] { wt2_init(db2(), "cwt", 8, 8, 1); }),
       "wt2_init: method \"cwt\" is not one of dwt, swt, modwt\n", 255},
      {"wt2_init: no method", call([] { wt2_init(db2(), nullptr, 8, 8, 1); }),
       "wt2_init: method \"\" is not one of dwt, swt, modwt\n", 255},
      {"wt2_init: no rows", call([] { wt2_init(db2(), "dwt", 0, 8, 1); }),
       "wt2_init: the grid must have at least 1 x 1 values, got 0 x 8\n", 255},
      {"wt2_init: no levels", call([] { wt2_init(db2(), "swt", 8, 8, 0); }),
       "wt2_init: swt of a 8 x 8 grid takes 1 to 3 levels, got 0\n", 255},
      {"wt2_init: too many levels", call([] { wt2_init(db2(), "dwt", 64, 17, 5); }),
       "wt2_init: dwt of a 64 x 17 grid takes 1 to 4 levels, got 5\n", 255},
      {"wt2_init: grid beyond int", call([] { wt2_init(db2(), "dwt", 65536, 65536, 1); }),
       "wt2_init: a 65536 x 65536 grid has more values than an int counts\n", 255},
      {"wt2_init: swt coefficients beyond int", call([] { wt2_init(db2(), "swt", 16384, 16384, 3); }),
       "wt2_init: 3 levels of a 16384 x 16384 grid do not fit one coefficient array\n", 255},
      {"wt2_init: dwt blocks beyond int", call([] { wt2_init(db2(), "dwt", 46340, 46340, 1); }),
       "wt2_init: 1 levels of a 46340 x 46340 grid do not fit one coefficient array\n", 255},
      {"setDWT2Extension: mirrored modwt beyond int",
       call([] { setDWT2Extension(wt2_init(db2(), "modwt", 16384, 8192, 1), "sym"); }),
       "setDWT2Extension: 1 levels of a 16384 x 8192 grid do not fit one coefficient array\n", 255},
      {"setDWT2Extension: unknown", with_grid("dwt", [](wt2_rec* wt, double*) { setDWT2Extension(wt, "zpd"); }),
       "setDWT2Extension: extension \"zpd\" is not one of sym, per\n", 255},
      {"setDWT2Extension: swt is periodic",
       with_grid("swt", [](wt2_rec* wt, double*) { setDWT2Extension(wt, "sym"); }),
       "setDWT2Extension: swt is periodic; only \"per\" is available\n", 255},
      {"setDWT2Extension: no record", call([] { setDWT2Extension(nullptr, "sym"); }),
       "setDWT2Extension: no transform record\n", 255},
      {"dwt2: swt record", call([] { dwt2(wt2_init(db2(), "swt", 16, 12, 2), g.data()); }),
       "dwt2: the transform record was made for method \"swt\"\n", 255},
      {"dwt2: no record", call([] { dwt2(nullptr, g.data()); }), "dwt2: no transform record\n", 255},
      {"idwt2: swt record",
       with_grid("swt", [](wt2_rec* wt, double* c) { idwt2(wt, c, out.data()); }),
       "idwt2: the transform record was made for method \"swt\"\n", 255},
      {"swt2: modwt record", call([] { swt2(wt2_init(db2(), "modwt", 16, 12, 2), g.data()); }),
       "swt2: the transform record was made for method \"modwt\"\n", 255},
      {"iswt2: dwt record", with_grid("dwt", [](wt2_rec* wt, double* c) { iswt2(wt, c, out.data()); }),
       "iswt2: the transform record was made for method \"dwt\"\n", 255},
      {"modwt2: dwt record", call([] { modwt2(wt2_init(db2(), "dwt", 16, 12, 2), g.data()); }),
       "modwt2: the transform record was made for method \"dwt\"\n", 255},
      {"imodwt2: swt record", with_grid("swt", [](wt2_rec* wt, double* c) { imodwt2(wt, c, out.data()); }),
       "imodwt2: the transform record was made for method \"swt\"\n", 255},
      {"getWT2Coeffs: kind", block(1, "X"), "getWT2Coeffs: kind \"X\" is not one of A, H, V, D\n", 255},
      {"getWT2Coeffs: kind in lower case", block(1, "d"), "getWT2Coeffs: kind \"d\" is not one of A, H, V, D\n",
       255},
      {"getWT2Coeffs: no kind", block(1, nullptr), "getWT2Coeffs: kind \"\" is not one of A, H, V, D\n", 255},
      {"getWT2Coeffs: level 0", block(0, "D"), "getWT2Coeffs: level 0 is outside 1 to 3\n", 255},
      {"getWT2Coeffs: level J + 1", block(4, "H"), "getWT2Coeffs: level 4 is outside 1 to 3\n", 255},
      {"getWT2Coeffs: approximation below J", block(1, "A"),
       "getWT2Coeffs: the approximation \"A\" is kept at level 3 only, got level 1\n", 255},
      {"getWT2Coeffs: no record",
       call([] {
         int r = 0, k = 0;
         getWT2Coeffs(nullptr, out.data(), 1, "A", &r, &k);
       }),
       "getWT2Coeffs: no transform record\n", 255},
      // continuous transform
      {"cwt_init: unknown wavelet", call([] { cwt_init("mexh", 0, 64, 1.0, 4); }),
       "cwt_init: unknown wavelet \"mexh\" (morlet, paul or dog)\n", 255},
      {"cwt_init: wavelet with a capital", call([] { cwt_init("Morlet", 0, 64, 1.0, 4); }),
       "cwt_init: unknown wavelet \"Morlet\" (morlet, paul or dog)\n", 255},
      {"cwt_init: paul order not whole", call([] { cwt_init("paul", 2.5, 64, 1.0, 4); }),
       "cwt_init: the order of the paul wavelet must be a whole number, got 2.5\n", 255},
      {"cwt_init: dog order not whole", call([] { cwt_init("dog", 1.5, 64, 1.0, 4); }),
       "cwt_init: the order of the dog wavelet must be a whole number, got 1.5\n", 255},
      {"cwt_init: parameter NaN", call([] { cwt_init("dog", std::nan(""), 64, 1.0, 4); }),
       "cwt_init: the wavelet parameter must be a number, got nan\n", 255},
      {"cwt_init: empty signal", call([] { cwt_init("morlet", 6, 0, 1.0, 4); }),
       "cwt_init: the signal length must be at least 1, got 0\n", 255},
      {"cwt_init: sampling interval 0", call([] { cwt_init("morlet", 6, 64, 0.0, 4); }),
       "cwt_init: the sampling interval must be positive, got 0\n", 255},
      {"cwt_init: sampling interval infinite",
       call([] { cwt_init("morlet", 6, 64, std::numeric_limits<double>::infinity(), 4); }),
       "cwt_init: the sampling interval must be positive, got inf\n", 255},
      {"cwt_init: no scales", call([] { cwt_init("morlet", 6, 64, 1.0, 0); }),
       "cwt_init: the number of scales must be at least 1, got 0\n", 255},
      {"cwt_init: series too long to pad", call([] { cwt_init("morlet", 6, 1 << 30, 1.0, 4); }),
       "cwt_init: 1073741824 samples are more than the transform can pad\n", 255},
      {"setCWTScales: type", with_cwt([](cwt_rec* c) { setCWTScales(c, 1, 0.25, "log", 2); }),
       "setCWTScales: unknown scale type \"log\" (pow or lin)\n", 255},
      {"setCWTScales: smallest scale", with_cwt([](cwt_rec* c) { setCWTScales(c, -1, 0.25, "lin", 2); }),
       "setCWTScales: the smallest scale must be positive, got -1\n", 255},
      {"setCWTScales: spacing", with_cwt([](cwt_rec* c) { setCWTScales(c, 1, 0, "pow", 2); }),
       "setCWTScales: the scale spacing must be positive, got 0\n", 255},
      {"setCWTScales: power", with_cwt([](cwt_rec* c) { setCWTScales(c, 1, 0.25, "pow", 1); }),
       "setCWTScales: the power of \"pow\" scales must be at least 2, got 1\n", 255},
      {"icwt: odd dog",
       call([] {
         cwt_rec* c = cwt_init("dog", 3, 64, 1.0, 4);
         cwt(c, x.data());
         icwt(c, y.data());
       }),
       "icwt: the dog wavelet of order 3 has psi_0(0) = 0 and no inverse\n", 255},
      {"icwt: no reconstruction factor",
       call([] {
         cwt_rec* c = cwt_init("morlet", 1e300, 64, 1.0, 4);
         cwt(c, x.data());
         icwt(c, y.data());
       }),
       "icwt: no reconstruction factor for the morlet wavelet with parameter 1e+300\n", 255},
  });
}

// An allocation that fails inside the library becomes a refusal too. The
// child's address space is capped so that the coefficient vector of a large
// record cannot be had. (The sanitizers reserve address space of their own
// and report failed allocations themselves, so their builds skip this.)
TEST(RefusalTable, AllocationFailureInTheLibrary) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address space cannot be capped under a sanitizer";
#else
  auto capped = [](std::function<void()> body) {
    return call([body] {
      const rlimit cap{512L << 20, 512L << 20};
      setrlimit(RLIMIT_AS, &cap);
      body();
    });
  };
  expect_rows({
      {"wt_init: coefficient vector of 15 x 2^27 values",
       capped([] { wt_init(db4(), "swt", 1 << 27, 14); }), "wt_init: out of memory\n", 255},
      {"wtree_init: nodes of 2^28 samples", capped([] { wtree_init(db4(), 1 << 28, 3); }),
       "wtree_init: out of memory\n", 255},
  });
#endif
}

// ---- denoising library ---------------------------------------------------

const std::string methods_text = "Acceptable Denoising methods are - sureshrink, visushrink and modwtshrink\n";
const std::string transform_text = "Wavelet decomposition method can be one of dwt, modwt or swt.\n";
const std::string extension_text = "Signal extension can be either per or sym";
const std::string wt_methods_text = "Acceptable WT methods are - dwt and swt\n";
const std::string noise_mode_text = "Acceptable Noise estimation level values are - first and all \n";

std::string level_text(int limit) {
  return "\n Error - The Signal Can only be iterated " + std::to_string(limit) +
         " times using this wavelet. Exiting\n";
}

// A fresh record of 256 samples, 3 levels, db4, handed to f.
Runner with_record(std::function<void(denoise_rec*)> f) {
  return call([f] { f(denoise_init(256, 3, "db4")); });
}

// denoise on a 64-sample record with the given method and transform.
Runner dispatch(const char* method, const char* transform, int J) {
  return call([=] {
    denoise_rec* obj = denoise_init(64, J, "db5");
    if (method != nullptr) setDenoiseMethod(obj, method);
    setDenoiseWTMethod(obj, transform);
    const std::vector<double> x = ramp(64);
    std::vector<double> out(64);
    denoise(obj, x.data(), out.data());
  });
}

using DwtSwtRule = void (*)(const double*, int, int, const char*, const char*, const char*, const char*, const char*,
                            double*);

Runner rule(DwtSwtRule f, int N, int J, const char* wavelet, const char* method, const char* ext, const char* mode) {
  return call([=] {
    const std::vector<double> x = ramp(N > 0 ? N : 1);
    std::vector<double> out(x.size());
    f(x.data(), N, J, wavelet, method, ext, "soft", mode, out.data());
  });
}

Runner overlap_rule(int N, int J, const char* wavelet, const char* conv, const char* ext) {
  return call([=] {
    const std::vector<double> x = ramp(N > 0 ? N : 1);
    std::vector<double> out(x.size());
    modwtshrink(x.data(), N, J, wavelet, conv, ext, "soft", out.data());
  });
}

TEST(RefusalTable, DenoisingLibrary) {
  const std::string sure_pairing =
      "sureshrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct method\n";
  const std::string visu_pairing =
      "visushrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct method\n";
  const std::string modwt_pairing =
      "modwtshrink method only works with modwt. Please use setDenoiseWTMethod to set the correct method\n";
  expect_rows({
      // the settings record
      {"denoise_init: wavelet name of 10 characters", call([] { denoise_init(64, 2, "abcdefghij"); }),
       "denoise_init: the wavelet name \"abcdefghij\" is longer than 9 characters\n", 255},
      {"setDenoiseMethod: unknown", with_record([](denoise_rec* o) { setDenoiseMethod(o, "bayesshrink"); }),
       methods_text, 255},
      {"setDenoiseMethod: capitals", with_record([](denoise_rec* o) { setDenoiseMethod(o, "VisuShrink"); }),
       methods_text, 255},
      {"setDenoiseWTMethod: unknown", with_record([](denoise_rec* o) { setDenoiseWTMethod(o, "cwt"); }),
       transform_text, 255},
      {"setDenoiseWTMethod: capitals", with_record([](denoise_rec* o) { setDenoiseWTMethod(o, "MODWT"); }),
       transform_text, 255},
      {"setDenoiseWTExtension: unknown", with_record([](denoise_rec* o) { setDenoiseWTExtension(o, "zpd"); }),
       extension_text, 255},
      {"setDenoiseWTExtension: capital", with_record([](denoise_rec* o) { setDenoiseWTExtension(o, "Per"); }),
       extension_text, 255},
      {"setDenoiseParameters: threshold rule",
       with_record([](denoise_rec* o) { setDenoiseParameters(o, "Hard", "all"); }),
       "Thresholding Method - soft or hard", 255},
      {"setDenoiseParameters: rule before mode",
       with_record([](denoise_rec* o) { setDenoiseParameters(o, "medium", "none"); }),
       "Thresholding Method - soft or hard", 255},
      {"setDenoiseParameters: noise mode",
       with_record([](denoise_rec* o) { setDenoiseParameters(o, "hard", "both"); }),
       "Noise Estimation at level - first or all", 255},
      // dispatch
      {"denoise: fresh record with modwt", dispatch(nullptr, "modwt", 2), sure_pairing, 255},
      {"denoise: visushrink with modwt", dispatch("visushrink", "modwt", 2), visu_pairing, 255},
      {"denoise: modwtshrink with dwt", dispatch("modwtshrink", "dwt", 2), modwt_pairing, 255},
      {"denoise: modwtshrink with swt", dispatch("modwtshrink", "swt", 2), modwt_pairing, 255},
      {"denoise: method written by hand",
       call([] {
         denoise_rec* obj = denoise_init(64, 2, "db5");
         std::strcpy(obj->denoise_method, "neighshrnk");
         const std::vector<double> x = ramp(64);
         std::vector<double> out(64);
         denoise(obj, x.data(), out.data());
       }),
       methods_text, 255},
      {"denoise: levels through to the rule",
       call([] {
         denoise_rec* obj = denoise_init(64, 3, "db5");
         setDenoiseMethod(obj, "visushrink");
         const std::vector<double> x = ramp(64);
         std::vector<double> out(64);
         denoise(obj, x.data(), out.data());
       }),
       level_text(2), 255},
      // level-count check (db5: 10 taps; N = 64 allows 2 levels)
      {"visushrink: too many levels", rule(visushrink, 64, 3, "db5", "dwt", "sym", "all"), level_text(2), 255},
      {"sureshrink: too many levels", rule(sureshrink, 1024, 7, "db5", "swt", "per", "all"), level_text(6), 255},
      {"modwtshrink: too many levels", overlap_rule(64, 3, "db5", "fft", "per"), level_text(2), 255},
      {"visushrink: negative limit", rule(visushrink, 2, 1, "db5", "dwt", "sym", "all"), level_text(-2), 255},
      {"visushrink: no levels", rule(visushrink, 64, 0, "db5", "dwt", "sym", "all"),
       "visushrink: the number of levels must be at least 1, got 0\n", 255},
      {"sureshrink: no levels", rule(sureshrink, 64, -3, "db5", "dwt", "sym", "all"),
       "sureshrink: the number of levels must be at least 1, got -3\n", 255},
      {"modwtshrink: no levels", overlap_rule(9, 0, "db5", "fft", "per"),
       "modwtshrink: the number of levels must be at least 1, got 0\n", 255},
      // transform method of the dwt/swt rules
      {"visushrink: modwt", rule(visushrink, 256, 3, "db4", "modwt", "sym", "all"), wt_methods_text, 255},
      {"sureshrink: capitals", rule(sureshrink, 256, 3, "db4", "DWT", "sym", "all"), wt_methods_text, 255},
      {"visushrink: method before mode", rule(visushrink, 256, 3, "db4", "Swt", "sym", "bogus"), wt_methods_text,
       255},
      // noise-estimation mode, after the forward transform
      {"visushrink: mode", rule(visushrink, 256, 3, "db4", "dwt", "per", "First"), noise_mode_text, 255},
      {"sureshrink: mode", rule(sureshrink, 256, 3, "db4", "swt", "per", ""), noise_mode_text, 255},
      // pairing of extension and convolution in modwtshrink
      {"modwtshrink: sym with direct", overlap_rule(256, 3, "db4", "direct", "sym"),
       "Symmetric Extension is not available for direct method", 255},
      {"modwtshrink: unknown convolution", overlap_rule(256, 3, "db4", "FFT", "per"), extension_text, 255},
      {"modwtshrink: unknown extension", overlap_rule(256, 3, "db4", "fft", "zpd"), extension_text, 255},
      // what the rules pass on to the transform library
      {"visushrink: unknown wavelet", rule(visushrink, 256, 3, "db99", "dwt", "sym", "all"),
       "wave_init: unknown wavelet \"db99\"\n", 255},
      {"sureshrink: dwt extension", rule(sureshrink, 256, 3, "db4", "dwt", "zpd", "bogus"),
       "setDWTExtension: extension \"zpd\" is not one of sym, per\n", 255},
  });
}

// ---- numerical helpers ---------------------------------------------------

TEST(RefusalTable, NumericalHelpers) {
  // A laid-out three-level record: the level check needs only levels.
  static wt_rec* rec = [] {
    wt_rec* t = wt_init(db4(), "dwt", 256, 3);
    setDWTExtension(t, "per");
    return t;
  }();
  static const std::vector<int> lengths{32, 32, 64, 128, 256};
  static const std::vector<int> short_lengths{2, 2, 3, 5, 10};
  static const std::vector<double> c = ramp(256);
  static std::vector<double> out(256);
  const std::string lags =
      "\n Lag is greater than the length N of the input vector. It is automatically set to length N - 1.\n"
      "\n The Output Vector only contains N calculated values.";
  expect_rows({
      {"getDWTDetail: level 0", call([] { getDWTDetail(rec, out.data(), 32, 0); }),
       "The decomposition only has 1,..,3 levels", 255},
      {"getDWTDetail: level J + 1", call([] { getDWTDetail(rec, out.data(), 32, 4); }),
       "The decomposition only has 1,..,3 levels", 255},
      {"getDWTRecCoeff: extension",
       call([] { getDWTRecCoeff(nullptr, nullptr, "det", "PER", 1, 1, nullptr, nullptr, 4, 8, nullptr); }),
       extension_text, 255},
      {"getDWTRecCoeff: approximation below J",
       call([] {
         getDWTRecCoeff(c.data(), lengths.data(), "appx", "sym", 2, 3, db4()->rec_lo, db4()->rec_hi, 8, 256,
                        out.data());
       }),
       "getDWTRecCoeff: the approximation branch spans all 3 levels; level 2 was given\n", 255},
      {"getDWTRecCoeff: periodic pass too short",
       call([] {
         getDWTRecCoeff(c.data(), short_lengths.data(), "det", "per", 3, 3, db4()->rec_lo, db4()->rec_hi, 8, 10,
                        out.data());
       }),
       "getDWTRecCoeff: a periodic pass on 2 values needs at least 3 with 8 filter taps\n", 255},
      {"autocovar: more lags than samples (goes on)",
       call([] {
         std::vector<double> acov(14);
         autocovar(c.data(), 9, acov.data(), 14);
       }),
       lags, 0},
      {"autocorr: more lags than samples (goes on, printed once)",
       call([] {
         std::vector<double> acorr(10);
         autocorr(c.data(), 9, acorr.data(), 10);
       }),
       lags, 0},
  });
}

// ---- the signal-file reader and the programs -----------------------------

TEST(RefusalTable, SignalFilesAndPrograms) {
  // Not static: a child that exits would run its destructor and remove it.
  TempDir dir;
  dir.write("four.txt", "1 2 3 4\n");
  dir.write("five.txt", "1 2 3 4 5\n");
  dir.write("word.txt", "1\nabc\n2\n");
  dir.write("blank.txt", "  \n\n");
  auto read = [&dir](const char* name) {
    return call([&dir, name] {
      double scratch[4];
      read_signal_file(dir.file(name).c_str(), scratch, 4);
    });
  };
  const std::string path = dir.path() + "/";

  // overlap_roundtrip prints its wavelet before it opens its file.
  const std::string db4_summary = run_in_child([] { wave_summary(db4()); }).output;
  const DataFile reference{"pieceregular1024.txt", ""};
  const DataFile noisy{"PieceRegular10.txt", ""};

  expect_rows({
      // the reader
      {"reader: missing file", read("absent.txt"), "Cannot Open File", 100},
      {"reader: more values than room", read("five.txt"), path + "five.txt: holds more than 4 values\n", 255},
      {"reader: not a number", read("word.txt"), path + "word.txt: value 2 is not a number\n", 255},
      {"reader: no values", read("blank.txt"), path + "blank.txt: holds no values\n", 255},
      {"reader: fewer values than a program needs", call([] { require_signal_values("signal.txt", 10, 256); }),
       "signal.txt: holds 10 values, 256 are needed\n", 255},
      // programs whose data file is missing
      {"shrink_demo: no reference file", program("shrink_demo", {noisy}), "Cannot Open File", 100},
      {"shrink_demo: no noisy file", program("shrink_demo", {reference}), "Cannot Open File", 100},
      {"overlap_shrink_demo: no reference file", program("overlap_shrink_demo", {noisy}), "Cannot Open File", 100},
      {"overlap_shrink_demo: no noisy file", program("overlap_shrink_demo", {reference}), "Cannot Open File", 100},
      {"decimated_roundtrip: no signal.txt", program("decimated_roundtrip"), "Cannot Open File", 100},
      {"stationary_roundtrip: no signal.txt", program("stationary_roundtrip"), "Cannot Open File", 100},
      {"overlap_roundtrip: no signal.txt", program("overlap_roundtrip"), db4_summary + "Cannot Open File", 100},
      {"scalogram_demo: no sst_nino3.dat", program("scalogram_demo"), "Cannot Open File", 100},
      // programs whose data file is too short for them
      {"decimated_roundtrip: short signal.txt", program("decimated_roundtrip", {{"signal.txt", numbers(100)}}),
       "signal.txt: holds 100 values, 256 are needed\n", 255},
      {"scalogram_demo: short sst_nino3.dat", program("scalogram_demo", {{"sst_nino3.dat", numbers(100)}}),
       "sst_nino3.dat: holds 100 values, 504 are needed\n", 255},
      {"shrink_demo: reference too short for 4 levels of db5",
       program("shrink_demo", {{"pieceregular1024.txt", numbers(100)}, noisy}), level_text(3), 255},
  });
}

}  // namespace
