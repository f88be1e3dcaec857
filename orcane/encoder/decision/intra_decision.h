// The choice of intra prediction modes for one macroblock. Nothing here writes to the picture.

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "orcane/common/intra_modes.h"
#include "orcane/encoder/cost.h"
#include "orcane/encoder/residual/residual_coding.h"
#include "orcane/os/status.h"

namespace orcane {

// What a macroblock is predicted from and compared with.
struct OrcIntraSite {
  const OrcMbPixels* source = nullptr;
  // The macroblock's place in the picture, where the samples around it are reconstructed and not yet filtered.
  Block<const uint8_t> luma;
  Block<const uint8_t> chroma;
  const OrcMbContext* neighbours = nullptr;
  bool constrainedIntraPred = false;

  unsigned Avail() const { return OrcMbIntraAvail(*neighbours, constrainedIntraPred); }
};

// Whether a mode can be used with the kOrcAvail bits of a block, or for Intra_16x16 with those of the macroblock.
constexpr bool OrcIntra4x4ModeAvailable(int mode, unsigned avail) { return OrcHasAll(avail, kOrcIntraModeNeeds[mode]); }
constexpr bool OrcIntraNeighbourNeeded(int mode, unsigned avail) {
  return OrcHasAll(avail, kOrcIntra16x16ModeNeeds[mode]);
}

// The luma of an I_NxN macroblock, decided and coded.
struct OrcIntraNxN {
  OrcMbPixels pixels;  // the reconstruction; chroma is left alone
  OrcLumaLevels levels;
  // By luma4x4BlkIdx; an 8x8 block fills four entries.
  std::array<uint8_t, 16> modes;
  std::array<uint8_t, 16> predictedModes;
};

struct OrcIntraChoice {
  int mode;
  uint32_t cost;
};

// Write the luma or the chroma of `prediction` for a mode whose neighbours are available; OrcErrBadData above mode 3.
OrcStatus OrcIntraPred16x16Mb(const OrcIntraSite& site, int mode, OrcSimd simd, OrcMbPixels& prediction);
OrcStatus OrcIntraPredChromaMb(const OrcIntraSite& site, int mode, OrcSimd simd, OrcMbPixels& prediction);

// These try every mode that the neighbours allow and leave the winner's prediction in the luma or the chroma of
// `prediction`, ready for OrcXformIntra16x16Encode or OrcXformChromaEncode. `lambda` is charged per bit of ue(mode).
OrcIntraChoice OrcIntra16x16ModeBySatd(const OrcIntraSite& site, uint32_t lambda, OrcSimd simd,
                                       OrcMbPixels& prediction);
OrcIntraChoice OrcIntraChromaModeBySatd(const OrcIntraSite& site, uint32_t lambda, OrcSimd simd,
                                        OrcMbPixels& prediction);
OrcIntraChoice OrcIntraChromaModeBySad(const OrcIntraSite& site, OrcSimd simd, OrcMbPixels& prediction);

// The fast family decides each block by SATD and a charge for its mode, and codes only the winner.
struct OrcIntraFastCosts {
  uint32_t lambda;
  uint32_t start;  // what the total begins with
  uint32_t limit;  // the largest total worth finishing
};
inline constexpr uint32_t kIntraAbandoned = 1 << 30;

// Return the total, or kIntraAbandoned with `out` incomplete.
uint32_t OrcMdIntra4x4MbFast(const OrcIntraSite& site, const OrcQuantSettings& quant, const OrcIntraFastCosts& costs,
                             OrcIntraNxN& out);
uint32_t OrcMdIntra8x8MbFast(const OrcIntraSite& site, const OrcQuantSettings& quant, const OrcIntraFastCosts& costs,
                             OrcIntraNxN& out);

// The estimating family codes its trials and scores them by distortion and estimated bits. It returns the sum over the
// blocks, or the sum so far, with `out` incomplete, as soon as `best` is cheaper.
OrcMdCost OrcMdIntra4x4Mb(const OrcIntraSite& site, const OrcQuantSettings& quant, double lambda, const OrcMdCost& best,
                          OrcIntraNxN& out);
OrcMdCost OrcMdIntra8x8Mb(const OrcIntraSite& site, const OrcQuantSettings& quant, double lambda, const OrcMdCost& best,
                          OrcIntraNxN& out);

// One block coded in one mode.
template <int Size>
struct OrcMdIntraSlot {
  alignas(16) uint8_t pixels[Size * Size];  // the reconstruction
  alignas(16) int16_t levels[Size * Size];
  uint32_t distortion;  // squared error
  int mode;
  bool coded;  // some level is not zero
};
using OrcMdIntra4x4Slot = OrcMdIntraSlot<4>;
using OrcMdIntra8x8Slot = OrcMdIntraSlot<8>;

// Picks one of a block's trials, which hold every allowed mode in rising order, and returns its index.
using OrcMdIntra4x4Judge = std::function<size_t(int block, int predictedMode, std::span<const OrcMdIntra4x4Slot>)>;

// The measuring family leaves the macroblock's cost to the caller, and the choice for each 4x4 block to a judge that
// counts real bits.
void OrcMdIntra4x4MbRd(const OrcIntraSite& site, const OrcQuantSettings& quant, const OrcMdIntra4x4Judge& judge,
                       OrcIntraNxN& out);
void OrcMdIntra8x8MbRd(const OrcIntraSite& site, const OrcQuantSettings& quant, double lambda, OrcIntraNxN& out);

}  // namespace orcane
