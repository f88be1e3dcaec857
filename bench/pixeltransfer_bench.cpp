// 1080p transfers. The counter "copies" is each one's time over that of a memcpy of the larger of its two pictures.

#include <benchmark/benchmark.h>
#include <kestrix/kestrix.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/cxx/media.h"

namespace kestrix {
namespace {

struct Shape {
  uint32_t format;
  int32_t width = 1920, height = 1080;
};

struct Picture {
  Ref<WXPixelBufferRef> buffer;
  size_t bytes = 0;

  explicit Picture(Shape shape) {
    ThrowIfFailed(WXPixelBufferCreate(nullptr, shape.width, shape.height, shape.format, nullptr, buffer.Out()));
    const LockedPixels pixels(buffer);
    for (int i = 0; i < WXPixelBufferGetPlaneCount(buffer); ++i) {
      const PixelPlane plane = pixels.Plane(i);
      for (uint8_t* byte = plane.data; byte != plane.Row(plane.height); ++byte)
        *byte = static_cast<uint8_t>(++bytes * 7);
    }
  }
};

// The shortest of a few runs in a row, so that the data is as near as the caches can hold it.
template <class Work>
double BestSeconds(Work work) {
  std::chrono::duration<double> best = std::chrono::hours(1);
  for (int run = 0; run < 4; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    benchmark::ClobberMemory();
    best = std::min<std::chrono::duration<double>>(best, std::chrono::steady_clock::now() - start);
  }
  return best.count();
}

template <class Work>
void TimeBesideCopy(benchmark::State& state, Shape from, Shape to, Work work) {
  const Picture source(from), destination(to);
  std::vector<uint8_t> original(std::max(source.bytes, destination.bytes), 1), copy(original);
  benchmark::DoNotOptimize(copy.data());
  double transferSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    const double seconds = BestSeconds([&] { ThrowIfFailed(work(source.buffer, destination.buffer)); });
    state.SetIterationTime(seconds);
    transferSeconds += seconds;
    copySeconds += BestSeconds([&] { std::memcpy(copy.data(), original.data(), copy.size()); });
  }
  state.counters["memcpy_ms"] = benchmark::Counter(copySeconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["copies"] = transferSeconds / copySeconds;
}

void Transfer(benchmark::State& state, Shape from, Shape to) {
  Ref<KXPixelTransferSessionRef> session;
  ThrowIfFailed(KXPixelTransferSessionCreate(nullptr, session.Out()));
  TimeBesideCopy(state, from, to, [&](WXPixelBufferRef in, WXPixelBufferRef out) {
    return KXPixelTransferSessionTransferImage(session, in, out);
  });
}

void Rotate90(benchmark::State& state, Shape from) {
  Ref<KXImageRotationSessionRef> session;
  ThrowIfFailed(KXImageRotationSessionCreate(nullptr, 90, session.Out()));
  TimeBesideCopy(state, from, {from.format, from.height, from.width}, [&](WXPixelBufferRef in, WXPixelBufferRef out) {
    return KXImageRotationSessionTransferImage(session, in, out);
  });
}

void Timing(benchmark::internal::Benchmark* run) {
  run->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
}

constexpr Shape kBgra{kWXPixelFormat_BGRA}, k420v{kWXPixelFormat_420v}, k2vuy{kWXPixelFormat_2vuy};

BENCHMARK_CAPTURE(Transfer, 420v_to_BGRA, k420v, kBgra)->Apply(Timing);
BENCHMARK_CAPTURE(Transfer, BGRA_to_420v, kBgra, k420v)->Apply(Timing);
BENCHMARK_CAPTURE(Transfer, 2vuy_to_420v, k2vuy, k420v)->Apply(Timing);
BENCHMARK_CAPTURE(Transfer, BGRA_to_720p, kBgra, Shape{kWXPixelFormat_BGRA, 1280, 720})->Apply(Timing);
BENCHMARK_CAPTURE(Rotate90, BGRA, kBgra)->Apply(Timing);

}  // namespace
}  // namespace kestrix
