// The Donoho-Johnstone suite: Blocks, Bumps, HeaviSine and Doppler of the
// test-signal generator at n = 2048, each scaled to a standard deviation of
// 7, plus white Gaussian noise of standard deviation 1 (the same R
// replicates, from one seed, for all four signals). Prints the mean squared
// error of every denoising method and option over the replicates as a
// Markdown table.
//
// usage: denoise_suite [--replicates R] [--seed S] [--levels J] [--only WORD]
//
// --levels sets the level count of every row but the default's own (auto)
// row (default 6; "auto": the auto rule for every row); --only keeps the rows
// whose label holds WORD. Every row goes through the public C++ interface, so
// the program links the shared library only (one copy of its process-wide
// state); the default's figures on raw files, with candidate lists the public
// interface cannot express, are select_check's --prototype mode.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <korvane/korvane.hpp>

#include "test_signal_gen.hpp"

namespace ts = korvane::test_signals;
using korvane::denoise_method;
using korvane::denoise_options;

namespace {

constexpr int n = 2048;
constexpr ts::Kind kinds[] = {ts::Kind::blocks, ts::Kind::bumps, ts::Kind::heavisine, ts::Kind::doppler};

// Each noisy[k] holds replicates * n values, and clean[k] holds the n values they are compared
// with, on the same scale.
struct Suite {
  std::vector<double> clean[4];
  std::vector<double> noisy[4];  // replicates one after another
  int replicates = 0;
};

// One noise vector serves all four signals, so the columns of a row differ by signal and not by
// noise draw.
Suite generated(int replicates, std::uint64_t seed) {
  Suite s;
  s.replicates = replicates;
  const std::vector<double> z = ts::gaussian_noise(n * replicates, seed);
  for (int k = 0; k < 4; ++k) {
    std::vector<double> x = ts::clean(kinds[k], n);
    // With noise of standard deviation 1, a signal of 7 gives 20 log10(7), about 16.9 dB.
    const double scale = 7.0 / ts::standard_deviation(x);
    for (double& v : x) v *= scale;
    s.noisy[k].resize(z.size());
    // i % n repeats the clean signal under each replicate: i = 5000 is sample 904 of replicate 2.
    for (std::size_t i = 0; i < z.size(); ++i) s.noisy[k][i] = x[i % n] + z[i];
    // x can only be moved away here, after the loop above has read it for the last time.
    s.clean[k] = std::move(x);
  }
  return s;
}

// Averages the squared error over all n * replicates samples; an output off by 0.5 everywhere
// scores 0.25. On generated data, returning the input unchanged would score about 1, the noise
// variance.
template <class Denoise>
double mean_mse(const Suite& s, int k, Denoise&& denoise) {
  double sum = 0.0;
  // One buffer is reused for every replicate, so denoise must write all n values or old results
  // leak into the sum.
  std::vector<double> out(n);
  for (int r = 0; r < s.replicates; ++r) {
    const std::span<const double> y(s.noisy[k].data() + static_cast<std::size_t>(r) * n, n);
    denoise(y, std::span<double>(out));
    for (int t = 0; t < n; ++t) sum += (out[t] - s.clean[k][t]) * (out[t] - s.clean[k][t]);
  }
  return sum / (static_cast<double>(n) * s.replicates);
}

struct Row {
  std::string label;
  denoise_options options;
};

// Common base of the rows other than sureselect, so that they differ only in what a row overrides
// afterwards.
denoise_options with(denoise_method m, korvane::method t, const char* wavelet = "sym8") {
  denoise_options o;
  o.rule = m;
  o.transform = t;
  o.wavelet = wavelet;
  o.ext = korvane::extension::per;
  o.noise = korvane::noise_estimate::first;
  return o;
}

// J = 0 stands for the auto rule: add then leaves levels as the options came.
std::vector<Row> rows(int J) {
  using M = denoise_method;
  using T = korvane::method;
  const auto hard = korvane::threshold_rule::hard;
  std::vector<Row> r;
  auto add = [&](std::string label, denoise_options o) {
    if (J > 0) o.levels = J;
    r.push_back({std::move(label), std::move(o)});
  };
  for (const T t : {T::dwt, T::swt}) {
    for (const auto rule : {korvane::threshold_rule::soft, hard}) {
      denoise_options o = with(M::visushrink, t);
      o.threshold = rule;
      add(std::string("visushrink ") + korvane::to_string(t) + " " + korvane::to_string(rule), o);
    }
    add(std::string("sureshrink ") + korvane::to_string(t) + " soft", with(M::sureshrink, t));
  }
  for (const auto rule : {korvane::threshold_rule::soft, hard}) {
    denoise_options o = with(M::modwtshrink, T::modwt);
    o.threshold = rule;
    add(std::string("modwtshrink ") + korvane::to_string(rule), o);
    // o keeps the threshold rule set above, so both methods are compared under the same one.
    o.rule = M::modwtsure;
    add(std::string("modwtsure ") + korvane::to_string(rule), o);
  }
  for (const T t : {T::dwt, T::swt, T::modwt}) {
    add(std::string("bayesshrink ") + korvane::to_string(t) + " soft", with(M::bayesshrink, t));
    add(std::string("empbayes ") + korvane::to_string(t) + " laplace", with(M::empbayes, t));
    add(std::string("neighcoeff ") + korvane::to_string(t), with(M::neighcoeff, t));
    add(std::string("neighblock ") + korvane::to_string(t), with(M::neighblock, t));
  }
  {
    denoise_options o = with(M::bayesshrink, T::modwt);
    o.noise = korvane::noise_estimate::all;
    add("bayesshrink modwt soft, noise per level", o);
    // Starting again from with() drops the per-level noise setting of the row before.
    o = with(M::empbayes, T::modwt);
    o.eb_prior = korvane::prior::cauchy;
    add("empbayes modwt cauchy", o);
    o = with(M::empbayes, T::modwt);
    o.laplace_scale = 0.5;
    add("empbayes modwt laplace a = 0.5", o);
  }
  for (const M m : {M::visushrink, M::sureshrink, M::bayesshrink, M::empbayes, M::neighcoeff}) {
    denoise_options o = with(m, T::dwt);
    if (m == M::visushrink) o.threshold = hard;
    o.shifts = 16;
    add(std::string(korvane::to_string(m)) + " dwt" + (m == M::visushrink ? " hard" : "") + ", 16 shifts", o);
  }
  // With J = 0 this row would repeat the next one, so it is left out.
  if (J > 0) add("sureselect (default), " + std::to_string(J) + " levels", denoise_options{});
  // Bypasses add so that J never reaches this row.
  r.push_back({"sureselect (default), auto levels", denoise_options{}});
  return r;
}

int usage() {
  std::fputs("usage: denoise_suite [--replicates R] [--seed S] [--levels J] [--only WORD]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int replicates = 50, J = 6;
  std::uint64_t seed = 20240601;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (a == "--replicates")
      replicates = std::atoi(v);
    else if (a == "--seed")
      seed = std::strtoull(v, nullptr, 10);
    else if (a == "--levels")
      J = std::strcmp(v, "auto") == 0 ? 0 : std::atoi(v);
    else if (a == "--only")
      only = v;
    else
      return usage();
  }
  if (replicates < 1 || J < 0) return usage();
  const Suite s = generated(replicates, seed);
  const std::string levels = J > 0 ? std::to_string(J) + " levels" : std::string("auto levels");
  std::printf("| method (sym8 unless sureselect; %s; noise from the finest level) | Blocks | Bumps | HeaviSine | Doppler |\n"
              "|---|---|---|---|---|\n",
              levels.c_str());
  for (const Row& row : rows(J)) {
    if (!only.empty() && row.label.find(only) == std::string::npos) continue;
    korvane::denoiser d(n, row.options);
    std::printf("| %s |", row.label.c_str());
    for (int k = 0; k < 4; ++k)
      std::printf(" %.4f |", mean_mse(s, k, [&](std::span<const double> y, std::span<double> out) { d.run(y, out); }));
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
