// The stream denoiser against the offline rules on the same 2^20 samples
// (db5, J = 4): throughput per sample of the stream, pushed in chunks of 1
// to 2^20 samples (the output written as it becomes ready, then flushed),
// beside one modwtshrink call and one visushrink call over swt. Target: the
// stream at least as fast per sample as the offline call.
#include <benchmark/benchmark.h>

#include "denoise_bench_data.hpp"

#include <vector>

#include <korvane/denoise.h>
#include "denoise/stream_denoiser.hpp"

namespace {

using korvane::detail::Rule;
using korvane::detail::StreamSettings;
using korvane::detail::StreamThresholds;
using korvane::detail::StreamTransform;

using denoise_bench::finish;
using denoise_bench::J;
using denoise_bench::N;
using denoise_bench::signal;

// The call takes plain parameters and no prepared record, so any set-up it does is part of each
// timed iteration; the stream is built once outside its loop.
void BM_offline_modwtshrink(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  for (auto _ : state) modwtshrink(x.data(), N, J, "db5", "direct", "per", "soft", out.data());
  finish(state, out);
}

void BM_offline_visushrink_swt(benchmark::State& state) {
  const auto& x = signal();
  std::vector<double> out(N);
  for (auto _ : state) visushrink(x.data(), N, J, "db5", "swt", "per", "soft", "first", out.data());
  finish(state, out);
}

// One iteration is a complete pass over the signal: reset, pushes of state.range(0) samples, then
// a flush. The time per iteration therefore compares directly with one offline call.
void run_stream(benchmark::State& state, const StreamSettings& s) {
  const auto& x = signal();
  std::vector<double> out(N);
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  auto stream = korvane::detail::make_stream_denoiser("db5", s);
  for (auto _ : state) {
    // The same stream object serves every iteration, so it has to drop the samples and estimates
    // of the previous pass before the signal starts again.
    stream.reset();
    std::size_t written = 0;
    for (std::size_t in = 0; in < x.size(); in += chunk) {
      // The last chunk is cut to what remains, which keeps the read inside x when the chunk size
      // does not divide the length.
      const std::size_t c = std::min(chunk, x.size() - in);
      // push returns how many output samples it wrote, which can lag behind the input, so output
      // has its own position. While push returns at most c, written never passes in and the output
      // span stays inside out.
      written += stream.push({x.data() + in, c}, {out.data() + written, c});
    }
    // The samples still held back go directly after those already written, in a span of exactly
    // pending() values.
    stream.flush({out.data() + written, stream.pending()});
    benchmark::ClobberMemory();
  }
  state.counters["footprint_doubles"] = static_cast<double>(stream.footprint());
  finish(state, out);
}

// Both transforms share the levels, the soft rule and the window, so the variants differ only in
// transform, threshold mode and whether sigma is given.
StreamSettings settings(StreamTransform tr, StreamThresholds mode, bool given_sigma) {
  StreamSettings s;
  s.transform = tr;
  s.levels = J;
  s.rule = Rule::soft;
  s.thresholds = mode;
  s.window = 1024;
  // 0.5 is the standard deviation of the noise that signal() adds, and N is the length really
  // streamed. Otherwise both fields keep their defaults.
  if (given_sigma) {
    s.sigma = 0.5;
    s.nominal_length = N;
  }
  return s;
}

void BM_stream_modwt_fixed(benchmark::State& state) {
  run_stream(state, settings(StreamTransform::modwt, StreamThresholds::universal, true));
}
void BM_stream_modwt_running_sigma(benchmark::State& state) {
  run_stream(state, settings(StreamTransform::modwt, StreamThresholds::universal, false));
}
void BM_stream_modwt_sure_blocks(benchmark::State& state) {
  run_stream(state, settings(StreamTransform::modwt, StreamThresholds::sure, false));
}
void BM_stream_modwt_bayes_blocks(benchmark::State& state) {
  run_stream(state, settings(StreamTransform::modwt, StreamThresholds::bayes, false));
}
void BM_stream_swt_fixed(benchmark::State& state) {
  run_stream(state, settings(StreamTransform::swt, StreamThresholds::universal, true));
}
void BM_stream_swt_running_sigma(benchmark::State& state) {
  run_stream(state, settings(StreamTransform::swt, StreamThresholds::universal, false));
}

}  // namespace

BENCHMARK(BM_offline_modwtshrink)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_offline_visushrink_swt)->Unit(benchmark::kMillisecond);
// The argument is the chunk size: 1 means 1048576 pushes per iteration, 64 means 16384, 4096 means
// 256 and N a single push, which exposes the cost per call.
BENCHMARK(BM_stream_modwt_fixed)->Arg(1)->Arg(64)->Arg(4096)->Arg(N)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stream_modwt_running_sigma)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stream_modwt_sure_blocks)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stream_modwt_bayes_blocks)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stream_swt_fixed)->Arg(1)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stream_swt_running_sigma)->Arg(4096)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
