// The fast path's choice among the intra types.
#pragma once

#include "orcane/encoder/decision/mb_encoder.h"

namespace orcane {

class OrcMdFastIntra {
 public:
  OrcMdFastIntra(OrcMbEncContext& ctx, int qp);

  // Finds the cheapest type and returns its cost, or kNoCost. A type is given up once it costs more than `interCost`.
  uint32_t OrcMdFastIntraTrials(uint32_t interCost);

  // Completes `ctx.intra` with that type, or with Intra_16x16 DC where the settings left none to try.
  void Encode();

 private:
  enum class Type { kNone, k16x16, k8x8, k4x4 };

  bool IsUnlikely() const;
  void TryNxN(Type type, uint32_t interCost);
  // Chooses the chroma mode by SATD and codes the chroma, which every type shares.
  void OrcMdFastChromaDecide();
  // Codes the Intra_16x16 mode that won, or DC where none was tried.
  void OrcMdFastIntra16x16Encode();

  OrcMbEncContext& ctx_;
  const OrcQuantSettings quant_;
  const OrcIntraSite site_;
  const uint32_t lambda_;
  const uint32_t typeCost_;

  Type best_ = Type::kNone;
  uint32_t cost_ = kNoCost;
  int mode16x16_ = 0;
  OrcIntraNxN luma8x8_;
  OrcIntraNxN luma4x4_;
};

}  // namespace orcane
