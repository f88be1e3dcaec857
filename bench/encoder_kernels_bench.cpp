// The encoder's sample kernels. The argument is the OrcSimd level: 0 portable, 1 SSE2.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "orcane/encoder/decision/intra_decision.h"
#include "orcane/encoder/distortion/block_costs.h"
#include "orcane/encoder/motion/mb_residual.h"

namespace orcane {
namespace {

constexpr OrcPoint kMb = {640, 352};

// A 720p reference of noisy waves, and a macroblock of it that has moved a little.
struct Scene {
  explicit Scene(OrcSimd simd) : kernels(OrcMeKernelsFor(simd)), quant{.qp = 28, .chromaQp = 28, .simd = simd} {
    if (planes.OrcPicPlanesCreate(1280, 720) != OrcOk) std::abort();
    std::mt19937 random(1);
    const ptrdiff_t stride = planes.luma.stride;
    for (size_t i = 0; i < planes.buffer.size(); ++i)
      planes.buffer[i] =
          static_cast<uint8_t>(110 + 90 * std::sin(0.21 * (i % stride) + 0.13 * (i / stride)) + random() % 24);
    OrcSubpelRefAttach(ref, planes.Frame(), simd);
    if (OrcSubpelRefPrepare(ref) != OrcOk) std::abort();

    Predict({{}, {&reference}, {OrcMv{0, 0}}}, source);
    Predict({{}, {&reference}, {OrcMv{3, -2}}}, prediction);
    ctx = {ref.luma.At(kMb.x, kMb.y), source.luma};
    neighbours.mbA = neighbours.mbB = neighbours.mbC = neighbours.mbD = &neighbour;
    site = {&source, planes.luma.At(kMb.x, kMb.y), planes.chroma.At(kMb.x, kMb.y / 2), &neighbours};
  }

  static void Predict(const OrcMcPartJob& job, OrcMbPixels& out) { OrcMcEncMb(kMb, {&job, 1}, out); }
  const uint8_t* At(int x = 0) const { return ctx.FullPel({4 * x + 12, 4}); }
  Block<const uint8_t> Candidate() const { return {At(), ctx.ref.stride}; }
  OrcMbPixels& FreshPrediction() { return pixels = prediction; }

  const OrcMeKernels& kernels;
  OrcQuantSettings quant;
  OrcPicturePlanes planes;
  OrcRefPlanes ref;
  OrcMcReference reference = {&ref};
  OrcMbPixels source, prediction, pixels;
  OrcMbResidual residual;
  OrcMeKernelCtx ctx;
  OrcMbRecord neighbour;
  OrcMbContext neighbours;
  OrcIntraSite site;
  OrcIntraNxN intra;
  OrcChromaLevels chroma;
};

template <class Run>
void Add(const std::string& name, Run run) {
  benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) {
    static Scene scenes[] = {Scene(OrcSimd::kPortable), Scene(OrcSimd::kSse2)};
    Scene& scene = scenes[state.range(0)];
    for (auto _ : state) {
      run(scene);
      benchmark::ClobberMemory();
    }
  })->DenseRange(0, 1);
}

void AddShape(int shape) {
  const std::string size =
      std::to_string(OrcMbShapeTable[shape].width) + "x" + std::to_string(OrcMbShapeTable[shape].height);
  Add("Sad" + size, [=](Scene& s) { s.kernels.shape[shape].sad(s.source.luma, s.Candidate()); });
  Add("Satd" + size, [=](Scene& s) { s.kernels.shape[shape].satd(s.source.luma, s.Candidate()); });
  Add("Ssd" + size, [=](Scene& s) { s.kernels.shape[shape].ssd(s.source.luma, s.Candidate()); });
  Add("SadQpel" + size, [=](Scene& s) { s.kernels.OrcMeKernelsSadQpel[shape](s.ctx, {13, 7}); });
  Add("SatdQpel" + size, [=](Scene& s) { s.kernels.OrcMeKernelsSatdQpel[shape](s.ctx, {13, 7}); });
  Add("SubpelSad" + size, [=](Scene& s) { s.kernels.OrcMeKernelsSubpelSad[shape](s.ctx, {12, 4}); });
  Add("Sad3_" + size, [=](Scene& s) { s.kernels.OrcMeKernelsSad3[shape](s.ctx, {s.At(), s.At(2), s.At(4)}); });
  Add("Sad4_" + size, [=](Scene& s) { s.kernels.shape[shape].sad4(s.ctx, {s.At(), s.At(1), s.At(2), s.At(4)}); });
  Add("Sad6_" + size, [=](Scene& s) { s.kernels.OrcMeKernelsSad6[shape](s.ctx, s.At()); });
  Add("Sad8_" + size, [=](Scene& s) { s.kernels.OrcMeKernelsSad8[shape](s.ctx, s.At()); });
}

