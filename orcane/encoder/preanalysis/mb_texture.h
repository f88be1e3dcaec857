// A texture value for each 8x8 luma block that tells smooth areas, where coarse quantisation shows as banding, from
// detailed ones. Only the fast macroblock path reads it.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/os/cpu.h"
#include "orcane/os/memory.h"

namespace orcane {

// The value of every quarter of a macroblock whose chroma is too busy for its luma to be worth measuring.
inline constexpr uint32_t kOrcUnmeasuredTexture = 210;

// Values below it are smooth.
inline constexpr int kOrcSmoothTextureLimit = 36;

enum class OrcTextureClass : uint8_t { kUnclassified, kOrdinary, kSmooth };

struct OrcMbTexture {
  int mbCols_ = 0;
  int mbRows_ = 0;
  OrcBuffer<std::array<uint32_t, 4>> quarterTexture_;  // 0..1984.
  OrcBuffer<OrcTextureClass> mbTextureClass_;
};

[[nodiscard]] OrcStatus OrcMbTextureCreate(OrcMbTexture& texture, int mbRows, int mbCols);

void OrcPreMbTextureCompute(OrcMbTexture& texture, Block<const uint8_t> luma, Block<const uint8_t> cbcr, OrcSimd simd);

inline void OrcMbTextureSetDefault(OrcMbTexture& texture, int index) {
  texture.quarterTexture_[index].fill(kOrcUnmeasuredTexture);
}

inline int OrcMbTextureMean(const OrcMbTexture& texture, int index) {
  const std::array<uint32_t, 4>& quarters = texture.quarterTexture_[index];
  return static_cast<int>((quarters[0] + quarters[1] + quarters[2] + quarters[3]) / 4);
}

// Whether an eligible macroblock is smooth but not flat, at a QP where that shows. The first answer for a picture
// stays.
bool OrcMbTextureClass(OrcMbTexture& texture, int index, bool eligible, int qp);

// `qp`, lowered for a smooth macroblock; at least 8.
int OrcMbTextureQpBound(const OrcMbTexture& texture, int index, int qp);

}  // namespace orcane
