// The default method on a family of signals beyond the four classic ones,
// with its noise estimates and the guard: for each signal, length and SNR
// (the signal scaled to that standard deviation, white Gaussian noise of 1,
// or AR(1) noise of unit variance with --ar PHI), the mean squared error
// over R replicates of each variant, and the noisy input's (about 1).
//
// With --blocks 1: the exact method beside the one over blocks (the
// default beyond 16,384 samples), their mean squared errors, ratio and times.
//
// With --whole-limit W: the long method's estimate over blocks beyond W samples.
// The choices of each replicate: the wavelet, then p(ilot), t(wo-stage) or
// k (the input kept). With --exact 0 (and --blocks 1): the long method
// alone, with more digits.
//
// With --prototype DIR: reads DIR/<signal>_clean.f64 and
// DIR/<signal>_noisy_50x2048.f64 for Blocks, Bumps, HeaviSine and Doppler
// (raw little-endian doubles, 50 rows of 2048) and prints the default
// method's mean squared errors on them as a Markdown table, with its level
// rule, with 8 levels for every wavelet and with 6 (candidate lists the
// public interface cannot express); the other options do not apply.
//
// usage: select_check [--n N] [--replicates R] [--seed S] [--ar PHI] [--only WORD] [--blocks 1] [--whole-limit W] [--exact 0]
//        select_check --prototype DIR
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "denoise/noise_level.hpp"
#include "denoise/sure_select.hpp"
#include "denoise/sure_select_blocks.hpp"
#include "test_signal_gen.hpp"

namespace ts = korvane::test_signals;
namespace d = korvane::detail;

namespace {

// Parses options into locals of main, then takes one of four paths that end in a return: a table
// on files read from disk, the block method alone, the block method against the exact one, or four
// noise and guard settings of one engine. The last three share one scheme: build a clean signal,
// scale it, add seeded noise, run, and average the squared error against the clean signal. Engines
// are built once for a length n and reused for each run, so any setting stays in force until it is
// set again.
constexpr double pi = 3.14159265358979323846;

// The test on the name runs for each sample, with t = (i + 1) / n running from 1/n to exactly 1.
// Some formulas use the sample index i, which fixes the frequency in cycles per sample whatever n
// is; those in t stretch with the length.
std::vector<double> family(const std::string& name, int n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = (i + 1.0) / n;
    double v = 0.0;
    if (name == "highsine") v = std::sin(2 * pi * 0.37 * i);
    else if (name == "lowsine") v = std::sin(2 * pi * 5.0 * t);
    else if (name == "linchirp") v = std::sin(pi * 0.5 * n * t * t);             // 0 to Nyquist
    else if (name == "quadchirp") v = std::sin(2 * pi * (n / 6.0) * t * t * t);  // up to 0.5 cycles/sample
    else if (name == "hypchirp") v = std::sin(2 * pi * 0.02 * n * std::log(1.0 + 20.0 * t) / 20.0 * 20.0 / 3.0);
    else if (name == "twochirp") v = std::sin(pi * 0.5 * n * t * t) + std::sin(pi * 0.5 * n * (1 - t) * (1 - t));
    else if (name == "tones") v = std::sin(2 * pi * 0.05 * i) + 0.7 * std::sin(2 * pi * 0.21 * i + 1) + 0.5 * std::sin(2 * pi * 0.43 * i + 2);
    else if (name == "piecepoly") v = t < 0.3 ? 4 * t * t : t < 0.6 ? 1.5 - 2 * t : t < 0.8 ? std::sin(8 * t) : 0.3 + t * t * t;
    else if (name == "ramp") v = t < 0.37 ? t : t - 1.0;
    else if (name == "amfm") v = (1 + 0.5 * std::sin(2 * pi * 3 * t)) * std::sin(2 * pi * (0.3 * i + 0.02 * n * std::sin(2 * pi * 2 * t)));
    else if (name == "speech") {
      // Bursts of a few harmonics of a slowly moving pitch.
      const double f0 = 0.01 + 0.005 * std::sin(2 * pi * 1.3 * t);
      // sin(8 pi t) clipped at zero gives four bursts, each an eighth of the signal long, with
      // equal silences between: t in (0, 1/8) sounds, (1/8, 1/4) is zero.
      const double env = std::max(0.0, std::sin(2 * pi * 4 * t));
      // Harmonic h has amplitude 1/h. The sum builds on v, which has to enter at 0.
      for (int h = 1; h <= 12; ++h) v += env * std::sin(2 * pi * h * f0 * i) / h;
    } else if (name == "vibration") {
      v = std::sin(2 * pi * 0.11 * i) + 0.6 * std::sin(2 * pi * 0.22 * i) + 0.4 * std::sin(2 * pi * 0.33 * i);
      for (int k = 0; k < 8; ++k) {
        // Eight strikes at t = 1/16, 3/16, ..., 15/16. Each starts at full height 3 and decays by
        // a factor e every 0.005 of the length, about 5 samples at n = 1024, so it has died out
        // (exp(-25)) before the next one. The 0.41 tone is a function of i, not of dt, so its
        // phase runs on across strikes.
        const double c = (k + 0.5) / 8, dt = t - c;
        if (dt >= 0) v += 3.0 * std::exp(-dt * 200) * std::sin(2 * pi * 0.41 * i);
      }
    } else {
      // Any other name must be one the generator knows, because the kind is dereferenced without a
      // test. The whole signal comes back at i = 0 and x is dropped.
      const auto kind = ts::kind_from_name(name);
      return ts::clean(*kind, n);
    }
    x[static_cast<std::size_t>(i)] = v;
  }
  return x;
}

