// Intra_16x16 and chroma: one mode for the whole macroblock.

#include <cstring>

#include "orcane/encoder/decision/intra_decision.h"
#include "orcane/encoder/distortion/me_kernels.h"
#include "orcane/encoder/search/mv_cost.h"

namespace orcane {
namespace {

constexpr int kModes = 4;

// The four modes of one plane.
struct ModeSet {
  const OrcIntraKernels::FromPicture* predict;
  const uint8_t* needs;
  Block<const uint8_t> at;
  unsigned avail;

  // Checks the range, since `mode` indexes a table, but not the neighbours: a caller has to hold
  // `needs` against `avail` first. A refused mode leaves `out` untouched.
  OrcStatus Predict(int mode, uint8_t* out) const {
    if (mode < 0 || mode >= kModes) return OrcErrBadData;
    predict[mode](MbBlock(out), at, avail);
    return OrcOk;
  }
};

ModeSet LumaModes(const OrcIntraSite& site, OrcSimd simd) {
  return {OrcIntraKernelsFor(simd).OrcIntraPred16x16, kOrcIntra16x16ModeNeeds, site.luma, site.Avail()};
}

ModeSet ChromaModes(const OrcIntraSite& site, OrcSimd simd) {
  return {OrcIntraKernelsFor(simd).OrcIntraPredChroma, kOrcIntraChromaModeNeeds, site.chroma, site.Avail()};
}

// Of equal costs the lowest mode wins.
template <size_t Bytes, class Distortion>
OrcIntraChoice ChooseMode(const ModeSet& modes, uint32_t lambda, uint8_t (&out)[Bytes], const Distortion& distortion) {
  // Each mode has a buffer of its own, so the winner can be copied out at the end without being
  // predicted again.
  alignas(16) uint8_t trials[kModes][Bytes];
  // Mode 0 only stands in until a first trial beats kNoCost. At least one mode must pass the
  // neighbour test, or the copy below would read a trial that was not written.
  OrcIntraChoice best = {0, kNoCost};
  for (int mode = 0; mode < kModes; ++mode) {
    if (!OrcHasAll(modes.avail, modes.needs[mode])) continue;
    modes.Predict(mode, trials[mode]);
    // With lambda 4, mode 0 at distortion 100 costs 100 + 4 * 1 = 104 and mode 1 at 92 costs 92 +
    // 4 * 3 = 104; the strict comparison then keeps mode 0.
    const uint32_t cost = distortion(trials[mode]) + lambda * OrcMdUeBits(mode);
    if (cost < best.cost) best = {mode, cost};
  }
  std::memcpy(out, trials[best.mode], Bytes);
  return best;
}

}  // namespace

OrcStatus OrcIntraPred16x16Mb(const OrcIntraSite& site, int mode, OrcSimd simd, OrcMbPixels& prediction) {
  return LumaModes(site, simd).Predict(mode, prediction.luma);
}

OrcStatus OrcIntraPredChromaMb(const OrcIntraSite& site, int mode, OrcSimd simd, OrcMbPixels& prediction) {
  return ChromaModes(site, simd).Predict(mode, prediction.chroma);
}

OrcIntraChoice OrcIntra16x16ModeBySatd(const OrcIntraSite& site, uint32_t lambda, OrcSimd simd,
                                       OrcMbPixels& prediction) {
  const auto satd = OrcMeKernelsFor(simd).shape[kShape16x16].satd;
  return ChooseMode(LumaModes(site, simd), lambda, prediction.luma,
                    [&](const uint8_t* trial) { return satd(site.source->luma, MbBlock(trial)); });
}

OrcIntraChoice OrcIntraChromaModeBySatd(const OrcIntraSite& site, uint32_t lambda, OrcSimd simd,
                                        OrcMbPixels& prediction) {
  const auto satd = OrcMeKernelsFor(simd).satdChroma;
  return ChooseMode(ChromaModes(site, simd), lambda, prediction.chroma,
                    [&](const uint8_t* trial) { return satd(site.source->chroma, trial); });
}

OrcIntraChoice OrcIntraChromaModeBySad(const OrcIntraSite& site, OrcSimd simd, OrcMbPixels& prediction) {
  // One 16x8 measurement takes in 128 samples, which is both 8x8 chroma blocks of a 4:2:0
  // macroblock.
  const auto sad = OrcMeKernelsFor(simd).shape[kShape16x8].sad;
  // A lambda of 0 leaves the mode's bits out, so the returned cost is the plain SAD.
  return ChooseMode(ChromaModes(site, simd), 0, prediction.chroma,
                    [&](const uint8_t* trial) { return sad(site.source->chroma, MbBlock(trial)); });
}

}  // namespace orcane
