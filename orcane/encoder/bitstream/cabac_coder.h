// The bins and contexts of the macroblock layer's syntax elements in a CABAC slice (H.264 9.3.2 and 9.3.3.1).
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>

#include "orcane/common/entropy_contexts.h"
#include "orcane/encoder/bitstream/cabac_residual.h"
#include "orcane/encoder/bitstream/mb_syntax.h"

namespace orcane {

// Turns the syntax elements of one macroblock into bins, picks a context for those that have one,
// and passes them to an arithmetic coder that writes or merely counts. Contexts depend on the
// neighbours and on what this macroblock has coded so far, so several methods store their value in
// the site's record or motion once it is coded, and calls have to follow the order of the syntax.
// BeginResidual comes before the first ResidualBlock. Encoder and site are held by reference and
// must outlive the coder.
template <class Output>
class OrcCabacCoder {
 public:
  OrcCabacCoder(OrcCabacEncoder<Output>& encoder, const OrcMbSite& site) : encoder_(encoder), site_(site) {}

  uint32_t BitCount() const { return OrcCabacEncBitCount(encoder_); }

  void OrcCabacEncodeSkip(bool skipped) {
    Bin((IsB() ? kOrcCtxMbSkipB : kOrcCtxMbSkipP) + OrcCabacIncMbSkip(site_.context), skipped);
  }

  void OrcCabacEncodeMbType(int code) {
    if (site_.slice.type == kSliceI) return IntraType(code, kOrcCtxMbTypeI, true);
    IsB() ? BType(code) : PType(code);
  }

  void OrcCabacEncodeSubMbTypes(const std::array<uint8_t, 4>& codes) {
    for (const int code : codes) OrcCabacEncodeSubMbTypeOne(code);
  }

  void OrcCabacEncodeTransform8x8Flag(bool flag) {
    Bin(kOrcCtxTransform8x8 + OrcCabacIncTransform8x8(site_.context), flag);
    site_.record.transform_size_8x8_flag = flag;
  }

  void OrcCabacEncodeIntraPredMode(int mode, int predictedMode) {
    Bin(kOrcCtxPrevIntraPredMode, mode == predictedMode);
    if (mode == predictedMode) return;
    const uint32_t remaining = OrcRemainingIntraMode(mode, predictedMode);
    // The lowest bit goes first: a remaining mode of 4 gives the bins 0, 0, 1.
    for (int bit = 0; bit < 3; ++bit) Bin(kOrcCtxRemIntraPredMode, remaining >> bit & 1);
  }

  void OrcCabacEncodeChromaPredMode(int mode) {
    constexpr int kLater = kOrcCtxChromaPredMode + 3;
    // Truncated at 3, so mode 3 is 1, 1, 1 without a closing 0, and the second and third bins
    // share a context.
    OrcCabacEncodeTuCtx(mode, kOrcCtxChromaPredMode + OrcCabacIncChromaPredMode(site_.context), {kLater, kLater}, 3);
    site_.record.cabacInfo.intra_chroma_pred_mode = static_cast<uint8_t>(mode);
  }

  void OrcCabacEncodeRefIdx(int list, OrcPartition part, int index) {
    const int inc = OrcCabacIncRefIdx(site_.context, site_.record, site_.motion, list, part.x, part.y);
    // Index 3 gives the bins 1, 1, 1, 0 on the increments inc, 4, 5 and 5.
    OrcCabacEncodeTuCtx(index, kOrcCtxRefIdx + inc, {kOrcCtxRefIdx + 4, kOrcCtxRefIdx + 5});
    // Stored only after coding, for the increments of the partitions that follow.
    site_.motion.SetRefIdx(list, part, index);
  }