void AddMotion() {
  for (int shape : {kShape16x16, kShape8x8}) AddShape(shape);
  Add("SadParts", [](Scene& s) { OrcMeSadPartsZeroMv(s.kernels, s.ctx); });
  Add("OrcMeSad4x4Blocks", [](Scene& s) { s.kernels.sad4x4Blocks(s.source.luma, s.Candidate()); });
  Add("QpelPredSad", [](Scene& s) { s.kernels.qpelPredSad16x16(s.ctx, {13, 7}, s.pixels.luma); });
  Add("SatdBothTransforms", [](Scene& s) { s.kernels.satdBothTransforms(s.source.luma, s.prediction.luma); });
  Add("PredictMb", [](Scene& s) { s.Predict({{}, {&s.reference}, {OrcMv{13, 7}}}, s.pixels); });
  Add("BiPredictMb", [](Scene& s) { s.Predict({{}, {&s.reference, &s.reference}, {{{13, 7}, {-5, 2}}}}, s.pixels); });
  Add("BuildPlanes720p", [](Scene& s) {
    OrcSubpelPlanesReset(s.ref);
    OrcSubpelRefBuildPlanes(s.ref);
  });
}

void AddResidual() {
  Add("SubResidualMb", [](Scene& s) { OrcMcSubResidual(s.quant.simd, s.source, s.prediction, s.residual); });
  Add("AddResidualMb",
      [](Scene& s) { OrcMcAddResidualMb(s.quant.simd, s.residual.luma, s.residual.chroma, s.pixels); });
  Add("SkipQuadrant",
      [](Scene& s) { OrcXformInterLumaQuadrant(s.source, s.source, 0, s.quant, s.intra.levels.block); });
  Add("SkipChroma", [](Scene& s) { OrcXformChromaFwdQuant(s.source, s.source, s.quant, s.chroma); });
  Add("InterLuma4x4", [](Scene& s) { OrcXformInterLuma4x4(s.source, s.FreshPrediction(), s.quant, s.intra.levels); });
  Add("InterLuma8x8",
      [](Scene& s) { OrcXformQuantRecon8x8Mb(s.source, s.FreshPrediction(), s.quant, s.intra.levels); });
  Add("Intra16x16Luma",
      [](Scene& s) { OrcXformIntra16x16Encode(s.source, s.FreshPrediction(), s.quant, s.intra.levels); });
  Add("Chroma", [](Scene& s) { OrcXformChromaEncode(s.source, s.FreshPrediction(), s.quant, s.chroma); });
}

void AddIntra() {
  Add("Intra16x16Mode", [](Scene& s) { OrcIntra16x16ModeBySatd(s.site, 6, s.quant.simd, s.pixels); });
  Add("IntraChromaMode", [](Scene& s) { OrcIntraChromaModeBySatd(s.site, 6, s.quant.simd, s.pixels); });
  Add("Intra4x4Fast", [](Scene& s) { OrcMdIntra4x4MbFast(s.site, s.quant, {6, 0, kNoCost}, s.intra); });
  Add("Intra8x8Fast", [](Scene& s) { OrcMdIntra8x8MbFast(s.site, s.quant, {6, 0, kNoCost}, s.intra); });
  Add("Intra4x4Estimated", [](Scene& s) { OrcMdIntra4x4Mb(s.site, s.quant, 34, {}, s.intra); });
  Add("Intra8x8Estimated", [](Scene& s) { OrcMdIntra8x8Mb(s.site, s.quant, 34, {}, s.intra); });
}

[[maybe_unused]] const bool kRegistered = (AddMotion(), AddResidual(), AddIntra(), true);

}  // namespace
}  // namespace orcane
