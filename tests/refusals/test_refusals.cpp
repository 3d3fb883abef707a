// Every refusal of the system in one place: the transform library, the
// denoising library, the numerical helpers, the signal-file reader and the
// programs. One row per refusal: the C call, the exact bytes it writes on
// standard output (with or without a line break) and the exit status it ends
// with (255 for a refusal, 100 for a file that cannot be opened, 0 for the
// autocovariance messages, which warn and go on). Where the C++ interface
// can make the same request, the row also gives that call: it must throw
// korvane::refusal with the same reason, and the process lives on (the same
// text, or where the C++ function puts its own name before the reason, the
// row's C++ text). The last
// tests take a sample of rows through an installed C refusal handler.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.h>
#include <korvane/korvane.hpp>
#include <korvane/signal_aux.h>

#include "child_process.hpp"
#include "signal_file.h"

using korvane_test::Outcome;
using korvane_test::run_in_child;
using korvane_test::run_program;
using korvane_test::TempDir;

namespace {

using Runner = std::function<Outcome()>;

// Checks refusals as data: a row pairs a request through the C interface, or a whole program, with
// the exact bytes and exit status it must give, and often with the same request through the C++
// interface, which must throw. Small helpers wrap a request into a Runner that does nothing until
// expect_rows calls it. C requests run in a child process, because a refusal ends the process; C++
// ones run in the test itself. The handler tests then stay in one process by installing a handler
// that returns, and the last test compares the library's message table with the literals of the
// test sources.
struct Row {
  // Printed with a failure to identify the row. It is a bare pointer, so the text must outlive the
  // table; the rows give string literals, directly or through a loop variable that points at one.
  const char* what;
  Runner run;                              // the C call, or a program; empty for the C++ interface's own
  // Compared for equality with the whole output, so a missing or an extra line break fails the
  // row. In a row without a C call this is the text expected of the C++ call, unless cxx_output is
  // given.
  std::string output;
  // The default covers the ordinary refusal. Rows are filled by position, so a row that also gives
  // a C++ call has to write 255 out to reach the next field.
  int status = 255;
  // Runs inside the test process, so a request that ended the process instead of throwing would
  // take the remaining tests with it.
  std::function<void()> cxx = nullptr;     // the same request through the C++ interface
  // What the C++ call throws where it is not the C text: the C++ interface
  // puts its own function's name before the reason.
  std::string cxx_output = "";
};

// Takes each row through its C half and then its C++ half, either of which may be absent. The
// expectations do not stop the loop, so one run reports the faulty rows together instead of only
// the first.
void expect_rows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    // An empty std::function tests false, so rows written with nullptr or {} in this place skip
    // straight to the C++ call.
    if (r.run) {
      const Outcome o = r.run();
      // A crash would also end the child, so the signal is compared separately from the status: a
      // refusal has to be an orderly exit.
      EXPECT_EQ(o.signal, 0) << r.what;
      EXPECT_EQ(o.status, r.status) << r.what;
      EXPECT_EQ(o.output, r.output) << r.what;
    }
    // Rows without a C++ counterpart end here, for example those that pass a null name or a null
    // record, which the C++ calls in these tables have no way to express.
    if (!r.cxx) continue;
    try {
      r.cxx();
      // Reached only when the call returned normally. Without this line a request that is silently
      // accepted would count as passed.
      ADD_FAILURE() << r.what << ": the C++ call was not refused";
    } catch (const korvane::refusal& e) {
      // The exception keeps its text and its line break apart, so the break is put back before the
      // comparison and one expected string can serve both interfaces. cxx_output wins where it is
      // given: wt_init's "wt_init: ..." becomes "transform: ..." there, while "modwt: symmetric
      // extension ..." reads the same in both and needs no second text.
      EXPECT_EQ(std::string(e.what()) + (e.line_break() ? "\n" : ""), r.cxx_output.empty() ? r.output : r.cxx_output)
          << r.what << " (C++)";
    }
  }
}

// A call run in a child process.
Runner call(std::function<void()> body) {
  // The body is copied into the Runner, so a table may be built from temporaries. Nothing runs
  // yet; each call of the Runner starts a child, where the body may exit, leak its records or
  // change limits without any effect on the test process.
  return [body] { return run_in_child(body); };
}

// One file to be placed in a program's directory before it starts. Empty contents select the
// bundled data file of the same name, so a file that is really empty cannot be asked for this way.
struct DataFile {
  const char* name;
  std::string contents;  // empty: a copy of the bundled file of that name
};

// A program run in a fresh directory that holds only the given files.
Runner program(const char* name, std::vector<DataFile> files = {}) {
  // The list of files is captured by value, since the Runner is called long after the braces it
  // was written in have gone.
  return [name, files] {
    // Made when the Runner is called, not when the table is built, so two rows of the same program
    // cannot see each other's files.
    TempDir dir;
    for (const DataFile& f : files) {
      if (f.contents.empty())
        dir.copy_in(std::string(KORVANE_DATA_DIR) + "/" + f.name, f.name);
      else
        dir.write(f.name, f.contents);
    }
    // The program is started in the temporary directory and finds its data there under bare names,
    // which is why the expected texts say "signal.txt: ..." without a path.
    return run_program(std::string(KORVANE_BIN_DIR) + "/" + name, dir.path());
  };
}

// Not a straight ramp but a slow sine with a small sawtooth of period 7 on top: finite, repeatable
// and not constant, so no request is refused because of its data. The length must not be negative;
// callers with such lengths replace them first.
std::vector<double> ramp(int n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  // For example, i = 8 gives sin(0.8) + 0.01, because 8 % 7 is 1.
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.1 * i) + 0.01 * (i % 7);
  return x;
}

// Text for a data file with exactly n numbers, one on a line. The values cycle with period 13 from
// -1 up to 0.25 * 12 - 1 = 2; the rows that use it depend on the count, not on the values.
std::string numbers(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::to_string(0.25 * (i % 13) - 1.0) + "\n";
  return s;
}

// Made on first use and kept until the process ends. The rows need a valid wavelet so that the
// argument under test is the only thing wrong with the request.
wave_rec* db4() {
  static wave_rec* w = wave_init("db4");
  return w;
}

// The shorter wavelet of 4 taps for the two-dimensional rows. As with db4, the record is shared,
// so rows must not free it.
wave_rec* db2() {
  static wave_rec* w = wave_init("db2");
  return w;
}

// Knows two names only: anything other than "db4" yields db2. The objects are static, so the
// reference stays valid inside lambdas that run after the calling expression has ended.
const korvane::wavelet& cxx_wavelet(const char* name) {
  // Both wavelets are made together on the first call, whichever of the two was asked for.
  static korvane::wavelet d4("db4"), d2("db2");
  return std::string(name) == "db4" ? d4 : d2;
}

using M = korvane::method;
using E = korvane::extension;

// ---- transform library ---------------------------------------------------

TEST(RefusalTable, Wavelets) {
  // Names are matched with their case, so "DB4" is as unknown as "db99". A null name is shown as
  // "(null)" here, whereas the method and extension checks in later tables show a null as an empty
  // name.
  expect_rows({
      {"wave_init: unknown name", call([] { wave_init("db99"); }), "wave_init: unknown wavelet \"db99\"\n", 255,
       [] { korvane::wavelet("db99"); },
       "wavelet: unknown wavelet \"db99\"\n"},
      {"wave_init: name in capitals", call([] { wave_init("DB4"); }), "wave_init: unknown wavelet \"DB4\"\n", 255,
       [] { korvane::wavelet("DB4"); },
       "wavelet: unknown wavelet \"DB4\"\n"},
      {"wave_init: no name", call([] { wave_init(nullptr); }), "wave_init: unknown wavelet \"(null)\"\n"},
  });
}

// The values 0 and 1025 lie just outside the allowed 1 to 1024, so a limit shifted by one would be
// noticed. The C++ calls run in this process, but as they throw they are not expected to change
// the thread count for later tests.
TEST(RefusalTable, ThreadCount) {
  expect_rows({
      {"korvane_set_threads: none", call([] { korvane_set_threads(0); }),
       "korvane_set_threads: the thread count must lie in 1 to 1024, got 0\n", 255, [] { korvane::set_threads(0); },
       "set_threads: the thread count must lie in 1 to 1024, got 0\n"},
      {"korvane_set_threads: negative", call([] { korvane_set_threads(-3); }),
       "korvane_set_threads: the thread count must lie in 1 to 1024, got -3\n"},
      {"korvane_set_threads: too many", call([] { korvane_set_threads(1025); }),
       "korvane_set_threads: the thread count must lie in 1 to 1024, got 1025\n", 255,
       [] { korvane::set_threads(1025); },
       "set_threads: the thread count must lie in 1 to 1024, got 1025\n"},
  });
}

// Creation, settings and the transforms themselves for one-dimensional records. The rows with two
// faults in one call fix the order of the checks: length, then method, then levels.
TEST(RefusalTable, OneDimensionalTransforms) {
  // Static, so the lambdas below can name the signal without capturing it and still have it when
  // they run.
  static const std::vector<double> x = ramp(64);
  // Room for the inverse transforms. Those calls are to be refused, but they still need a valid
  // pointer so that the output array is not what is wrong.
  static std::vector<double> y(64);
  // 2^28 samples fit an int, but swt keeps one block per level and the last approximation: 10
  // levels need 11 * 268435456 = 2952790016 values, more than 2147483647. The modwt row beside it
  // is the tightest case, 2 * 2^30 = 2^31, one above the limit.
  const int big = 1 << 28;
  const auto& w = cxx_wavelet("db4");
  // The level limit in these rows is the whole part of log2 of the length: 6 for 64 samples and
  // also 6 for 100, since 2^6 = 64 <= 100 < 128. The filter length plays no part in it, unlike in
  // the denoising rules further down. A case such as length -1 with method "cwt" and 0 levels must
  // report the length, the first thing tested.
  expect_rows({
      {"wt_init: no wavelet", call([] { wt_init(nullptr, "dwt", 64, 2); }), "wt_init: no wavelet\n"},
      {"wt_init: empty signal", call([] { wt_init(db4(), "modwt", 0, 1); }),
       "wt_init: the signal length must be at least 1, got 0\n", 255,
       [&w] { korvane::transform(w, M::modwt, 0, 1); },
       "transform: the signal length must be at least 1, got 0\n"},
      {"wt_init: empty signal before the method", call([] { wt_init(db4(), "cwt", -1, 0); }),
       "wt_init: the signal length must be at least 1, got -1\n"},
      {"wt_init: unknown method", call([] { wt_init(db4(), "cwt", 64, 2); }),
       "wt_init: method \"cwt\" is not one of dwt, swt, modwt\n"},
      {"wt_init: unknown method before the levels", call([] { wt_init(db4(), "foo", 64, 0); }),
       "wt_init: method \"foo\" is not one of dwt, swt, modwt\n"},
      {"wt_init: method in capitals", call([] { wt_init(db4(), "Dwt", 64, 1000000); }),
       "wt_init: method \"Dwt\" is not one of dwt, swt, modwt\n"},
      {"wt_init: no method", call([] { wt_init(db4(), nullptr, 64, 2); }),
       "wt_init: method \"\" is not one of dwt, swt, modwt\n"},
      {"wt_init: no levels", call([] { wt_init(db4(), "dwt", 64, 0); }),
       "wt_init: dwt of 64 samples takes 1 to 6 levels, got 0\n", 255, [&w] { korvane::transform(w, M::dwt, 64, 0); },
       "transform: dwt of 64 samples takes 1 to 6 levels, got 0\n"},
      {"wt_init: too many swt levels", call([] { wt_init(db4(), "swt", 64, 7); }),
       "wt_init: swt of 64 samples takes 1 to 6 levels, got 7\n", 255, [&w] { korvane::transform(w, M::swt, 64, 7); },
       "transform: swt of 64 samples takes 1 to 6 levels, got 7\n"},
      {"wt_init: too many modwt levels", call([] { wt_init(db4(), "modwt", 100, 7); }),
       "wt_init: modwt of 100 samples takes 1 to 6 levels, got 7\n"},
      {"wt_init: swt blocks beyond int", call([] { wt_init(db4(), "swt", big, 10); }),
       "wt_init: 10 levels of 268435456 samples do not fit one coefficient vector\n", 255,
       [&w] { korvane::transform(w, M::swt, big, 10); },
       "transform: 10 levels of 268435456 samples do not fit one coefficient vector\n"},
      {"wt_init: modwt blocks beyond int", call([] { wt_init(db4(), "modwt", 1 << 30, 1); }),
       "wt_init: 1 levels of 1073741824 samples do not fit one coefficient vector\n"},
      {"wt_init: dwt bands beyond int", call([] { wt_init(db4(), "dwt", INT_MAX, 1); }),
       "wt_init: 1 levels of 2147483647 samples do not fit one coefficient vector\n"},
      {"setDWTExtension: unknown", call([] { setDWTExtension(wt_init(db4(), "dwt", 64, 2), "Sym"); }),
       "setDWTExtension: extension \"Sym\" is not one of "
       "sym, per, zero, constant, symmetric, reflect, periodic, smooth, antisymmetric, antireflect, periodization\n"},
      {"setDWTExtension: none", call([] { setDWTExtension(wt_init(db4(), "dwt", 64, 2), nullptr); }),
       "setDWTExtension: extension \"\" is not one of "
       "sym, per, zero, constant, symmetric, reflect, periodic, smooth, antisymmetric, antireflect, periodization\n"},
      {"setDWTExtension: swt is periodic", call([] { setDWTExtension(wt_init(db4(), "swt", 64, 2), "sym"); }),
       "setDWTExtension: swt is periodic; only \"per\" is available\n", 255,
       [&w] { korvane::transform(w, M::swt, 64, 2).set_extension(E::sym); },
       "set_extension: swt is periodic; only \"per\" is available\n"},
      {"setDWTExtension: no record", call([] { setDWTExtension(nullptr, "sym"); }),
       "setDWTExtension: no transform record\n"},
      {"setWTConv: unknown", call([] { setWTConv(wt_init(db4(), "modwt", 64, 2), "FFT"); }),
       "setWTConv: convolution \"FFT\" is not one of direct, fft\n"},
      {"setWTConv: fft for dwt", call([] { setWTConv(wt_init(db4(), "dwt", 64, 2), "fft"); }),
       "setWTConv: fft convolution is available for modwt only\n", 255,
       [&w] { korvane::transform(w, M::dwt, 64, 2).set_convolution(korvane::convolution::fft); },
       "set_convolution: fft convolution is available for modwt only\n"},
      {"setWTConv: fft for swt", call([] { setWTConv(wt_init(db4(), "swt", 64, 2), "fft"); }),
       "setWTConv: fft convolution is available for modwt only\n"},
      {"modwt: sym with direct",
       call([] {
         // A modwt record starts with the direct convolution, so setting the symmetric extension
         // alone is enough to make the forbidden pair.
         wt_rec* t = wt_init(db4(), "modwt", 64, 2);
         // The setter accepts the extension without looking at the convolution, so the pair is
         // judged only when the transform runs. This leaves a caller free to call the two setters
         // in either order.
         setDWTExtension(t, "sym");
         modwt(t, x.data());
       }),
       "modwt: symmetric extension needs the fft convolution (setWTConv \"fft\")\n", 255,
       [&w] {
         // The same sequence through the C++ object. The refusal comes from forward, and it
         // carries the name modwt as in C, so the row needs no separate C++ text.
         korvane::transform t(w, M::modwt, 64, 2);
         t.set_extension(E::sym);
         t.forward(x);
       }},
      {"imodwt: sym with direct",
       call([] {
         // The fft convolution comes first so that the symmetric forward transform succeeds. Only
         // with coefficients in the record can the inverse be what is refused.
         wt_rec* t = wt_init(db4(), "modwt", 64, 2);
         setWTConv(t, "fft");
         setDWTExtension(t, "sym");
         modwt(t, x.data());
         // Going back to direct after the forward transform rebuilds the forbidden pair for the
         // inverse, which has to test it again by itself.
         setWTConv(t, "direct");
         imodwt(t, y.data());
       }),
       "imodwt: symmetric extension needs the fft convolution (setWTConv \"fft\")\n"},
      {"idwt: swt record", call([] { idwt(wt_init(db4(), "swt", 64, 2), y.data()); }),
       "idwt: the transform record was made for method \"swt\"\n"},
      {"swt: dwt record", call([] { swt(wt_init(db4(), "dwt", 64, 2), x.data()); }),
       "swt: the transform record was made for method \"dwt\"\n"},
      {"iswt: modwt record", call([] { iswt(wt_init(db4(), "modwt", 64, 2), y.data()); }),
       "iswt: the transform record was made for method \"modwt\"\n"},
      {"modwt: dwt record", call([] { modwt(wt_init(db4(), "dwt", 64, 2), x.data()); }),
       "modwt: the transform record was made for method \"dwt\"\n"},
      {"imodwt: swt record", call([] { imodwt(wt_init(db4(), "swt", 64, 2), y.data()); }),
       "imodwt: the transform record was made for method \"swt\"\n"},
      {"dwt: no record", call([] { dwt(nullptr, x.data()); }), "dwt: no transform record\n"},
      // The C++ interface checks the lengths of its spans.
      {"forward: a signal of the wrong length", nullptr,
       "dwt: 63 values were given, 64 are needed\n", 255,
       [&w] { korvane::transform(w, M::dwt, 64, 2).forward(std::span(x).first(63)); }},
      // Every level's approximation: the undecimated transforms keep them on request.
      {"forward: dwt keeping the approximations", nullptr,
       "dwt: only swt and modwt keep the approximation of every level\n", 255,
       [&w] { korvane::transform(w, M::dwt, 64, 2).forward(x, true); }},
      {"approximation: not kept", nullptr,
       "approximation: the approximation of level 1 was not kept (forward with keep_approximations)\n", 255,
       [&w] {
         // The first forward keeps the approximations and the second, without the flag, does not.
         // The request must then be refused: what can be read belongs to the latest transform, and
         // nothing may be served from the earlier one.
         korvane::transform t(w, M::swt, 64, 3);
         t.forward(x, true);
         t.forward(x);
         t.approximation(1);
       }},
      {"approximation: level J + 1", nullptr, "approximation: level 4 is outside 1 to 3\n", 255,
       [&w] {
         // Three levels with the approximations kept, so level 4 is refused for its range and not
         // because nothing was stored.
         korvane::transform t(w, M::modwt, 64, 3);
         t.forward(x, true);
         t.approximation(4);
       }},
      {"approximation: level 0", nullptr, "approximation: level 0 is outside 1 to 3\n", 255,
       [&w] { korvane::transform(w, M::modwt, 64, 3).approximation(0); }},
  });
}

