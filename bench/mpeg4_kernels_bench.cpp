// The MPEG-4 decoder's kernels, each portable and with SSE2.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "codecs/mpeg4/kernels/kernels.h"

namespace kestrix::mpeg4 {
namespace {

// Mild noise, on which the post-filter uses both of its modes.
struct Material {
  Material() {
    std::minstd_rand random;
    for (uint8_t& sample : source.buffer) sample = static_cast<uint8_t>(100 + random() % 7);
    for (int16_t& value : values) value = static_cast<int16_t>(random() % 31) - 15;
  }

  Area Target() { return target.At(0, 0); }

  // The filter would flatten its own input.
  Area FreshTarget() {
    CopySquare<kMbSize>(target, source, -kBlockSize, -kBlockSize);
    return Target();
  }

  MPEG4Plane source{640, kMbSize, kMbSize};
  MPEG4Plane target = source;
  const uint8_t* samples = source.Sample(0, 0);
  BlockValues values;
  BlockValues residual;
};

struct Case {
  const char* name;
  void (*run)(const Kernels& k, Material& m);
};

constexpr Case kCases[] = {
    {"IdctTangent", [](const Kernels& k, Material& m) { k.idctTangent(m.values, 7, m.residual); }},
    {"StoreBlock", [](const Kernels& k, Material& m) { k.storeClippedBlock(m.Target(), m.values); }},
    {"AddResidual", [](const Kernels& k, Material& m) { k.addResidualBlock(m.Target(), m.values); }},
    {"Predict8x8",
     [](const Kernels& k, Material& m) {
       k.predictBlockHalfpel(m.Target(), m.samples, {1, 0, 1});
     }},
    {"Predict16x16",
     [](const Kernels& k, Material& m) {
       k.predictMacroblockHalfpel(m.Target(), m.samples, {1, 1, 0});
     }},
    {"DeblockTop", [](const Kernels& k, Material& m) { k.deblockTopEdge(m.FreshTarget(), 10); }},
    {"DeblockLeft", [](const Kernels& k, Material& m) { k.deblockLeftEdge(m.FreshTarget(), 10); }},
    {"Write2vuy",
     [](const Kernels& k, Material& m) {
       k.writeRows2vuy(m.Target(), {{m.samples, m.samples}, m.samples, m.samples, 320});
     }},
};

void Register(const Case& kernelCase, const char* level, const Kernels& kernels) {
  benchmark::RegisterBenchmark((std::string(kernelCase.name) + level).c_str(), [&](benchmark::State& state) {
    Material material;
    for ([[maybe_unused]] auto _ : state) kernelCase.run(kernels, material);
  });
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const Case& kernelCase : kCases) {
    Register(kernelCase, "/portable", kKernels_C);
    Register(kernelCase, "/sse2", kKernels_SSE2);
  }
  return true;
}();

}  // namespace
}  // namespace kestrix::mpeg4