  void Mvd(int list, OrcPartition part, OrcMv mvd) {
    // Both increments are taken before the new difference is stored, so that x and y are judged by
    // the surrounding partitions alone.
    const OrcMvdIncs incs = OrcCabacIncMvd(site_.context, site_.record, list, part.x, part.y);
    OrcCabacEncodeMvd(mvd.x, kOrcCtxMvd[0], incs.component[0]);
    OrcCabacEncodeMvd(mvd.y, kOrcCtxMvd[1], incs.component[1]);
    site_.record.cabacInfo.SetMvd(list, part, mvd);
  }

  void OrcCabacEncodeCbp(int luma, int chroma) {
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      // The increment gets the pattern being coded as well, because a quadrant can have an earlier
      // quadrant of the same macroblock as its neighbour.
      Bin(kOrcCtxCbpLuma + OrcCabacIncCbpLuma(site_.context, luma, quadrant), luma >> quadrant & 1);
    }
    if (!site_.slice.hasChroma) return;
    // Chroma patterns 0, 1 and 2 become the bins 0, then 1 0, then 1 1.
    Bin(kOrcCtxCbpChroma + OrcCabacIncCbpChroma(site_.context, 0), chroma > 0);
    if (chroma > 0) Bin(kOrcCtxCbpChroma + OrcCabacIncCbpChroma(site_.context, 1), chroma > 1);
  }

  void OrcCabacEncodeQpDelta(int delta) {
    // The signed delta is mapped to an unsigned code first: 1 becomes 1, -1 becomes 2 and 2
    // becomes 3. A delta of -1 is thus coded as 1, 1, 0, with the last two bins on the increments
    // 2 and 3.
    const auto code = static_cast<int>(OrcSignedCodeNum(delta));
    OrcCabacEncodeTuCtx(code, kOrcCtxQpDelta + site_.previousQpDelta, {kOrcCtxQpDelta + 2, kOrcCtxQpDelta + 3});
  }

  // Gathers the neighbours' flags once for the blocks that follow. It asks whether the macroblock
  // is intra, so the record must hold its type by then.
  void BeginResidual() { border_ = OrcCabacCodedBlockBorder(site_.context, site_.record.IsIntra()); }

  template <OrcBlockCategory Category>
  void ResidualBlock(int cell, const int16_t* levels) {
    const auto mask = OrcLevelMask<kOrcLevelCount<Category>>(levels);
    OrcCabacEncodeCodedBlockFlag(kOrcBlockContexts[Category].codedBlockFlag, cell, mask != 0);
    if (mask == 0) return;
    OrcCabacEncodeResidual<Category>(encoder_, mask, levels, site_.slice.fieldPicture);
  }

  // Its coded_block_flag is inferred from the pattern.
  void ResidualBlock8x8(int firstBlock, const int16_t* levels) {
    // No bin carries the flag here, yet the contexts of later blocks read it, so the cells are
    // marked directly.
    site_.record.codedBlockFlags |= OrcCellSquare(kOrcLumaCells[firstBlock]);
    const uint64_t mask = OrcLevelMask<64>(levels);
    if (mask != 0) OrcCabacEncodeResidual<kOrcLuma8x8>(encoder_, mask, levels, site_.slice.fieldPicture);
  }

  // The macroblock layer reaches each element's encoder through these, as it reaches OrcCavlcCoder's.
  static constexpr auto kMbType = &OrcCabacCoder::OrcCabacEncodeMbType;
  static constexpr auto kSubMbTypes = &OrcCabacCoder::OrcCabacEncodeSubMbTypes;
  static constexpr auto kTransform8x8 = &OrcCabacCoder::OrcCabacEncodeTransform8x8Flag;
  static constexpr auto kIntraPredMode = &OrcCabacCoder::OrcCabacEncodeIntraPredMode;
  static constexpr auto kChromaPredMode = &OrcCabacCoder::OrcCabacEncodeChromaPredMode;
  static constexpr auto kRefIdx = &OrcCabacCoder::OrcCabacEncodeRefIdx;
  static constexpr auto kCodedBlockPattern = &OrcCabacCoder::OrcCabacEncodeCbp;
  static constexpr auto kQpDelta = &OrcCabacCoder::OrcCabacEncodeQpDelta;

