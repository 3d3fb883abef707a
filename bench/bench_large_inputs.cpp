// Signals of 2^24 samples through the shrinkage rules and the continuous
// transform (four scales), and deep undecimated transforms of 2^20 samples
// with the longest filter: the time of one call, and the memory it takes at its peak
// against the coefficient storage its method needs.
//
// The peak is measured around one call in a forked child: the child resets
// its resident-set high-water mark (/proc/self/clear_refs "5"), notes its
// resident set, runs the call and reads VmHWM. The difference is what the
// call itself held at its busiest (the caller's signal and output exist
// before). Where clear_refs cannot be written the mark still starts at the
// child's resident set at fork time. Counters, in MiB except scratch_per_N:
//   peak_MiB      resident memory added by the call at its peak
//   coeff_MiB     the coefficient storage the method needs
//   scratch_MiB   peak_MiB - coeff_MiB: everything else the call held
//   scratch_per_N scratch_MiB in units of N doubles (the O(N) constant)
//   child_maxrss_MiB the measuring child's whole peak (ru_maxrss), baseline included
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <korvane/denoise.h>
#include <korvane/korvane.h>

namespace {

constexpr int N = 1 << 24;
constexpr int J = 4;
constexpr double MiB = 1024.0 * 1024.0;

const std::vector<double>& signal() {
  static const std::vector<double> x = [] {
    std::mt19937 gen(77);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::vector<double> v(N);
    for (int i = 0; i < N; ++i) {
      const double t = static_cast<double>(i) / N;
      v[static_cast<std::size_t>(i)] = (t < 0.3 ? 3.0 : -2.0) + 4.0 * std::sin(40.0 * M_PI * t) + noise(gen);
    }
    return v;
  }();
  return x;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 if absent.
long long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  const std::string prefix = std::string(key) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size()));
  return -1;
}

struct Peak {
  long long added_kb = -1;  // VmHWM after the call minus VmRSS before it
  long long maxrss_kb = -1; // the child's whole ru_maxrss, for reference
};

// Runs call once in a child process and returns what it added at its peak.
Peak measure_peak(const std::function<void()>& call) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    long long result[2] = {-1, -1};
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long before = status_kb("VmRSS");
    call();
    const long long hwm = status_kb("VmHWM");
    if (before >= 0 && hwm >= 0) result[0] = hwm - before;
    if (write(fds[1], result, sizeof result) != static_cast<ssize_t>(sizeof result)) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  long long result[2] = {-1, -1};
  if (read(fds[0], result, sizeof result) != static_cast<ssize_t>(sizeof result)) result[0] = -1;
  close(fds[0]);
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  Peak p;
  p.added_kb = result[0];
  p.maxrss_kb = ru.ru_maxrss;
  return p;
}

// Times the call, then measures its peak and reports it beside the storage
// of its coefficients (coeff_doubles values).
// The peak is measured first, in a child of a process that has made no call
// yet: the working blocks the library keeps for a thread's next call
// (block_memory.hpp) would otherwise be there before the call starts.
void run_case(benchmark::State& state, const std::function<void(double*)>& call, double coeff_doubles,
              int n = N) {
  std::vector<double> out(static_cast<std::size_t>(n));
  signal();
  const Peak p = measure_peak([&] { call(out.data()); });
  for (auto _ : state) {
    call(out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const double peak = static_cast<double>(p.added_kb) * 1024.0 / MiB;
  const double coeff = coeff_doubles * sizeof(double) / MiB;
  state.counters["peak_MiB"] = peak;
  state.counters["coeff_MiB"] = coeff;
  state.counters["scratch_MiB"] = peak - coeff;
  state.counters["scratch_per_N"] = (peak - coeff) * MiB / (static_cast<double>(n) * sizeof(double));
  state.counters["child_maxrss_MiB"] = static_cast<double>(p.maxrss_kb) * 1024.0 / MiB;
  if (p.added_kb < 0) state.SkipWithError("the peak could not be read from /proc/self/status");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

// output_length of the record a rule builds for its settings.
double coefficient_count(const char* wavelet, const char* method, const char* ext, const char* conv) {
  wave_rec* w = wave_init(wavelet);
  wt_rec* wt = wt_init(w, method, N, J);
  if (conv != nullptr) setWTConv(wt, conv);
  setDWTExtension(wt, ext);
  const double n = wt->output_length;
  wt_free(wt);
  wave_free(w);
  return n;
}

void BM_visushrink_dwt_sym(benchmark::State& state) {
  run_case(
      state,
      [](double* out) { visushrink(signal().data(), N, J, "db5", "dwt", "sym", "soft", "all", out); },
      coefficient_count("db5", "dwt", "sym", nullptr));
}

void BM_modwtshrink_fft_per(benchmark::State& state) {
  run_case(
      state, [](double* out) { modwtshrink(signal().data(), N, J, "db5", "fft", "per", "soft", out); },
      coefficient_count("db5", "modwt", "per", "fft"));
}

void BM_modwtshrink_fft_sym(benchmark::State& state) {
  run_case(
      state, [](double* out) { modwtshrink(signal().data(), N, J, "db5", "fft", "sym", "soft", out); },
      coefficient_count("db5", "modwt", "sym", "fft"));
}

// The continuous transform at four scales, a record's whole life: its
// coefficients are scale_count rows of N complex values.
constexpr int kScales = 4;

void BM_cwt_morlet_4_scales(benchmark::State& state) {
  run_case(
      state,
      [](double*) {
        cwt_rec* c = cwt_init("morlet", 6.0, N, 1.0, kScales);
        setCWTScales(c, 2.0, 1.0, "pow", 2);
        cwt(c, signal().data());
        benchmark::DoNotOptimize(c->coefficients);
        cwt_free(c);
      },
      2.0 * kScales * N);
}

// Deep undecimated transforms with the longest filter (dmey, 102 taps) on
// 2^20 samples at all 20 levels, a record's whole life: 21 blocks of
// coefficients, and the levels' dilations reach 2^19 (D (L - 1) far beyond
// the signal's length).
constexpr int kDeepN = 1 << 20, kDeepJ = 20;

void deep_round_trip(const char* method, double* out) {
  wave_rec* w = wave_init("dmey");
  wt_rec* wt = wt_init(w, method, kDeepN, kDeepJ);
  if (std::strcmp(method, "swt") == 0) {
    swt(wt, signal().data());
    iswt(wt, out);
  } else {
    modwt(wt, signal().data());
    imodwt(wt, out);
  }
  wt_free(wt);
  wave_free(w);
}

void BM_swt_dmey_J20(benchmark::State& state) {
  run_case(state, [](double* out) { deep_round_trip("swt", out); }, (kDeepJ + 1.0) * kDeepN, kDeepN);
}

void BM_modwt_direct_dmey_J20(benchmark::State& state) {
  run_case(state, [](double* out) { deep_round_trip("modwt", out); }, (kDeepJ + 1.0) * kDeepN, kDeepN);
}

}  // namespace

BENCHMARK(BM_swt_dmey_J20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_modwt_direct_dmey_J20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_visushrink_dwt_sym)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_modwtshrink_fft_per)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_modwtshrink_fft_sym)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_cwt_morlet_4_scales)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
