/*
 * Turns macroblock syntax into slice data, or only into a bit count, with the same routines. Write
 * checks a macroblock, has SiteFor prepare its record, runs OrcCavlcWriteMb through a CABAC or
 * CAVLC coder and moves the context on. CountBits takes that path with a throwaway record and a
 * counting sink, so the writer's state stays as it was. Allocate comes first, then for each slice
 * BeginSlice, Write for its macroblocks and EndSlice.
 */
#include "orcane/encoder/bitstream/mb_writer.h"

#include <algorithm>
#include <iterator>

#include "orcane/encoder/bitstream/cabac_coder.h"
#include "orcane/encoder/bitstream/cavlc_coder.h"

namespace orcane {
namespace {

bool IsValidInter(const OrcSliceSyntax& slice, const OrcMbSyntax& mb) {
  const bool isB = slice.type == kSliceB;
  if (slice.type == kSliceI || isB != (mb.mbClass == OrcMbClass::kB)) return false;
  // The range tests come before OrcInterShape is built, since its constructor indexes the type
  // tables with these values unchecked.
  if (mb.mbTypeInClass > (isB ? kOrcB8x8 : kOrcP8x8Ref0)) return false;
  if (mb.mbTypeInClass >= (isB ? kOrcB8x8 : kOrcP8x8)) {
    const size_t subTypes = isB ? std::size(kOrcBSubMbTypes) : std::size(kOrcPSubMbTypes);
    if (std::ranges::max(mb.subMbType) >= subTypes) return false;
  }
  // OrcCavlcWriteMb leaves the flag out when the luma pattern is 0. With coded luma the shape must
  // have a place for it, or a decoder would infer the 4x4 transform.
  return !mb.transform_size_8x8_flag || mb.luma.pattern == 0 || OrcInterShape(mb).HasTransformFlag(slice);
}

// Refuses what would come out as a stream that says something else.
OrcStatus Check(const OrcSliceSyntax& slice, const OrcMbSyntax& mb) {
  if (slice.type > kSliceI || (mb.IsIntra() && mb.mbTypeInClass == kOrcIPcm)) return OrcErrFormat;
  if (mb.IsSkipped()) return slice.type == kSliceI ? OrcErrState : OrcOk;
  if (mb.HasQpDelta() && (mb.mb_qp_delta < -26 || mb.mb_qp_delta > 25)) return OrcErrState;
  if (mb.luma.pattern > 15 || mb.chroma.pattern > (slice.hasChroma ? 2 : 0)) return OrcErrState;
  if (!mb.IsIntra()) return IsValidInter(slice, mb) ? OrcOk : OrcErrState;
  // Without transform8x8Mode no flag is written for I_NxN, so a decoder would expect 16 prediction
  // modes where OrcCavlcWriteMbPred writes only 4.
  return mb.mbTypeInClass > kOrcIPcm || (mb.IsIntraNxN() && mb.transform_size_8x8_flag && !slice.transform8x8Mode)
             ? OrcErrState
             : OrcOk;
}

template <class Output>
OrcMbBits WriteCabac(OrcCabacEncoder<Output>& encoder, const OrcMbSite& site, const OrcMbSyntax& mb, bool firstMb) {
  // Whether a macroblock is the last is known only when the next one or EndSlice comes, so its
  // flag is coded late. That happens before `start` is taken, which keeps it out of the total.
  if (!firstMb) OrcCabacEncodeTerminate(encoder, false);  // The end_of_slice_flag of the macroblock before.
  OrcCabacCoder coder(encoder, site);
  const uint32_t start = coder.BitCount();
  if (site.slice.type != kSliceI) coder.OrcCabacEncodeSkip(mb.IsSkipped());
  OrcMbBits bits = mb.IsSkipped() ? OrcMbBits{} : OrcCavlcWriteMb(coder, site.slice, mb);
  bits.total = coder.BitCount() - start;
  return bits;
}

// Of a macroblock that is not skipped, and so ends the run of those that are.
template <class Sink>
OrcMbBits WriteCavlc(Sink& sink, const OrcMbSite& site, const OrcMbSyntax& mb, uint32_t skipRun) {
  OrcCavlcCoder coder(sink, site);
  const uint32_t start = coder.BitCount();
  // A coded macroblock of a P or B slice has a run in front even if that is 0. Its bits count in
  // the total, but not as header or texture.
  if (site.slice.type != kSliceI) OrcBitsWriteSkipRun(sink, skipRun);
  OrcMbBits bits = OrcCavlcWriteMb(coder, site.slice, mb);
  bits.total = coder.BitCount() - start;
  return bits;
}

template <class Coder>
uint32_t CountIntra4x4Block(Coder coder, int block, int mode, int predictedMode, const int16_t* levels) {
  (coder.*Coder::kIntraPredMode)(mode, predictedMode);
  coder.BeginResidual();
  coder.template ResidualBlock<kOrcLuma4x4>(kOrcLumaCells[block], levels);
  return coder.BitCount();
}

}  // namespace

OrcStatus OrcMbWriter::Allocate(int widthInMbs) {
  widthInMbs_ = widthInMbs;
  ORC_TRY(rows_.Allocate(widthInMbs));
  return refIndices_.AllocateCleared(2 * static_cast<size_t>(widthInMbs));
}

void OrcMbWriter::BeginSlice(const OrcSps& sps, const OrcPps& pps, const OrcSliceHeader& header, OrcBitWriter& writer) {
  slice_ = {.type = header.Type(),
            .cabac = pps.entropy_coding_mode_flag,
            .fieldPicture = header.field_pic_flag,
            .hasChroma = sps.chroma_format_idc != 0,
            .transform8x8Mode = pps.transform_8x8_mode_flag,
            .direct8x8Inference = sps.direct_8x8_inference_flag};
  // A list that the slice lacks keeps 0, for which OrcWritePartitionMotion writes no ref_idx.
  for (int list = 0; list < header.ListCount(); ++list) slice_.maxRefIdx[list] = header.num_ref_idx_active_minus1[list];
  writer_ = &writer;
  firstMb_ = true;
  skipRun_ = 0;
  previousQpDelta_ = false;
  rows_.StartSlice(header.first_mb_in_slice);
  rows_.OrcMbSetNeighbours(context_, header.first_mb_in_slice % widthInMbs_, header.first_mb_in_slice / widthInMbs_);

  if (!slice_.cabac) return;
  engine_ = OrcCabacEncStart(writer, contexts_);
  const int sliceQp = 26 + pps.pic_init_qp_minus26 + header.slice_qp_delta;
  OrcCabacEncInitContexts(contexts_, slice_.type, header.cabac_init_idc, sliceQp);
}

OrcStatus OrcMbWriter::Write(const OrcMbSyntax& mb, OrcMbBits& bits) {
  ORC_TRY(Check(slice_, mb));
  // Even and odd rows take turns in refIndices_, so the row above survives while this one is
  // filled. At width 20, column 3 of row 5 has index 1 * 20 + 3 = 23, and its upper neighbour has
  // index 3.
  const OrcMbSite site = SiteFor(mb, *context_.mbCurr, refIndices_[context_.mbY % 2 * widthInMbs_ + context_.mbX]);
  if (slice_.cabac) {
    bits = WriteCabac(engine_, site, mb, firstMb_);
  } else if (mb.IsSkipped()) {
    ++skipRun_;
    bits = {};
  } else {
    bits = WriteCavlc(*writer_, site, mb, std::exchange(skipRun_, 0));
  }

  firstMb_ = false;
  previousQpDelta_ = mb.HasQpDelta() && mb.mb_qp_delta != 0;
  const bool rowEnds = context_.mbX + 1 == widthInMbs_;
  rows_.OrcMbSetNeighbours(context_, rowEnds ? 0 : context_.mbX + 1, context_.mbY + rowEnds);
  return OrcOk;
}

void OrcMbWriter::EndSlice() {
  if (slice_.cabac) {
    OrcCabacEncodeTerminate(engine_, true);
    OrcCabacEncFlush(engine_);
  } else if (skipRun_ > 0) {
    // Skipped macroblocks at the end have no coded one behind them to carry their run.
    OrcBitsWriteSkipRun(*writer_, skipRun_);
  }
  OrcBitsWriteTrailing(*writer_);
}

uint32_t OrcMbWriter::CountBits(const OrcMbSyntax& mb) const {
  OrcMbRecord record;
  OrcPartMotion motion;
  const OrcMbSite site = SiteFor(mb, record, motion);
  if (slice_.cabac) {
    OrcCabacContexts contexts;
    // The copy gets contexts of its own, so what the trial adapts is dropped with it.
    OrcCabacEncoder<OrcCabacTally> counter = OrcCabacEncCopy(engine_, contexts);
    return WriteCabac(counter, site, mb, firstMb_).total;
  }
  OrcBitCounter counter;
  if (!mb.IsSkipped()) return WriteCavlc(counter, site, mb, skipRun_).total;
  // The whole code of the longer run is charged, not its growth: with 2 skipped so far, that is
  // the 5 bits of a run of 3.
  OrcBitsWriteSkipRun(counter, skipRun_ + 1);
  return counter.bits;
}

// Starts the record with what no syntax element of the coder sets.
OrcMbSite OrcMbWriter::SiteFor(const OrcMbSyntax& mb, OrcMbRecord& record, OrcPartMotion& motion) const {
  static constexpr OrcMbRecord kNothingCoded;  // Copying it is quicker than the string instruction that would clear it.
  record = kNothingCoded;
  record.mbClass = mb.mbClass;
  record.motion = &motion;
  std::fill_n(motion.refIdx[0], 4, kOrcRefUnused);
  std::fill_n(motion.refIdx[1], 4, kOrcRefUnused);
  // A skipped macroblock keeps the default type and patterns, whatever `mb` holds, since later
  // neighbours take their contexts from this record.
  if (!mb.IsSkipped()) {
    record.mbTypeInClass = mb.mbTypeInClass;
    record.cbpLuma = mb.luma.pattern;
    record.cbpChroma = mb.chroma.pattern;
  }
  return {slice_, context_, record, motion, previousQpDelta_};
}

// Nothing clears accepted_, so each macroblock needs a counter of its own.
OrcIntra4x4BitCounter::OrcIntra4x4BitCounter(const OrcMbWriter& writer) : writer_(writer) {}

uint32_t OrcIntra4x4BitCounter::Count(int block, int mode, int predictedMode, const int16_t* levels) const {
  // The coder writes to this copy, so a rejected trial leaves nothing behind for the next.
  OrcMbRecord record = accepted_;
  OrcPartMotion motion;
  const OrcMbSite site = {writer_.slice_, writer_.context_, record, motion, false};
  if (!site.slice.cabac) {
    OrcBitCounter counter;
    return CountIntra4x4Block(OrcCavlcCoder(counter, site), block, mode, predictedMode, levels);
  }
  OrcCabacContexts contexts;
  OrcCabacEncoder<OrcCabacTally> counter = OrcCabacEncCopy(writer_.engine_, contexts);
  return CountIntra4x4Block(OrcCabacCoder(counter, site), block, mode, predictedMode, levels);
}

void OrcIntra4x4BitCounter::Accept(int block, const int16_t* levels) {
  const int cell = kOrcLumaCells[block];
  const int total = std::popcount(OrcLevelMask<16>(levels));
  accepted_.totalCoeff[cell] = static_cast<uint8_t>(total);
  // CAVLC chooses its coeff_token table by the neighbours' totals, CABAC its coded_block_flag
  // context by these flags, so both are kept.
  if (total != 0) accepted_.codedBlockFlags |= OrcCellBit(cell);
}

}  // namespace orcane
