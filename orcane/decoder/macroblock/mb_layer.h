// macroblock_layer() (H.264 7.3.5) and skipped macroblocks, for either entropy coder, with or without MBAFF.

#pragma once

#include "orcane/common/intra_modes.h"
#include "orcane/common/prefetch.h"
#include "orcane/decoder/macroblock/motion_syntax.h"
#include "orcane/decoder/macroblock/residual_syntax.h"
#include "orcane/decoder/macroblock/row_record.h"

namespace orcane {

// Splits mb_type into a class and a type within it. False for a type beyond the slice's tables.
inline bool OrcMbSplitMbType(OrcSliceType sliceType, unsigned mbType, OrcMbRecord& mb) {
  // Indexed by slice type, so the order has to match OrcSliceType. If intra types start at 5,
  // mb_type 7 becomes intra type 2.
  static constexpr uint8_t kFirstIntraType[3] = {kOrcFirstIntraTypeP, kOrcFirstIntraTypeB, 0};
  const unsigned firstIntra = kFirstIntraType[sliceType];
  mb.mbClass = mbType >= firstIntra ? OrcMbClass::kIntra : sliceType == kSliceB ? OrcMbClass::kB : OrcMbClass::kP;
  mb.mbTypeInClass = static_cast<uint8_t>(mbType >= firstIntra ? mbType - firstIntra : mbType);
  // The record is already written when this is false, and its type may be truncated to 8 bits, so
  // the caller must give up the macroblock.
  return mbType <= firstIntra + kOrcIPcm;
}

// The coded_block_pattern of a macroblock whose type is known; that of Intra_16x16 is in its mb_type (Table 7-11).
inline void OrcMbDeriveCbp(OrcMbRecord& mb, unsigned codedBlockPattern, bool lumaOnly) {
  if (mb.IsIntra16x16()) {
    // Types 1 to 24 form six groups of four, one for each pair of luma and chroma patterns. Type
    // 18 is in group 17 / 4 = 4: luma 15, chroma 1.
    const int group = (mb.mbTypeInClass - 1) / 4;
    mb.cbpLuma = group >= 3 ? 15 : 0;
    mb.cbpChroma = static_cast<uint8_t>(lumaOnly ? 0 : group % 3);
  } else {
    // The low four bits are luma, one for each 8x8 block, and the rest is chroma: 47 splits into
    // 15 and 2.
    mb.cbpLuma = codedBlockPattern & 15;
    mb.cbpChroma = static_cast<uint8_t>(codedBlockPattern >> 4);
  }
}

// One partition whose vectors are zero: the prediction is the co-located block of one reference, or the mean of two.
// An unused list has a zero vector too.
inline bool OrcMbIsPlainCopy(const OrcPartMotion& motion) {
  return motion.layout == kOrcLayout16x16 && (motion.mv[0][0].Packed() | motion.mv[1][0].Packed()) == 0;
}

// Each macroblock leaves its record among the neighbours, its motion in the picture, its entry for the deblocking
// filter, and what reconstruction needs in the row.
template <class Parser>
class OrcMbLayer {
 public:
  OrcMbLayer(Parser& parser, const OrcSliceContext& slice)
      : parser_(parser), slice_(slice), pps_(*slice.input.pps), fieldPicture_(slice.input.header->field_pic_flag) {
    SetQp(slice.input.header->sliceQp);
  }

  // Has to come before the first macroblock of a row. Each macroblock then appends its
  // coefficients or PCM samples behind those of the one before.
  void StartRow(OrcParsedRow& row) { nextCoefs_ = row.coefs.data(); }

  // Reads nothing from the parser. The motion has to be derived before the test for a plain copy,
  // which looks at the final vectors.
  void Skipped(const OrcMbContext& context, OrcRowMbRecord& out) {
    OrcPartMotion& motion = Begin(context, out);
    const OrcSliceView& view = ViewOf(context);
    OrcMbSetupSkip(context, view, motion);
    OrcMvRefIdxToPicId(view.references, motion);
    if (slice_.copyRuns && OrcMbIsPlainCopy(motion)) out.prediction = OrcMbPrediction::kCopy;
    // The parser is told whether the preceding macroblock had a nonzero mb_qp_delta, and a skipped
    // one has none.
    previousHadQpDelta_ = false;
    Finish(context, qps_, out);
  }