// Wavelet packets and the full decomposition tree. The level limit is again the whole part of log2
// of the length, 6 for 64 samples and 7 for 147, since 128 <= 147 < 256.
TEST(RefusalTable, PacketsAndTrees) {
  static const std::vector<double> x = ramp(64);
  // Serves as the output of idwpt and of the node reader. It holds 64 values, more than the 14 or
  // 35 the node rows ask for, so a call that wrongly went ahead would still stay inside it.
  static std::vector<double> y(64);
  const auto& w = cxx_wavelet("db4");
  // With db4 the tree's nodes shrink by (n + 7) / 2 a level: 64 gives 35, 21 and 14, so level 3
  // refuses a request for 13 values, and its 2^3 nodes have positions 0 to 7. The packet row with
  // INT_MAX - 5 samples passes creation, where two nodes of 1073741821 values fit an int, but with
  // "sym" each node takes 1073741824 and the two make 2^31.
  expect_rows({
      {"wpt_init: no wavelet", call([] { wpt_init(nullptr, 64, 1); }), "wpt_init: no wavelet\n"},
      {"wpt_init: empty signal", call([] { wpt_init(db4(), 0, 1); }),
       "wpt_init: the signal length must be at least 1, got 0\n", 255, [&w] { korvane::packets(w, 0, 1); },
       "packets: the signal length must be at least 1, got 0\n"},
      {"wpt_init: no levels", call([] { wpt_init(db4(), 64, 0); }), "wpt_init: 64 samples take 1 to 6 levels, got 0\n",
       255, [&w] { korvane::packets(w, 64, 0); },
       "packets: 64 samples take 1 to 6 levels, got 0\n"},
      {"wpt_init: too many levels", call([] { wpt_init(db4(), 64, 7); }),
       "wpt_init: 64 samples take 1 to 6 levels, got 7\n"},
      {"wpt_init: nodes beyond int", call([] { wpt_init(db4(), INT_MAX, 1); }),
       "wpt_init: 1 levels of 2147483647 samples do not fit one coefficient vector\n"},
      {"setDWPTExtension: nodes beyond int", call([] { setDWPTExtension(wpt_init(db4(), INT_MAX - 5, 1), "sym"); }),
       "setDWPTExtension: 1 levels of 2147483642 samples do not fit one coefficient vector\n"},
      {"setDWPTExtension: unknown", call([] { setDWPTExtension(wpt_init(db4(), 64, 2), "Per"); }),
       "setDWPTExtension: extension \"Per\" is not one of per, sym\n"},
      {"setDWPTEntropy: unknown", call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "entropy", 0.0); }),
       "setDWPTEntropy: entropy \"entropy\" is not one of shannon, logenergy, threshold, norm\n"},
      {"setDWPTEntropy: norm below 1", call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "norm", 0.5); }),
       "setDWPTEntropy: \"norm\" takes a finite parameter of at least 1, got 0.5\n", 255,
       [&w] { korvane::packets(w, 64, 2).set_entropy(korvane::entropy::norm, 0.5); },
       "set_entropy: \"norm\" takes a finite parameter of at least 1, got 0.5\n"},
      {"setDWPTEntropy: norm infinite",
       call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "norm", std::numeric_limits<double>::infinity()); }),
       "setDWPTEntropy: \"norm\" takes a finite parameter of at least 1, got inf\n"},
      {"setDWPTEntropy: norm NaN", call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "norm", std::nan("")); }),
       "setDWPTEntropy: \"norm\" takes a finite parameter of at least 1, got nan\n"},
      {"setDWPTEntropy: negative threshold", call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "threshold", -1.0); }),
       "setDWPTEntropy: \"threshold\" takes a finite parameter of at least 0, got -1\n"},
      {"setDWPTEntropy: threshold NaN",
       call([] { setDWPTEntropy(wpt_init(db4(), 64, 2), "threshold", std::nan("")); }),
       "setDWPTEntropy: \"threshold\" takes a finite parameter of at least 0, got nan\n"},
      {"idwpt: before dwpt", call([] { idwpt(wpt_init(db4(), 64, 2), y.data()); }),
       "idwpt: there is no basis to rebuild from; run dwpt first\n", 255,
       [&w] { korvane::packets(w, 64, 2).inverse(); }},
      {"idwpt: extension changed after dwpt",
       call([] {
         // A basis does exist after dwpt. Changing the extension must drop it, since coefficients
         // made under one extension cannot be rebuilt under the other, and idwpt then answers as
         // if dwpt had never run.
         wpt_rec* p = wpt_init(db4(), 64, 2);
         dwpt(p, x.data());
         setDWPTExtension(p, "sym");
         idwpt(p, y.data());
       }),
       "idwpt: there is no basis to rebuild from; run dwpt first\n", 255,
       [&w] {
         // The C++ object follows the same rule, with the change of extension placed between
         // forward and inverse. The text names the C functions in both interfaces.
         korvane::packets p(w, 64, 2);
         p.forward(x);
         p.set_extension(E::sym);
         p.inverse();
       }},
      {"wtree_init: no wavelet", call([] { wtree_init(nullptr, 64, 1); }), "wtree_init: no wavelet\n"},
      {"wtree_init: empty signal", call([] { wtree_init(db4(), -3, 1); }),
       "wtree_init: the signal length must be at least 1, got -3\n", 255, [&w] { korvane::tree(w, -3, 1); },
       "tree: the signal length must be at least 1, got -3\n"},
      {"wtree_init: no levels", call([] { wtree_init(db4(), 147, 0); }),
       "wtree_init: 147 samples take 1 to 7 levels, got 0\n"},
      {"wtree_init: too many levels", call([] { wtree_init(db4(), 147, 8); }),
       "wtree_init: 147 samples take 1 to 7 levels, got 8\n", 255, [&w] { korvane::tree(w, 147, 8); },
       "tree: 147 samples take 1 to 7 levels, got 8\n"},
      {"wtree_init: nodes beyond int", call([] { wtree_init(db4(), INT_MAX, 2); }),
       "wtree_init: 2 levels of 2147483647 samples do not fit one coefficient vector\n"},
      {"setWTREEExtension: unknown", call([] { setWTREEExtension(wtree_init(db4(), 64, 2), "symmetric"); }),
       "setWTREEExtension: extension \"symmetric\" is not one of sym, per\n"},
      {"getWTREENodelength: level 0", call([] { getWTREENodelength(wtree_init(db4(), 64, 3), 0); }),
       "getWTREENodelength: level 0 is outside 1 to 3\n", 255, [&w] { korvane::tree(w, 64, 3).node_length(0); },
       "node_length: level 0 is outside 1 to 3\n"},
      {"getWTREENodelength: below J", call([] { getWTREENodelength(wtree_init(db4(), 64, 3), 4); }),
       "getWTREENodelength: level 4 is outside 1 to 3\n"},
      {"getWTREECoeffs: level", call([] { getWTREECoeffs(wtree_init(db4(), 64, 3), 4, 0, y.data(), 64); }),
       "getWTREECoeffs: level 4 is outside 1 to 3\n", 255, [&w] { korvane::tree(w, 64, 3).node(4, 0); },
       "node: level 4 is outside 1 to 3\n"},
      {"getWTREECoeffs: position past the level",
       call([] { getWTREECoeffs(wtree_init(db4(), 64, 3), 3, 8, y.data(), 14); }),
       "getWTREECoeffs: position 8 is outside 0 to 7 on level 3\n", 255,
       [&w] { korvane::tree(w, 64, 3).node(3, 8); },
       "node: position 8 is outside 0 to 7 on level 3\n"},
      {"getWTREECoeffs: negative position",
       call([] { getWTREECoeffs(wtree_init(db4(), 64, 3), 1, -1, y.data(), 35); }),
       "getWTREECoeffs: position -1 is outside 0 to 1 on level 1\n"},
      {"getWTREECoeffs: length", call([] { getWTREECoeffs(wtree_init(db4(), 64, 3), 3, 5, y.data(), 13); }),
       "getWTREECoeffs: nodes of level 3 hold 14 coefficients, not 13\n"},
  });
}

// A record of a 16 x 12 grid to 3 levels, after its forward transform.
Runner with_grid(const char* method, std::function<void(wt2_rec*, double*)> body) {
  // Builds the record inside the child, after the Runner is called, and hands the body both the
  // record and its coefficient array. Neither is freed, since the child's end releases them.
  return call([method, body] {
    // The smaller side, 12, allows 3 levels because 2^3 = 8 <= 12 < 16, so this is the deepest
    // record such a grid takes and level 4 is the first one out of range.
    wt2_rec* wt = wt2_init(db2(), method, 16, 12, 3);
    // One value for each of the 192 grid points. The refusals depend on the record and the
    // arguments, not on the data.
    const std::vector<double> grid(16 * 12, 1.0);
    const std::string m = method;
    // Any method other than "dwt" and "swt" is taken for modwt, so a misspelt name would be
    // refused by wt2_init before this line is reached. The forward transform must match the
    // record's method, or the helper itself would be refused instead of the body.
    double* c = m == "dwt" ? dwt2(wt, grid.data()) : m == "swt" ? swt2(wt, grid.data()) : modwt2(wt, grid.data());
    body(wt, c);
  });
}

// Asks a transformed dwt record for one block. The kind may be null, which is one of the cases;
// the level and the pointer are captured as given, so the library sees exactly what the row wrote.
Runner block(int level, const char* kind) {
  return with_grid("dwt", [level, kind](wt2_rec* wt, double* c) {
    // The two addresses receive the block's size. They point at real integers so that the level or
    // the kind is the only bad argument.
    int r = 0, k = 0;
    getWT2Coeffs(wt, c, level, kind, &r, &k);
  });
}

// The C++ counterpart of block on the same 16 x 12 grid, so that both interfaces must name the
// same range, 1 to 3. The band is an enumerator here, so the rows about an unknown kind have no
// C++ call.
std::function<void()> cxx_block(int level, korvane::band kind) {
  return [level, kind] {
    korvane::transform2 t(cxx_wavelet("db2"), M::dwt, 16, 12, 3);
    // The transform runs first, so that the refusal comes from block and its arguments and not
    // from missing coefficients.
    t.forward(std::vector<double>(16 * 12, 1.0));
    t.block(level, kind);
  };
}

// The smaller side of the grid sets the level limit: 64 x 17 allows 4, because 2^4 = 16 <= 17.
// Several rows probe the limit of an int, which depends on the method and the extension as well as
// on the grid.
TEST(RefusalTable, TwoDimensionalTransforms) {
  static const std::vector<double> g(16 * 12, 1.0);
  // Output for the inverse transforms, as large as the 16 x 12 grid of with_grid.
  static std::vector<double> out(16 * 12);
  const auto& w = cxx_wavelet("db2");
  // The size rows trace as follows. swt at 3 levels keeps 3 * 3 + 1 = 10 blocks of 2^28 values.
  // dwt of 46340 x 46340 has a grid that fits an int, but four db2 blocks of 23171 x 23171 make
  // 2147580964, above 2147483647. modwt of 16384 x 8192 needs 4 * 2^27 = 2^29 values and is
  // accepted, until "sym" doubles both sides and the need becomes 2^31; that refusal therefore
  // comes from the setter.
  expect_rows({
      {"wt2_init: no wavelet", call([] { wt2_init(nullptr, "dwt", 8, 8, 1); }), "wt2_init: no wavelet\n"},
      {"wt2_init: unknown method", call([] { wt2_init(db2(), "cwt", 8, 8, 1); }),
       "wt2_init: method \"cwt\" is not one of dwt, swt, modwt\n"},
      {"wt2_init: no method", call([] { wt2_init(db2(), nullptr, 8, 8, 1); }),
       "wt2_init: method \"\" is not one of dwt, swt, modwt\n"},
      {"wt2_init: no rows", call([] { wt2_init(db2(), "dwt", 0, 8, 1); }),
       "wt2_init: the grid must have at least 1 x 1 values, got 0 x 8\n", 255,
       [&w] { korvane::transform2(w, M::dwt, 0, 8, 1); },
       "transform2: the grid must have at least 1 x 1 values, got 0 x 8\n"},
      {"wt2_init: no levels", call([] { wt2_init(db2(), "swt", 8, 8, 0); }),
       "wt2_init: swt of a 8 x 8 grid takes 1 to 3 levels, got 0\n", 255,
       [&w] { korvane::transform2(w, M::swt, 8, 8, 0); },
       "transform2: swt of a 8 x 8 grid takes 1 to 3 levels, got 0\n"},
      {"wt2_init: too many levels", call([] { wt2_init(db2(), "dwt", 64, 17, 5); }),
       "wt2_init: dwt of a 64 x 17 grid takes 1 to 4 levels, got 5\n"},
      {"wt2_init: grid beyond int", call([] { wt2_init(db2(), "dwt", 65536, 65536, 1); }),
       "wt2_init: a 65536 x 65536 grid has more values than an int counts\n", 255,
       [&w] { korvane::transform2(w, M::dwt, 65536, 65536, 1); },
       "transform2: a 65536 x 65536 grid has more values than an int counts\n"},
      {"wt2_init: swt coefficients beyond int", call([] { wt2_init(db2(), "swt", 16384, 16384, 3); }),
       "wt2_init: 3 levels of a 16384 x 16384 grid do not fit one coefficient array\n"},
      {"wt2_init: dwt blocks beyond int", call([] { wt2_init(db2(), "dwt", 46340, 46340, 1); }),
       "wt2_init: 1 levels of a 46340 x 46340 grid do not fit one coefficient array\n"},
      {"setDWT2Extension: mirrored modwt beyond int",
       call([] { setDWT2Extension(wt2_init(db2(), "modwt", 16384, 8192, 1), "sym"); }),
       "setDWT2Extension: 1 levels of a 16384 x 8192 grid do not fit one coefficient array\n", 255,
       [&w] { korvane::transform2(w, M::modwt, 16384, 8192, 1).set_extension(E::sym); },
       "set_extension: 1 levels of a 16384 x 8192 grid do not fit one coefficient array\n"},
      {"setDWT2Extension: unknown", with_grid("dwt", [](wt2_rec* wt, double*) { setDWT2Extension(wt, "zpd"); }),
       "setDWT2Extension: extension \"zpd\" is not one of "
       "sym, per, zero, constant, symmetric, reflect, periodic, smooth, antisymmetric, antireflect, periodization\n"},
      {"setDWT2Extension: swt is periodic",
       with_grid("swt", [](wt2_rec* wt, double*) { setDWT2Extension(wt, "sym"); }),
       "setDWT2Extension: swt is periodic; only \"per\" is available\n"},
      {"setDWT2Extension: no record", call([] { setDWT2Extension(nullptr, "sym"); }),
       "setDWT2Extension: no transform record\n"},
      {"dwt2: swt record", call([] { dwt2(wt2_init(db2(), "swt", 16, 12, 2), g.data()); }),
       "dwt2: the transform record was made for method \"swt\"\n"},
      {"dwt2: no record", call([] { dwt2(nullptr, g.data()); }), "dwt2: no transform record\n"},
      {"idwt2: swt record", with_grid("swt", [](wt2_rec* wt, double* c) { idwt2(wt, c, out.data()); }),
       "idwt2: the transform record was made for method \"swt\"\n"},
      {"swt2: modwt record", call([] { swt2(wt2_init(db2(), "modwt", 16, 12, 2), g.data()); }),
       "swt2: the transform record was made for method \"modwt\"\n"},
      {"iswt2: dwt record", with_grid("dwt", [](wt2_rec* wt, double* c) { iswt2(wt, c, out.data()); }),
       "iswt2: the transform record was made for method \"dwt\"\n"},
      {"modwt2: dwt record", call([] { modwt2(wt2_init(db2(), "dwt", 16, 12, 2), g.data()); }),
       "modwt2: the transform record was made for method \"dwt\"\n"},
      {"imodwt2: swt record", with_grid("swt", [](wt2_rec* wt, double* c) { imodwt2(wt, c, out.data()); }),
       "imodwt2: the transform record was made for method \"swt\"\n"},
      {"getWT2Coeffs: kind", block(1, "X"), "getWT2Coeffs: kind \"X\" is not one of A, H, V, D\n"},
      {"getWT2Coeffs: kind in lower case", block(1, "d"), "getWT2Coeffs: kind \"d\" is not one of A, H, V, D\n"},
      {"getWT2Coeffs: no kind", block(1, nullptr), "getWT2Coeffs: kind \"\" is not one of A, H, V, D\n"},
      {"getWT2Coeffs: level 0", block(0, "D"), "getWT2Coeffs: level 0 is outside 1 to 3\n", 255,
       cxx_block(0, korvane::band::D),
       "block: level 0 is outside 1 to 3\n"},
      {"getWT2Coeffs: level -1", block(-1, "A"), "getWT2Coeffs: level -1 is outside 1 to 3\n"},
      {"getWT2Coeffs: level J + 1", block(4, "H"), "getWT2Coeffs: level 4 is outside 1 to 3\n", 255,
       cxx_block(4, korvane::band::H),
       "block: level 4 is outside 1 to 3\n"},
      {"getWT2Coeffs: approximation below J", block(1, "A"),
       "getWT2Coeffs: the approximation \"A\" is kept at level 3 only, got level 1\n", 255,
       cxx_block(1, korvane::band::A),
       "block: the approximation \"A\" is kept at level 3 only, got level 1\n"},
      {"getWT2Coeffs: no record",
       call([] {
         // Valid places for the block's size, so that the null record is the only fault in the
         // call.
         int r = 0, k = 0;
         getWT2Coeffs(nullptr, out.data(), 1, "A", &r, &k);
       }),
       "getWT2Coeffs: no transform record\n"},
      {"forward: dwt2 keeping the approximations", nullptr,
       "dwt2: only swt and modwt keep the approximation of every level\n", 255,
       [&w] { korvane::transform2(w, M::dwt, 16, 12, 2).forward(g, true); }},
      {"approximation: a 2-D one not kept", nullptr,
       "approximation: the approximation of level 2 was not kept (forward with keep_approximations)\n", 255,
       [&w] {
         // Level 2 lies inside 1 to 3, so the range check passes and the refusal has to be about
         // the approximation that this plain forward did not keep.
         korvane::transform2 t(w, M::modwt, 16, 12, 3);
         t.forward(g);
         t.approximation(2);
       }},
      {"approximation: a 2-D one of level 0", nullptr, "approximation: level 0 is outside 1 to 2\n", 255,
       [&w] { korvane::transform2(w, M::swt, 16, 12, 2).approximation(0); }},
  });
}

// Hands the body a Morlet record that has transformed nothing. It suits the setters, and also the
// significance rows that must be refused because no series has gone through the record yet.
Runner with_cwt(std::function<void(cwt_rec*)> body) {
  return call([body] { body(cwt_init("morlet", 6, 64, 1.0, 4)); });
}

