/*
 * Multiplies each scaling list weight by the factor for its qp % 6 and coefficient, so that
 * dequantising needs one table lookup. The tables must be built again when the lists change.
 */
#include "orcane/common/level_scale.h"

#include "orcane/common/transform_tables.h"

namespace orcane {

// Scaling lists are in zig-zag order even where the coefficients come in field order.
void OrcBuildLevelScale(const OrcScalingLists& lists, OrcLevelScale& scale) {
  for (int m = 0; m < 6; ++m) {
    for (int position = 0; position < 16; ++position) {
      const int index = kOrcScan4x4[0][position];
      const int normAdjust = OrcLevelScale4x4Table[m][index];
      for (int list = 0; list < 6; ++list)
        scale.scale4x4[list][m][index] = static_cast<int16_t>(lists.list4x4[list][position] * normAdjust);
    }
    for (int position = 0; position < 64; ++position) {
      const int index = kOrcScan8x8[0][position];
      const int normAdjust = OrcDequant8x8Table[m][OrcPositionClass8x8(index)];
      // Weights have at most 8 bits and the standard's largest 8x8 factor is 36, so 255 * 36 =
      // 9180 fits int16_t.
      for (int list = 0; list < 2; ++list)
        scale.OrcDequantRows8x8[list][m][index] = static_cast<int16_t>(lists.list8x8[list][position] * normAdjust);
    }
  }
}

}  // namespace orcane