 private:
  // A bin string, the first bin in the highest bit.
  struct Bins {
    uint8_t bits;
    uint8_t length;
  };

  // Table 9-37, ending with the prefix of the intra types, and Table 9-38.
  static constexpr Bins kTypesB[kOrcFirstIntraTypeB + 1] = {
      {0b0, 1},       {0b100, 3},     {0b101, 3},     {0b110000, 6},  {0b110001, 6},  {0b110010, 6},
      {0b110011, 6},  {0b110100, 6},  {0b110101, 6},  {0b110110, 6},  {0b110111, 6},  {0b111110, 6},
      {0b1110000, 7}, {0b1110001, 7}, {0b1110010, 7}, {0b1110011, 7}, {0b1110100, 7}, {0b1110101, 7},
      {0b1110110, 7}, {0b1110111, 7}, {0b1111000, 7}, {0b1111001, 7}, {0b111111, 6},  {0b111101, 6}};
  static constexpr Bins kSubTypesB[13] = {{0b0, 1},      {0b100, 3},   {0b101, 3},    {0b11000, 5},  {0b11001, 5},
                                          {0b11010, 5},  {0b11011, 5}, {0b111000, 6}, {0b111001, 6}, {0b111010, 6},
                                          {0b111011, 6}, {0b11110, 5}, {0b11111, 5}};

  // The contexts of the bins after the first: each takes the next, and stays at the last.
  struct ContextRun {
    int first;
    int last;
  };

  bool IsB() const { return site_.slice.type == kSliceB; }
  void Bin(int ctxIdx, bool bin) { OrcCabacEncode(encoder_, ctxIdx, bin); }

  void OrcCabacEncodeSubMbTypeOne(int code) {
    if (IsB()) return BTree(kSubTypesB[code], kOrcCtxSubMbTypeB, kOrcCtxSubMbTypeB + 1);
    // Codes 0 to 3 become the bins 1, then 0 0, then 0 1 1, then 0 1 0.
    Bin(kOrcCtxSubMbTypeP, code == 0);
    if (code > 0) Bin(kOrcCtxSubMbTypeP + 1, code > 1);
    if (code > 1) Bin(kOrcCtxSubMbTypeP + 2, code == 2);
  }

  // Unary, and truncated at `largest`.
  void OrcCabacEncodeTuCtx(int value, int ctxIdx, ContextRun later, int largest = INT32_MAX) {
    // With `largest` 3, a value of 2 gives 1, 1, 0 and a value of 3 gives 1, 1, 1: at the limit
    // the closing 0 is left out, as the reader can infer it.
    Bin(ctxIdx, value > 0);
    for (int i = 1; i <= std::min(value, largest - 1); ++i) Bin(std::min(later.first + i - 1, later.last), value > i);
  }

  // A coded block marks itself for the contexts of its neighbours.
  void OrcCabacEncodeCodedBlockFlag(int ctxIdxOffset, int cell, bool coded) {
    // Neighbouring cells and those of this macroblock lie in one bit map, so a single lookup
    // serves blocks at the edge and inside.
    Bin(ctxIdxOffset + OrcCabacIncCodedBlock(border_ | site_.record.codedBlockFlags, cell), coded);
    if (coded) site_.record.codedBlockFlags |= OrcCellBit(cell);
  }

  void OrcCabacEncodeMvd(int value, int offset, int inc) {
    // The sign comes last, and a zero has none. For -12 the bins are a 1, eight prefix ones for
    // the rest of 11, the suffix for 11 - 8 = 3, and a sign bin of 1.
    const int magnitude = std::abs(value);
    Bin(offset + inc, magnitude != 0);
    if (magnitude == 0) return;
    OrcCabacEncodeMvdRest(magnitude - 1, offset);
    OrcCabacEncodeBypass(encoder_, value < 0);
  }