  // Returns false for a value out of range. The parser has its own failures.
  [[nodiscard]] bool OrcMbParse(const OrcMbContext& context, OrcRowMbRecord& out) {
    OrcPartMotion& motion = Begin(context, out);
    OrcMbRecord& mb = *context.mbCurr;
    // The Parser constants are pointers to member functions, through which the same code drives
    // either entropy coder.
    if (!OrcMbSplitMbType(slice_.sliceType, (parser_.*Parser::kMbType)(context, slice_.sliceType), mb)) return false;
    if (!(mb.IsIntra() ? Intra(context, motion, out) : Inter(context, motion))) return false;
    // Without coefficients there is no mb_qp_delta. Intra_16x16 always has one, even with an empty
    // pattern, because its DC block is always coded.
    if (mb.IsPcm() || (mb.cbpLuma + mb.cbpChroma == 0 && !mb.IsIntra16x16())) {
      previousHadQpDelta_ = false;
    } else if (!Residual(context)) {
      return false;
    }
    // The deblocking filter sees a PCM macroblock at QP 0, while qps_ stays as it was for the next
    // mb_qp_delta to build on.
    Finish(context, mb.IsPcm() ? pcmQps_ : qps_, out);
    return true;
  }

  int Qp() const { return qps_[0]; }

 private:
  static constexpr bool kMbaff = Parser::kMbaff;
  static constexpr int kPrefetchBytes = 6 * sizeof(OrcPartMotion);

  // Outside MBAFF the field argument is false whatever context.fieldMb holds.
  const OrcSliceView& ViewOf(const OrcMbContext& context) const {
    return slice_.View(kMbaff && context.fieldMb, context.mbY);
  }
  bool FieldCoded(const OrcMbContext& context) const { return kMbaff ? context.fieldMb : fieldPicture_; }
  uint8_t CbQp(int qp) const { return static_cast<uint8_t>(OrcQuantChromaQp(qp, pps_.chroma_qp_index_offset)); }
  uint8_t CrQp(int qp) const { return static_cast<uint8_t>(OrcQuantChromaQp(qp, pps_.second_chroma_qp_index_offset)); }

  // The only place that changes qps_, so the chroma values always follow the luma value.
  void SetQp(int qp) {
    qps_[0] = static_cast<uint8_t>(qp);
    qps_[1] = CbQp(qp);
    qps_[2] = CrQp(qp);
  }

  [[gnu::always_inline]] OrcPartMotion& Begin(const OrcMbContext& context, OrcRowMbRecord& out) {
    OrcPartMotion& motion = slice_.motion(context.mbX, context.mbY);
    OrcPrefetch(&motion, kPrefetchBytes, sizeof motion);
    motion.field = FieldCoded(context);
    // The reset comes before the fields below are set, so it cannot undo them.
    OrcMbResetRecord(*context.mbCurr);
    context.mbCurr->mb_field_decoding_flag = kMbaff && context.fieldMb;
    context.mbCurr->motion = &motion;
    // Taken before parsing moves nextCoefs_, so it points to this macroblock's own first value.
    out.coefs = nextCoefs_;
    // The default, which stands for parsed inter macroblocks; intra, PCM and plain copies replace
    // it.
    out.prediction = OrcMbPrediction::kInter;
    return motion;
  }

  // Runs last, because the deblocking entry and the row record are both taken from the finished
  // macroblock record.
  [[gnu::always_inline]] void Finish(const OrcMbContext& context, const uint8_t (&qps)[3], OrcRowMbRecord& out) {
    const OrcMbRecord& mb = *context.mbCurr;
    OrcDeblockMb& forDeblocking = slice_.input.deblock->Mb(context.mbX, context.mbY);
    forDeblocking = OrcDeblockMb::Of(mb, qps, slice_.input.sliceIndex);
    out.mbX = static_cast<uint16_t>(context.mbX);
    out.mbY = static_cast<uint16_t>(context.mbY);
    out.codedBlocks = forDeblocking.codedBlocks;
    out.fieldMb = mb.mb_field_decoding_flag;
    out.transform8x8 = mb.transform_size_8x8_flag;
    out.cbpLuma = mb.cbpLuma;
    out.cbpChroma = mb.cbpChroma;
  }

