// The syntax elements of slice data under CABAC (H.264 9.3.2 and 9.3.3.1). OrcCavlcParser has the same members, and
// OrcMbLayer is written against either. Values are not checked here, only bounded.

#pragma once

#include "orcane/common/entropy_contexts.h"
#include "orcane/common/slice_header.h"
#include "orcane/decoder/bit_reader.h"
#include "orcane/decoder/macroblock/block_target.h"
#include "orcane/decoder/macroblock/cabac_decoder.h"

namespace orcane {

// The elements that do not care whether the frame is MBAFF.
class OrcCabacElements {
 public:
  OrcCabacElements(OrcBitReader reader, const OrcSliceHeader& header);

  bool Failed() const { return failed_ || engine_.BitsLeft() < 0; }
  ptrdiff_t BitsLeft() const { return engine_.BitsLeft(); }

  bool MbSkip(const OrcMbContext& context) {
    return engine_.OrcCabacDecodeDecision(contexts_[skipContext_ + OrcCabacIncMbSkip(context)]);
  }
  bool EndOfSlice() { return engine_.OrcCabacDecodeTerminate(); }
  bool HasPendingSkips() const { return false; }
  bool MbField(int fieldNeighbours) { return Bin(kOrcCtxMbField + fieldNeighbours); }
  bool Transform8x8(const OrcMbContext& context) { return Bin(kOrcCtxTransform8x8 + OrcCabacIncTransform8x8(context)); }

  unsigned MbType(const OrcMbContext& context, OrcSliceType sliceType);
  unsigned SubMbType(OrcSliceType sliceType);
  int IntraMode(int predicted);
  unsigned ChromaPredMode(const OrcMbContext& context);
  int QpDelta(bool previousHadOne);
  void PcmSamples(std::span<uint8_t> samples);

  // A block that is known to have coefficients.
  template <OrcBlockCategory kCategory>
  void Coefficients(const OrcBlockTarget& target);

  template <OrcBlockCategory kCategory>
  [[gnu::always_inline]] bool Block(OrcMbRecord& mb, int cell, const OrcBlockTarget& target) {
    if (!OrcCabacDecodeCbf<kCategory>(mb, cell)) return false;
    Coefficients<kCategory>(target);
    return true;
  }

  void Block8x8(OrcMbRecord& mb, int quadrant, const OrcBlockTarget& target) {
    Block<kOrcLuma8x8>(mb, kOrcLumaCells[4 * quadrant], target);
  }

 protected:
  // coded_block_flag, whose bit it sets in `mb.codedBlockFlags`. In 4:2:0 an 8x8 block has none: its four bits are set.
  template <OrcBlockCategory kCategory>
  [[gnu::always_inline]] bool OrcCabacDecodeCbf(OrcMbRecord& mb, int cell) {
    if constexpr (kCategory == kOrcLuma8x8) {
      mb.codedBlockFlags |= OrcCellSquare(cell);
      return true;
    } else {
      const int context = kOrcBlockContexts[kCategory].codedBlockFlag + OrcCabacIncCodedBlock(mb.codedBlockFlags, cell);
      if (!Bin(context)) return false;
      mb.codedBlockFlags |= OrcCellBit(cell);
      return true;
    }
  }

  [[gnu::always_inline]] int Bin(int context) { return engine_.OrcCabacDecodeDecision(contexts_[context]); }
  unsigned OrcCabacDecodeRefIdx(int increment);
  OrcMv OrcCabacDecodeMvd(OrcMvdIncs increments);

  OrcCabacEngine engine_;
  bool fieldCoded_ = false;

 private:
  // The contexts at the start of the slice (9.3.1.1).
  void OrcCabacInitSlice(const OrcSliceHeader& header);
  int RareBin(int context);
  unsigned IntraMbType(int firstBinContext, const uint8_t (&contexts)[5]);
  unsigned MbTypeP();
  unsigned MbTypeB(const OrcMbContext& context);

  OrcCabacModel contexts_[kOrcCabacContextCount];
  int skipContext_;
  bool failed_;
};

template <bool kIsMbaff>
class OrcCabacDecoder : public OrcCabacElements {
 public:
  static constexpr bool kMbaff = kIsMbaff;

  using OrcCabacElements::OrcCabacElements;

  [[gnu::always_inline]] unsigned RefIdx(const OrcMbContext& context, const OrcMbMotion& motion, int list,
                                         OrcPartition part, int /*count*/) {
    return OrcCabacDecodeRefIdx(OrcCabacIncRefIdx<kMbaff>(context, *context.mbCurr, motion, list, part.x, part.y));
  }

  [[gnu::always_inline]] OrcMv Mvd(const OrcMbContext& context, int list, OrcPartition part) {
    const OrcMv mvd = OrcCabacDecodeMvd(OrcCabacIncMvd<kMbaff>(context, *context.mbCurr, list, part.x, part.y));
    context.mbCurr->cabacInfo.SetMvd(list, part, mvd);
    return mvd;
  }

  unsigned CodedBlockPattern(const OrcMbContext& context, bool lumaOnly) {
    int luma = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) luma |= Bin(kOrcCtxCbpLuma + OrcCabacIncCbpLuma<kMbaff>(context, luma, k)) << k;
    if (lumaOnly || !Bin(kOrcCtxCbpChroma + OrcCabacIncCbpChroma(context, 0))) return luma;
    return luma | (1 + Bin(kOrcCtxCbpChroma + OrcCabacIncCbpChroma(context, 1))) << 4;
  }

  void StartResidual(const OrcMbContext& context, bool fieldCoded) {
    context.mbCurr->codedBlockFlags = OrcCabacCodedBlockBorder<kMbaff>(context, context.mbCurr->IsIntra());
    fieldCoded_ = fieldCoded;
  }
};

}  // namespace orcane
