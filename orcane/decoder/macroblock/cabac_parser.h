// The syntax elements of slice data under CABAC (H.264 9.3.2 and 9.3.3.1). OrcMbLayer is written against this or
// OrcCavlcParser: it calls the members that the two share by name, and the elements that each coder decodes under a
// name of its own through the member pointers that each publishes (kMbType, ...). Values are not checked here, only
// bounded.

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

  bool OrcCabacDecodeMbSkip(const OrcMbContext& context) {
    return engine_.OrcCabacDecodeDecision(contexts_[skipContext_ + OrcCabacIncMbSkip(context)]);
  }
  bool OrcCabacDecodeEndOfSlice() { return engine_.OrcCabacDecodeTerminate(); }
  bool HasPendingSkips() const { return false; }
  bool OrcCabacDecodeMbFieldFlag(int fieldNeighbours) { return Bin(kOrcCtxMbField + fieldNeighbours); }
  bool OrcCabacDecodeTransform8x8Flag(const OrcMbContext& context) {
    return Bin(kOrcCtxTransform8x8 + OrcCabacIncTransform8x8(context));
  }

  unsigned OrcCabacDecodeMbType(const OrcMbContext& context, OrcSliceType sliceType);
  // The four sub_mb_type of a macroblock of four partitions.
  void OrcCabacDecodeSubMbType(OrcSliceType sliceType, unsigned (&types)[4]);
  int IntraMode(int predicted);
  unsigned OrcCabacDecodeChromaPredMode(const OrcMbContext& context);
  int OrcCabacDecodeQpDelta(bool previousHadOne);
  // pcm_sample_luma and pcm_sample_chroma, after which the engine starts again (9.3.1.2).
  void OrcCabacDecodePcm(std::span<uint8_t> samples);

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
    OrcCabacDecodeCbf8x8(mb, kOrcLumaCells[4 * quadrant]);
    Coefficients<kOrcLuma8x8>(target);
  }

 protected:
  // coded_block_flag, whose bit it sets in `mb.codedBlockFlags`.
  template <OrcBlockCategory kCategory>
  [[gnu::always_inline]] bool OrcCabacDecodeCbf(OrcMbRecord& mb, int cell) {
    static_assert(kCategory != kOrcLuma8x8, "an 8x8 block of 4:2:0 has no coded_block_flag");
    const int context = kOrcBlockContexts[kCategory].codedBlockFlag + OrcCabacIncCodedBlock(mb.codedBlockFlags, cell);
    if (!Bin(context)) return false;
    mb.codedBlockFlags |= OrcCellBit(cell);
    return true;
  }

  // In 4:2:0 an 8x8 block has no coded_block_flag: the cbp bit that brought it here stands for it, and its four
  // cells are set.
  static void OrcCabacDecodeCbf8x8(OrcMbRecord& mb, int cell) { mb.codedBlockFlags |= OrcCellSquare(cell); }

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
  unsigned SubMbTypeP();
  unsigned SubMbTypeB();

  OrcCabacModel contexts_[kOrcCabacContextCount];
  int skipContext_;
  bool failed_;
};

template <bool kIsMbaff>
class OrcCabacDecoder : public OrcCabacElements {
 public:
  static constexpr bool kMbaff = kIsMbaff;

  using OrcCabacElements::OrcCabacElements;

  [[gnu::always_inline]] unsigned RefIdx(const OrcMbContext& context, const OrcPartMotion& motion, int list,
                                         OrcPartition part, int /*count*/) {
    return OrcCabacDecodeRefIdx(OrcCabacIncRefIdx<kMbaff>(context, *context.mbCurr, motion, list, part.x, part.y));
  }

  [[gnu::always_inline]] OrcMv Mvd(const OrcMbContext& context, int list, OrcPartition part) {
    const OrcMv mvd = OrcCabacDecodeMvd(OrcCabacIncMvd<kMbaff>(context, *context.mbCurr, list, part.x, part.y));
    context.mbCurr->cabacInfo.SetMvd(list, part, mvd);
    return mvd;
  }

  unsigned OrcCabacDecodeCbp(const OrcMbContext& context, bool lumaOnly) {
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

  // The elements that OrcMbLayer reads through a pointer, each coder's under its own name.
  static constexpr auto kMbSkip = &OrcCabacDecoder::OrcCabacDecodeMbSkip;
  static constexpr auto kEndOfSlice = &OrcCabacDecoder::OrcCabacDecodeEndOfSlice;
  static constexpr auto kMbField = &OrcCabacDecoder::OrcCabacDecodeMbFieldFlag;
  static constexpr auto kMbType = &OrcCabacDecoder::OrcCabacDecodeMbType;
  static constexpr auto kSubMbTypes = &OrcCabacDecoder::OrcCabacDecodeSubMbType;
  static constexpr auto kTransform8x8 = &OrcCabacDecoder::OrcCabacDecodeTransform8x8Flag;
  static constexpr auto kChromaPredMode = &OrcCabacDecoder::OrcCabacDecodeChromaPredMode;
  static constexpr auto kCodedBlockPattern = &OrcCabacDecoder::OrcCabacDecodeCbp;
  static constexpr auto kQpDelta = &OrcCabacDecoder::OrcCabacDecodeQpDelta;
  static constexpr auto kPcmSamples = &OrcCabacDecoder::OrcCabacDecodePcm;
};

}  // namespace orcane