  // The bins of |mvd| after the first: a prefix of up to eight on their own contexts, then the bypass suffix (UEG3).
  void OrcCabacEncodeMvdRest(int rest, int offset) {
    constexpr int kPrefixBins = 8;
    OrcCabacEncodeTuCtx(rest, offset + 3, {offset + 4, offset + 6}, kPrefixBins);
    if (rest >= kPrefixBins) OrcCabacEncodeUegBypass(encoder_, static_cast<uint32_t>(rest - kPrefixBins), 3);
  }

  // Table 9-36. As the suffix of a P or B type it has fewer contexts, and none by the neighbours.
  void IntraType(int type, int offset, bool intraSlice) {
    Bin(offset + (intraSlice ? OrcCabacIncMbTypeI(site_.context) : 0), type != kOrcINxN);
    if (type == kOrcINxN) return;
    OrcCabacEncodeTerminate(encoder_, false);  // Not I_PCM.

    static constexpr uint8_t kIncs[2][5] = {{1, 2, 2, 3, 3}, {3, 4, 5, 6, 7}};
    const uint8_t* inc = kIncs[intraSlice];
    // Types from 1 on pack luma, chroma and prediction mode together. Type 20 is above 12, so luma
    // gives a 1; its chroma pattern is 19 / 4 % 3 = 1, giving 1 0; the two bits of the mode
    // follow.
    const int chromaPattern = (type - 1) / 4 % 3;
    const int mode = OrcIntra16x16ModeTable[type];
    Bin(offset + inc[0], type > 12);
    Bin(offset + inc[1], chromaPattern > 0);
    // Without this bin the mode bins still use their own increments, which is why the table is
    // indexed by element and not by bin position.
    if (chromaPattern > 0) Bin(offset + inc[2], chromaPattern > 1);
    Bin(offset + inc[3], mode >> 1);
    Bin(offset + inc[4], mode & 1);
  }

  void PType(int code) {
    Bin(kOrcCtxMbTypeP, code >= kOrcFirstIntraTypeP);
    if (code >= kOrcFirstIntraTypeP) return IntraType(code - kOrcFirstIntraTypeP, kOrcCtxMbTypePIntra, false);
    // After the leading 0, 16x8 is coded as 1 1, 8x16 as 1 0, 8x8 as 0 1 and the remaining type as
    // 0 0. The third bin's context depends on the second bin.
    const bool halves = code == kOrcP16x8 || code == kOrcP8x16;
    Bin(kOrcCtxMbTypeP + 1, halves);
    Bin(kOrcCtxMbTypeP + 2 + halves, code == kOrcP16x8 || code >= kOrcP8x8);
  }

  void BType(int code) {
    const int first = kOrcCtxMbTypeB + OrcCabacIncMbTypeB(site_.context);
    // All intra types share the last table entry as their prefix; IntraType then codes which one
    // it is.
    BTree(kTypesB[std::min(code, kOrcFirstIntraTypeB)], first, kOrcCtxMbTypeB + 3);
    if (code >= kOrcFirstIntraTypeB) IntraType(code - kOrcFirstIntraTypeB, kOrcCtxMbTypeBIntra, false);
  }

  // mb_type and sub_mb_type of a B slice: the third bin has a context of its own after a 1, and the rest share one.
  void BTree(Bins bins, int firstCtxIdx, int secondCtxIdx) {
    const auto bin = [bins](int index) { return (bins.bits >> (bins.length - 1 - index) & 1) != 0; };
    Bin(firstCtxIdx, bin(0));
    if (bins.length == 1) return;
    Bin(secondCtxIdx, bin(1));
    // The string 11000 of a sub-macroblock type uses the increments 0, 1, 2, 3, 3; for 100 the
    // third bin takes 3, since its second bin is 0.
    for (int i = 2; i < bins.length; ++i) Bin(secondCtxIdx + (i == 2 && bin(1) ? 1 : 2), bin(i));
  }

  OrcCabacEncoder<Output>& encoder_;
  const OrcMbSite& site_;
  uint64_t border_ = 0;  // The neighbours' coded_block_flag.
};

}  // namespace orcane