// The continuous transform: its wavelet and parameter, the sampling interval, the scales, the
// inverse, and the helper that counts default scales. The helper's rows repeat the faults of
// cwt_init and setCWTScales under the helper's own name.
TEST(RefusalTable, ContinuousTransform) {
  static const std::vector<double> x = ramp(64);
  // Receives the inverse transform in the icwt rows, one value for each of the 64 samples.
  static std::vector<double> y(64);
  using F = korvane::cwt_family;
  using S = korvane::scale_type;
  // The scale limit can be traced by hand. The texts give 256 as twice the padded span of 64
  // samples. From 2 by 0.25 scale number k is 2 * 2^(k/4), which reaches 256 at k = 28, so 29
  // scales fit. From 1 by 4 the scales are 1, 16, 256 and 4096, so 3 fit and the fourth is
  // refused. A sampling interval of 1e308 overflows when multiplied by the length, and 1e-320 when
  // divided into one.
  expect_rows({
      {"cwt_init: unknown wavelet", call([] { cwt_init("mexh", 0, 64, 1.0, 4); }),
       "cwt_init: unknown wavelet \"mexh\" (morlet, paul, dog or morse)\n"},
      {"cwt_init: wavelet with a capital", call([] { cwt_init("Morlet", 0, 64, 1.0, 4); }),
       "cwt_init: unknown wavelet \"Morlet\" (morlet, paul, dog or morse)\n"},
      {"cwt_init: morse beta below 0", call([] { cwt_init("morse", -1, 64, 1.0, 4); }),
       "cwt_init: the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma 3 and beta -1\n",
       255, [] { korvane::cwt(F::morse, -1, 64, 1.0, 4); },
       "cwt: the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma 3 and beta -1\n"},
      {"setCWTMorseGamma: gamma 0", call([] { setCWTMorseGamma(cwt_init("morse", 0, 64, 1.0, 4), 0.0); }),
       "setCWTMorseGamma: the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma 0 and "
       "beta 20\n",
       255, [] { korvane::cwt(F::morse, 0, 64, 1.0, 4).set_morse_gamma(0.0); },
       "set_morse_gamma: the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma 0 and beta 20\n"},
      {"setCWTMorseGamma: not morse", with_cwt([](cwt_rec* c) { setCWTMorseGamma(c, 3.0); }),
       "setCWTMorseGamma: the transform's wavelet is morlet, not morse\n"},
      {"cwt_init: paul order not whole", call([] { cwt_init("paul", 2.5, 64, 1.0, 4); }),
       "cwt_init: the order of the paul wavelet must be a whole number, got 2.5\n", 255,
       [] { korvane::cwt(F::paul, 2.5, 64, 1.0, 4); },
       "cwt: the order of the paul wavelet must be a whole number, got 2.5\n"},
      {"cwt_init: dog order not whole", call([] { cwt_init("dog", 1.5, 64, 1.0, 4); }),
       "cwt_init: the order of the dog wavelet must be a whole number, got 1.5\n"},
      {"cwt_init: parameter NaN", call([] { cwt_init("dog", std::nan(""), 64, 1.0, 4); }),
       "cwt_init: the wavelet parameter must be a number, got nan\n", 255,
       [] { korvane::cwt(F::dog, std::nan(""), 64, 1.0, 4); },
       "cwt: the wavelet parameter must be a number, got nan\n"},
      {"cwt_init: empty signal", call([] { cwt_init("morlet", 6, 0, 1.0, 4); }),
       "cwt_init: the signal length must be at least 1, got 0\n", 255, [] { korvane::cwt(F::morlet, 6, 0, 1.0, 4); },
       "cwt: the signal length must be at least 1, got 0\n"},
      {"cwt_init: sampling interval 0", call([] { cwt_init("morlet", 6, 64, 0.0, 4); }),
       "cwt_init: the sampling interval must be positive, got 0\n"},
      {"cwt_init: sampling interval negative", call([] { cwt_init("morlet", 6, 64, -0.25, 4); }),
       "cwt_init: the sampling interval must be positive, got -0.25\n"},
      {"cwt_init: sampling interval infinite",
       call([] { cwt_init("morlet", 6, 64, std::numeric_limits<double>::infinity(), 4); }),
       "cwt_init: the sampling interval must be positive, got inf\n"},
      {"cwt_init: no scales", call([] { cwt_init("morlet", 6, 64, 1.0, 0); }),
       "cwt_init: the number of scales must be at least 1, got 0\n", 255, [] { korvane::cwt(F::morlet, 6, 64, 1.0, 0); },
       "cwt: the number of scales must be at least 1, got 0\n"},
      {"cwt_init: series too long to pad", call([] { cwt_init("morlet", 6, 1 << 30, 1.0, 4); }),
       "cwt_init: 1073741824 samples are more than the transform can pad\n"},
      {"cwt_init: sampling interval whose span overflows", call([] { cwt_init("morlet", 6, 64, 1e308, 4); }),
       "cwt_init: the sampling interval 1e+308 gives frequencies or a span of the series that are not finite\n", 255,
       [] { korvane::cwt(F::morlet, 6, 64, 1e308, 4); },
       "cwt: the sampling interval 1e+308 gives frequencies or a span of the series that are not finite\n"},
      {"cwt_init: sampling interval whose frequencies overflow", call([] { cwt_init("morlet", 6, 64, 1e-320, 4); }),
       "cwt_init: the sampling interval 9.99989e-321 gives frequencies or a span of the series that are not "
       "finite\n"},
      // The default scales (2 dt by 0.25) of 1000 scales do not fit: the
      // transform refuses them, and nothing of 1000 rows was allocated.
      {"cwt: default scales beyond the series", call([] {
         // Creation accepts a count of 1000, since the scales may still be changed by a setter;
         // the default scales are judged only when the transform starts. The last of them would be
         // 2 * 2^(999/4), the 3.04279e+75 of the text.
         cwt_rec* c = cwt_init("morlet", 6, 64, 1.0, 1000);
         cwt(c, x.data());
       }),
       "cwt: 1000 scales from 2 by 0.25 reach 3.04279e+75, beyond twice the padded series' span (256); at most 29 scales "
       "are allowed\n", 255,
       [] { korvane::cwt(F::morlet, 6, 64, 1.0, 1000).forward(x); }},
      {"setCWTScales: more scales than the series shows", with_cwt([](cwt_rec* c) { setCWTScales(c, 1, 4, "pow", 2); }),
       "setCWTScales: 4 scales from 1 by 4 reach 4096, beyond twice the padded series' span (256); at most 3 "
       "scales are allowed\n", 255,
       [] { korvane::cwt(F::morlet, 6, 64, 1.0, 4).set_scales(1, 4, S::pow); },
       "set_scales: 4 scales from 1 by 4 reach 4096, beyond twice the padded series' span (256); at most 3 scales are allowed\n"},
      {"setCWTScales: smallest scale beyond the series", with_cwt([](cwt_rec* c) { setCWTScales(c, 300, 1, "lin", 2); }),
       "setCWTScales: the smallest scale 300 is beyond twice the padded series' span (256)\n"},
      {"setCWTScales: smallest scale whose period overflows",
       with_cwt([](cwt_rec* c) { setCWTScales(c, 1e308, 0.25, "pow", 2); }),
       "setCWTScales: the scales from 1e+308 by 0.25 with sampling interval 1 have periods or frequencies that are "
       "not finite\n"},
      {"setCWTScales: type", with_cwt([](cwt_rec* c) { setCWTScales(c, 1, 0.25, "log", 2); }),
       "setCWTScales: unknown scale type \"log\" (pow or lin)\n"},
      {"setCWTScales: smallest scale 0", with_cwt([](cwt_rec* c) { setCWTScales(c, 0, 0.25, "pow", 2); }),
       "setCWTScales: the smallest scale must be positive, got 0\n"},
      {"setCWTScales: smallest scale negative", with_cwt([](cwt_rec* c) { setCWTScales(c, -1, 0.25, "lin", 2); }),
       "setCWTScales: the smallest scale must be positive, got -1\n", 255,
       [] { korvane::cwt(F::morlet, 6, 64, 1.0, 4).set_scales(-1, 0.25, S::lin); },
       "set_scales: the smallest scale must be positive, got -1\n"},
      {"setCWTScales: spacing", with_cwt([](cwt_rec* c) { setCWTScales(c, 1, 0, "pow", 2); }),
       "setCWTScales: the scale spacing must be positive, got 0\n"},
      {"setCWTScales: power", with_cwt([](cwt_rec* c) { setCWTScales(c, 1, 0.25, "pow", 1); }),
       "setCWTScales: the power of \"pow\" scales must be at least 2, got 1\n", 255,
       [] { korvane::cwt(F::morlet, 6, 64, 1.0, 4).set_scales(1, 0.25, S::pow, 1); },
       "set_scales: the power of \"pow\" scales must be at least 2, got 1\n"},
      {"icwt: odd dog",
       call([] {
         // An odd order is fine for the forward transform. Only the inverse, which divides by
         // psi_0(0), has to refuse it, so the call of cwt must succeed here.
         cwt_rec* c = cwt_init("dog", 3, 64, 1.0, 4);
         cwt(c, x.data());
         icwt(c, y.data());
       }),
       "icwt: the dog wavelet of order 3 has psi_0(0) = 0 and no inverse\n", 255,
       [] {
         // Creation and forward must pass in the C++ interface too; the exception has to come from
         // inverse.
         korvane::cwt c(F::dog, 3, 64, 1.0, 4);
         c.forward(x);
         c.inverse();
       }},
      // A wavelet whose spectrum lies beyond every frequency of the series.
      {"icwt: no reconstruction factor",
       call([] {
         // The parameter 1e300 is a finite number, so creation and the forward transform take it.
         // What cannot be computed is the factor that the inverse needs.
         cwt_rec* c = cwt_init("morlet", 1e300, 64, 1.0, 4);
         cwt(c, x.data());
         icwt(c, y.data());
       }),
       "icwt: no reconstruction factor for the morlet wavelet with parameter 1e+300\n"},
      // The default count refuses what the transform it counts for would.
      {"cwt_default_scale_count: unknown wavelet",
       call([] { cwt_default_scale_count("mexh", 0, 3, 64, 1.0, 2.0, 0.25, "pow", 2); }),
       "cwt_default_scale_count: unknown wavelet \"mexh\" (morlet, paul, dog or morse)\n"},
      {"cwt_default_scale_count: no wavelet", call([] { cwt_default_scale_count(nullptr, 0, 3, 64, 1.0, 2.0, 0.25, "pow", 2); }),
       "cwt_default_scale_count: unknown wavelet \"\" (morlet, paul, dog or morse)\n"},
      {"cwt_default_scale_count: unknown type", call([] { cwt_default_scale_count("morlet", 6, 3, 64, 1.0, 2.0, 0.25, "log", 2); }),
       "cwt_default_scale_count: unknown scale type \"log\" (pow or lin)\n"},
      {"cwt_default_scale_count: parameter NaN",
       call([] { cwt_default_scale_count("morlet", std::nan(""), 3, 64, 1.0, 2.0, 0.25, "pow", 2); }),
       "cwt_default_scale_count: the wavelet parameter must be a number, got nan\n"},
      {"cwt_default_scale_count: paul order not whole",
       call([] { cwt_default_scale_count("paul", 2.5, 3, 64, 1.0, 2.0, 0.25, "pow", 2); }),
       "cwt_default_scale_count: the order of the paul wavelet must be a whole number, got 2.5\n"},
      {"cwt_default_scale_count: morse gamma 0", call([] { cwt_default_scale_count("morse", 20, 0, 64, 1.0, 2.0, 0.25, "pow", 2); }),
       "cwt_default_scale_count: the Morse wavelet needs gamma > 0 and beta > 0 with a finite peak frequency, got gamma 0 "
       "and beta 20\n"},
      {"cwt_default_scale_count: empty signal", call([] { cwt_default_scale_count("morlet", 6, 3, 0, 1.0, 2.0, 0.25, "pow", 2); }),
       "cwt_default_scale_count: the signal length must be at least 1, got 0\n"},
      {"cwt_default_scale_count: sampling interval 0",
       call([] { cwt_default_scale_count("morlet", 6, 3, 64, 0.0, 2.0, 0.25, "pow", 2); }),
       "cwt_default_scale_count: the sampling interval must be positive, got 0\n"},
      {"cwt_default_scale_count: sampling interval infinite",
       call([] { cwt_default_scale_count("morlet", 6, 3, 64, std::numeric_limits<double>::infinity(), 2.0, 0.25, "pow", 2); }),
       "cwt_default_scale_count: the sampling interval must be positive, got inf\n"},
      {"cwt_default_scale_count: smallest scale 0",
       call([] { cwt_default_scale_count("morlet", 6, 3, 64, 1.0, 0.0, 0.25, "pow", 2); }),
       "cwt_default_scale_count: the smallest scale must be positive, got 0\n"},
      {"cwt_default_scale_count: spacing NaN",
       call([] { cwt_default_scale_count("morlet", 6, 3, 64, 1.0, 2.0, std::nan(""), "lin", 2); }),
       "cwt_default_scale_count: the scale spacing must be positive, got nan\n"},
      {"cwt_default_scale_count: power", call([] { cwt_default_scale_count("morlet", 6, 3, 64, 1.0, 2.0, 0.25, "pow", 1); }),
       "cwt_default_scale_count: the power of \"pow\" scales must be at least 2, got 1\n"},
  });
}

// A record of 64 samples (scales 2 .. 3.4, periods 2.07 .. 3.58) that has
// transformed a series, and the same object of the C++ interface.
Runner with_transformed_cwt(const char* wavelet, double parameter, std::function<void(cwt_rec*)> body) {
  // Like with_cwt, but with the series already transformed, which the significance functions
  // demand before they look at their other arguments' use. The wavelet and its parameter are open
  // so that rows can choose one without tabulated factors.
  return call([wavelet, parameter, body] {
    static const std::vector<double> x = ramp(64);
    cwt_rec* c = cwt_init(wavelet, parameter, 64, 1.0, 4);
    // Without this call the rows would be refused with "no series has been transformed yet"
    // instead of the fault they are about.
    cwt(c, x.data());
    body(c);
  });
}
// The C++ object in the same state, with the same length, interval and number of scales, so that
// the bands in the rows mean the same in both interfaces. Each call makes a new object, so a row
// that changes the scales does not affect the next.
korvane::cwt transformed_cwt(korvane::cwt_family family = korvane::cwt_family::morlet, double parameter = 6) {
  static const std::vector<double> x = ramp(64);
  korvane::cwt c(family, parameter, 64, 1.0, 4);
  c.forward(x);
  return c;
}

// Significance tests on a transformed record. The autocorrelation may be 0 but not 1, and the
// significance level must lie strictly between 0 and 1, so the rows include both ends as well as
// values outside and NaN.
TEST(RefusalTable, ContinuousSignificance) {
  using F = korvane::cwt_family;
  // Large enough for one value per sample or per scale of the 64-sample, 4-scale records. It is
  // static so that lambdas without captures can name it.
  static double out[64];
  // Short form for the commonest record in this table. Morlet with parameter 6 is among the
  // wavelets with tabulated factors, so its rows are refused for the argument they test.
  auto morlet = [](std::function<void(cwt_rec*)> body) { return with_transformed_cwt("morlet", 6, body); };
  // The four default scales run from 2 to 2 * 2^0.75, about 3.36, and a Morlet period of this
  // parameter is only slightly longer than its scale. The band 5:9 is therefore well formed but
  // holds no period, while 2:3 holds some and leaves the level or the scale type to be refused.
  expect_rows({
      {"cwt_lag1: before any transform", with_cwt([](cwt_rec* c) { cwt_lag1(c); }),
       "cwt_lag1: no series has been transformed yet\n", 255,
       [] { korvane::cwt(F::morlet, 6, 64, 1.0, 4).lag1(); }},
      {"cwt_lag1: no record", call([] { cwt_lag1(nullptr); }), "cwt_lag1: no transform record\n"},
      {"cwt_lag1: two samples",
       call([] {
         // Two samples are enough for the transform itself but one short of the three that the
         // autocorrelation needs, so the refusal comes from the last call.
         const double x[2] = {1, 2};
         cwt_rec* c = cwt_init("morlet", 6, 2, 1.0, 4);
         cwt(c, x);
         cwt_lag1(c);
       }),
       "cwt_lag1: the lag-1 autocorrelation needs at least 3 samples, got 2\n", 255,
       [] {
         // The same short series through the C++ object, again accepted by forward and refused by
         // lag1.
         korvane::cwt c(F::morlet, 6, 2, 1.0, 4);
         c.forward(std::vector<double>{1, 2});
         c.lag1();
       }},
      {"cwt_lag1: constant series",
       call([] {
         // A constant series has no variation about its mean, so the autocorrelation would be zero
         // divided by zero. The transform accepts the series; only the estimate is refused.
         const std::vector<double> x(64, 3.5);
         cwt_rec* c = cwt_init("morlet", 6, 64, 1.0, 4);
         cwt(c, x.data());
         cwt_lag1(c);
       }),
       "cwt_lag1: the lag-1 autocorrelation of a constant series is undefined\n"},
      {"cwt_background: lag-1 of 1", morlet([](cwt_rec* c) { cwt_background(c, 1.0, out); }),
       "cwt_background: the lag-1 autocorrelation must lie in [0, 1), got 1\n", 255,
       [] { transformed_cwt().background(1.0); }},
      {"cwt_background: before any transform", with_cwt([](cwt_rec* c) { cwt_background(c, 0.5, out); }),
       "cwt_background: no series has been transformed yet\n"},
      {"cwt_significance: negative lag-1", morlet([](cwt_rec* c) { cwt_significance(c, -0.2, 0.95, out); }),
       "cwt_significance: the lag-1 autocorrelation must lie in [0, 1), got -0.2\n", 255,
       [] { transformed_cwt().significance(-0.2); }},
      {"cwt_significance: lag-1 NaN", morlet([](cwt_rec* c) { cwt_significance(c, std::nan(""), 0.95, out); }),
       "cwt_significance: the lag-1 autocorrelation must lie in [0, 1), got nan\n"},
      {"cwt_significance: level above 1", morlet([](cwt_rec* c) { cwt_significance(c, 0.5, 1.5, out); }),
       "cwt_significance: the significance level must lie between 0 and 1, got 1.5\n", 255,
       [] { transformed_cwt().significance(0.5, 1.5); }},
      {"cwt_significance: level 1", morlet([](cwt_rec* c) { cwt_significance(c, 0.5, 1.0, out); }),
       "cwt_significance: the significance level must lie between 0 and 1, got 1\n"},
      {"cwt_significance: level 0", morlet([](cwt_rec* c) { cwt_significance(c, 0.5, 0.0, out); }),
       "cwt_significance: the significance level must lie between 0 and 1, got 0\n"},
      {"cwt_significance: level NaN", morlet([](cwt_rec* c) { cwt_significance(c, 0.5, std::nan(""), out); }),
       "cwt_significance: the significance level must lie between 0 and 1, got nan\n"},
      {"cwt_global_spectrum: level negative",
       morlet([](cwt_rec* c) { cwt_global_spectrum(c, 0.5, -0.5, 0, out, nullptr, nullptr); }),
       "cwt_global_spectrum: the significance level must lie between 0 and 1, got -0.5\n", 255,
       [] { transformed_cwt().global_spectrum(0.5, -0.5); }},
      {"cwt_global_spectrum: morlet 8 has no gamma",
       with_transformed_cwt("morlet", 8, [](cwt_rec* c) { cwt_global_spectrum(c, 0.5, 0.95, 1, out, out, out); }),
       "cwt_global_spectrum: no decorrelation factors for the morlet wavelet with parameter 8 "
       "(they are tabulated for morlet 6, paul 4, dog 2 and dog 6)\n",
       255, [] { transformed_cwt(F::morlet, 8).global_spectrum(0.5); }},
      {"cwt_scale_average: band reversed", morlet([](cwt_rec* c) { cwt_scale_average(c, 8, 2, 0.5, 0.95, out); }),
       "cwt_scale_average: the band must be two positive periods, the shorter first, got 8:2\n", 255,
       [] { transformed_cwt().scale_average(8, 2, 0.5); }},
      {"cwt_scale_average: band from 0", morlet([](cwt_rec* c) { cwt_scale_average(c, 0, 2, 0.5, 0.95, out); }),
       "cwt_scale_average: the band must be two positive periods, the shorter first, got 0:2\n"},
      {"cwt_scale_average: no period in the band",
       morlet([](cwt_rec* c) { cwt_scale_average(c, 5, 9, 0.5, 0.95, out); }),
       "cwt_scale_average: no scale has its period in the band, got 5:9\n", 255,
       [] { transformed_cwt().scale_average(5, 9, 0.5); }},
      {"cwt_scale_average: lin scales",
       morlet([](cwt_rec* c) {
         // Its own copy of the signal, since the lambda captures nothing and has to transform
         // again below.
         static const std::vector<double> x = ramp(64);
         // The power is 0 here, which "pow" scales would refuse with their minimum of 2; with
         // "lin" it is accepted.
         setCWTScales(c, 2, 0.5, "lin", 0);
         // The scales were changed after the helper's transform, so the series goes through again.
         // That leaves the scale type as the only reason to refuse the average.
         cwt(c, x.data());
         cwt_scale_average(c, 2, 3, 0.5, 0.95, out);
       }),
       "cwt_scale_average: the scale average needs \"pow\" scales, got \"lin\"\n", 255,
       [] {
         // The C++ steps mirror the C ones: change the scales, transform again, then ask for the
         // average.
         auto c = transformed_cwt();
         c.set_scales(2, 0.5, korvane::scale_type::lin);
         c.forward(ramp(64));
         c.scale_average(2, 3, 0.5);
       }},
      {"cwt_scale_average: odd dog has no delta j0",
       with_transformed_cwt("dog", 3, [](cwt_rec* c) { cwt_scale_average(c, 1, 9, 0.5, 0.95, out); }),
       "cwt_scale_average: no decorrelation factors for the dog wavelet with parameter 3 "
       "(they are tabulated for morlet 6, paul 4, dog 2 and dog 6)\n"},
      {"cwt_scale_average: level 2", morlet([](cwt_rec* c) { cwt_scale_average(c, 2, 3, 0.5, 2, out); }),
       "cwt_scale_average: the significance level must lie between 0 and 1, got 2\n", 255,
       [] { transformed_cwt().scale_average(2, 3, 0.5, 2); }},
  });
}

// ---- two series: cross-wavelet transform and coherence ---------------------------

Runner with_wtc(std::function<void(wtc_rec*)> body) {
  // Gives the body a record that has taken a pair of series. The series is compared with itself,
  // which is enough because the rows look at the arguments checked afterwards and not at any
  // coherence value.
  return call([body] {
    static const std::vector<double> x = ramp(64);
    // Eight scales from the default start of 2 by 0.25 end near 6.7, so the band 2:8 in the phase
    // rows contains periods, and 500:900 contains none.
    wtc_rec* w = wtc_init("morlet", 6, 64, 1.0, 8);
    wtc(w, x.data(), x.data());
    body(w);
  });
}

// The C++ counterpart of with_wtc, made anew for each row with the same wavelet, length and number
// of scales.
korvane::coherence transformed_coherence() {
  korvane::coherence c(korvane::cwt_family::morlet, 6, 64, 1.0, 8);
  const std::vector<double> x = ramp(64);
  c.transform(x, x);
  return c;
}

// Two series at once. An unknown wavelet is reported under the name cwt_init, because wtc_init
// passes that check on to the single transform and its text is not rewritten.
TEST(RefusalTable, CrossWaveletAndCoherence) {
  using F = korvane::cwt_family;
  static double out[64];
  // The faulty second series. It is static so that the lambdas, which capture nothing, still find
  // it when they run.
  static std::vector<double> bad = ramp(64);
  // Positions are counted from 0 in the message, so this entry is reported as "sample 5".
  bad[5] = std::numeric_limits<double>::quiet_NaN();
  // A few limits are tested from one side only, such as the 1000000 surrogates against at most
  // 100000. In the phase row with samples 10 to 65 the band 2:8 is a good one, so the range of
  // samples is what must be refused.
  expect_rows({
      {"wtc_init: unknown wavelet", call([] { wtc_init("mexh", 0, 64, 1.0, 4); }),
       "cwt_init: unknown wavelet \"mexh\" (morlet, paul, dog or morse)\n"},
      {"wtc: a sample not finite",
       call([] {
         // The first series is sound and the second has the NaN, which shows that the check covers
         // both arrays.
         const std::vector<double> x = ramp(64);
         wtc(wtc_init("morlet", 6, 64, 1.0, 8), x.data(), bad.data());
       }),
       "wtc: sample 5 is not finite (nan)\n", 255,
       [] { korvane::coherence(F::morlet, 6, 64, 1.0, 8).transform(ramp(64), bad); }},
      {"wtc: series of different lengths", nullptr,
       "wtc: the two series must have the same length, got 64 and 63\n", 255,
       [] { korvane::coherence(F::morlet, 6, 64, 1.0, 8).transform(ramp(64), ramp(63)); }},
      {"wtc: lin scales",
       call([] {
         // Creation and the setter accept linear scales, and the refusal waits for wtc, which
         // smooths across scales and needs them spaced as powers.
         const std::vector<double> x = ramp(64);
         wtc_rec* w = wtc_init("morlet", 6, 64, 1.0, 8);
         setWTCScales(w, 2, 1, "lin", 2);
         wtc(w, x.data(), x.data());
       }),
       "wtc: the coherence needs \"pow\" scales, got \"lin\"\n"},
      {"wtc: a wavelet without delta j0",
       call([] {
         // Paul of order 6 is a valid wavelet for a transform, but the table of factors has Paul
         // only at order 4. Creation therefore succeeds and wtc is what refuses.
         const std::vector<double> x = ramp(64);
         wtc(wtc_init("paul", 6, 64, 1.0, 8), x.data(), x.data());
       }),
       "wtc: no decorrelation factors for the paul wavelet with parameter 6 "
       "(they are tabulated for morlet 6, paul 4, dog 2 and dog 6)\n"},
      {"wtc_montecarlo: before wtc", call([] { wtc_montecarlo(wtc_init("morlet", 6, 64, 1.0, 8), 0.5, 0.5, 0.95, 10, 1, 1, out); }),
       "wtc_montecarlo: no pair of series has been transformed yet\n", 255,
       [] { korvane::coherence(F::morlet, 6, 64, 1.0, 8).montecarlo(0.5, 0.5); }},
      {"wtc_montecarlo: no surrogates", with_wtc([](wtc_rec* w) { wtc_montecarlo(w, 0.5, 0.5, 0.95, 0, 1, 1, out); }),
       "wtc_montecarlo: the surrogate count must lie in 1 to 100000, got 0\n", 255,
       [] { transformed_coherence().montecarlo(0.5, 0.5, 0); }},
      {"wtc_montecarlo: too many surrogates",
       with_wtc([](wtc_rec* w) { wtc_montecarlo(w, 0.5, 0.5, 0.95, 1000000, 1, 1, out); }),
       "wtc_montecarlo: the surrogate count must lie in 1 to 100000, got 1000000\n", 255,
       [] { transformed_coherence().montecarlo(0.5, 0.5, 1000000); }},
      {"wtc_montecarlo: threads 0", with_wtc([](wtc_rec* w) { wtc_montecarlo(w, 0.5, 0.5, 0.95, 10, 1, 0, out); }),
       "wtc_montecarlo: the thread count must lie in 1 to 1024, got 0\n"},
      {"wtc_montecarlo: lag-1 of 1", with_wtc([](wtc_rec* w) { wtc_montecarlo(w, 1.0, 0.5, 0.95, 10, 1, 1, out); }),
       "wtc_montecarlo: the lag-1 autocorrelation must lie in [0, 1), got 1\n"},
      {"wtc_cross_significance: level 1",
       with_wtc([](wtc_rec* w) { wtc_cross_significance(w, 0.5, 0.5, 1.0, out); }),
       "wtc_cross_significance: the significance level must lie between 0 and 1, got 1\n", 255,
       [] { transformed_coherence().cross_significance(0.5, 0.5, 1.0); }},
      {"wtc_phase_mean: a band outside the series",
       with_wtc([](wtc_rec* w) { wtc_phase_mean(w, 500, 900, 0, 64, nullptr, nullptr); }),
       "wtc_phase_mean: no scale has its period in the band, got 500:900\n", 255,
       [] { transformed_coherence().mean_phase(500, 900, 0, 64); }},
      {"wtc_phase_mean: samples beyond the series",
       with_wtc([](wtc_rec* w) { wtc_phase_mean(w, 2, 8, 10, 65, nullptr, nullptr); }),
       "wtc_phase_mean: samples 10 to 65 are not a range within the 64 samples\n", 255,
       [] { transformed_coherence().mean_phase(2, 8, 10, 65); }},
      {"wtc: no record", call([] { wtc(nullptr, out, out); }), "wtc: no transform record\n"},
  });
}

