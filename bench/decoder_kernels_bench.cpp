// The kernels that reconstruct, deblock and write out samples. The argument is the OrcSimd level: 0 portable, 1 SSE2.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "orcane/common/dsp/deblock_edge.h"
#include "orcane/common/dsp/inter_prediction.h"
#include "orcane/common/dsp/intra_prediction.h"
#include "orcane/common/dsp/inverse_transform.h"
#include "orcane/decoder/output/dither_noise.h"

namespace orcane {
namespace {

constexpr unsigned kAll = kOrcAvailCorner | kOrcAvailTopRight;
constexpr OrcSampleWeights kWeights = {{{21, 21}, {43, 43}}, {1, 1}, 5};
constexpr OrcEdgeLimits kLimits = {0x2828, 0x0a0a, {0x02020302, 0x02020302}};

// Two macroblocks in faint noise, and small coefficients.
struct Scene {
  static constexpr int kStride = 128;

  Scene() {
    std::minstd_rand random;
    for (uint8_t& sample : samples) sample = static_cast<uint8_t>(120 + random() % 8);
    for (int16_t& coef : coefs) coef = static_cast<int16_t>(random() % 32 - 16);
  }

  alignas(16) uint8_t samples[kStride * 32];
  alignas(16) int16_t coefs[128];
  const Block<uint8_t> dst = {samples + 8 * kStride + 16, kStride};
  const Block<const uint8_t> src = dst.At(64, 0);
  OrcIntraEdge edge = {};
};

template <class Kernels, class Run>
void Add(const std::string& name, const Kernels& (*kernelsFor)(OrcSimd), Run run) {
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    Scene scene;
    const Kernels& kernels = kernelsFor(static_cast<OrcSimd>(state.range(0)));
    for (auto _ : state) {
      run(kernels, scene);
      benchmark::ClobberMemory();
    }
  })->DenseRange(0, 1);
}

void AddIntra() {
  const auto add = [](const std::string& name, auto run) { Add(name, OrcIntraKernelsFor, run); };
  add("Gather4x4", [](auto& k, Scene& s) { k.OrcIntraGatherNeighbours4x4(s.edge, s.src, kAll); });
  add("Gather8x8", [](auto& k, Scene& s) { k.OrcIntraGatherNeighbours8x8(s.edge, s.src, kAll); });
  for (int mode = 0; mode < kOrcIntraModeCount; ++mode) {
    const std::string suffix = "/mode" + std::to_string(mode);
    add("Intra4x4" + suffix, [mode](auto& k, Scene& s) { k.OrcIntraPred4x4[mode](s.dst, s.edge); });
    add("Intra8x8" + suffix, [mode](auto& k, Scene& s) { k.OrcIntraPred8x8[mode](s.dst, s.edge); });
    if (mode > kOrc16x16Plane) continue;
    add("Intra16x16" + suffix, [mode](auto& k, Scene& s) { k.OrcIntraPred16x16[mode](s.dst, s.src, kAll); });
    add("IntraChroma" + suffix, [mode](auto& k, Scene& s) { k.OrcIntraPredChroma[mode](s.dst, s.src, kAll); });
  }
}

void AddTransforms() {
  using Kernels = OrcInverseTransformKernels;
  const auto add = [](const char* name, Kernels::Add Kernels::*kernel) {
    Add(name, OrcInverseTransformKernelsFor, [kernel](auto& k, Scene& s) { (k.*kernel)(s.dst, s.coefs); });
  };
  add("Add4x4", &Kernels::OrcXformInv4x4);
  add("Add4x4Pair", &Kernels::OrcXformInv4x4Pair);
  add("Add8x8", &Kernels::OrcXformInv8x8);
  add("Add16x16Dc", &Kernels::OrcXformInv16x16Dc);
  add("AddChroma", &Kernels::OrcXformInvChroma);
  add("AddChromaDc", &Kernels::OrcXformInvChromaDc);
}

void AddInter(int size) {
  const int width = OrcWidthIndex(size);
  const auto add = [size](const std::string& name, auto run) {
    Add(name + "/size" + std::to_string(size), OrcInterKernelsFor, run);
  };
  for (int position = 0; position < 16; ++position)
    add(std::string("OrcMcDecLuma/") + "Gabcdefghijknpqr"[position],
        [=](auto& k, Scene& s) { k.OrcMcDecLuma[width][position](s.dst, s.src, size); });
  // A general fraction, the whole sample, and the half samples across and down.
  for (const int fraction : {8 * 3 + 5, 0, 4, 8 * 4})
    add("OrcMcDecChromaBilin/fraction" + std::to_string(fraction),
        [=](auto& k, Scene& s) { k.OrcMcDecChromaBilin[width](s.dst, s.src, size / 2, fraction); });
  add("OrcMcDecReconBi", [=](auto& k, Scene& s) { k.OrcMcDecReconBi[width](s.dst, s.src, size); });
  add("OrcMcDecWeightUniChroma",
      [=](auto& k, Scene& s) { k.OrcMcDecWeightUniChroma[width](s.dst, s.src, size, kWeights); });
  add("OrcMcDecWeightBiChroma",
      [=](auto& k, Scene& s) { k.OrcMcDecWeightBiChroma[width](s.dst, s.src, size, kWeights); });
}

void AddDeblocking(OrcEdgeDirection direction, bool strong) {
  const std::string suffix =
      std::string(direction == kOrcVerticalEdge ? "/vertical" : "/horizontal") + (strong ? "/strong" : "/normal");
  Add("LumaEdge" + suffix, OrcDeblockKernelsFor, [=](auto& k, Scene& s) { k.luma[direction][strong](s.dst, kLimits); });
  Add("ChromaEdge" + suffix, OrcDeblockKernelsFor,
      [=](auto& k, Scene& s) { k.chroma[direction][strong](s.dst, kLimits); });
}

void AddOutput(OrcOutputLayout layout, const std::string& suffix) {
  static constexpr OrcDitherTable kNoise{};
  for (const auto& [treatment, name] :
       {std::pair{kCopySamples, "CopyRows"}, {kConvertRange, "ConvertRows"}, {kDitherSamples, "DitherRows"}}) {
    Add(name + suffix, RowWritersFor, [layout, treatment = treatment](auto& k, Scene& s) {
      k[layout][treatment]({.source = {s.src.Row(0), s.src.Row(1), s.src.Row(2)},
                            .destination = {s.dst.Row(0), s.dst.Row(1), s.dst.Row(2)},
                            .width = 32,
                            .noise = kNoise.data()});
    });
  }
  Add("AddNoise" + suffix, NoiseAddersFor, [layout](auto& k, Scene& s) {
    k[layout](s.dst, {reinterpret_cast<const int8_t*>(s.src.data), Scene::kStride});
  });
}

[[maybe_unused]] const bool kRegistered = [] {
  AddIntra();
  AddTransforms();
  for (const int size : {4, 8, 16}) AddInter(size);
  for (const OrcEdgeDirection direction : {kOrcVerticalEdge, kOrcHorizontalEdge})
    for (const bool strong : {false, true}) AddDeblocking(direction, strong);
  AddOutput(kBiplanarLayout, "/biplanar");
  AddOutput(kPackedLayout, "/packed");
  return true;
}();

}  // namespace
}  // namespace orcane