  // A skipped macroblock is P_Skip or B_Skip by the slice, with its motion derived as for any other macroblock.
  [[gnu::always_inline]] void OrcMbSetupSkip(const OrcMbContext& context, const OrcSliceView& view,
                                             OrcPartMotion& motion) const {
    if (slice_.sliceType == kSliceB) {
      OrcMbSetupBSkip(context, view, motion);
    } else {
      OrcMbSetupPSkip(context, motion);
    }
  }

  // 8.4.1.1.
  [[gnu::always_inline]] static void OrcMbSetupPSkip(const OrcMbContext& context, OrcPartMotion& motion) {
    context.mbCurr->mbClass = OrcMbClass::kPSkip;
    OrcMbSetupPSkipPart<kMbaff>(context, motion);
  }

  // Every quadrant is direct (8.4.1.2).
  [[gnu::always_inline]] static void OrcMbSetupBSkip(const OrcMbContext& context, const OrcSliceView& view,
                                                     OrcPartMotion& motion) {
    context.mbCurr->mbClass = OrcMbClass::kBSkip;
    // One bit for each of the four quadrants.
    context.mbCurr->directQuadrants = 15;
    view.direct.template OrcMvpDirectVectors<kMbaff>(context, motion);
  }

  // For an inter or Intra_NxN macroblock, after its prediction; Intra_16x16 has its pattern in mb_type instead.
  [[gnu::always_inline]] void ReadCodedBlockPattern(const OrcMbContext& context) {
    const bool lumaOnly = slice_.input.lumaOnly;
    OrcMbDeriveCbp(*context.mbCurr, (parser_.*Parser::kCodedBlockPattern)(context, lumaOnly), lumaOnly);
  }

  // The steps follow the order of the syntax: motion, coded_block_pattern, then the transform
  // flag, which depends on both.
  bool Inter(const OrcMbContext& context, OrcPartMotion& motion) {
    OrcMbRecord& mb = *context.mbCurr;
    const OrcSliceView& view = ViewOf(context);
    OrcMotionSyntax<Parser> syntax(parser_, context, view, motion);
    syntax.Parse(slice_.sliceType);
    OrcMvRefIdxToPicId(view.references, motion);
    ReadCodedBlockPattern(context);
    // An 8x8 transform may not span different predictions. The flag is therefore coded only if no
    // partition is smaller than 8x8, and direct quadrants count as such unless
    // direct_8x8_inference_flag gives them one vector per quadrant.
    if (pps_.transform_8x8_mode_flag && mb.cbpLuma != 0 && !syntax.HasSmallPartitions() &&
        (slice_.input.sps->direct_8x8_inference_flag || mb.directQuadrants == 0))
      mb.transform_size_8x8_flag = (parser_.*Parser::kTransform8x8)(context);
    return !syntax.Failed();
  }

  bool Intra(const OrcMbContext& context, OrcPartMotion& motion, OrcRowMbRecord& out) {
    OrcMbRecord& mb = *context.mbCurr;
    motion.layout = kOrcLayout16x16;
    // Marks both lists as unused, so that whoever reads this motion later finds no reference here.
    for (int list = 0; list < 2; ++list) motion.SetPartition(list, kOrcWholeMb, kOrcRefUnused, {});
    OrcMvRefIdxToPicId(ViewOf(context).references, motion);
    // PCM has no prediction modes or coded_block_pattern, so nothing more is parsed for it.
    if (mb.IsPcm()) {
      Pcm(mb, out);
      return true;
    }
    const bool nxn = mb.IsIntraNxN();
    if (nxn) {
      IntraModes(context, out);
    } else {
      out.prediction = OrcMbPrediction::kIntra16x16;
      out.lumaModes[0] = OrcIntra16x16ModeTable[mb.mbTypeInClass];
      // The pattern argument is ignored for Intra_16x16, so 0 will do.
      OrcMbDeriveCbp(mb, 0, slice_.input.lumaOnly);
    }
    const unsigned chromaMode = slice_.input.lumaOnly ? 0 : (parser_.*Parser::kChromaPredMode)(context);
    out.chromaMode = mb.cabacInfo.intra_chroma_pred_mode = static_cast<uint8_t>(chromaMode);
    out.avail = static_cast<uint8_t>(OrcMbIntraAvail<kMbaff>(context, pps_.constrained_intra_pred_flag));
    // In the bitstream this pattern follows the chroma mode, so it cannot be read earlier.
    if (nxn) ReadCodedBlockPattern(context);
    // Tests the value as it was read, not the stored byte, in which 256 would look like 0.
    return chromaMode <= kOrcChromaPredPlane;
  }