// ---- synchrosqueezing ------------------------------------------------------------

TEST(RefusalTable, Synchrosqueezing) {
  static double out[64];
  static std::vector<double> bad = ramp(64);
  // An infinity this time, where the coherence table uses a NaN, so that both kinds of bad sample
  // are covered. The message counts from 0 and names sample 7.
  bad[7] = std::numeric_limits<double>::infinity();
  // Makes a fresh Morse record at each call, inside the child, which is why the lambdas capture
  // the function and not a record. The Morse wavelet is one of the three accepted here, so the
  // rows fail for their own reason.
  const auto morse = [] { return cwt_init("morse", 20, 64, 1.0, 8); };
  // The scale row can be traced: the fortieth scale is 2 * 2^(39/4), the 1722.16 of the text,
  // against a limit of 256, and 29 is the same count as for the plain transform. It shows that
  // sst_init tests the scales at once, where cwt_init leaves them to the transform.
  expect_rows({
      {"sst_init: no record", call([] { sst_init(nullptr, 1e-8); }), "sst_init: no transform record\n"},
      {"sst_init: dog", call([] { sst_init(cwt_init("dog", 2, 64, 1.0, 8), 1e-8); }),
       "sst_init: the dog wavelet with parameter 2 is not analytic: its phase gives no frequency "
       "(morlet, paul or morse)\n"},
      {"sst_init: threshold 1", call([morse] { sst_init(morse(), 1.0); }),
       "sst_init: the threshold must lie in [0, 1) (a fraction of the largest |W|), got 1\n"},
      {"sst_init: scales beyond the series", call([] { sst_init(cwt_init("morse", 20, 64, 1.0, 40), 1e-8); }),
       "sst_init: 40 scales from 2 by 0.25 reach 1722.16, beyond twice the padded series' span (256); "
       "at most 29 scales are allowed\n"},
      {"sst: a sample not finite", call([morse] { sst(sst_init(morse(), 1e-8), bad.data()); }),
       "sst: sample 7 is not finite (inf)\n"},
      {"sst_band: before sst", call([morse] { sst_band(sst_init(morse(), 1e-8), 0.1, 0.2, out); }),
       "sst_band: no series has been squeezed yet (sst)\n"},
      {"sst_band: a band outside the bins",
       call([morse] {
         // A finished transform is needed before a band can be judged. The band 0.001 to 0.002
         // lies below 1/64, the lowest frequency with a full cycle in 64 samples, so it is in
         // order but holds no bin.
         const std::vector<double> x = ramp(64);
         sst_rec* s = sst_init(morse(), 1e-8);
         sst(s, x.data());
         sst_band(s, 0.001, 0.002, out);
       }),
       "sst_band: no bin has its frequency in the band, got 0.001:0.002\n"},
      {"sst_band: the band reversed",
       call([morse] {
         // The same frequencies as the accepted order 0.1 to 0.2, only reversed, so that the order
         // and not the position of the band is refused.
         const std::vector<double> x = ramp(64);
         sst_rec* s = sst_init(morse(), 1e-8);
         sst(s, x.data());
         sst_band(s, 0.2, 0.1, out);
       }),
       "sst_band: the band must be two positive frequencies, the lower first, got 0.2:0.1\n"},
      {"sst: no record", call([] { sst(nullptr, out); }), "sst: no transform record\n"},
  });
}

// An allocation that fails inside the library becomes a refusal too. The
// child's address space is capped so that the coefficient vector of a large
// record cannot be had. (The sanitizers reserve address space of their own
// and report failed allocations themselves, so their builds skip this.)
TEST(RefusalTable, AllocationFailureInTheLibrary) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Skipped rather than passed, so a sanitizer build shows in its report that the rows were not
  // tried.
  GTEST_SKIP() << "address space cannot be capped under a sanitizer";
#else
  // Like call, but the child lowers its own memory limit before it runs the body.
  auto capped = [](std::function<void()> body) {
    return call([body] {
      // 512 MiB as both the soft and the hard limit. That leaves room for the process itself but
      // not for the large arrays requested below.
      const rlimit cap{512L << 20, 512L << 20};
      // This has to happen in the child: an unprivileged process cannot raise its hard limit
      // again, so in the test process the cap would hold for the tests that follow.
      setrlimit(RLIMIT_AS, &cap);
      body();
    });
  };
  // The sizes must pass the int checks, or the refusal would be the earlier one. 15 blocks of 2^27
  // values are 2013265920, just under 2147483647, yet at 8 bytes each they take 15 GiB. For the
  // tree a single level of 2^28 doubles already takes 2 GiB, four times the cap.
  expect_rows({
      {"wt_init: coefficient vector of 15 x 2^27 values", capped([] { wt_init(db4(), "swt", 1 << 27, 14); }),
       "wt_init: out of memory\n"},
      {"wtree_init: nodes of 2^28 samples", capped([] { wtree_init(db4(), 1 << 28, 3); }),
       "wtree_init: out of memory\n"},
  });
#endif
}

// ---- denoising library ---------------------------------------------------

const std::string methods_text =
    "Acceptable Denoising methods are - sureshrink, visushrink, modwtshrink, modwtsure, bayesshrink, empbayes, "
    "neighcoeff, neighblock and sureselect\n";
// These texts are shared by the tables below and compared byte for byte. This one ends with a line
// break; some of its neighbours do not, and the difference is part of what is checked.
const std::string transform_text = "Wavelet decomposition method can be one of dwt, modwt or swt.\n";
// Has no line break at its end. Adding one here would fail each row that uses it, among them the
// numerical helper that reports a bad extension with the same words.
const std::string extension_text = "Signal extension can be either per or sym";
const std::string wt_methods_text = "Acceptable WT methods are - dwt and swt\n";
// The blank before the line break belongs to the message.
const std::string noise_mode_text = "Acceptable Noise estimation level values are - first and all \n";
// Spelled without a line break, like the two extension texts.
const std::string rule_text = "Thresholding Method - soft or hard";
const std::string sym_direct_text = "Symmetric Extension is not available for direct method";

// Builds the level message for a given limit, with its leading line break. For these rules the
// limit is log2(N / (taps - 1)) cut to a whole number: 64 samples and the 10 taps of db5 give 64 /
// 9 = 7.1, whose logarithm is 2.8, so the limit is 2.
std::string level_text(int limit) {
  return "\n Error - The Signal Can only be iterated " + std::to_string(limit) +
         " times using this wavelet. Exiting\n";
}

// A fresh record of 256 samples, 3 levels, db4, handed to f.
Runner with_record(std::function<void(denoise_rec*)> f) {
  // The record is made in the child, after the Runner is called, and left to the child's end. Its
  // fields hold the defaults, so a row changes only the setting it is about.
  return call([f] { f(denoise_init(256, 3, "db4")); });
}

// denoise on a 64-sample record with the given method and transform.
Runner dispatch(const char* method, const char* transform, int J) {
  // Captures the arguments by value, including the two pointers, which the rows give as literals.
  return call([=] {
    denoise_rec* obj = denoise_init(64, J, "db5");
    // A null method leaves the record as it was created. The fresh-record row uses this and is
    // answered with sureshrink's text, which shows sureshrink to be the default.
    if (method != nullptr) setDenoiseMethod(obj, method);
    // The setter takes any of the three transforms without regard to the method, so a wrong
    // pairing can only be noticed by denoise below.
    setDenoiseWTMethod(obj, transform);
    const std::vector<double> x = ramp(64);
    std::vector<double> out(64);
    denoise(obj, x.data(), out.data());
  });
}

// One call of a rule by name, with the arguments of the dwt/swt rules; for
// "modwtshrink" and "modwtsure" the method argument is the convolution
// method, and modwtshrink takes no noise mode.
Runner rule(const char* name, int N, int J, const char* wavelet, const char* method, const char* ext,
            const char* threshold, const char* mode) {
  // Turns the rule's name into a call, so that one loop can send the same faulty arguments through
  // several rules. A name that is none of the first four runs modwtshrink.
  return call([=] {
    // The data array gets at least one value even when N is 0 or negative, while N itself is
    // passed on unchanged, so the rule sees the faulty length and still a valid pointer.
    const std::vector<double> x = ramp(N > 0 ? N : 1);
    std::vector<double> out(x.size());
    // A std::string, because comparing the bare pointers would compare addresses instead of text.
    const std::string r = name;
    if (r == "visushrink")
      visushrink(x.data(), N, J, wavelet, method, ext, threshold, mode, out.data());
    else if (r == "sureshrink")
      sureshrink(x.data(), N, J, wavelet, method, ext, threshold, mode, out.data());
    else if (r == "bayesshrink")
      bayesshrink(x.data(), N, J, wavelet, method, ext, threshold, mode, out.data());
    else if (r == "modwtsure")
      modwtsure(x.data(), N, J, wavelet, method, ext, threshold, mode, out.data());
    else
      modwtshrink(x.data(), N, J, wavelet, method, ext, threshold, out.data());
  });
}

// The same request through the C++ interface.
std::function<void()> cxx_rule(const char* name, int N, int J, const char* wavelet, korvane::shrink_options o) {
  // The options are copied into the returned function, so the caller may change or drop its own
  // set afterwards.
  return [=] {
    const std::vector<double> x = ramp(N > 0 ? N : 1);
    const std::string r = name;
    // The C++ rules take the length from the span. For N = 0 this is an empty span over the single
    // value made above, which is how the "holds no values" rows are produced.
    const auto signal = std::span(x).first(static_cast<std::size_t>(std::max(N, 0)));
    // The same choice by name as in rule, with modwtshrink as the remaining case. Here the
    // transform, extension and convolution come from the options instead of separate strings.
    if (r == "visushrink")
      korvane::visushrink(signal, J, wavelet, o);
    else if (r == "sureshrink")
      korvane::sureshrink(signal, J, wavelet, o);
    else if (r == "bayesshrink")
      korvane::bayesshrink(signal, J, wavelet, o);
    else if (r == "modwtsure")
      korvane::modwtsure(signal, J, wavelet, o);
    else
      korvane::modwtshrink(signal, J, wavelet, o);
  };
}

// Collects the three settings the rows vary; the other options stay at their defaults. The
// defaults of this helper, sym with direct, are themselves the pair that modwtshrink refuses, and
// one row relies on that.
korvane::shrink_options options(M transform, E ext = E::sym, korvane::convolution conv = korvane::convolution::direct) {
  korvane::shrink_options o;
  o.transform = transform;
  o.ext = ext;
  o.conv = conv;
  return o;
}

// The setters of the settings record, and the way denoise hands the work to a rule. The pairing of
// method and transform is tested in denoise, and the limits on levels in the rule it calls.
TEST(RefusalTable, DenoisingSettingsAndDispatch) {
  // The three pairing texts are whole lines, including the break, and differ only in the method
  // and the transforms it takes.
  const std::string sure_pairing =
      "sureshrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct method\n";
  const std::string visu_pairing =
      "visushrink method only works with swt and dwt. Please use setDenoiseWTMethod to set the correct method\n";
  const std::string modwt_pairing =
      "modwtshrink method only works with modwt. Please use setDenoiseWTMethod to set the correct method\n";
  // A wavelet name may have 9 characters. One of 10 is shown in full, while the much longer one is
  // cut to its first 16 characters followed by three dots. In setDenoiseParameters the threshold
  // rule is tested before the noise mode, so a call with both wrong reports the rule.
  expect_rows({
      {"denoise_init: wavelet name of 10 characters", call([] { denoise_init(64, 2, "abcdefghij"); }),
       "denoise_init: the wavelet name \"abcdefghij\" is longer than 9 characters\n"},
      {"denoise_init: a long name is shown cut",
       call([] { denoise_init(64, 2, "a-wavelet-name-much-longer-than-the-field"); }),
       "denoise_init: the wavelet name \"a-wavelet-name-m...\" is longer than 9 characters\n"},
      {"setDenoiseMethod: unknown", with_record([](denoise_rec* o) { setDenoiseMethod(o, "waveshrink"); }),
       methods_text},
      {"setDenoiseMethod: capitals", with_record([](denoise_rec* o) { setDenoiseMethod(o, "VisuShrink"); }),
       methods_text},
      {"setDenoiseWTMethod: unknown", with_record([](denoise_rec* o) { setDenoiseWTMethod(o, "cwt"); }),
       transform_text},
      {"setDenoiseWTMethod: capitals", with_record([](denoise_rec* o) { setDenoiseWTMethod(o, "MODWT"); }),
       transform_text},
      {"setDenoiseWTExtension: unknown", with_record([](denoise_rec* o) { setDenoiseWTExtension(o, "zpd"); }),
       extension_text},
      {"setDenoiseWTExtension: capital", with_record([](denoise_rec* o) { setDenoiseWTExtension(o, "Per"); }),
       extension_text},
      {"setDenoiseParameters: threshold rule", with_record([](denoise_rec* o) { setDenoiseParameters(o, "Hard", "all"); }),
       rule_text},
      {"setDenoiseParameters: rule before mode",
       with_record([](denoise_rec* o) { setDenoiseParameters(o, "medium", "none"); }), rule_text},
      {"setDenoiseParameters: noise mode", with_record([](denoise_rec* o) { setDenoiseParameters(o, "hard", "both"); }),
       "Noise Estimation at level - first or all"},
      {"setDenoiseParameters: mode with a capital",
       with_record([](denoise_rec* o) { setDenoiseParameters(o, "soft", "First"); }),
       "Noise Estimation at level - first or all"},
      {"setDenoiseMethod: no record", call([] { setDenoiseMethod(nullptr, "visushrink"); }),
       "setDenoiseMethod: no settings record\n"},
      {"setDenoiseParameters: no record", call([] { setDenoiseParameters(nullptr, "soft", "all"); }),
       "setDenoiseParameters: no settings record\n"},
      {"denoise: no record", call([] { denoise(nullptr, nullptr, nullptr); }), "denoise: no settings record\n"},
      // The pairing is tested before the rule runs: the levels (far too many
      // in some rows) are never looked at.
      {"denoise: fresh record with modwt", dispatch(nullptr, "modwt", 2), sure_pairing},
      {"denoise: sureshrink with modwt", dispatch("sureshrink", "modwt", 20), sure_pairing},
      {"denoise: visushrink with modwt", dispatch("visushrink", "modwt", 20), visu_pairing},
      {"denoise: modwtshrink with dwt", dispatch("modwtshrink", "dwt", 20), modwt_pairing},
      {"denoise: modwtshrink with swt", dispatch("modwtshrink", "swt", 20), modwt_pairing},
      {"denoise: method written by hand",
       call([] {
         // The record is valid until the next line writes past the setter, so creation is not what
         // fails.
         denoise_rec* obj = denoise_init(64, 2, "db5");
         // Puts an unknown name straight into the field, as a C caller can. The setter's check is
         // bypassed, so denoise has to notice the name itself and must answer with the setter's
         // text.
         std::strcpy(obj->denoise_method, "neighshrnk");
         const std::vector<double> x = ramp(64);
         std::vector<double> out(64);
         denoise(obj, x.data(), out.data());
       }),
       methods_text},
      {"denoise: levels through to the rule",
       call([] {
         // Creation accepts 3 levels. db5 on 64 samples allows 2, so the expected text shows that
         // the record's level count reached the rule unchanged.
         denoise_rec* obj = denoise_init(64, 3, "db5");
         setDenoiseMethod(obj, "visushrink");
         const std::vector<double> x = ramp(64);
         std::vector<double> out(64);
         denoise(obj, x.data(), out.data());
       }),
       level_text(2)},
  });
}

// One loop sends the same faults through five rules, then come the faults that only some rules
// know. Several rows carry more than one bad argument, to fix the order of the checks: the level
// limit first, then a level count below 1, then the names.
TEST(RefusalTable, DenoisingRules) {
  // The table is built first and run once at the end, since its rows come out of loops.
  std::vector<Row> rows;
  for (const char* r : {"visushrink", "sureshrink", "modwtshrink", "bayesshrink", "modwtsure"}) {
    // The two modwt rules take a convolution where the others take a transform, so their valid
    // arguments differ and are chosen here.
    const bool m = std::string(r) == "modwtshrink" || std::string(r) == "modwtsure";
    // Together with the extension below this has to be an accepted pair, or the rows would be
    // refused for the pairing instead of the fault under test.
    const char* method = m ? "fft" : "dwt";
    // fft would also go with "sym"; periodic is what the options for the C++ call use too, so both
    // halves of a row ask for the same thing.
    const char* ext = m ? "per" : "sym";
    // The C++ form of the same choice. For the other rules the extension is the helper's default,
    // sym, as in the C arguments.
    const auto o = m ? options(M::modwt, E::per, korvane::convolution::fft) : options(M::dwt);
    // The level-count check, db5 (10 taps): N = 64 allows 2 levels, N = 1024 allows 6.
    rows.push_back({r, rule(r, 64, 3, "db5", method, ext, "soft", "all"), level_text(2), 255, cxx_rule(r, 64, 3, "db5", o)});
    // 1024 / 9 is 113.8 and its base-2 logarithm 6.8, so 7 levels are one too many. In the row for
    // 2 samples, 2 / 9 has the logarithm -2.17, which is cut toward zero to -2.
    rows.push_back({r, rule(r, 1024, 7, "db5", method, ext, "soft", "all"), level_text(6)});
    // A quotient N / (L - 1) below one half gives a negative limit.
    rows.push_back({r, rule(r, 2, 1, "db5", method, ext, "soft", "all"), level_text(-2)});
    // The C++ interface says what is wrong with such a signal, and with an empty one.
    rows.push_back({r, {}, std::string(r) + ": 2 samples, too few for one level with db5 (at least 18)\n", 255,
                    cxx_rule(r, 2, 1, "db5", o)});
    // Here the first number is the signal's length: cxx_rule turns 0 into an empty span. The C
    // interface is not asked, since the row gives it no call.
    rows.push_back({r, {}, std::string(r) + ": the signal holds no values\n", 255, cxx_rule(r, 0, 1, "db5", o)});
    // Truncation toward zero: log2(8 / 9) is about -0.17 and gives 0, not -1.
    rows.push_back({r, rule(r, 8, 1, "db5", method, ext, "soft", "all"), level_text(0)});
    // The check comes before anything tested later (method, pairing, mode, rule).
    rows.push_back({r, rule(r, 64, 3, "db5", "bogus", "bogus", "bogus", "bogus"), level_text(2)});
    // J below 1 is refused by the rule itself, before any transform exists.
    const std::string low = std::string(r) + ": the number of levels must be at least 1, got ";
    // With 64 samples the limit is 2, and 0 is not above it, so the limit check lets the request
    // pass and the rule's own lower bound has to stop it.
    rows.push_back({r, rule(r, 64, 0, "db5", method, ext, "soft", "all"), low + "0\n", 255, cxx_rule(r, 64, 0, "db5", o)});
    // The transform and the extension are wrong as well. The expected text is still the one about
    // levels, so those names must not be looked at before it.
    rows.push_back({r, rule(r, 64, -3, "db5", "bogus", "bogus", "soft", "all"), low + "-3\n"});
    // N = 9 with 10 taps: the limit is exactly 0 and J = 0 is not above it.
    rows.push_back({r, rule(r, 9, 0, "db5", method, ext, "soft", "all"), low + "0\n"});
    // What the rules pass on to the transform library.
    rows.push_back({r, rule(r, 256, 3, "db99", method, ext, "soft", "all"), "wave_init: unknown wavelet \"db99\"\n", 255,
                    cxx_rule(r, 256, 3, "db99", o), std::string(r) + ": unknown wavelet \"db99\"\n"});
    // The threshold rule: soft or hard, exactly, as the settings record takes it.
    for (const char* t : {"Soft", "sotf", "", static_cast<const char*>(nullptr)})
      rows.push_back({r, rule(r, 1024, 4, "db4", method, ext, t, "first"), rule_text});
  }
  // Only these two rules are limited to dwt and swt with this text; bayesshrink reports an unknown
  // transform with another text, checked in a later table.
  for (const char* r : {"visushrink", "sureshrink"}) {
    // "modwt" is a real transform that these rules do not take, and "DWT" and "Swt" differ from
    // valid names only in case.
    for (const char* method : {"modwt", "DWT", "Swt", ""})
      rows.push_back({r, rule(r, 256, 3, "db4", method, "sym", "soft", "all"), wt_methods_text});
    // Asks for modwt once more, this time with the C++ call beside it, which has to throw the same
    // words.
    rows.push_back({r, rule(r, 256, 3, "db4", "modwt", "sym", "soft", "all"), wt_methods_text, 255,
                    cxx_rule(r, 256, 3, "db4", options(M::modwt))});
    // The method is tested before the noise mode and the threshold rule.
    rows.push_back({r, rule(r, 256, 3, "db4", "modwt", "sym", "bogus", "bogus"), wt_methods_text});
    // The noise mode comes before the threshold rule.
    for (const char* method : {"dwt", "swt"})
      for (const char* mode : {"First", "ALL", "none", ""})
        rows.push_back({r, rule(r, 256, 3, "db4", method, "per", "hard", mode), noise_mode_text});
    // Extension, threshold rule and noise mode are all wrong here, and the mode is what must be
    // reported. With "dwt" in the same place the next row expects the extension to be reported
    // instead.
    rows.push_back({r, rule(r, 256, 3, "db4", "swt", "zpd", "medium", "bogus"), noise_mode_text});
    // With "dwt" the extension is the library's before the mode is looked at.
    rows.push_back({r, rule(r, 256, 3, "db4", "dwt", "zpd", "soft", "bogus"),
                    "setDWTExtension: extension \"zpd\" is not one of sym, per\n"});
  }
  // The pairing of extension and convolution in modwtshrink.
  for (const auto& [conv, ext, text] : std::vector<std::tuple<const char*, const char*, std::string>>{
           {"direct", "sym", sym_direct_text},
           {"FFT", "sym", extension_text},
           {"Direct", "per", extension_text},
           {"fft", "zpd", extension_text},
           {"direct", "Per", extension_text},
           {"", "", extension_text},
           {"direct", "sym", sym_direct_text}}) {
    // The threshold rule "Soft" is wrong in each of these rows too, so they also show that the
    // pairing is tested before the rule. The convolution matters only together with the extension:
    // "direct" with "sym" has its own text, and the other pairs fall back to the extension text.
    rows.push_back({"modwtshrink pairing", rule("modwtshrink", 256, 3, "db4", conv, ext, "Soft", nullptr), text});
  }
  // The same pair with a valid threshold rule. options(M::modwt, E::sym) leaves the convolution at
  // direct, which makes the C++ request equal to the C one.
  rows.push_back({"modwtshrink: sym with direct", rule("modwtshrink", 256, 3, "db4", "direct", "sym", "soft", nullptr),
                  sym_direct_text, 255, cxx_rule("modwtshrink", 256, 3, "db4", options(M::modwt, E::sym))});
  // The options only the C++ interface has.
  korvane::shrink_options bad_sigma = options(M::swt);
  // In these options a negative level is an error and does not mean "estimate it", as it does in
  // the setters of the image and volume records.
  bad_sigma.sigma = -1.0;
  korvane::shrink_options finite_only = options(M::dwt);
  // Off unless asked for, so the flag has to be set for the NaN row to be refused at all.
  finite_only.refuse_non_finite = true;
  // There is no C call in this row: the named rules take no noise level in their C form.
  rows.push_back({"visushrink: a known sigma below 0",
                  nullptr,
                  "visushrink: the noise level must be a finite number of at least 0, got -1\n", 255,
                  cxx_rule("visushrink", 256, 3, "db4", bad_sigma)});
  // A sound request apart from one sample: 256 values, 3 levels and db4 pass the level check,
  // since log2(256 / 7) is 5.2.
  rows.push_back({"sureshrink: a NaN sample when asked to refuse one",
                  nullptr,
                  "sureshrink: sample 3 is not finite (nan)\n", 255, [finite_only] {
                    std::vector<double> x = ramp(256);
                    // Counted from 0, so the text says "sample 3".
                    x[3] = std::nan("");
                    korvane::sureshrink(x, 3, "db4", finite_only);
                  }});
  // Denoising by method: an empty signal, and one too short for the method's wavelet.
  rows.push_back({"denoise: an empty signal", nullptr, "sureselect: the signal holds no values\n", 255,
                  [] { korvane::denoise(std::vector<double>{}); }});
  // The smallest lengths in these texts follow one pattern, twice the taps less one: 14 for the 8
  // taps of db4, 18 for the 10 of db5 and 2 for haar. Below that not even one level passes the
  // limit.
  rows.push_back({"denoiser: 3 samples with db4", nullptr,
                  "bayesshrink: 3 samples, too few for one level with db4 (at least 14)\n", 255, [] {
                    // Only the rule and the wavelet are set, so the number of levels is left to
                    // the library, which finds that none is possible.
                    korvane::denoise_options o;
                    o.rule = korvane::denoise_method::bayesshrink;
                    o.wavelet = "db4";
                    // The constructor alone must refuse. No signal is ever given to this object.
                    korvane::denoiser d(3, o);
                  }});
  expect_rows(rows);
}

