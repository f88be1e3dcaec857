/*
 * Turns quantised levels back into residual or chroma DC values, one block at a time. Levels are
 * unscanned or copied into the destination, scaled in place by QP, then inverse transformed there.
 * Indices are column-major throughout, matching the scan and scale tables.
 */
#include "orcane/encoder/residual/standalone_transform.h"

#include "orcane/common/dsp/inverse_transform.h"
#include "orcane/encoder/residual/forward_transform.h"

namespace orcane {
namespace {

// The value that has a column-major index.
template <int Size, class T>
T& Element(Block<T> block, int index) {
  return block(index / Size, index % Size);
}

void Scale(int16_t& value, int qp, int index) {
  // The QP's remainder picks the row and its quotient the shift: QP 28 uses row 4, shifted left by
  // 4.
  value = static_cast<int16_t>(value * (OrcLevelScale4x4Table[qp % 6][index] << qp / 6));
}

template <int Size, class Butterfly>
void TransformInPlace(Block<int16_t> block, Butterfly butterfly, int rounding, int shift) {
  int16_t values[Size * Size];
  for (int i = 0; i < Size * Size; ++i) values[i] = Element<Size>(block, i);
  OrcXformRowsThenColumns<Size>(values, butterfly);
  // With rounding 32 and shift 6, 95 becomes 1 and 96 becomes 2.
  for (int i = 0; i < Size * Size; ++i) Element<Size>(block, i) = static_cast<int16_t>((values[i] + rounding) >> shift);
}

}  // namespace

void OrcXformInvScan4x4(Block<const int16_t> levels, Block<int16_t> block, bool fieldScan) {
  // All 16 positions are written, so the block needs no clearing first.
  for (int position = 0; position < 16; ++position)
    Element<4>(block, kOrcScan4x4[fieldScan][position]) = levels(position % 4, position / 4);
}

void OrcXformDequant4x4InPlace(Block<int16_t> block, int qp) {
  for (int i = 0; i < 16; ++i) Scale(Element<4>(block, i), qp, i);
}

OrcStatus OrcXformInv4x4InPlace(Block<int16_t> block) {
  if (!block.data || block.stride != kOrcResidualStride) return OrcErrBadData;
  TransformInPlace<4>(
      block, [](auto& line) { OrcInverseButterfly(line); }, 32, 6);
  return OrcOk;
}

OrcStatus OrcXformDequantInv4x4Block(Block<int16_t> block, Block<const int16_t> levels, int qp, int16_t dc,
                                     bool fieldScan) {
  if (!block.data) return OrcErrBadData;
  if (levels.data) OrcXformInvScan4x4(levels, block, fieldScan);
  OrcXformDequant4x4InPlace(block, qp);
  // Set after scaling, because `dc` arrives already dequantised and must not be scaled again.
  block(0, 0) = dc;
  // A stride other than 16 is refused only here, when the block already holds scaled coefficients.
  return OrcXformInv4x4InPlace(block);
}

void OrcXformDequantChromaDcInPlace(Block<int16_t> block, int qp) {
  // All four values are DC coefficients, so each takes the scale of index 0.
  for (int i = 0; i < 4; ++i) Scale(Element<2>(block, i), qp, 0);
}

OrcStatus OrcXformChromaDcInvHadamard(Block<int16_t> block) {
  if (!block.data) return OrcErrBadData;
  const auto sumAndDifference = [](int(&line)[2]) {
    // Kept because the next line overwrites it: 3 and 1 become 4 and 2.
    const int first = line[0];
    line[0] = first + line[1];
    line[1] = first - line[1];
  };
  TransformInPlace<2>(block, sumAndDifference, 0, 1);
  return OrcOk;
}

OrcStatus OrcXformDequantInvChromaDc(Block<int16_t> out, Block<const int16_t> in, int qp) {
  if (!out.data || !in.data) return OrcErrBadData;
  for (int i = 0; i < 4; ++i) Element<2>(out, i) = Element<2>(in, i);
  OrcXformDequantChromaDcInPlace(out, qp);
  return OrcXformChromaDcInvHadamard(out);
}

}  // namespace orcane