// Each name is both the key for family() and the text that --only searches, by substring: "sine"
// selects heavisine, highsine and lowsine. A new entry needs its own branch in family() or a kind
// in the generator.
const char* names[] = {"blocks", "bumps", "heavisine", "doppler", "pieceregular", "highsine", "lowsine",
                       "linchirp", "quadchirp", "hypchirp", "twochirp", "tones", "piecepoly", "ramp",
                       "amfm", "speech", "vibration"};

// The caller sizes v first, since its size says how many doubles to read. A file that is too short
// gives false and may leave v partly filled; bytes beyond the requested count are ignored. Values
// are taken in the machine's own byte order.
bool read_doubles(const std::string& path, std::vector<double>& v) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const bool ok = std::fread(v.data(), sizeof(double), v.size(), f) == v.size();
  std::fclose(f);
  return ok;
}

// The default method's figures on a suite of files: 50 replicates of 2048
// samples for each of the four classic signals.
int prototype(const std::string& dir) {
  constexpr int n = 2048, replicates = 50;
  constexpr const char* signals[] = {"blocks", "bumps", "heavisine", "doppler"};
  std::vector<double> clean[4], noisy[4];
  for (int k = 0; k < 4; ++k) {
    clean[k].resize(n);
    noisy[k].resize(static_cast<std::size_t>(n) * replicates);
    // All eight files are read before any output, so a failure returns 1 with nothing on stdout.
    if (!read_doubles(dir + "/" + signals[k] + "_clean.f64", clean[k]) ||
        !read_doubles(dir + "/" + signals[k] + "_noisy_50x2048.f64", noisy[k])) {
      std::fprintf(stderr, "select_check: cannot read the files of %s in %s\n", signals[k], dir.c_str());
      return 1;
    }
  }
  std::vector<d::SelectCandidate> eight;
  for (const char* w : d::select_wavelets()) eight.push_back({w, 8});
  const std::vector<std::pair<const char*, std::vector<d::SelectCandidate>>> variants = {
      {"sureselect, auto levels", d::select_candidates(n, std::nullopt)},
      {"sureselect, 8 levels for every wavelet", eight},
      {"sureselect, 6 levels", d::select_candidates(n, 6)}};
  std::printf("| data of %s | Blocks | Bumps | HeaviSine | Doppler |\n|---|---|---|---|---|\n", dir.c_str());
  std::vector<double> out(n);
  for (const auto& [label, candidates] : variants) {
    // One engine per candidate list, reused for all 200 runs of its row.
    d::SureSelect engine(n, candidates);
    std::printf("| %s |", label);
    for (int k = 0; k < 4; ++k) {
      double sum = 0.0;
      for (int r = 0; r < replicates; ++r) {
        // Replicates lie end to end, so replicate r starts at r * 2048: r = 3 at sample 6144.
        const std::span<const double> y(noisy[k].data() + static_cast<std::size_t>(r) * n, n);
        engine.run(y, std::nullopt, out);
        for (int t = 0; t < n; ++t) sum += (out[t] - clean[k][t]) * (out[t] - clean[k][t]);
      }
      std::printf(" %.4f |", sum / (static_cast<double>(n) * replicates));
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 1024, R = 10;
  std::uint64_t seed = 20270103;
  double ar = 0.0;
  std::string only;
  bool blocks = false;
  // -1 stands for "not given" and leaves the block method's own limit in place; 0 is a value that
  // gets passed on.
  int whole_limit = -1;
  bool run_exact = true;
  std::string prototype_dir;
  // Options are read in pairs of name and value, which is why switches such as --blocks and
  // --exact need a 0 or 1 after them.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--n") n = std::atoi(argv[i + 1]);
    else if (a == "--replicates") R = std::atoi(argv[i + 1]);
    else if (a == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--ar") ar = std::atof(argv[i + 1]);
    else if (a == "--only") only = argv[i + 1];
    else if (a == "--blocks") blocks = std::atoi(argv[i + 1]) != 0;
    else if (a == "--whole-limit") whole_limit = std::atoi(argv[i + 1]);
    else if (a == "--exact") run_exact = std::atoi(argv[i + 1]) != 0;
    else if (a == "--prototype") prototype_dir = argv[i + 1];
  }
  // Checked after the whole command line is parsed, so --prototype wins wherever it stands.
  if (!prototype_dir.empty()) return prototype(prototype_dir);
  if (blocks) {
    d::BlockSelect fast(n, std::nullopt);
    if (whole_limit >= 0) fast.set_whole_limit(whole_limit);
    if (!run_exact) {
      std::printf("n = %d, %d replicates\n| signal | snr | blocks | choices | blocks s |\n|---|---|---|---|---|\n", n, R);
      std::vector<double> out(static_cast<std::size_t>(n)), y(out.size());
      for (const char* name : names) {
        if (!only.empty() && std::string(name).find(only) == std::string::npos) continue;
        for (const double snr : {3.0, 7.0}) {
          // Rebuilt for each snr because the scaling below works in place.
          std::vector<double> x = family(name, n);
          // The noise has standard deviation 1, so snr is a ratio of standard deviations, not
          // decibels: 3 is about 9.5 dB and 7 about 16.9 dB.
          const double scale = snr / ts::standard_deviation(x);
          for (double& v : x) v *= scale;
          double m = 0.0, secs = 0.0;
          std::string choices;
          for (int r = 0; r < R; ++r) {
            // The seed depends on the replicate only (r = 2 adds 15838), so every signal and snr
            // meets the same noise, and a larger R keeps the earlier replicates unchanged.
            const std::vector<double> z = ts::gaussian_noise(n, seed + 7919 * static_cast<std::uint64_t>(r));
            for (int t = 0; t < n; ++t) y[static_cast<std::size_t>(t)] = x[static_cast<std::size_t>(t)] + z[static_cast<std::size_t>(t)];
            const auto t0 = std::chrono::steady_clock::now();
            const d::SelectChoice c = fast.run(y, std::nullopt, out);
            secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // The index c.candidate refers to this engine's own list. The kept input is tested
            // first, so "k" takes precedence over "t".
            choices += std::string(r ? " " : "") + fast.candidates()[static_cast<std::size_t>(c.candidate)].wavelet +
                       (c.input_kept ? "k" : c.two_stage ? "t" : "p");
            double s = 0.0;
            for (int t = 0; t < n; ++t) {
              const double e = out[static_cast<std::size_t>(t)] - x[static_cast<std::size_t>(t)];
              s += e * e;
            }
            m += s / n;
          }
          std::printf("| %s | %g | %.6g | %s | %.3f |\n", name, snr, m / R, choices.c_str(), secs / R);
          std::fflush(stdout);
        }
      }
      return 0;
    }
    d::SureSelect exact(n, d::select_candidates(n, std::nullopt));
    std::printf("n = %d, %d replicates\n| signal | snr | exact | blocks | ratio | exact s | blocks s | choices |\n|---|---|---|---|---|---|---|---|\n", n, R);
    std::vector<double> out(static_cast<std::size_t>(n)), y(out.size());
    double worst = 0.0;
    for (const char* name : names) {
      if (!only.empty() && std::string(name).find(only) == std::string::npos) continue;
      for (const double snr : {3.0, 7.0}) {
        std::vector<double> x = family(name, n);
        const double scale = snr / ts::standard_deviation(x);
        for (double& v : x) v *= scale;
        double m[2] = {0, 0}, secs[2] = {0, 0};
        std::string choices[2];
        for (int r = 0; r < R; ++r) {
          const std::vector<double> z = ts::gaussian_noise(n, seed + 7919 * static_cast<std::uint64_t>(r));
          for (int t = 0; t < n; ++t) y[static_cast<std::size_t>(t)] = x[static_cast<std::size_t>(t)] + z[static_cast<std::size_t>(t)];
          // Both engines get the same y and write to the same out, so the error of one has to be
          // summed before the other runs.
          for (int k = 0; k < 2; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            const d::SelectChoice c = k == 0 ? exact.run(y, std::nullopt, out) : fast.run(y, std::nullopt, out);
            const auto& list = k == 0 ? exact.candidates() : fast.candidates();
            choices[k] += std::string(r ? " " : "") + list[static_cast<std::size_t>(c.candidate)].wavelet +
                          (c.input_kept ? "k" : c.two_stage ? "t" : "p");
            secs[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            double s = 0.0;
            for (int t = 0; t < n; ++t) {
              const double e = out[static_cast<std::size_t>(t)] - x[static_cast<std::size_t>(t)];
              s += e * e;
            }
            m[k] += s / n;
          }
        }
        // Block error over exact error: above 1 the block method does worse. Both sums cover R
        // replicates, so R cancels.
        worst = std::max(worst, m[1] / m[0]);
        std::printf("| %s | %g | %.4f | %.4f | %.3f | %.3f | %.3f | %s / %s |\n", name, snr, m[0] / R, m[1] / R, m[1] / m[0],
                    secs[0] / R, secs[1] / R, choices[0].c_str(), choices[1].c_str());
        std::fflush(stdout);
      }
    }
    std::printf("worst ratio %.3f\n", worst);
    return 0;
  }
  struct Variant {
    const char* label;
    korvane::detail::NoiseMode mode;
    bool guard;
  };
  // The two robust entries differ in the guard alone, which isolates its effect. Header and rows
  // both walk this array in order, which keeps the columns aligned.
  const Variant variants[] = {{"first", d::NoiseMode::first, false},
                              {"robust", d::NoiseMode::robust, false},
                              {"robust+guard", d::NoiseMode::robust, true},
                              {"all+guard", d::NoiseMode::all, true}};
  std::printf("n = %d, %d replicates, %s noise\n| signal | snr | noisy |", n, R,
              ar != 0.0 ? ("AR(1) " + std::to_string(ar)).c_str() : "white");
  for (const auto& v : variants) std::printf(" %s | sigma |", v.label);
  std::printf(" guard fired |\n");
  d::SureSelect engine(n, d::select_candidates(n, std::nullopt));
  std::vector<double> out(static_cast<std::size_t>(n)), y(out.size());
  double seconds = 0.0;
  for (const char* name : names) {
    if (!only.empty() && std::string(name).find(only) == std::string::npos) continue;
    for (const double snr : {3.0, 7.0}) {
      std::vector<double> x = family(name, n);
      const double scale = snr / ts::standard_deviation(x);
      for (double& v : x) v *= scale;
      std::vector<double> mse(std::size(variants), 0.0), sig(std::size(variants), 0.0);
      double noisy = 0.0;
      int fired = 0;
      for (int r = 0; r < R; ++r) {
        std::vector<double> z = ts::gaussian_noise(n, seed + 7919 * static_cast<std::uint64_t>(r));
        if (ar != 0.0) {
          // Unit variance AR(1): e_t = phi e_(t-1) + sqrt(1 - phi^2) z_t.
          double e = z[0];
          for (int t = 0; t < n; ++t) {
            // Starting from z[0], already of unit variance, needs no warm-up. With phi = 0.6 the
            // variance stays 0.36 + 0.64 = 1; the root needs |phi| <= 1. z[t] is read here before
            // the next line overwrites it, so the filter can work in place.
            e = t == 0 ? z[0] : ar * e + std::sqrt(1 - ar * ar) * z[static_cast<std::size_t>(t)];
            z[static_cast<std::size_t>(t)] = e;
          }
        }
        for (int t = 0; t < n; ++t) {
          y[static_cast<std::size_t>(t)] = x[static_cast<std::size_t>(t)] + z[static_cast<std::size_t>(t)];
          // The squared noise is the error of returning the input untouched, the yardstick for the
          // other columns.
          noisy += z[static_cast<std::size_t>(t)] * z[static_cast<std::size_t>(t)];
        }
        for (std::size_t v = 0; v < std::size(variants); ++v) {
          // One engine serves all variants, so both settings are renewed before each run.
          engine.set_noise(variants[v].mode);
          engine.set_guard(variants[v].guard);
          const auto t0 = std::chrono::steady_clock::now();
          const d::SelectChoice c = engine.run(y, std::nullopt, out);
          seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          // Counts over both guarded variants, so the column can reach 2 R: 20 for R = 10.
          if (variants[v].guard && c.input_kept) ++fired;
          double s = 0.0;
          for (int t = 0; t < n; ++t) {
            const double e = out[static_cast<std::size_t>(t)] - x[static_cast<std::size_t>(t)];
            s += e * e;
          }
          mse[v] += s / n;
          sig[v] += c.sigma;
        }
      }
      std::printf("| %s | %g | %.3f |", name, snr, noisy / (static_cast<double>(n) * R));
      for (std::size_t v = 0; v < std::size(variants); ++v) std::printf(" %.4f | %.3f |", mse[v] / R, sig[v] / R);
      std::printf(" %d |\n", fired);
    }
  }
  // Total time of the run() calls alone, sent to stderr so that stdout holds just the table.
  std::fprintf(stderr, "%.2f s in the method\n", seconds);
  return 0;
}