// The settings and rules beyond the three historic ones.
TEST(RefusalTable, DenoisingLevelsPriorShiftsAndNewRules) {
  // The counterpart for modwtsure of the pairing texts in the dispatch test.
  const std::string modwtsure_pairing =
      "modwtsure method only works with modwt. Please use setDenoiseWTMethod to set the correct method\n";
  // Wraps the rejected word in the setter's message. A null argument is expected to read as an
  // empty word, so that row passes "" here.
  auto levels_text = [](const char* w) {
    return std::string("setDenoiseLevels: levels \"") + w + "\" are neither auto nor a whole number of at least 1\n";
  };
  // denoise on a 64-sample db4 record set up by f.
  auto run_record = [](std::function<void(denoise_rec*)> f) {
    // Unlike with_record, this goes on to call denoise, for faults that the setters let through.
    // db4 on 64 samples allows 3 levels, so the record's 2 are valid and do not hide the fault set
    // up by f.
    return call([f] {
      denoise_rec* obj = denoise_init(64, 2, "db4");
      f(obj);
      const std::vector<double> x = ramp(64);
      std::vector<double> out(64);
      denoise(obj, x.data(), out.data());
    });
  };
  // Copies the length and the options into the returned function; the option sets below are local
  // variables that several rows share.
  auto cxx_denoise = [](int N, korvane::denoise_options o) {
    return [N, o] {
      const std::vector<double> x = ramp(N);
      korvane::denoise(x, o);
    };
  };
  // A valid request that serves as the base. Each of the following sets is a copy with one thing
  // made wrong, so the refusal can have only that cause.
  korvane::denoise_options bayes;
  bayes.rule = korvane::denoise_method::bayesshrink;
  bayes.wavelet = "db4";
  bayes.levels = 2;
  korvane::denoise_options too_many_shifts = bayes;
  // One more than the 64 samples the rows use, hence the first count that must be refused.
  too_many_shifts.shifts = 65;
  korvane::denoise_options no_shifts = bayes;
  no_shifts.shifts = 0;
  korvane::denoise_options bad_scale = bayes;
  // The Laplace scale is an empbayes setting, so the rule has to change together with it for the
  // value to be looked at.
  bad_scale.rule = korvane::denoise_method::empbayes;
  bad_scale.laplace_scale = -1.0;
  korvane::denoise_options auto_db5 = bayes;
  auto_db5.wavelet = "db5";
  // An empty level count means automatic. With db5 and only 8 samples there is then no level to
  // choose.
  auto_db5.levels.reset();
  // Keeps the default rule, which the expected text shows to be sureselect.
  korvane::denoise_options select_sigma;
  select_sigma.sigma = -2.0;
  // Level words must be exactly "auto" or plain digits of at least 1 that fit an int: "5x" fails
  // for its tail, "-3" for its sign, and "2147483648" because it is one above the largest int.
  std::vector<Row> rows = {
      {"setDenoiseLevels: a word", with_record([](denoise_rec* o) { setDenoiseLevels(o, "five"); }), levels_text("five")},
      {"setDenoiseLevels: capital", with_record([](denoise_rec* o) { setDenoiseLevels(o, "Auto"); }), levels_text("Auto")},
      {"setDenoiseLevels: zero", with_record([](denoise_rec* o) { setDenoiseLevels(o, "0"); }), levels_text("0")},
      {"setDenoiseLevels: a sign", with_record([](denoise_rec* o) { setDenoiseLevels(o, "-3"); }), levels_text("-3")},
      {"setDenoiseLevels: trailing text", with_record([](denoise_rec* o) { setDenoiseLevels(o, "5x"); }),
       levels_text("5x")},
      {"setDenoiseLevels: beyond int", with_record([](denoise_rec* o) { setDenoiseLevels(o, "2147483648"); }),
       levels_text("2147483648")},
      {"setDenoiseLevels: empty", with_record([](denoise_rec* o) { setDenoiseLevels(o, ""); }), levels_text("")},
      {"setDenoiseLevels: null", with_record([](denoise_rec* o) { setDenoiseLevels(o, nullptr); }), levels_text("")},
      {"setDenoisePrior: unknown", with_record([](denoise_rec* o) { setDenoisePrior(o, "normal"); }),
       "setDenoisePrior: prior \"normal\" is not one of laplace, cauchy\n"},
      {"parse_prior (C++)", nullptr, "parse_prior: prior \"normal\" is not one of laplace, cauchy\n", 255,
       [] { korvane::parse_prior("normal"); }},
      {"setDenoisePrior: capital", with_record([](denoise_rec* o) { setDenoisePrior(o, "Laplace"); }),
       "setDenoisePrior: prior \"Laplace\" is not one of laplace, cauchy\n"},
      {"setDenoiseShifts: zero", with_record([](denoise_rec* o) { setDenoiseShifts(o, 0); }),
       "setDenoiseShifts: the number of shifts must be at least 1, got 0\n"},
      {"setDenoiseShifts: negative", with_record([](denoise_rec* o) { setDenoiseShifts(o, -4); }),
       "setDenoiseShifts: the number of shifts must be at least 1, got -4\n"},
      {"denoise: more shifts than samples",
       run_record([](denoise_rec* o) {
         // Chooses the rule whose name the message must carry; a fresh record would answer as
         // sureshrink.
         setDenoiseMethod(o, "bayesshrink");
         // The setter checks only that the count is at least 1 and accepts 65. The comparison with
         // the 64 samples is made when denoise runs.
         setDenoiseShifts(o, 65);
       }),
       "bayesshrink: 65 shifts are more than the 64 samples\n", 255, cxx_denoise(64, too_many_shifts)},
      {"denoise (C++): no shifts", nullptr, "bayesshrink: the number of shifts must be at least 1, got 0\n", 255,
       cxx_denoise(64, no_shifts)},
      {"denoise: modwtsure with dwt", run_record([](denoise_rec* o) { setDenoiseMethod(o, "modwtsure"); }),
       modwtsure_pairing},
      {"denoise: modwtsure with swt",
       run_record([](denoise_rec* o) {
         // modwtsure is not offered any transform but modwt; this row tries swt where the one
         // above it leaves the default dwt.
         setDenoiseMethod(o, "modwtsure");
         setDenoiseWTMethod(o, "swt");
       }),
       modwtsure_pairing},
      {"denoise: empbayes with modwt sym and direct",
       run_record([](denoise_rec* o) {
         // Only the method and the transform are changed. A fresh record has "sym" with the direct
         // convolution, so choosing modwt is enough to make the refused pair.
         setDenoiseMethod(o, "empbayes");
         setDenoiseWTMethod(o, "modwt");
       }),
       sym_direct_text},
      // 64 samples and db5 (10 taps) allow 2 levels; auto asks for 3 and is cut to 2.
      {"denoise: auto levels on a signal too short for any",
       call([] {
         // The 2 levels given here are replaced by "auto" below. For 8 samples and db5 the limit
         // is log2(8 / 9) cut to 0, so even one level is too many, and the C text reports that
         // limit.
         denoise_rec* obj = denoise_init(8, 2, "db5");
         setDenoiseMethod(obj, "neighcoeff");
         setDenoiseLevels(obj, "auto");
         const std::vector<double> x = ramp(8);
         std::vector<double> out(8);
         denoise(obj, x.data(), out.data());
       }),
       level_text(0)},
      // The C++ interface says why instead.
      {"denoise: auto levels on a signal too short for any", {},
       "bayesshrink: 8 samples, too few for one level with db5 (at least 18)\n", 255, [auto_db5] {
         // The same length through the C++ interface, where the reason and the least length are
         // spelled out instead.
         const std::vector<double> x = ramp(8);
         korvane::denoise(x, auto_db5);
       }},
      {"sureselect: one sample",
       call([] {
         // A single value is passed by its address, with one place for the output. With haar,
         // log2(1 / 1) is 0, so no level is possible.
         const double x = 1.0;
         double out = 0.0;
         sureselect(&x, 1, &out);
       }),
       level_text(0)},
      {"sureselect: one sample", {}, "sureselect: 1 samples, too few for one level with haar (at least 2)\n", 255,
       [] {
         // A bare call with no options, which goes to sureselect by default.
         const std::vector<double> x{1.0};
         korvane::denoise(x);
       }},
      {"denoise: sureselect with more levels than any wavelet allows",
       run_record([](denoise_rec* o) {
         setDenoiseMethod(o, "sureselect");
         // The setter accepts 7 because it is a whole number. The limit comes from haar, the
         // shortest filter: log2(64 / 1) is 6, so with 64 samples no wavelet could go deeper.
         setDenoiseLevels(o, "7");
       }),
       level_text(6)},
      {"bayesshrink: unknown transform", rule("bayesshrink", 256, 3, "db4", "cwt", "sym", "soft", "all"),
       transform_text},
      {"bayesshrink: modwt with an unknown extension", rule("bayesshrink", 256, 3, "db4", "modwt", "zpd", "soft", "all"),
       extension_text},
      {"bayesshrink: dwt with an unknown extension", rule("bayesshrink", 256, 3, "db4", "dwt", "zpd", "soft", "all"),
       "setDWTExtension: extension \"zpd\" is not one of sym, per\n"},
      {"bayesshrink: noise mode", rule("bayesshrink", 256, 3, "db4", "swt", "per", "soft", "none"), noise_mode_text},
      {"modwtsure: sym with direct", rule("modwtsure", 256, 3, "db4", "direct", "sym", "soft", "all"), sym_direct_text},
      {"modwtsure: noise mode after the pairing", rule("modwtsure", 256, 3, "db4", "fft", "per", "soft", "First"),
       noise_mode_text},
      {"denoise_auto_levels: unknown wavelet", call([] { denoise_auto_levels(64, "db99"); }),
       "wave_init: unknown wavelet \"db99\"\n", 255, [] { korvane::auto_levels(64, "db99"); },
       "auto_levels: unknown wavelet \"db99\"\n"},
      {"empbayes (C++): a Laplace scale below 0", nullptr,
       "empbayes: the Laplace scale must be a finite number above 0, got -1\n", 255, cxx_denoise(64, bad_scale)},
      {"sureselect (C++): a known sigma below 0", nullptr,
       "sureselect: the noise level must be a finite number of at least 0, got -2\n", 255,
       cxx_denoise(64, select_sigma)},
      {"parse_denoise_method (C++)", nullptr,
       "parse_denoise_method: denoising method \"SureSelect\" is not one of sureshrink, visushrink, modwtshrink, "
       "modwtsure, bayesshrink, empbayes, neighcoeff, neighblock, sureselect\n",
       255, [] { korvane::parse_denoise_method("SureSelect"); }},
      {"denoiser::run (C++): a signal of another length", nullptr,
       "denoiser::run: 10 values were given, 64 are needed\n", 255, [] {
         // The object is made for 64 samples, so the length is fixed here and each later run must
         // match it.
         korvane::denoiser d(64);
         const std::vector<double> x(10, 1.0);
         // Refused for its 10 values before any denoising. The text uses the full name of the
         // method, since there is no C function behind it.
         d.run(x);
       }},
      {"denoiser (C++): checks its settings when made", nullptr,
       "bayesshrink: 65 shifts are more than the 64 samples\n", 255,
       [too_many_shifts] { korvane::denoiser d(64, too_many_shifts); }},
      {"setDenoiseLevels: no record", call([] { setDenoiseLevels(nullptr, "auto"); }),
       "setDenoiseLevels: no settings record\n"},
      {"setDenoisePrior: no record", call([] { setDenoisePrior(nullptr, "cauchy"); }),
       "setDenoisePrior: no settings record\n"},
      {"setDenoiseShifts: no record", call([] { setDenoiseShifts(nullptr, 2); }),
       "setDenoiseShifts: no settings record\n"},
  };
  expect_rows(rows);
}

// ---- image denoising -------------------------------------------------------

// A fresh 8 x 6 image record (default settings), handed to f.
Runner with_image_record(std::function<void(denoise2_rec*)> f) {
  // 0 levels and a null wavelet name ask for the defaults. The sides 8 and 6 differ on purpose for
  // the limits: the smaller one, 6, decides both the levels and the shifts.
  return call([f] { f(denoise2_init(8, 6, 0, nullptr)); });
}

// denoise2 on an 8 x 6 image after f has set up (or written into) the record.
Runner image_denoise(std::function<void(denoise2_rec*)> f) {
  // Goes one step further than with_image_record and runs the denoiser, for values that were
  // written into the record past the setters.
  return call([f] {
    denoise2_rec* obj = denoise2_init(8, 6, 0, nullptr);
    f(obj);
    // Exactly 8 x 6 = 48 values in and out, so the arrays are right and the record is what must be
    // refused.
    const std::vector<double> x = ramp(48);
    std::vector<double> out(48);
    denoise2(obj, x.data(), out.data());
  });
}

// denoise_image on a rows x cols ramp (image.size() values) with options set by f.
std::function<void()> cxx_image(int rows, int cols, std::size_t size,
                                std::function<void(korvane::image_denoise_options&)> f = nullptr) {
  // The number of values is separate from rows and cols, so that a row can give a span that does
  // not match the image.
  return [=] {
    korvane::image_denoise_options o;
    // f may be left out; the options then keep their defaults and the size is what the row tests.
    if (f) f(o);
    const std::vector<double> x = ramp(static_cast<int>(size));
    korvane::denoise_image(x, rows, cols, o);
  };
}

