// residual_block_cabac() after its coded_block_flag (H.264 7.3.5.3.3 and 9.3.3.1.3).

#include "orcane/decoder/macroblock/cabac_parser.h"

namespace orcane {
namespace {

// The contexts of coeff_abs_level_minus1 depend on the levels so far. States 0 to 3 count those of magnitude 1 while
// there has been no greater one; states 4 to 7 count the greater ones.
constexpr uint8_t kFirstBinInc[8] = {1, 2, 3, 4, 0, 0, 0, 0};
constexpr uint8_t kLaterBinInc[8] = {5, 5, 5, 5, 6, 7, 8, 9};
constexpr uint8_t kStateAfterOne[8] = {1, 2, 3, 3, 4, 5, 6, 7};
constexpr uint8_t kStateAfterGreater[8] = {4, 4, 4, 4, 5, 6, 7, 7};

// The magnitude at which the unary prefix gives way to an Exp-Golomb suffix.
constexpr int kEscapeLevel = 15;

// Lists the scan positions of the coefficients and returns the end of the list, which is never empty.
template <OrcBlockCategory kCategory>
[[gnu::always_inline]] inline uint8_t* OrcCabacDecodeSigMap(OrcCabacEngine& engine, OrcCabacModel* contexts, bool field,
                                                            uint8_t* positions) {
  constexpr OrcBlockContexts kOffsets = kOrcBlockContexts[kCategory];
  constexpr size_t kFinal = kOffsets.maxNumCoeff - 1;
  constexpr bool k8x8 = kCategory == kOrcLuma8x8;
  OrcCabacModel* significant = &contexts[kOrcBlockContexts[kCategory].significant[field]];
  OrcCabacModel* last = significant + (kOffsets.last[0] - kOffsets.significant[0]);
  const uint8_t* significantInc = kOrcSignificantInc8x8[field];
#pragma GCC unroll 1
  for (size_t i = 0; i < kFinal; ++i) {
    if (!engine.OrcCabacDecodeDecision(significant[k8x8 ? significantInc[i] : i])) continue;
    *positions++ = static_cast<uint8_t>(i);
    if (engine.OrcCabacDecodeDecision(last[k8x8 ? kOrcLastInc8x8[i] : i])) return positions;
  }
  *positions++ = kFinal;
  return positions;
}

// coeff_abs_level_minus1 + 1 after a first bin of 1: bins 1 to 13 in one context, then the Exp-Golomb suffix.
[[gnu::always_inline]] inline int OrcCabacDecodeAbsLevelSuffix(OrcCabacEngine& engine, OrcCabacModel& context) {
#pragma GCC unroll 1
  for (int magnitude = 2; magnitude < kEscapeLevel; ++magnitude)
    if (!engine.OrcCabacDecodeDecision(context)) return magnitude;
  return kEscapeLevel + engine.OrcCabacDecodeExpGolombBypass(0);
}

// The levels with their signs, for the listed positions from the last to the first. `contexts` are the category's.
template <OrcBlockCategory kCategory>
[[gnu::always_inline]] inline void OrcCabacDecodeLevels(OrcCabacEngine& engine, OrcCabacModel* contexts,
                                                        const uint8_t* positions, const uint8_t* position,
                                                        const OrcBlockTarget& target) {
  size_t state = 0;
  do {
    int magnitude = 1;
    if (engine.OrcCabacDecodeDecision(contexts[kFirstBinInc[state]])) {
      magnitude = OrcCabacDecodeAbsLevelSuffix(engine, contexts[kLaterBinInc[state]]);
      state = kStateAfterGreater[state];
    } else {
      state = kStateAfterOne[state];
    }
    target.Put<kCategory>(*--position, engine.Signed(magnitude));
  } while (position != positions);
}

}  // namespace

template <OrcBlockCategory kCategory>
void OrcCabacElements::Coefficients(const OrcBlockTarget& target) {
  OrcCabacEngine engine = engine_;
  uint8_t positions[kOrcBlockContexts[kCategory].maxNumCoeff];
  const uint8_t* end = OrcCabacDecodeSigMap<kCategory>(engine, contexts_, fieldCoded_, positions);
  OrcCabacDecodeLevels<kCategory>(engine, &contexts_[kOrcBlockContexts[kCategory].level], positions, end, target);
  engine_ = engine;
}

template void OrcCabacElements::Coefficients<kOrcLumaDc>(const OrcBlockTarget&);
template void OrcCabacElements::Coefficients<kOrcLumaAc>(const OrcBlockTarget&);
template void OrcCabacElements::Coefficients<kOrcLuma4x4>(const OrcBlockTarget&);
template void OrcCabacElements::Coefficients<kOrcChromaDc>(const OrcBlockTarget&);
template void OrcCabacElements::Coefficients<kOrcChromaAc>(const OrcBlockTarget&);
template void OrcCabacElements::Coefficients<kOrcLuma8x8>(const OrcBlockTarget&);

}  // namespace orcane
