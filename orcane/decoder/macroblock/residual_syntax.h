// residual() (H.264 7.3.5.3) for either entropy coder, from levels to what OrcRowMbRecord::coefs describes.

#pragma once

#include <cstring>

#include "orcane/common/dsp/inverse_transform.h"
#include "orcane/common/mb_record.h"
#include "orcane/common/transform_tables.h"
#include "orcane/decoder/macroblock/block_target.h"
#include "orcane/os/memory.h"

namespace orcane {

// Lives for one macroblock.
template <class Parser>
class OrcResidualSyntax {
 public:
  OrcResidualSyntax(Parser& parser, OrcMbRecord& mb, const OrcLevelScale& scale, bool fieldCoded, int16_t* coefs)
      : parser_(parser), mb_(mb), scale_(scale), inter_(!mb.IsIntra()), fieldCoded_(fieldCoded), next_(coefs) {}

  // Returns the end of the coefficients written. `qps` are those of Y, Cb and Cr.
  int16_t* Parse(const uint8_t (&qps)[3]) {
    if (mb_.IsIntra16x16()) {
      Intra16x16(qps[0]);
    } else if (mb_.transform_size_8x8_flag) {
      Luma8x8(qps[0]);
    } else {
      Luma4x4<kOrcLuma4x4>(qps[0]);
    }
    if (mb_.cbpChroma != 0) Chroma(qps);
    return next_;
  }

 private:
  template <int kCount>
  int16_t* Take() {
    // The space is not cleared: whoever takes it this way must write all of it.
    int16_t* const coefs = next_;
    next_ += kCount;
    return coefs;
  }

  // For levels that arrive one by one.
  template <int kCount>
  int16_t* TakeCleared() {
    constexpr size_t kBytes = kCount * sizeof(int16_t);
    // Clearing works in whole units, and a remainder would be left with old contents.
    static_assert(kBytes % kOrcMemClearUnit == 0);
    int16_t* const coefs = Take<kCount>();
    OrcMemClearUnits(coefs, kBytes / kOrcMemClearUnit);
    return coefs;
  }

  OrcBlockTarget Target4x4(int plane, int qp, int firstPosition) const {
    // coefs stays null until the caller sets it. The scales are three intra planes, then three
    // inter: inter Cb is 3 + 1 = 4, and qp 28 selects entry 4 and passes 4 as qp / 6.
    return {nullptr, kOrcScan4x4[fieldCoded_] + firstPosition, scale_.scale4x4[3 * inter_ + plane][qp % 6], qp / 6};
  }

  template <OrcBlockCategory kCategory>
  void Luma4x4(int qp) {
    // For kOrcLumaAc the comparison is 1, which starts the scan behind the DC position.
    OrcBlockTarget target = Target4x4(0, qp, kCategory == kOrcLumaAc);
    for (unsigned quadrants = mb_.cbpLuma; quadrants != 0; quadrants &= quadrants - 1) {
      const uint8_t* cells = &kOrcLumaCells[4 * std::countr_zero(quadrants)];
      // Only coded quadrants take space, the packing that reconstruction walks again by cbpLuma.
      target.coefs = TakeCleared<64>();
      for (int i = 0; i < 4; ++i, target.coefs += 16) parser_.template Block<kCategory>(mb_, cells[i], target);
    }
  }

  void Luma8x8(int qp) {
    OrcBlockTarget target = {nullptr, kOrcScan8x8[fieldCoded_], scale_.OrcDequantRows8x8[inter_][qp % 6], qp / 6};
    for (unsigned quadrants = mb_.cbpLuma; quadrants != 0; quadrants &= quadrants - 1) {
      target.coefs = TakeCleared<64>();
      parser_.Block8x8(mb_, std::countr_zero(quadrants), target);
    }
  }

  void Intra16x16(int qp) {
    int16_t levels[16] = {}, dcForAc[16] = {};
    // Without AC the DC values are themselves the output; with AC they wait in dcForAc, since
    // Luma4x4 clears the space they go to.
    int16_t* const dc = mb_.cbpLuma == 0 ? TakeCleared<16>() : dcForAc;
    if (parser_.template Block<kOrcLumaDc>(mb_, OrcDcCell(0), {levels, kOrcScan4x4[fieldCoded_]}))
      OrcXformDcHadamard4x4Scaled(levels, scale_.scale4x4[0][qp % 6][0], qp, dc);
    if (mb_.cbpLuma == 0) return;
    // Saved here because Luma4x4 moves next_.
    int16_t* const coefs = next_;
    Luma4x4<kOrcLumaAc>(qp);
    // This writes to all sixteen blocks, so cbpLuma has to be 15 here. dc is in raster order:
    // block 2, at x 0 and y 1, takes dc[4] into coefs[32].
    for (int block = 0; block < 16; ++block) coefs[16 * block] = dc[4 * OrcBlockY(block) + OrcBlockX(block)];
  }

  void Chroma(const uint8_t (&qps)[3]) {
    static constexpr uint8_t kDcScan[4] = {0, 1, 2, 3};
    // Cb's four values, then Cr's; a plane without DC levels keeps its zeros. The DC of both
    // planes precedes the AC in the stream.
    int16_t dc[8] = {};
#pragma GCC unroll 2
    for (int c = 0; c < 2; ++c) {
      int16_t levels[4] = {};
      if (parser_.template Block<kOrcChromaDc>(mb_, OrcDcCell(1 + c), {levels, kDcScan}))
        OrcXformChromaDcInv2x2(levels, Target4x4(1 + c, qps[1 + c], 0).levelScale[0], qps[1 + c], dc + 4 * c);
    }
    // Without AC levels the chroma's coefficients are its eight DC values, written whole.
    if (mb_.cbpChroma != 2) {
      std::memcpy(Take<8>(), dc, sizeof dc);
      return;
    }
    for (int c = 0; c < 2; ++c) {
      OrcBlockTarget target = Target4x4(1 + c, qps[1 + c], 1);
      target.coefs = TakeCleared<64>();
      for (int block = 4 * c; block < 4 * c + 4; ++block, target.coefs += 16) {
        // The AC scan starts at position 1, so it leaves this value alone.
        target.coefs[0] = dc[block];
        parser_.template Block<kOrcChromaAc>(mb_, kOrcChromaCells[block], target);
      }
    }
  }

  Parser& parser_;
  OrcMbRecord& mb_;
  const OrcLevelScale& scale_;
  // Fixed at construction, so mb must have its type by then; it also serves as a table index, 0 or
  // 1.
  const bool inter_;
  const bool fieldCoded_;
  int16_t* next_;
};

}  // namespace orcane