// Three groups: creation and setters, denoise2 with missing arrays or a record changed by hand,
// and the C++ functions. Since the fields can be written directly, denoise2 has to repeat the
// setters' checks under its own name.
TEST(RefusalTable, ImageDenoising) {
  // The common tail of the method messages. The rows put the function's name and the rejected
  // method in front of it.
  const std::string methods = " is not one of bayeswiener, bayesshrink, visushrink, sureshrink\n";
  // An 8 x 6 image takes 2 levels, because 2^2 = 4 <= 6 < 8, and up to 6 shifts per axis. A 5 x 9
  // image also takes 2, since its smaller side decides. 65536 x 32768 is 2^31, the first product
  // that an int cannot hold.
  expect_rows({
      // The record: sizes, levels and the wavelet at denoise2_init.
      {"denoise2_init: no rows", call([] { denoise2_init(0, 8, 0, nullptr); }),
       "denoise2_init: the image must have at least 1 x 1 values, got 0 x 8\n"},
      {"denoise2_init: negative columns", call([] { denoise2_init(8, -2, 0, nullptr); }),
       "denoise2_init: the image must have at least 1 x 1 values, got 8 x -2\n"},
      {"denoise2_init: beyond int", call([] { denoise2_init(65536, 32768, 0, nullptr); }),
       "denoise2_init: a 65536 x 32768 image has more values than an int counts\n"},
      {"denoise2_init: negative levels", call([] { denoise2_init(8, 6, -1, nullptr); }),
       "denoise2_init: a 8 x 6 image takes 1 to 2 levels (0: the default), got -1\n"},
      {"denoise2_init: too many levels", call([] { denoise2_init(5, 9, 3, "haar"); }),
       "denoise2_init: a 5 x 9 image takes 1 to 2 levels (0: the default), got 3\n"},
      {"denoise2_init: unknown wavelet", call([] { denoise2_init(8, 6, 0, "db99"); }),
       "wave_init: unknown wavelet \"db99\"\n"},
      {"denoise2_init: a name longer than any", call([] { denoise2_init(8, 6, 0, "a-very-long-wavelet-name"); }),
       "wave_init: unknown wavelet \"a-very-long-wavelet-name\"\n"},
      // The setters.
      {"setDenoise2Method: unknown", with_image_record([](denoise2_rec* o) { setDenoise2Method(o, "wiener"); }),
       "setDenoise2Method: method \"wiener\"" + methods},
      {"setDenoise2Method: capitals", with_image_record([](denoise2_rec* o) { setDenoise2Method(o, "BayesShrink"); }),
       "setDenoise2Method: method \"BayesShrink\"" + methods},
      {"setDenoise2Method: a 1-D method", with_image_record([](denoise2_rec* o) { setDenoise2Method(o, "modwtshrink"); }),
       "setDenoise2Method: method \"modwtshrink\"" + methods},
      {"setDenoise2Method: no method", with_image_record([](denoise2_rec* o) { setDenoise2Method(o, nullptr); }),
       "setDenoise2Method: method \"\"" + methods},
      {"setDenoise2WTMethod: unknown", with_image_record([](denoise2_rec* o) { setDenoise2WTMethod(o, "cwt"); }),
       "setDenoise2WTMethod: method \"cwt\" is not one of dwt, swt, modwt\n"},
      {"setDenoise2WTExtension: unknown", with_image_record([](denoise2_rec* o) { setDenoise2WTExtension(o, "zpd"); }),
       "setDenoise2WTExtension: extension \"zpd\" is not one of sym, per\n"},
      {"setDenoise2WTExtension: swt is periodic", with_image_record([](denoise2_rec* o) {
         // The transform has to be changed first: "sym" is a valid extension for the record as
         // created and is refused only because swt is in place.
         setDenoise2WTMethod(o, "swt");
         setDenoise2WTExtension(o, "sym");
       }),
       "setDenoise2WTExtension: swt is periodic; only \"per\" is available\n"},
      {"setDenoise2Parameters: threshold rule", with_image_record([](denoise2_rec* o) { setDenoise2Parameters(o, "Soft", 1); }),
       "setDenoise2Parameters: threshold rule \"Soft\" is not one of soft, hard\n"},
      {"setDenoise2Parameters: rule before shifts",
       with_image_record([](denoise2_rec* o) { setDenoise2Parameters(o, "medium", 0); }),
       "setDenoise2Parameters: threshold rule \"medium\" is not one of soft, hard\n"},
      {"setDenoise2Parameters: no shifts", with_image_record([](denoise2_rec* o) { setDenoise2Parameters(o, "hard", 0); }),
       "setDenoise2Parameters: a 8 x 6 image takes 1 to 6 shifts per axis, got 0\n"},
      {"setDenoise2Parameters: more shifts than columns",
       with_image_record([](denoise2_rec* o) { setDenoise2Parameters(o, "hard", 7); }),
       "setDenoise2Parameters: a 8 x 6 image takes 1 to 6 shifts per axis, got 7\n"},
      {"setDenoise2Sigma: NaN", with_image_record([](denoise2_rec* o) { setDenoise2Sigma(o, std::nan("")); }),
       "setDenoise2Sigma: the noise level must be a finite number (a negative one: estimate it), got nan\n"},
      {"setDenoise2Sigma: infinite", with_image_record([](denoise2_rec* o) { setDenoise2Sigma(o, HUGE_VAL); }),
       "setDenoise2Sigma: the noise level must be a finite number (a negative one: estimate it), got inf\n"},
      {"setDenoise2Range: low above high", with_image_record([](denoise2_rec* o) { setDenoise2Range(o, 1.0, 0.5); }),
       "setDenoise2Range: the value range must have low <= high and no NaN, got [1, 0.5]\n"},
      {"setDenoise2Range: NaN", with_image_record([](denoise2_rec* o) { setDenoise2Range(o, std::nan(""), 1.0); }),
       "setDenoise2Range: the value range must have low <= high and no NaN, got [nan, 1]\n"},
      {"setDenoise2Method: no record", call([] { setDenoise2Method(nullptr, "bayesshrink"); }),
       "setDenoise2Method: no settings record\n"},
      {"setDenoise2Range: no record", call([] { setDenoise2Range(nullptr, 0, 1); }),
       "setDenoise2Range: no settings record\n"},
      // denoise2: the arrays, the noise estimate, and fields written by hand.
      {"denoise2: no record", call([] {
         // A small valid array stands in for both image and output, so the missing record is the
         // only fault.
         std::vector<double> x(4);
         denoise2(nullptr, x.data(), x.data());
       }),
       "denoise2: no settings record\n"},
      {"denoise2: no image", call([] {
         // The output array is full size, so the null image is what must be reported.
         std::vector<double> out(48);
         denoise2(denoise2_init(8, 6, 0, nullptr), nullptr, out.data());
       }),
       "denoise2: no image array\n"},
      {"denoise2: no output", call([] {
         const std::vector<double> x = ramp(48);
         denoise2(denoise2_init(8, 6, 0, nullptr), x.data(), nullptr);
       }),
       "denoise2: no output array\n"},
      {"denoise2: one row and no sigma", call([] {
         // One row of 9 values is a valid image for creation. The noise estimate needs 2 x 2
         // blocks, which a single row does not have, and no noise level was given.
         const std::vector<double> x = ramp(9);
         std::vector<double> out(9);
         denoise2(denoise2_init(1, 9, 0, nullptr), x.data(), out.data());
       }),
       "denoise2: a 1 x 9 image holds no 2 x 2 block to estimate the noise level from; give the noise level\n"},
      {"denoise2: method written by hand", image_denoise([](denoise2_rec* o) { std::strcpy(o->denoise_method, "neighblock"); }),
       "denoise2: method \"neighblock\"" + methods},
      {"denoise2: transform written by hand", image_denoise([](denoise2_rec* o) { std::strcpy(o->transform_method, "wpt"); }),
       "denoise2: method \"wpt\" is not one of dwt, swt, modwt\n"},
      {"denoise2: swt and sym written by hand", image_denoise([](denoise2_rec* o) {
         // The setter brings the transform to swt properly, and the next line then writes an
         // extension that the setter would have refused for it.
         setDenoise2WTMethod(o, "swt");
         std::strcpy(o->extension, "sym");
       }),
       "denoise2: swt is periodic; only \"per\" is available\n"},
      {"denoise2: rule written by hand", image_denoise([](denoise2_rec* o) { std::strcpy(o->threshold_rule, "garrote"); }),
       "denoise2: threshold rule \"garrote\" is not one of soft, hard\n"},
      {"denoise2: levels written by hand", image_denoise([](denoise2_rec* o) { o->levels = 3; }),
       "denoise2: a 8 x 6 image takes 1 to 2 levels (0: the default), got 3\n"},
      {"denoise2: shifts written by hand", image_denoise([](denoise2_rec* o) { o->shifts = 0; }),
       "denoise2: a 8 x 6 image takes 1 to 6 shifts per axis, got 0\n"},
      {"denoise2: sigma written by hand", image_denoise([](denoise2_rec* o) { o->sigma = std::nan(""); }),
       "denoise2: the noise level must be a finite number (a negative one: estimate it), got nan\n"},
      {"denoise2: range written by hand", image_denoise([](denoise2_rec* o) {
         // Both ends are written so that low lies above high. As the setter compares the two
         // together, denoise2 must do so again for values that did not pass through it.
         o->range_low = 0.5;
         o->range_high = 0.25;
       }),
       "denoise2: the value range must have low <= high and no NaN, got [0.5, 0.25]\n"},
      {"denoise2: wavelet written by hand", image_denoise([](denoise2_rec* o) { std::strcpy(o->wavelet_name, "db0"); }),
       "wave_init: unknown wavelet \"db0\"\n"},
      {"denoise2: size written by hand", image_denoise([](denoise2_rec* o) { o->rows = 0; }),
       "denoise2: the image must have at least 1 x 1 values, got 0 x 6\n"},
      // The C++ interface.
      {"denoise_image: no rows", nullptr, "denoise_image: the image must have at least 1 x 1 values, got 0 x 6\n", 255,
       cxx_image(0, 6, 0)},
      {"denoise_image: span length", nullptr, "denoise_image: 47 values were given, 48 are needed\n", 255,
       cxx_image(8, 6, 47)},
      {"denoise_image: levels", nullptr, "denoise_image: a 8 x 6 image takes 1 to 2 levels (0: the default), got 5\n",
       255, cxx_image(8, 6, 48, [](auto& o) { o.levels = 5; })},
      {"denoise_image: swt with sym", nullptr, "denoise_image: swt is periodic; only \"per\" is available\n", 255,
       cxx_image(8, 6, 48, [](auto& o) {
         // Each option alone is valid; the pair is refused, because in the options both are plain
         // fields that nothing checks when they are set.
         o.transform = M::swt;
         o.ext = E::sym;
       })},
      {"denoise_image: shifts", nullptr, "denoise_image: a 8 x 6 image takes 1 to 6 shifts per axis, got -1\n", 255,
       cxx_image(8, 6, 48, [](auto& o) { o.shifts = -1; })},
      {"denoise_image: negative sigma", nullptr,
       "denoise_image: the noise level must be a finite number of at least 0, got -0.5\n", 255,
       cxx_image(8, 6, 48, [](auto& o) { o.sigma = -0.5; })},
      {"denoise_image: range", nullptr, "denoise_image: the value range must have low <= high and no NaN, got [1, 0]\n",
       255, cxx_image(8, 6, 48, [](auto& o) { o.range = korvane::value_range{1.0, 0.0}; })},
      {"denoise_image: unknown wavelet", nullptr, "wave_init: unknown wavelet \"coif99\"\n", 255,
       cxx_image(8, 6, 48, [](auto& o) { o.wavelet = "coif99"; }),
       "denoise_image: unknown wavelet \"coif99\"\n"},
      {"denoise_image: one column and no sigma", nullptr,
       "denoise_image: a 6 x 1 image holds no 2 x 2 block to estimate the noise level from; give the noise level\n",
       255, cxx_image(6, 1, 6)},
      {"denoise_image: a NaN pixel when asked to refuse one", nullptr, "denoise_image: sample 5 is not finite (nan)\n",
       255,
       [] {
         // A full 8 x 6 image, so the size checks pass and the bad pixel is reached.
         std::vector<double> x = ramp(48);
         // The position in the message is that in the flat array, counted from 0, and not a row
         // and column.
         x[5] = std::nan("");
         korvane::image_denoise_options o;
         // Needed for this refusal: the flag asks for non-finite pixels to be rejected.
         o.refuse_non_finite = true;
         korvane::denoise_image(x, 8, 6, o);
       }},
      {"estimate_image_noise: span length", nullptr, "estimate_image_noise: 10 values were given, 12 are needed\n",
       255, [] {
         // 3 x 4 pixels need 12 values, two more than are given here.
         const std::vector<double> x = ramp(10);
         korvane::estimate_image_noise(x, 3, 4);
       }},
      {"parse_image_method: unknown", nullptr, "parse_image_method: method \"visu\"" + methods, 255,
       [] { korvane::parse_image_method("visu"); }},
      {"denoise2_color: channels", call([] {
         // The record describes one plane; the number of channels comes with each call.
         denoise2_rec* obj = denoise2_init(8, 6, 0, nullptr);
         // 5 channels of 48 values make 240, so the arrays fit the count asked for and the count
         // itself must be refused.
         const std::vector<double> x = ramp(240);
         std::vector<double> out(240);
         denoise2_color(obj, 5, "interleaved", "opponent", x.data(), out.data());
       }),
       "denoise2_color: an image has 1 to 4 channels (grey, grey + alpha, RGB, RGBA), got 5\n", 255, nullptr},
      {"denoise2_color: layout", call([] {
         denoise2_rec* obj = denoise2_init(8, 6, 0, nullptr);
         // Three channels of 48 values, the right size for an RGB image, so only the layout name
         // is at fault.
         const std::vector<double> x = ramp(144);
         std::vector<double> out(144);
         denoise2_color(obj, 3, "rgb", nullptr, x.data(), out.data());
       }),
       "denoise2_color: channel layout \"rgb\" is not one of interleaved, planar\n", 255, nullptr},
      {"denoise2_color: transform", call([] {
         denoise2_rec* obj = denoise2_init(8, 6, 0, nullptr);
         // Again 144 values for three channels, leaving the colour transform "lab" as the fault.
         const std::vector<double> x = ramp(144);
         std::vector<double> out(144);
         denoise2_color(obj, 3, nullptr, "lab", x.data(), out.data());
       }),
       "denoise2_color: colour transform \"lab\" is not one of opponent, ycbcr, none\n", 255, nullptr},
      {"denoise_color_image: span length", nullptr, "denoise_color_image: 48 values were given, 144 are needed\n",
       255, [] {
         // One plane's worth of data where three channels are expected by default: 48 values
         // against the 144 of the text.
         const std::vector<double> x = ramp(48);
         korvane::denoise_color_image(x, 8, 6);
       }},
  });
}

// ---- denoising volumes -----------------------------------------------------

// A fresh 4 x 6 x 8 volume record, handed to f.
Runner with_volume_record(std::function<void(denoise3_rec*)> f) {
  // Three different sides, 4, 6 and 8. The smallest decides, so the record takes at most 2 levels
  // and at most 4 shifts per axis.
  return call([f] { f(denoise3_init(4, 6, 8, 0)); });
}

// Volumes follow the image table with one more axis. Only dwt and modwt are offered here, so
// "swt", which is valid for images, is refused by the setter.
TEST(RefusalTable, DenoisingVolumes) {
  // 2048 x 2048 x 1024 is 2^32 values, while each side alone is harmless, so the product must be
  // formed without overflowing an int.
  expect_rows({
      {"denoise3_init: no depth", call([] { denoise3_init(0, 6, 8, 0); }),
       "denoise3_init: the volume must have at least 1 x 1 x 1 values, got 0 x 6 x 8\n"},
      {"denoise3_init: beyond int", call([] { denoise3_init(2048, 2048, 1024, 0); }),
       "denoise3_init: a 2048 x 2048 x 1024 volume has more values than an int counts\n"},
      {"denoise3_init: levels", call([] { denoise3_init(4, 6, 8, 3); }),
       "denoise3_init: a 4 x 6 x 8 volume takes 1 to 2 levels (0: the default), got 3\n"},
      {"setDenoise3WTMethod: swt", with_volume_record([](denoise3_rec* o) { setDenoise3WTMethod(o, "swt"); }),
       "setDenoise3WTMethod: method \"swt\" is not one of dwt, modwt\n"},
      {"setDenoise3Shifts: 0", with_volume_record([](denoise3_rec* o) { setDenoise3Shifts(o, 0, 1); }),
       "setDenoise3Shifts: a 4 x 6 x 8 volume takes 1 to 4 shifts per axis, got 0\n"},
      {"setDenoise3Sigma: NaN", with_volume_record([](denoise3_rec* o) { setDenoise3Sigma(o, std::nan("")); }),
       "setDenoise3Sigma: the noise level must be a finite number (a negative one: estimate it), got nan\n"},
      {"setDenoise3Range: low above high", with_volume_record([](denoise3_rec* o) { setDenoise3Range(o, 1, 0); }),
       "setDenoise3Range: the value range must have low <= high and no NaN, got [1, 0]\n"},
      {"setDenoise3Shifts: no record", call([] { setDenoise3Shifts(nullptr, 2, 0); }),
       "setDenoise3Shifts: no settings record\n"},
      {"denoise3: no record", call([] {
         // Arrays are given so that only the record is missing.
         std::vector<double> x(8);
         denoise3(nullptr, x.data(), x.data());
       }),
       "denoise3: no settings record\n"},
      {"denoise3: no volume", with_volume_record([](denoise3_rec* o) {
         // 4 * 6 * 8 = 192 values, a full-size output beside the missing volume.
         std::vector<double> out(192);
         denoise3(o, nullptr, out.data());
       }),
       "denoise3: no volume array\n"},
      {"denoise3: no output", with_volume_record([](denoise3_rec* o) {
         // The reverse case, a sound volume without a place for the result.
         const std::vector<double> x = ramp(192);
         denoise3(o, x.data(), nullptr);
       }),
       "denoise3: no output array\n"},
      {"denoise3: one plane and no sigma", call([] {
         // A single plane of 6 x 8 values is accepted at creation. The estimate works on 2 x 2 x 2
         // blocks, and one plane holds none.
         const std::vector<double> x = ramp(48);
         std::vector<double> out(48);
         denoise3(denoise3_init(1, 6, 8, 0), x.data(), out.data());
       }),
       "denoise3: a 1 x 6 x 8 volume holds no 2 x 2 x 2 block to estimate the noise level from; give the noise "
       "level\n"},
      {"denoise3: a method written by hand", with_volume_record([](denoise3_rec* o) {
         // Writes past the setter, bounded by the size of the field, so that denoise3 has to
         // recognise the unknown name itself.
         std::snprintf(o->transform_method, sizeof o->transform_method, "%s", "wpt");
         const std::vector<double> x = ramp(192);
         std::vector<double> out(192);
         denoise3(o, x.data(), out.data());
       }),
       "denoise3: method \"wpt\" is not one of dwt, modwt\n"},
      {"denoise3: levels written by hand", with_volume_record([](denoise3_rec* o) {
         // 0 stands for the default, so -1 is the first value below the range.
         o->levels = -1;
         const std::vector<double> x = ramp(192);
         std::vector<double> out(192);
         denoise3(o, x.data(), out.data());
       }),
       "denoise3: a 4 x 6 x 8 volume takes 1 to 2 levels (0: the default), got -1\n"},
      {"denoise3: a sigma written by hand", with_volume_record([](denoise3_rec* o) {
         // A negative value would ask for an estimate; infinity is no usable level in either sense
         // and has to be refused at the call.
         o->sigma = HUGE_VAL;
         const std::vector<double> x = ramp(192);
         std::vector<double> out(192);
         denoise3(o, x.data(), out.data());
       }),
       "denoise3: the noise level must be a finite number (a negative one: estimate it), got inf\n"},
      {"denoise3_noise: no volume", with_volume_record([](denoise3_rec* o) { denoise3_noise(o, nullptr); }),
       "denoise3_noise: no volume array\n"},
  });
}

// ---- denoising streams ---------------------------------------------------

// A fresh db4 stream over modwt at 3 levels (delay 49), handed to f.
Runner with_stream(std::function<void(denoise_stream_rec*)> f) {
  // The delay follows from the filter: 2^3 - 1 = 7 times the 8 - 1 = 7 steps of db4 gives 49
  // samples. By the same formula 18 levels give 262143 * 7 = 1835001, the figure in the refusal of
  // too long a delay.
  return call([f] { f(denoise_stream_init("db4", "modwt", 3)); });
}

// The stream's own chunk: ten samples, then sample 13 of the stream bad.
std::vector<double> chunk_with(double bad) {
  // Twenty good values, of which one is replaced below.
  std::vector<double> x = ramp(20);
  // Index 3 of the second chunk; with the ten samples pushed before it, this is position 13 of the
  // stream, counted from 0.
  x[3] = bad;
  return x;
}

