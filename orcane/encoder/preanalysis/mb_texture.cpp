/*
 * Rates the texture of each macroblock's luma quarters and answers from it whether the macroblock
 * is smooth and how low its QP should go. OrcPreMbTextureCompute has to run for each picture
 * before the queries, as it also forgets the classes of the picture before. A class is worked out
 * at the first query and then kept.
 */
#include "orcane/encoder/preanalysis/mb_texture.h"

#include <algorithm>

#include "orcane/common/planes.h"
#include "orcane/encoder/preanalysis/measure_kernels.h"

namespace orcane {
namespace {

bool OrcPreTextureMbTest(const OrcPreKernels& kernels, Block<const uint8_t> cbcr) {
  constexpr uint32_t kBusyChroma = 128;
  const std::array<uint32_t, 2> chroma = kernels.chromaTexture(cbcr);
  return chroma[0] < kBusyChroma && chroma[1] < kBusyChroma;
}

}  // namespace

OrcStatus OrcMbTextureCreate(OrcMbTexture& texture, int mbRows, int mbCols) {
  texture.mbCols_ = mbCols;
  texture.mbRows_ = mbRows;
  ORC_TRY(texture.quarterTexture_.AllocateCleared(mbRows * mbCols));
  return texture.mbTextureClass_.AllocateCleared(mbRows * mbCols);
}

void OrcPreMbTextureCompute(OrcMbTexture& texture, Block<const uint8_t> luma, Block<const uint8_t> cbcr, OrcSimd simd) {
  const OrcPreKernels& kernels = OrcPreKernelsFor(simd);
  std::fill(texture.mbTextureClass_.begin(), texture.mbTextureClass_.end(), OrcTextureClass::kUnclassified);
  for (int y = 0, index = 0; y < texture.mbRows_; ++y) {
    for (int x = 0; x < texture.mbCols_; ++x, ++index) {
      if (OrcPreTextureMbTest(kernels, cbcr.At(kMbSize * x, kMbSize / 2 * y))) {
        texture.quarterTexture_[index] = kernels.lumaTexture(luma.At(kMbSize * x, kMbSize * y));
      } else {
        // This value lies above the smooth limit, so both queries treat the macroblock as
        // detailed.
        OrcMbTextureSetDefault(texture, index);
      }
    }
  }
}

bool OrcMbTextureClass(OrcMbTexture& texture, int index, bool eligible, int qp) {
  OrcTextureClass& known = texture.mbTextureClass_[index];
  if (known == OrcTextureClass::kUnclassified) {
    const std::array<uint32_t, 4>& quarters = texture.quarterTexture_[index];
    // A quarter with a texture of 0 is flat, not smooth, and does not count.
    const auto smoothQuarters = std::count_if(quarters.begin(), quarters.end(),
                                              [](int value) { return value > 0 && value < kOrcSmoothTextureLimit; });
    const bool smooth = eligible && qp >= 16 && qp <= 29 && smoothQuarters >= 3;
    // Kept whatever the reason: a first query at QP 30 makes the macroblock ordinary for a later
    // one at 25 too.
    known = smooth ? OrcTextureClass::kSmooth : OrcTextureClass::kOrdinary;
  }
  return known == OrcTextureClass::kSmooth;
}

int OrcMbTextureQpBound(const OrcMbTexture& texture, int index, int qp) {
  const int mean = OrcMbTextureMean(texture, index);
  // QP 28 with a mean of 20 gives 10 + 1 = 11. The floor of 8 also raises a lower `qp`.
  return std::max(mean >= kOrcSmoothTextureLimit ? qp : ((6 * qp + 4) >> 4) + (mean >> 4), 8);
}

}  // namespace orcane
