#include "orcane/encoder/residual/quant_params.h"

#include <algorithm>
#include <span>

#include "orcane/common/scaling_lists.h"

namespace orcane {
namespace {

// The multipliers by QP % 6 and position class, which include the norms of the transforms. Those of 4x4 blocks go with
// a shift of 15 + QP / 6, those of 8x8 blocks with one of 16 + QP / 6.
constexpr uint16_t OrcQuantMf4x4Table[6][3] = {{13107, 5243, 8066}, {11916, 4660, 7490}, {10082, 4194, 6554},
                                               {9362, 3647, 5825},  {8192, 3355, 5243},  {7282, 2893, 4559}};
constexpr uint16_t OrcQuantMf8x8Table[6][6] = {
    {13107, 11428, 20972, 12222, 16777, 15481}, {11916, 10826, 19174, 11058, 14980, 14290},
    {10082, 8943, 15978, 9675, 12710, 11985},   {9362, 8228, 14913, 8931, 11984, 11259},
    {8192, 7346, 13159, 7740, 10486, 9777},     {7282, 6428, 11570, 6830, 9118, 8640}};

// For parameters whose multipliers are set; `part` of a step is added before truncating.
template <int Count>
constexpr void SetRounding(OrcQuantParams<Count>& params, int qp, uint32_t part) {
  params.shift = qp / 6;
  const uint32_t step = uint32_t{1} << (16 + params.shift);
  params.offset = step / 2 / part * 2;
  for (int i = 0; i < Count; ++i) params.zeroBound[i] = static_cast<int16_t>((step - params.offset - 1) / params.mf[i]);
}

constexpr OrcQuantTable<16> OrcQuantSetup4x4(uint32_t part) {
  OrcQuantTable<16> table{};
  for (int qp = 0; qp <= kOrcMaxQp; ++qp) {
    for (int i = 0; i < 16; ++i) {
      table[qp].mf[i] = 2 * OrcQuantMf4x4Table[qp % 6][OrcPositionClass4x4(i)];
      table[qp].scale[i] = OrcLevelScale4x4Table[qp % 6][i] << qp / 6;
    }
    SetRounding(table[qp], qp, part);
  }
  return table;
}

// `list` is in zig-zag order; an empty one stands for flat weights, whose factor of 16 cancels most of the right shift.
constexpr OrcQuantTable<64> OrcQuantSetup8x8(std::span<const uint8_t> list) {
  OrcQuantTable<64> table{};
  for (int qp = 0; qp <= kOrcMaxQp; ++qp) {
    const int leftShift = qp / 6 - (list.empty() ? 2 : 6);
    for (int position = 0; position < 64; ++position) {
      const int i = kOrcScan8x8[0][position];
      const int weight = list.empty() ? 1 : list[position];
      const int mf = OrcQuantMf8x8Table[qp % 6][OrcPositionClass8x8(i)];
      table[qp].mf[i] = list.empty() ? mf : kFlatWeightScale * mf / weight;
      table[qp].scale[i] = OrcDequant8x8Table[qp % 6][OrcPositionClass8x8(i)] * weight << std::max(leftShift, 0);
    }
    table[qp].scaleShift = std::max(-leftShift, 0);
    SetRounding(table[qp], qp, 3);
  }
  return table;
}

}  // namespace

constinit const OrcQuantTable<16> kOrcQuantIntra4x4 = OrcQuantSetup4x4(3);
constinit const OrcQuantTable<16> kOrcQuantInter4x4 = OrcQuantSetup4x4(6);
constinit const OrcQuantTable<64> kOrcQuantFlat8x8 = OrcQuantSetup8x8({});
constinit const OrcQuantTable<64> kOrcQuantDefaultIntra8x8 = OrcQuantSetup8x8(kDefault8x8Intra);
constinit const OrcQuantTable<64> kOrcQuantDefaultInter8x8 = OrcQuantSetup8x8(kDefault8x8Inter);

}  // namespace orcane