// Streams: creation, settings, and the calls that push and flush. Settings are fixed once the
// stream has begun, and a flushed stream takes nothing more until it is reset, so many rows first
// bring the record into one of these states.
TEST(RefusalTable, DenoisingStreams) {
  using korvane::stream_options;
  using korvane::stream_thresholds;
  // Only constructs the object. In the C++ interface the settings are arguments of the
  // constructor, so its checks cover what the C interface spreads over several setters.
  auto cxx_stream = [](const char* wavelet, int J, stream_options o) {
    return [=] { korvane::stream_denoiser s(wavelet, J, o); };
  };
  // Lets a row change some options in place of building a whole set. The function receives the
  // options by reference and the changed copy is returned.
  auto with_options = [](auto edit) {
    stream_options o;
    edit(o);
    return o;
  };
  // The tail of a refusal shared by the setters; each row puts the setter's name in front.
  const std::string started = "the stream has started; settings change only after denoise_stream_reset\n";
  // Begins with a colon, because the rows join it directly to a function name, in C or in C++
  // form.
  const std::string ended = ": the stream has ended; reset it to start another\n";
  const double inf = std::numeric_limits<double>::infinity();
  // Creation checks the wavelet, then the transform, then the levels, and the rows with two or
  // three faults expect the first of these. "fixed" is refused as a method name, since it applies
  // only when thresholds are given by their own setter.
  std::vector<Row> rows = {
      {"denoise_stream_init: unknown wavelet", call([] { denoise_stream_init("db99", "modwt", 3); }),
       "wave_init: unknown wavelet \"db99\"\n", 255, cxx_stream("db99", 3, {}),
       "stream_denoiser: unknown wavelet \"db99\"\n"},
      {"denoise_stream_init: no wavelet name", call([] { denoise_stream_init(nullptr, "modwt", 3); }),
       "wave_init: unknown wavelet \"(null)\"\n"},
      {"denoise_stream_init: dwt", call([] { denoise_stream_init("db4", "dwt", 3); }),
       "denoise_stream_init: transform \"dwt\" is not one of modwt, swt\n", 255,
       cxx_stream("db4", 3, with_options([](stream_options& o) { o.transform = M::dwt; })),
       "stream_denoiser: transform \"dwt\" is not one of modwt, swt\n"},
      {"denoise_stream_init: transform in capitals", call([] { denoise_stream_init("db4", "MODWT", 3); }),
       "denoise_stream_init: transform \"MODWT\" is not one of modwt, swt\n"},
      // The wavelet is checked before the transform, the transform before the levels.
      {"denoise_stream_init: wavelet first", call([] { denoise_stream_init("db99", "dwt", 0); }),
       "wave_init: unknown wavelet \"db99\"\n"},
      {"denoise_stream_init: transform before levels", call([] { denoise_stream_init("db4", "", 0); }),
       "denoise_stream_init: transform \"\" is not one of modwt, swt\n"},
      {"denoise_stream_init: 0 levels", call([] { denoise_stream_init("db4", "swt", 0); }),
       "denoise_stream_init: the number of levels must be from 1 to 20, got 0\n", 255, cxx_stream("db4", 0, {}),
       "stream_denoiser: the number of levels must be from 1 to 20, got 0\n"},
      {"denoise_stream_init: 21 levels", call([] { denoise_stream_init("haar", "modwt", 21); }),
       "denoise_stream_init: the number of levels must be from 1 to 20, got 21\n"},
      {"denoise_stream_init: delay beyond 2^20", call([] { denoise_stream_init("db4", "modwt", 18); }),
       "denoise_stream_init: 18 levels of 8 taps delay a stream by 1835001 samples, more than 1048576\n", 255,
       cxx_stream("db4", 18, {}),
       "stream_denoiser: 18 levels of 8 taps delay a stream by 1835001 samples, more than 1048576\n"},
      {"setDenoiseStreamRule: medium", with_stream([](denoise_stream_rec* s) { setDenoiseStreamRule(s, "medium"); }),
       "setDenoiseStreamRule: threshold rule \"medium\" is not one of soft, hard\n"},
      {"setDenoiseStreamMethod: neigh", with_stream([](denoise_stream_rec* s) { setDenoiseStreamMethod(s, "neigh"); }),
       "setDenoiseStreamMethod: threshold method \"neigh\" is not one of universal, sure, bayes\n"},
      {"setDenoiseStreamMethod: fixed (set by the thresholds)",
       with_stream([](denoise_stream_rec* s) { setDenoiseStreamMethod(s, "fixed"); }),
       "setDenoiseStreamMethod: threshold method \"fixed\" is not one of universal, sure, bayes\n"},
      {"setDenoiseStreamThresholds: 2 for 3 levels", with_stream([](denoise_stream_rec* s) {
         // One threshold is needed for each of the 3 levels. The count is passed with the array,
         // so the mismatch is found without reading past the second value.
         const double t[] = {1.0, 2.0};
         setDenoiseStreamThresholds(s, t, 2);
       }),
       "setDenoiseStreamThresholds: 2 thresholds were given for 3 levels\n"},
      // The C++ interface takes the settings with the constructor, which names denoise_stream_init.
      {"stream_options: 2 fixed thresholds for 3 levels", nullptr,
       "denoise_stream_init: 2 thresholds were given for 3 levels\n", 255,
       cxx_stream("db4", 3, with_options([](stream_options& o) {
         // The C++ options name the fixed method explicitly, whereas the C setter implies it.
         // Without this line the list would not be what decides the thresholds.
         o.thresholds = stream_thresholds::fixed;
         o.fixed = {1.0, 2.0};
       })),
       "stream_denoiser: 2 thresholds were given for 3 levels\n"},
      {"setDenoiseStreamThresholds: no array", with_stream([](denoise_stream_rec* s) { setDenoiseStreamThresholds(s, nullptr, 3); }),
       "setDenoiseStreamThresholds: 3 thresholds were given for 3 levels\n"},
      {"setDenoiseStreamThresholds: a negative one", with_stream([](denoise_stream_rec* s) {
         // Levels are counted from 1 in the message, so the second value is reported as level 2.
         const double t[] = {1.0, -1.0, 2.0};
         setDenoiseStreamThresholds(s, t, 3);
       }),
       "setDenoiseStreamThresholds: the threshold of level 2 must be a number of at least 0, got -1\n"},
      {"stream_options: a negative fixed threshold", nullptr,
       "denoise_stream_init: the threshold of level 2 must be a number of at least 0, got -1\n", 255,
       cxx_stream("db4", 3, with_options([](stream_options& o) {
         // Three values this time, so the count passes and the negative one is reached.
         o.thresholds = stream_thresholds::fixed;
         o.fixed = {1.0, -1.0, 2.0};
       })),
       "stream_denoiser: the threshold of level 2 must be a number of at least 0, got -1\n"},
      {"setDenoiseStreamThresholds: NaN", with_stream([](denoise_stream_rec* s) {
         // A NaN compares false with everything, so a plain test for "below 0" would let it
         // through. This row demands that it be refused as the threshold of level 1.
         const double t[] = {std::nan(""), 1.0, 2.0};
         setDenoiseStreamThresholds(s, t, 3);
       }),
       "setDenoiseStreamThresholds: the threshold of level 1 must be a number of at least 0, got nan\n"},
      {"setDenoiseStreamSigma: NaN", with_stream([](denoise_stream_rec* s) { setDenoiseStreamSigma(s, std::nan("")); }),
       "setDenoiseStreamSigma: sigma must be a finite number (below 0: estimated from the stream), got nan\n"},
      {"setDenoiseStreamSigma: infinity", with_stream([inf](denoise_stream_rec* s) { setDenoiseStreamSigma(s, inf); }),
       "setDenoiseStreamSigma: sigma must be a finite number (below 0: estimated from the stream), got inf\n"},
      {"stream_options: a negative sigma", nullptr,
       "denoise_stream_init: the noise level must be a finite number of at least 0, got -1\n", 255,
       cxx_stream("db4", 3, with_options([](stream_options& o) { o.sigma = -1.0; })),
       "stream_denoiser: the noise level must be a finite number of at least 0, got -1\n"},
      {"setDenoiseStreamWindow: 0", with_stream([](denoise_stream_rec* s) { setDenoiseStreamWindow(s, 0); }),
       "setDenoiseStreamWindow: the window must hold 1 to 1048576 coefficients, got 0\n"},
      {"stream_options: window 0", nullptr, "denoise_stream_init: the window must hold 1 to 1048576 coefficients, got 0\n",
       255, cxx_stream("db4", 3, with_options([](stream_options& o) { o.window = 0; })),
       "stream_denoiser: the window must hold 1 to 1048576 coefficients, got 0\n"},
      {"setDenoiseStreamWindow: 2^20 + 1", with_stream([](denoise_stream_rec* s) { setDenoiseStreamWindow(s, (1 << 20) + 1); }),
       "setDenoiseStreamWindow: the window must hold 1 to 1048576 coefficients, got 1048577\n"},
      {"setDenoiseStreamNominalLength: -5",
       with_stream([](denoise_stream_rec* s) { setDenoiseStreamNominalLength(s, -5); }),
       "setDenoiseStreamNominalLength: the nominal length must be at least 0 (0: the window), got -5\n"},
      {"stream_options: nominal length beyond 2^53", nullptr,
       "denoise_stream_init: the nominal length must be at most 2^53 = 9007199254740992, got 2305843009213693952\n", 255,
       cxx_stream("db4", 3, with_options([](stream_options& o) { o.nominal_length = 2305843009213693952LL; })),
       "stream_denoiser: the nominal length must be at most 2^53 = 9007199254740992, got 2305843009213693952\n"},
      {"stream_options: nominal length -5", nullptr,
       "denoise_stream_init: the nominal length must be at least 0 (0: the window), got -5\n", 255,
       cxx_stream("db4", 3, with_options([](stream_options& o) { o.nominal_length = -5; })),
       "stream_denoiser: the nominal length must be at least 0 (0: the window), got -5\n"},
      {"setDenoiseStreamWindow: after the first sample", with_stream([](denoise_stream_rec* s) {
         // One sample is enough to start the stream. It produces no output yet, since the delay is
         // 49.
         const double x = 1.0;
         double y;
         denoise_stream_push(s, &x, 1, &y);
         // A window of 64 is a valid value, so the refusal can only be due to the stream having
         // started.
         setDenoiseStreamWindow(s, 64);
       }),
       "setDenoiseStreamWindow: " + started},
      {"setDenoiseStreamRule: after flush", with_stream([](denoise_stream_rec* s) {
         // Flushing a stream that has taken no samples writes nothing, so a null output is
         // accepted. It still counts as started for the settings.
         denoise_stream_flush(s, nullptr);
         setDenoiseStreamRule(s, "hard");
       }),
       "setDenoiseStreamRule: " + started},
      {"denoise_stream_push: negative count", with_stream([](denoise_stream_rec* s) { denoise_stream_push(s, nullptr, -1, nullptr); }),
       "denoise_stream_push: the number of samples must be at least 0, got -1\n"},
      {"denoise_stream_push: no record", call([] { denoise_stream_push(nullptr, nullptr, 0, nullptr); }),
       "denoise_stream_push: no stream record\n"},
      {"denoise_stream_flush: no record", call([] { denoise_stream_flush(nullptr, nullptr); }),
       "denoise_stream_flush: no stream record\n"},
      {"setDenoiseStreamSigma: no record", call([] { setDenoiseStreamSigma(nullptr, 1.0); }),
       "setDenoiseStreamSigma: no stream record\n"},
      {"denoise_stream_push: after flush", with_stream([](denoise_stream_rec* s) {
         denoise_stream_flush(s, nullptr);
         // Even a push of no samples is refused after the flush: the state is tested before the
         // count makes the call empty.
         denoise_stream_push(s, nullptr, 0, nullptr);
       }),
       "denoise_stream_push" + ended, 255,
       [] {
         // The same sequence with the C++ object, where an empty vector takes the place of the
         // count 0.
         korvane::stream_denoiser s("db4", 3);
         s.flush();
         s.push(std::vector<double>{});
       },
       "stream_denoiser::push" + ended},
      {"denoise_stream_flush: twice", with_stream([](denoise_stream_rec* s) {
         denoise_stream_flush(s, nullptr);
         // The second flush is refused and does not pass as an empty one, so a caller cannot take
         // it for a stream that had nothing left.
         denoise_stream_flush(s, nullptr);
       }),
       "denoise_stream_flush" + ended, 255,
       [] {
         // Two flushes on an object that took no samples; the first has nothing to return and must
         // succeed.
         korvane::stream_denoiser s("db4", 3);
         s.flush();
         s.flush();
       },
       "stream_denoiser::flush" + ended},
      {"stream_denoiser::push: output too short", nullptr, "denoise_stream_push: the output holds 20 values, 21 are written\n", 255,
       [] {
         korvane::stream_denoiser s("db4", 3);  // delay 49
         // 70 samples less the delay of 49 leave 21 values ready, one more than the output below
         // can take.
         const std::vector<double> x = ramp(70);
         std::vector<double> y(20);
         s.push(x, y);
       },
       "stream_denoiser::push: the output holds 20 values, 21 are written\n"},
      {"stream_denoiser::flush: output too short", nullptr, "denoise_stream_flush: the output holds 48 values, 49 are written\n", 255,
       [] {
         korvane::stream_denoiser s("db4", 3);
         const std::vector<double> x = ramp(70);
         // This form of push returns its 21 values in a vector of its own, which the row ignores.
         // The 49 delayed samples stay in the stream.
         s.push(x);
         // One place short of the 49 values that the flush has to write.
         std::vector<double> y(48);
         s.flush(y);
       },
       "stream_denoiser::flush: the output holds 48 values, 49 are written\n"},
  };
  // A sample that is not finite: its position in the stream (the chunk
  // after ten samples, its fourth value), through C and C++.
  for (const auto& [bad, shown] : std::vector<std::pair<double, const char*>>{
           {std::nan(""), "nan"}, {inf, "inf"}, {-inf, "-inf"}}) {
    // Each bad value is captured by the inner functions, since the rows run after the loop has
    // ended.
    rows.push_back({"denoise_stream_push: non-finite sample", with_stream([bad](denoise_stream_rec* s) {
                      // The first chunk is sound and the second has the bad value. The message
                      // must give the position in the whole stream and not the 3 within the chunk.
                      const std::vector<double> x = ramp(10), c = chunk_with(bad);
                      std::vector<double> y(20);
                      // Must succeed, and writes nothing because 10 samples are fewer than the
                      // delay.
                      denoise_stream_push(s, x.data(), 10, y.data());
                      denoise_stream_push(s, c.data(), 20, y.data());
                    }),
                    std::string("denoise_stream_push: sample 13 is not finite (") + shown + ")\n", 255, [bad] {
                      // The same two chunks through the C++ object, which must count positions
                      // across calls as well.
                      korvane::stream_denoiser s("db4", 3);
                      s.push(ramp(10));
                      s.push(chunk_with(bad));
                    },
                    std::string("stream_denoiser::push: sample 13 is not finite (") + shown + ")\n"});
  }
  expect_rows(rows);
}

// ---- numerical helpers ---------------------------------------------------