  void IntraModes(const OrcMbContext& context, OrcRowMbRecord& out) {
    OrcMbRecord& mb = *context.mbCurr;
    OrcMbLoadIntraModes<kMbaff>(context, pps_.constrained_intra_pred_flag, mb);
    // A mode is coded relative to one predicted from neighbouring cells, some of them in this
    // macroblock. Each mode must therefore be stored in mb before the next is read, and the blocks
    // taken in decoding order.
    const auto read = [&](int index, int cell) {
      return out.lumaModes[index] = static_cast<uint8_t>(parser_.IntraMode(OrcIntraPredictedMode(mb, cell)));
    };
    // Read first, because it decides whether 4 or 16 modes follow.
    mb.transform_size_8x8_flag = pps_.transform_8x8_mode_flag && (parser_.*Parser::kTransform8x8)(context);
    if (mb.transform_size_8x8_flag) {
      out.prediction = OrcMbPrediction::kIntra8x8;
      // The first cell of each quadrant stands for the whole 8x8 block; only the first four
      // entries of lumaModes are written.
      for (int k = 0; k < 4; ++k) mb.SetIntra8x8Mode(kOrcLumaCells[4 * k], read(k, kOrcLumaCells[4 * k]));
    } else {
      out.prediction = OrcMbPrediction::kIntra4x4;
      for (int i = 0; i < 16; ++i) mb.intraModes[kOrcLumaCells[i]] = static_cast<int8_t>(read(i, kOrcLumaCells[i]));
    }
  }

  // The raw samples go into the row's coefficient store as bytes. With 256 luma and 128 chroma
  // samples, that is 384 bytes, so nextCoefs_ moves on by 192.
  void Pcm(OrcMbRecord& mb, OrcRowMbRecord& out) {
    const size_t bytes = kOrcMbLumaSamples + (slice_.input.lumaOnly ? 0 : kOrcMbChromaSamples);
    mb.SetPcm();
    out.prediction = OrcMbPrediction::kPcm;
    (parser_.*Parser::kPcmSamples)({reinterpret_cast<uint8_t*>(nextCoefs_), bytes});
    nextCoefs_ += bytes / sizeof *nextCoefs_;
  }

  // mb_qp_delta and residual().
  bool Residual(const OrcMbContext& context) {
    constexpr int kQpCount = kOrcMaxQp + 1;
    const int delta = (parser_.*Parser::kQpDelta)(previousHadQpDelta_);
    // With a kOrcMaxQp of 51 the range is -26 to 25.
    if (delta < -kQpCount / 2 || delta >= kQpCount / 2) return false;
    previousHadQpDelta_ = delta != 0;
    // The QP wraps around: 50 + 5 gives (55 + 52) % 52 = 3. Adding kQpCount keeps the sum from
    // being negative before the remainder is taken.
    SetQp(static_cast<unsigned>(qps_[0] + delta + kQpCount) % kQpCount);
    parser_.StartResidual(context, FieldCoded(context));
    // Parse gets the QPs updated above and returns the end of what it stored, where the next
    // macroblock begins.
    nextCoefs_ = OrcResidualSyntax<Parser>(parser_, *context.mbCurr, slice_.levelScale, FieldCoded(context), nextCoefs_)
                     .Parse(qps_);
    return true;
  }

  Parser& parser_;
  // Held by reference, so the slice context and its parameter sets must outlive this object.
  const OrcSliceContext& slice_;
  const OrcPps& pps_;
  const bool fieldPicture_;
  // Initialised through pps_, which must stay declared above it.
  const uint8_t pcmQps_[3] = {0, CbQp(0), CrQp(0)};
  uint8_t qps_[3];  // Y, Cb, Cr
  bool previousHadQpDelta_ = false;
  int16_t* nextCoefs_ = nullptr;
};

}  // namespace orcane