TEST(RefusalTable, NumericalHelpers) {
  // A laid-out three-level record (32, 32, 64, 128 of 256 values).
  static wt_rec* rec = [] {
    // Made once in the test process, before the table is built. The rows read the layout of its
    // blocks only, so no transform has to run first.
    wt_rec* t = wt_init(db4(), "dwt", 256, 3);
    // With periodic extension each level halves exactly, which gives the block sizes 32, 32, 64
    // and 128 used in the rows.
    setDWTExtension(t, "per");
    return t;
  }();
  static wt_rec* sym21 = [] {
    // The default "sym" extension makes the blocks longer than half: (21 + 7) / 2 = 14 values, the
    // number the row about the approximation expects.
    wt_rec* t = wt_init(db4(), "dwt", 21, 1);  // db4 "sym": 14-value blocks
    return t;
  }();
  // The layout that getDWTRecCoeff expects: the approximation, then the details from the coarsest
  // to the finest, and the signal's length at the end.
  static const std::vector<int> lengths{32, 32, 64, 128, 256};
  // The same layout for 10 samples under periodic extension, rounding halves up: 10, 5, 3, 2. The
  // coarsest blocks hold 2 values, fewer than the 3 that a periodic pass with 8 taps needs.
  static const std::vector<int> short_lengths{2, 2, 3, 5, 10};
  static const std::vector<double> c = ramp(256);
  static std::vector<double> out(256);
  // Both sentences come out in one call. They are a warning: the call corrects the number of lags
  // and goes on, so these rows expect status 0.
  const std::string lags =
      "\n Lag is greater than the length N of the input vector. It is automatically set to length N - 1.\n"
      "\n The Output Vector only contains N calculated values.";
  // Rebuilds one branch of a valid three-level layout, with the branch name, the extension and the
  // level left open, so that a row can spoil just one of them.
  auto branch = [](const char* ctype, const char* ext, int level) {
    return call([=] {
      // The arguments after the level are the 3 levels of the layout, the two reconstruction
      // filters with their 8 taps, and the length of the result.
      getDWTRecCoeff(c.data(), lengths.data(), ctype, ext, level, 3, db4()->rec_lo, db4()->rec_hi, 8, 256,
                     out.data());
    });
  };
  // Null arrays appear in rows whose names or levels are wrong. They show that those checks come
  // before any array is read: a level of -1 must be refused even with no output and a count of
  // 5000. An approximation can be rebuilt from the deepest level only, so "appx" at level 2 of 3
  // is refused.
  expect_rows({
      {"getDWTDetail: level 0", call([] { getDWTDetail(rec, out.data(), 32, 0); }),
       "The decomposition only has 1,..,3 levels"},
      {"getDWTDetail: level J + 1", call([] { getDWTDetail(rec, out.data(), 32, 4); }),
       "The decomposition only has 1,..,3 levels"},
      {"getDWTDetail: level -1 before the count", call([] { getDWTDetail(rec, nullptr, 5000, -1); }),
       "The decomposition only has 1,..,3 levels"},
      {"getDWTDetail: more values than the block", call([] { getDWTDetail(rec, out.data(), 500, 1); }),
       "getDWTDetail: the detail block of level 1 holds 128 values, 500 were asked for\n"},
      {"getDWTAppx: more values than the block", call([] { getDWTAppx(sym21, out.data(), 500); }),
       "getDWTAppx: the approximation block holds 14 values, 500 were asked for\n"},
      {"getDWTAppx: no record", call([] { getDWTAppx(nullptr, out.data(), 1); }), "getDWTAppx: no transform record\n"},
      {"getDWTRecCoeff: extension",
       call([] { getDWTRecCoeff(nullptr, nullptr, "det", "PER", 1, 1, nullptr, nullptr, 4, 8, nullptr); }),
       extension_text},
      {"getDWTRecCoeff: no extension",
       call([] { getDWTRecCoeff(nullptr, nullptr, "det", nullptr, 1, 1, nullptr, nullptr, 4, 8, nullptr); }),
       extension_text},
      {"getDWTRecCoeff: an unknown branch", branch("approx", "per", 3),
       "getDWTRecCoeff: branch \"approx\" is not one of appx, det\n"},
      {"getDWTRecCoeff: a branch with a capital", branch("Det", "sym", 1),
       "getDWTRecCoeff: branch \"Det\" is not one of appx, det\n"},
      {"getDWTRecCoeff: no branch",
       call([] { getDWTRecCoeff(nullptr, nullptr, nullptr, "sym", 1, 1, nullptr, nullptr, 4, 8, nullptr); }),
       "getDWTRecCoeff: branch \"\" is not one of appx, det\n"},
      {"getDWTRecCoeff: level 0", branch("det", "per", 0), "getDWTRecCoeff: level 0 is outside 1 to 3\n"},
      {"getDWTRecCoeff: level J + 1", branch("det", "sym", 4), "getDWTRecCoeff: level 4 is outside 1 to 3\n"},
      {"getDWTRecCoeff: approximation below J", branch("appx", "sym", 2),
       "getDWTRecCoeff: the approximation branch spans all 3 levels; level 2 was given\n"},
      {"getDWTRecCoeff: periodic pass too short",
       call([] {
         // Level 3 begins with the two values of the coarsest block, the pass that is too short.
         // The branch name, the extension and the level are all valid.
         getDWTRecCoeff(c.data(), short_lengths.data(), "det", "per", 3, 3, db4()->rec_lo, db4()->rec_hi, 8, 10,
                        out.data());
       }),
       "getDWTRecCoeff: a periodic pass on 2 values needs at least 3 with 8 filter taps\n"},
      {"reconstruct_branch: an swt transform", nullptr,
       "reconstruct_branch: the transform record was made for method \"swt\"\n", 255,
       [] { korvane::reconstruct_branch(korvane::transform(cxx_wavelet("db4"), M::swt, 64, 2), korvane::branch::det, 1); }},
      {"autocovar: more lags than samples (goes on)",
       call([] {
         // The output has room for the 14 lags asked for, although only 9 can be calculated from 9
         // samples.
         std::vector<double> acov(14);
         autocovar(c.data(), 9, acov.data(), 14);
       }),
       lags, 0},
      {"autocorr: more lags than samples (goes on, printed once)",
       call([] {
         // One lag more than the samples allow, the smallest excess. The expected text appears
         // once, so the function must not repeat a warning that another function it uses has
         // already given.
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
  // A few small inputs, one for each way a file can be wrong. The files are written before the
  // table because the rows only read them.
  dir.write("four.txt", "1 2 3 4\n");
  dir.write("five.txt", "1 2 3 4 5\n");
  dir.write("word.txt", "1\nabc\n2\n");
  // The reader takes "3" as the third value and stops at the "x" that follows, so the text reports
  // value 4 and not value 3.
  dir.write("late.txt", "1\n2\n3x\n");
  dir.write("blank.txt", "  \n\n");
  dir.write("empty.txt", "");
  // Holds the directory by reference, which is safe because the rows run before this test ends.
  auto read = [&dir](const char* name) {
    return call([&dir, name] {
      // The room of 4 values matters: the file with five numbers must be refused instead of being
      // written past the end of this array.
      double scratch[4];
      read_signal_file(dir.file(name).c_str(), scratch, 4);
    });
  };
  // The C++ reader returns its values in storage of its own, so it needs no capacity, and the row
  // about too many values has no C++ call.
  auto cxx_read = [&dir](const char* name) {
    return [&dir, name] { korvane::read_signal(dir.file(name)); };
  };
  // The reader is given full names here, so its messages begin with the directory.
  const std::string path = dir.path() + "/";

  // overlap_roundtrip prints its wavelet before it opens its file.
  const std::string db4_summary = run_in_child([] { wave_summary(db4()); }).output;
  // The empty contents make the helper copy the bundled file.
  const DataFile reference{"pieceregular1024.txt", ""};
  const DataFile noisy{"PieceRegular10.txt", ""};
  // Collects a shortened copy of the reference, for a noisy file that agrees with it as far as it
  // goes and then stops.
  std::string reference_head;
  {
    std::FILE* f = std::fopen((std::string(KORVANE_DATA_DIR) + "/pieceregular1024.txt").c_str(), "r");
    // A line of the data file has to fit into this buffer, or one line would be counted as several
    // by the loop below.
    char line[64];
    // With one number on a line, 600 lines give the 600 values of the expected text, against the
    // 1024 of the reference.
    for (int i = 0; i < 600 && std::fgets(line, sizeof line, f); ++i) reference_head += line;
    std::fclose(f);
  }

  // A file that cannot be opened ends a program with status 100 and a text without a line break;
  // the other faults end with 255. The demos ask for 4 levels of db5, but 100 samples allow
  // log2(100 / 9) = 3.47, cut to 3. Values are counted from 1 in these messages, unlike the sample
  // positions of the denoising rules.
  expect_rows({
      // the reader
      {"reader: missing file", read("absent.txt"), "Cannot Open File", 100},
      {"reader: more values than room", read("five.txt"), path + "five.txt: holds more than 4 values\n"},
      {"reader: not a number", read("word.txt"), path + "word.txt: value 2 is not a number\n"},
      // The C++ reader names the token.
      {"reader: not a number", {}, path + "word.txt: value 2, \"abc\", is not a number\n", 255, cxx_read("word.txt")},
      {"reader: a number with a tail", read("late.txt"), path + "late.txt: value 4 is not a number\n"},
      {"reader: no values", read("blank.txt"), path + "blank.txt: holds no values\n", 255, cxx_read("blank.txt")},
      {"reader: an empty file", read("empty.txt"), path + "empty.txt: holds no values\n"},
      {"reader: fewer values than a program needs", call([] { require_signal_values("signal.txt", 10, 256); }),
       "signal.txt: holds 10 values, 256 are needed\n"},
      {"read_signal: missing file (C++)", nullptr,
       "read_signal: \"" + path + "absent.txt\" cannot be opened\n", 255, cxx_read("absent.txt")},
      // programs whose data file is missing
      {"shrink_demo: no reference file", program("shrink_demo", {noisy}), "Cannot Open File", 100},
      {"shrink_demo: no noisy file", program("shrink_demo", {reference}), "Cannot Open File", 100},
      {"overlap_shrink_demo: no reference file", program("overlap_shrink_demo", {noisy}), "Cannot Open File", 100},
      {"overlap_shrink_demo: no noisy file", program("overlap_shrink_demo", {reference}), "Cannot Open File", 100},
      // The noisy file is read only after the reference: a faulty reference
      // is reported, not the missing noisy file.
      {"shrink_demo: a bad reference before the missing noisy file",
       program("shrink_demo", {{"pieceregular1024.txt", "1.5\n2.5\nthree\n"}}),
       "pieceregular1024.txt: value 3 is not a number\n"},
      {"decimated_roundtrip: no signal.txt", program("decimated_roundtrip"), "Cannot Open File", 100},
      {"stationary_roundtrip: no signal.txt", program("stationary_roundtrip"), "Cannot Open File", 100},
      {"overlap_roundtrip: no signal.txt", program("overlap_roundtrip"), db4_summary + "Cannot Open File", 100},
      {"scalogram_demo: no sst_nino3.dat", program("scalogram_demo"), "Cannot Open File", 100},
      // programs whose data file is too short for them
      {"decimated_roundtrip: short signal.txt", program("decimated_roundtrip", {{"signal.txt", numbers(100)}}),
       "signal.txt: holds 100 values, 256 are needed\n"},
      {"stationary_roundtrip: short signal.txt", program("stationary_roundtrip", {{"signal.txt", numbers(255)}}),
       "signal.txt: holds 255 values, 256 are needed\n"},
      {"overlap_roundtrip: short signal.txt", program("overlap_roundtrip", {{"signal.txt", numbers(176)}}),
       db4_summary + "signal.txt: holds 176 values, 177 are needed\n"},
      {"scalogram_demo: short sst_nino3.dat", program("scalogram_demo", {{"sst_nino3.dat", numbers(100)}}),
       "sst_nino3.dat: holds 100 values, 504 are needed\n"},
      {"shrink_demo: reference too short for 4 levels of db5",
       program("shrink_demo", {{"pieceregular1024.txt", numbers(100)}, noisy}), level_text(3)},
      {"overlap_shrink_demo: reference too short for 4 levels of db5",
       program("overlap_shrink_demo", {{"pieceregular1024.txt", numbers(100)}, noisy}), level_text(3)},
      // A noisy file shorter than the reference is no signal of its own.
      {"shrink_demo: noisy file shorter than the reference",
       program("shrink_demo", {reference, {"PieceRegular10.txt", numbers(600)}}),
       "PieceRegular10.txt: holds 600 values, 1024 are needed\n"},
      {"overlap_shrink_demo: noisy file shorter than the reference",
       program("overlap_shrink_demo", {reference, {"PieceRegular10.txt", reference_head}}),
       "PieceRegular10.txt: holds 600 values, 1024 are needed\n"},
  });
}

// ---- the refusal handler ----------------------------------------------------

// The refusals a handler has seen on this thread.
thread_local std::vector<std::string> seen;
// Returns normally, and that is what changes the library's behaviour: a refused call then comes
// back to its caller instead of ending the process. The line break arrives as a flag and is put
// back so that the stored text equals the printed one.
void record_refusal(const char* text, int line_break) { seen.push_back(std::string(text) + (line_break ? "\n" : "")); }

// Installs the recording handler for the life of the object.
struct HandlerInstalled {
  // The handler found at construction, put back by the destructor so that a test leaves the
  // setting as it was.
  korvane_refusal_handler* before;
  // Installs the handler first and then clears what earlier tests may have left on this thread,
  // both the recorded texts and the library's last refusal. A test can therefore count refusals
  // from zero.
  HandlerInstalled() : before(korvane_set_refusal_handler(record_refusal)) {
    seen.clear();
    korvane_clear_refusal();
  }
  // Runs also when an ASSERT leaves a test early, so a failed test does not leave the recording
  // handler in place for the next.
  ~HandlerInstalled() { korvane_set_refusal_handler(before); }
};

// With a handler that returns, a refused call returns without effect: the
// constructors give NULL, records and outputs stay as they were, and the
// thread's last refusal holds the text.
TEST(RefusalHandler, ARefusedCallReturnsWithoutEffect) {
  // Named, so that it lives until the end of the test. An unnamed temporary would remove the
  // handler at once, and the first refusal would end the test process.
  const HandlerInstalled h;
  const std::vector<double> x = ramp(256);

  // Six constructors in a row, each with one bad argument. All must return null, and each must
  // call the handler exactly once, which the count below verifies.
  EXPECT_EQ(wave_init("db99"), nullptr);
  EXPECT_EQ(wt_init(db4(), "Dwt", 64, 1000000), nullptr);
  EXPECT_EQ(wt2_init(db2(), "dwt", 0, 8, 1), nullptr);
  EXPECT_EQ(cwt_init("mexh", 0, 64, 1.0, 4), nullptr);
  EXPECT_EQ(wpt_init(db4(), 64, 0), nullptr);
  EXPECT_EQ(denoise_init(64, 2, "abcdefghij"), nullptr);
  // Stops the test on a mismatch, because the next line reads an element by its index.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[1], "wt_init: method \"Dwt\" is not one of dwt, swt, modwt\n");
  // The library's own copy has no line break, while the recorded texts have one added by
  // record_refusal.
  EXPECT_STREQ(korvane_last_refusal(), "denoise_init: the wavelet name \"abcdefghij\" is longer than 9 characters");

  // A record keeps its settings and coefficients.
  wt_rec* t = wt_init(db4(), "dwt", 256, 3);
  // Gives the record real coefficients, so that a refused call that cleared or overwrote them
  // would be noticed.
  dwt(t, x.data());
  // A copy, since the comparison below has to be made against the values before the refused calls.
  const std::vector<double> before(t->coefficients, t->coefficients + t->output_length);
  // The name is unknown, so the extension must stay at the default "sym" that is checked two lines
  // further down.
  setDWTExtension(t, "zpd");
  // The signal is valid and as long as the record asks; only the method is wrong. A transform that
  // began before checking would damage the coefficients.
  swt(t, x.data());
  EXPECT_STREQ(t->extension, "sym");
  EXPECT_EQ(std::vector<double>(t->coefficients, t->coefficients + t->output_length), before);
  EXPECT_EQ(seen.back(), "swt: the transform record was made for method \"dwt\"\n");

  // Outputs stay untouched.
  std::vector<double> out(256, -7.0);
  // Four refusals that share one output array filled with -7. Each has a different fault: too many
  // values here, then a bad threshold rule, a bad pair of extension and convolution, and a bad
  // branch name.
  getDWTDetail(t, out.data(), 500, 1);
  visushrink(x.data(), 256, 3, "db4", "dwt", "sym", "Soft", "all", out.data());
  modwtshrink(x.data(), 256, 3, "db4", "direct", "sym", "soft", out.data());
  getDWTRecCoeff(x.data(), t->level_lengths, "approx", "sym", 3, 3, db4()->rec_lo, db4()->rec_hi, 8, 256, out.data());
  // One comparison covers the four calls, so a failure here does not say which of them wrote to
  // the array.
  EXPECT_EQ(out, std::vector<double>(256, -7.0));
  EXPECT_EQ(seen.back(), "getDWTRecCoeff: branch \"approx\" is not one of appx, det\n");

  wt2_rec* g = wt2_init(db2(), "swt", 16, 12, 2);
  // The functions that return a coefficient array report a refusal with null. The 256 values of x
  // more than cover the 16 x 12 grid.
  EXPECT_EQ(dwt2(g, x.data()), nullptr);
  // -1 is no possible block size, so a write to either of them would show.
  int r = -1, k = -1;
  // The array is not the result of a transform, which does no harm as long as the kind is tested
  // before the array is used.
  EXPECT_EQ(getWT2Coeffs(g, out.data(), 1, "X", &r, &k), nullptr);
  EXPECT_EQ(r, -1);
  wtree_rec* tr = wtree_init(db4(), 64, 3);
  // Functions that return a count answer 0 when refused, which no real node length equals.
  EXPECT_EQ(getWTREENodelength(tr, 0), 0);

  // A settings record keeps both parameters when one of them is refused.
  denoise_rec* d = denoise_init(256, 3, "db4");
  // "hard" is valid and "both" is not. The call has to test the two arguments before it stores
  // either, or the record would end up with the new rule and the old mode.
  setDenoiseParameters(d, "hard", "both");
  EXPECT_STREQ(d->threshold_rule, "soft");
  EXPECT_STREQ(d->noise_level, "all");

  // These records live in the test process, unlike those of the tables, whose child processes
  // release them on exit.
  wt_free(t);
  wt2_free(g);
  wtree_free(tr);
  denoise_free(d);
}

// A refused stream call under a handler: init gives NULL, push and flush
// give -1, and the record, its settings and the output stay as they were.
TEST(RefusalHandler, AStreamKeepsItsStateWhenRefused) {
  const HandlerInstalled h;
  EXPECT_EQ(denoise_stream_init("db4", "dwt", 3), nullptr);
  denoise_stream_rec* s = denoise_stream_init("db4", "swt", 3);
  // The rest of the test uses the record, so there is no point in going on without it.
  ASSERT_NE(s, nullptr);
  setDenoiseStreamWindow(s, 64);
  setDenoiseStreamMethod(s, "bayes");
  // Read after the two accepted settings, since the window adds to the delay of the filters; the
  // total here is 112.
  const long long delay = s->delay;  // 49 + 63
  // A refused window must leave not only the window but also the delay that was derived from it.
  setDenoiseStreamWindow(s, 0);
  setDenoiseStreamMethod(s, "wiener");
  EXPECT_EQ(s->window, 64);
  EXPECT_STREQ(s->threshold_method, "bayes");
  EXPECT_EQ(s->delay, delay);

  const std::vector<double> x = ramp(300);
  std::vector<double> y(300, -7.0);
  // 150 samples less the delay of 112 leave 38 values, which fill the beginning of y. ASSERT,
  // because the offsets below assume this count.
  ASSERT_EQ(denoise_stream_push(s, x.data(), 150, y.data()), 150 - delay);
  // The output as it stands after the good push, to show that the refused one writes nothing.
  const std::vector<double> before = y;
  std::vector<double> bad(x.begin() + 150, x.end());
  // Position 20 of the second half is sample 150 + 20 = 170 of the stream.
  bad[20] = std::nan("");
  // The output pointer lies where the next values would go, so a partial write of the samples
  // before the NaN would be caught by the comparison with the copy.
  EXPECT_EQ(denoise_stream_push(s, bad.data(), 150, y.data() + (150 - delay)), -1);
  EXPECT_EQ(seen.back(), "denoise_stream_push: sample 170 is not finite (nan)\n");
  // None of the 150 samples may be counted, not even the 20 good ones ahead of the NaN. The chunk
  // is taken whole or not at all.
  EXPECT_EQ(s->pushed, 150);
  EXPECT_EQ(y, before);
  setDenoiseStreamRule(s, "hard");  // refused: the stream has started
  EXPECT_STREQ(s->threshold_rule, "soft");
  // The same stretch with good data must now be accepted, as if the refused push had not happened.
  // The delay is already filled, so each new sample releases one value and the call returns 150.
  EXPECT_EQ(denoise_stream_push(s, x.data() + 150, 150, y.data() + (150 - delay)), 150);
  // The flush hands out the delayed 112 values. They go to position 188, right behind the 38 + 150
  // already written, and complete the 300.
  EXPECT_EQ(denoise_stream_flush(s, y.data() + (300 - delay)), delay);
  // The output may point at the start of y, since a refused flush writes nothing.
  EXPECT_EQ(denoise_stream_flush(s, y.data()), -1);
  // As many values written as samples accepted. The refused flush must not change this count.
  EXPECT_EQ(s->written, 300);
  denoise_stream_free(s);
}

// The handler set on one thread also serves the others, since the second thread's refusal returns
// too, but the text of the last refusal belongs to the thread that caused it.
TEST(RefusalHandler, TheLastRefusalIsKeptPerThread) {
  const HandlerInstalled h;
  EXPECT_EQ(wave_init("first"), nullptr);
  std::string other;
  std::thread([&other] {
    // A new thread begins with an empty text although this one has already been refused something.
    EXPECT_STREQ(korvane_last_refusal(), "");
    wave_init("second");
    // Copied into a string before the thread ends, as the library's pointer refers to that
    // thread's own text.
    other = korvane_last_refusal();
  }).join();
  EXPECT_EQ(other, "wave_init: unknown wavelet \"second\"");
  // Still the first thread's text, untouched by the refusal that happened in between.
  EXPECT_STREQ(korvane_last_refusal(), "wave_init: unknown wavelet \"first\"");
  korvane_clear_refusal();
  EXPECT_STREQ(korvane_last_refusal(), "");
}

// Both kinds of behaviour in one process: with the handler a refused call returns, and after its
// removal the next one ends the process.
TEST(RefusalHandler, RemovingItRestoresTheDefault) {
  // In a child, because the second refusal is meant to exit.
  const Outcome o = run_in_child([] {
    korvane_set_refusal_handler(record_refusal);
    // Goes to the handler and must print nothing; the output checked below holds only the second
    // message.
    wave_init("db99");
    // A null handler stands for the library's own behaviour.
    korvane_set_refusal_handler(nullptr);
    wave_init("db98");
  });
  EXPECT_EQ(o.status, 255);
  // An exact comparison, so a trace of "db99" in the output would show that the first refusal had
  // been printed as well.
  EXPECT_EQ(o.output, "wave_init: unknown wavelet \"db98\"\n");
}

}  // namespace

namespace {

// ---- arrays, synchrosqueezing and grids beyond an int ----------------------------

TEST(RefusalTable, ArraysSqueezingAndGridsBeyondAnInt) {
  // The 64 values serve as a signal and, through array_view, as an 8 x 8 array.
  static const std::vector<double> x = ramp(64);
  using F = korvane::cwt_family;
  using Mode = korvane::mode;
  // Requests that these rows make through the C++ interface alone. The last two give an empty span
  // with enormous sizes, so the product must be judged before the span's length: 2000^3 is 8 *
  // 10^9 values, and 30000 x 30000 would fit an int, but its three channels make 2700000000.
  expect_rows({
      {"dwtn: an array of no axis", nullptr, "dwtn: the array has no axis to transform\n", 255,
       [] { korvane::dwtn(korvane::array_view(x.data(), {}), cxx_wavelet("db2")); }},
      {"fswavedecn: a level below 0", nullptr, "fswavedecn: the level must be at least 0, got -1\n", 255,
       [] {
         // The wavelet, the mode and the level are lists here, each with a single entry for the
         // two axes of the array.
         const korvane::wavelet* w[] = {&cxx_wavelet("db2")};
         const Mode m[] = {Mode::symmetric};
         const int levels[] = {-1};
         korvane::fswavedecn(korvane::array_view(x.data(), {8, 8}), w, m, levels);
       }},
      {"downcoef: part 'x'", nullptr, "downcoef: part 'x' is not 'a' or 'd'\n", 255,
       [] { korvane::downcoef('x', x, cxx_wavelet("db2"), Mode::symmetric, 1); }},
      {"pad: a negative width", nullptr, "pad: pad widths must be at least 0, got -1 and 2\n", 255,
       [] { korvane::pad(x, -1, 2, Mode::zero); }},
      {"swtn: level 0", nullptr, "swtn: the level must be at least 1, got 0 (start level 0)\n", 255,
       [] { korvane::swtn(korvane::array_view(x.data(), {8, 8}), cxx_wavelet("db2"), 0); }},
      {"synchrosqueeze: threshold 1", nullptr,
       "synchrosqueeze: the threshold must lie in [0, 1) (a fraction of the largest |W|), got 1\n", 255,
       [] { korvane::cwt(F::morlet, 6, 64, 1.0, 8).synchrosqueeze(x, 1.0); }},
      {"squeezed_band: a plane of the wrong size", nullptr,
       "squeezed_band: a plane of 3 values does not hold 2 bins of 4 samples\n", 255,
       [] {
         // A plane filled in by hand, as a caller can do, and inconsistent with itself.
         korvane::cwt::squeezed plane;
         plane.signal_length = 4;
         // 2 frequencies of 4 samples each need 8 values. The band 0.1 to 0.3 contains both
         // frequencies, so only the size can be refused.
         plane.values.resize(3);
         plane.frequencies = {0.25, 0.125};
         korvane::cwt::squeezed_band(plane, 0.1, 0.3);
       }},
      {"denoise_volume: 2000^3 values", nullptr,
       "denoise_volume: a 2000 x 2000 x 2000 volume has more values than an int counts\n", 255,
       [] { korvane::denoise_volume({}, 2000, 2000, 2000); }},
      {"denoise_color_image: 30000 x 30000 x 3 values", nullptr,
       "denoise_color_image: a 30000 x 30000 image of 3 channels has more values than an int counts\n", 255,
       [] { korvane::denoise_color_image({}, 30000, 30000); }},
  });
}

}  // namespace

namespace {

// ---- every message has a row -------------------------------------------------------

// The string literals of a C++ source, adjacent ones joined as the compiler
// joins them, escapes read; comments and character literals passed over.
std::vector<std::string> literals_of(const std::string& t) {
  // A small scanner over the source text. It steps through comments, character literals and
  // strings, each branch moving i past what it has read. For example, "ab" "cd", "ef" in a source
  // gives the two entries abcd and ef, because the comma ends the joining.
  std::vector<std::string> out;
  bool joining = false;  // only white space since the last literal
  for (std::size_t i = 0; i < t.size();) {
    if (t.compare(i, 2, "//") == 0) {
      // Leaves i on the line break, which then counts as white space. The joining flag is not
      // touched, so two literals with a line comment between them are still joined, as in the
      // source's own meaning.
      i = t.find('\n', i);
      if (i == std::string::npos) break;
    } else if (t.compare(i, 2, "/*") == 0) {
      i = t.find("*/", i);
      if (i == std::string::npos) break;
      i += 2;
      // A block comment ends the joining here, unlike a line comment.
      joining = false;
    } else if (t[i] == '\'') {
      // Passes over the character literal so that a quote inside it, as in '"', does not open a
      // string. A backslash skips two characters, which keeps an escaped apostrophe from ending it
      // early.
      for (++i; i < t.size() && t[i] != '\''; i += t[i] == '\\' ? 2 : 1) {
      }
      ++i;
      joining = false;
    } else if (t[i] == '"') {
      std::string s;
      // Starts behind the opening quote and stops on the closing one, which is stepped over after
      // the loop.
      for (++i; i < t.size() && t[i] != '"'; ++i) {
        // Ordinary characters are copied. The second test keeps the escape branch from reading
        // beyond the text when a backslash is its very last character.
        if (t[i] != '\\' || i + 1 == t.size()) {
          s += t[i];
          continue;
        }
        const char e = t[++i];
        // Three escapes become control characters; any other one yields the character after the
        // backslash, which is right for an escaped quote or backslash.
        s += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      }
      ++i;
      // Joining needs a literal that is already in the list. The flag is set only after one has
      // been stored, so back() is valid here.
      if (joining) out.back() += s;
      else out.push_back(s);
      joining = true;
    } else {
      // Anything but white space separates two literals. The cast is needed because isspace takes
      // no negative values, and a char above 127 may be negative.
      if (!std::isspace(static_cast<unsigned char>(t[i]))) joining = false;
      ++i;
    }
  }
  return out;
}

// Reads a whole file as bytes. A file that cannot be opened gives an empty string and no error, so
// a caller must notice emptiness by other means.
std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixed pieces of a printf format (the text between its conversions),
// without the ": " and blanks a row's text may split them at; pieces shorter
// than 3 characters say nothing and are left out.
std::vector<std::string> fixed_pieces(const std::string& format) {
  // Starts with one empty piece, so that back() is valid from the first character. "%s: level %d
  // is outside 1 to %d" is cut into "", ": level ", " is outside 1 to " and "", of which "level"
  // and "is outside 1 to" are kept.
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      pieces.back() += format[i];
    } else if (i + 1 < format.size() && format[i + 1] == '%') {
      // A doubled percent sign is text, not a conversion, and is kept as a single one, the way it
      // is printed.
      pieces.back() += '%';
      ++i;
    } else {
      // Skips flags, width, precision and length letters, so i stops on the conversion letter: for
      // "%lld" that is the d. The loop's own step then goes on behind it.
      i = format.find_first_not_of("-+ #0123456789.*hlzjt", i + 1);
      if (i == std::string::npos) break;
      // The text after a conversion begins a new piece, since the value printed in between differs
      // from row to row.
      pieces.emplace_back();
    }
  }
  std::vector<std::string> kept;
  for (std::string& p : pieces) {
    // A colon is cut off in front but not at the end, because rows often join a function's name
    // and the reason from separate literals at this place.
    const auto a = p.find_first_not_of(": \n");
    const auto b = p.find_last_not_of(" \n");
    // If a character was found from the front, one is found from the back as well, so b is valid
    // whenever a is. The test on a comes first for that reason.
    if (a != std::string::npos && b - a + 1 >= 3) kept.push_back(p.substr(a, b - a + 1));
  }
  return kept;
}

// Every message of the library's message table is checked, as the bytes a
// call writes or throws, by a row of the tests' tables: each fixed piece of
// its text stands in the literals of the tests (the refusal table here, the
// API, unit and program tests beside it).
TEST(RefusalTable, EveryMessageHasARow) {
  // The check reads the source tree at run time, so the test needs the sources in the place they
  // had when it was built.
  const std::filesystem::path source(KORVANE_SOURCE_DIR);
  // Messages no request can bring about: a guard of the library's own
  // invariants.
  const std::set<std::string> unreachable = {"internal_error"};

  // Holds the literals of the test sources together, without noting which file or row they came
  // from.
  std::vector<std::string> rows;
  for (const char* folder : {"refusals", "api", "unit", "programs"})
    for (const auto& e : std::filesystem::directory_iterator(source / "tests" / folder))
      if (e.path().extension() == ".cpp") {
        // Only the files directly inside the four folders are read; the iterator does not go into
        // subfolders.
        std::vector<std::string> l = literals_of(file_text(e.path()));
        rows.insert(rows.end(), l.begin(), l.end());
      }

  // An unreadable table comes back empty, and the count at the end of the test turns that into a
  // failure.
  const std::string table = file_text(source / "src" / "core" / "messages.hpp");
  // The way a message is declared in the table. The text must match to the letter, so a message
  // declared in another form would not be seen by this test.
  const std::string mark = "inline constexpr Message ";
  int messages = 0;
  // Goes from one declaration to the next; starting one character further on is enough, since the
  // mark cannot begin inside itself.
  for (std::size_t at = table.find(mark); at != std::string::npos; at = table.find(mark, at + 1)) {
    const std::size_t name_end = table.find('{', at);
    // The name is what stands between the mark and the opening brace, and it must be free of
    // blanks to match an entry of the unreachable set.
    const std::string name = table.substr(at + mark.size(), name_end - at - mark.size());
    // Reads up to the first closing brace, so a message's text must not contain one. The first
    // literal found is taken as the format.
    const std::vector<std::string> text = literals_of(table.substr(name_end, table.find('}', name_end) - name_end));
    ASSERT_FALSE(text.empty()) << name;
    // Counted before the unreachable ones are skipped, so the total shows how many declarations
    // were read.
    ++messages;
    if (unreachable.count(name)) continue;
    // The pieces are looked up one at a time, because a row shows real values where the format has
    // conversions, and the whole format would then match nothing.
    for (const std::string& piece : fixed_pieces(text.front())) {
      // Each piece may be found in a different literal, so this shows that the words of a message
      // are checked somewhere, not that one row holds the complete text.
      const bool found =
          std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(piece) != std::string::npos; });
      // Does not stop the test, so one run lists the messages that lack a row. The failure text
      // names the message and the piece to look for.
      EXPECT_TRUE(found) << "msg::" << name << " (\"" << text.front() << "\") has no row: nothing holds \"" << piece
                         << "\"";
    }
  }
  // Without this a moved or renamed table would leave the loop with nothing to do, and the test
  // would pass without having compared anything.
  EXPECT_GT(messages, 0) << "no message read from " << (source / "src" / "core" / "messages.hpp");
}

}  // namespace
