/*
 * Codes a slice into its record's buffer, as one range of macroblocks or several. The range that
 * begins at the slice's first macroblock resets the record and writes the header; each macroblock
 * then passes through QP choice, mode decision and syntax writing, and the range that reaches the
 * slice's end closes the NAL unit. Writer, header and running QP carry over between ranges, so the
 * ranges of a slice must come in order and to the same coder, after Init. Slices of a pass share
 * the bit counter and the deblocking records.
 */
#include "orcane/encoder/slice_coder.h"

#include <algorithm>

#include "orcane/common/transform_tables.h"
#include "orcane/encoder/bitstream/header_writers.h"
#include "orcane/encoder/mb_qp.h"
#include "orcane/encoder/slice_setup.h"

namespace orcane {
namespace {

// From one bit for each luma4x4BlkIdx to one for each 4 * y + x: the middle two bits of the position change places.
constexpr uint16_t ToRasterOrder(uint16_t blocks) {
  // The mask picks positions 2, 3, 10 and 11, which trade places with 4, 5, 12 and 13. Block 2
  // lies at x = 0, y = 1: input 0x0004 gives differing = 4 and the result 0x0010, which is
  // position 4.
  const int differing = (blocks ^ blocks >> 2) & 0x0c0c;
  return static_cast<uint16_t>(blocks ^ differing ^ differing << 2);
}

OrcDeblockMb DeblockRecordOf(const OrcMbSyntax& mb, int chromaQpOffset, int slice) {
  const auto chromaQp = static_cast<uint8_t>(OrcQuantChromaQp(mb.qp, chromaQpOffset));
  const bool hasLevels = !mb.IsSkipped() && mb.luma.pattern != 0;
  // The 8x8 flag counts only where the stream can carry it. An inter macroblock without luma
  // levels does not send it, a decoder infers 0, and the filter must then treat the inner edges
  // the same way here.
  return {hasLevels ? ToRasterOrder(mb.luma.coded) : uint16_t{0},
          {mb.qp, chromaQp, chromaQp},
          static_cast<uint8_t>(slice),
          mb.IsIntra(),
          mb.transform_size_8x8_flag && (hasLevels || mb.IsIntra()),
          false};
}

// Whether the far end has missed a slice that this one would predict from.
bool NeedsRecovery(const OrcEncStream& stream, const OrcFirstMbList& received, int firstMb) {
  // An empty report says nothing about losses, so it does not trigger recovery. Otherwise an
  // ordinary picture needs all its slices reported (three of four is a loss), while a stacked one
  // looks only at the sub-picture that holds this slice.
  if (received.count == 0) return false;
  if (!stream.stacked) return static_cast<int>(received.count) != stream.SliceCount();
  return stream.stacked->HasLostZone(stream.stacked->IndexOf(firstMb), stream.SliceCount(), received);
}

}  // namespace

OrcStatus OrcEncSliceCoder::Init(const OrcEncStream& stream) {
  ORC_TRY(mbWriter_.Allocate(stream.MbWidth()));
  const OrcEncoderSettings& settings = stream.settings;
  return settings.fastMbPath ? OrcMdThreadInitFast(decision_, settings) : OrcMdThreadInit(decision_, settings);
}

OrcStatus OrcEncSliceCoder::OrcEncSliceJob(OrcEncPass& pass, int index, OrcEncSliceJobRecord& record,
                                           OrcMbRange range) {
  // Only the first range takes up `pass`, `index` and `record`; later ranges work with what Begin
  // stored, so they must belong to the same slice.
  if (range.first == pass.stream.slices[index].first) ORC_TRY(Begin(pass, index, record));
  return OrcEncSliceMbLoop(range);
}

OrcStatus OrcEncSliceCoder::Begin(OrcEncPass& pass, int index, OrcEncSliceJobRecord& record) {
  pass_ = &pass;
  index_ = index;
  record_ = &record;
  // Clears all results of the previous use but moves the buffer back in, so that its size is kept
  // and EnsureRoom seldom has to allocate.
  record = {.buffer = std::move(record.buffer)};

  header_ = OrcEncSliceHeaderFill(pass.stream, pass.job, pass.stream.slices[index].first);
  qp_ = header_.sliceQp;
  // The header must be in the bit writer before BeginSlice hands that writer to the macroblock
  // syntax. It also settles header_.weights, which the mode decision sees through DescribeSlice.
  ORC_TRY(WriteHeader());
  ORC_TRY(OrcDeblockSetSliceParams(pass.deblock, index, header_.disable_deblocking_filter_idc,
                                   header_.slice_alpha_c0_offset_div2, header_.slice_beta_offset_div2));
  mbWriter_.BeginSlice(pass.stream.sets.sps, pass.stream.sets.ActivePps(), header_, bitWriter_);
  return OrcMdSliceInit(decision_, DescribeSlice());
}

OrcStatus OrcEncSliceCoder::OrcEncSliceMbLoop(OrcMbRange range) {
  for (int address = range.first; address < range.end; ++address) ORC_TRY(CodeMb(address));
  // Until the last range is through, nalBytes stays 0 and Nal() is empty.
  if (range.end == pass_->stream.slices[index_].end) {
    mbWriter_.EndSlice();
    record_->nalBytes = bitWriter_.BytesWritten();
  }
  return OrcOk;
}

OrcStatus OrcEncSliceCoder::WriteHeader() {
  OrcBitsWriterInit(record_->buffer.data(), bitWriter_);
  // A new record may have no storage yet; this allocates it and points the writer there before the
  // first bit is written.
  ORC_TRY(EnsureRoom(kOrcMaxHeaderBytes));

  // The writer puts the weights that a decoder infers in place of those that are not signalled. Where none is, the
  // prediction takes no notice of them and the search may keep its estimates.
  const OrcPredWeightSyntax estimates = header_.weights;
  const OrcEncParameterSets& sets = pass_->stream.sets;
  ORC_TRY(OrcNalWriteSliceHeader(header_, sets.sps, sets.ActivePps(), bitWriter_, pass_->job.picture->isIdr));
  if (!header_.weightedPred) header_.weights = estimates;
  return OrcOk;
}

OrcMdSlice OrcEncSliceCoder::DescribeSlice() const {
  const OrcEncStream& stream = pass_->stream;
  const OrcEncPictureJob& job = pass_->job;
  const int firstMb = header_.first_mb_in_slice;
  // Holds pointers to header_, mbWriter_ and the job, not copies, so these must stay in place
  // until the slice is finished.
  OrcMdSlice slice = {.picture = job.picture,
                      .refs = &job.lists,
                      .sps = &stream.sets.sps,
                      .pps = &stream.sets.ActivePps(),
                      .header = &header_,
                      .writer = &mbWriter_,
                      .endMb = stream.slices[index_].end,
                      .activity = pass_->activity,
                      .weighted = header_.weightedPred};
  if (header_.Type() != kSliceI) {
    slice.skipOnly = job.skipAll || job.options.skipped.Has(firstMb);
    slice.noInter = NeedsRecovery(stream, job.options.received, firstMb);
  }
  const OrcFirstMbList& duplicated = job.options.duplicated;
  // A full list does not count as naming this slice, so the refresh goes ahead. Otherwise a slice
  // that is sent twice gets no forced intra macroblocks, nor does a picture that is skipped whole.
  const bool sentTwice = duplicated.count < OrcFirstMbList::kCapacity && duplicated.Has(firstMb);
  if (!job.skipAll && !sentTwice) slice.forcedIntra = job.refreshMbs[index_];
  if (job.IsSizeLimited()) {
    slice.bitsSpent = &pass_->mbBits;
    slice.bitLimit = job.bitLimit;
  }
  if (stream.stacked) {
    // Keeps motion search within the slice's own sub-picture: with a height of 288, the second one
    // gets rows 288 to 575.
    const int top = stream.stacked->IndexOf(firstMb) * stream.stacked->height;
    slice.band = OrcMeBand{top, top + stream.stacked->height - 1};
  }
  return slice;
}

OrcStatus OrcEncSliceCoder::EnsureRoom(size_t bytes) {
  const size_t used = bitWriter_.BytesWritten();
  if (used + bytes <= record_->buffer.size()) [[likely]]
    return OrcOk;
  OrcBuffer<uint8_t> larger;
  // Doubling the need makes further growth rare: with 1000 bytes used and 600 asked for, the new
  // buffer has 3200.
  ORC_TRY(larger.Allocate(2 * (used + bytes)));
  std::copy_n(record_->buffer.data(), used, larger.data());
  record_->buffer = std::move(larger);
  // The writer still points into the old storage, so it has to be moved before anything more is
  // written.
  bitWriter_.MoveTo(record_->buffer.data());
  return OrcOk;
}

OrcStatus OrcEncSliceCoder::CodeMb(int address) {
  const OrcEncStream& stream = pass_->stream;
  const OrcEncPictureJob& job = pass_->job;
  const int qp = stream.settings.mbQpModulation ? OrcEncMbQpClamped(*job.picture, address, qp_) : qp_;
  const OrcMbSyntax& mb = OrcMdEncodeMb(decision_, address, qp, qp_);
  // The QP that the decision settled on may differ from the proposed one, and it is what the next
  // macroblock's QP is coded against.
  qp_ = mb.qp;

  OrcMbBits bits;
  ORC_TRY(EnsureRoom(kOrcMaxMbBytes));
  ORC_TRY(mbWriter_.Write(mb, bits));
  record_->headerBits += bits.header;
  record_->residualBits += bits.texture;
  // Slices on other threads add to the same sum. Relaxed order suffices because no other data is
  // published through it.
  if (job.IsSizeLimited()) pass_->mbBits.fetch_add(bits.total, std::memory_order_relaxed);
  if (stream.settings.decodeCostControl) CountForDecodeCost(mb, address, bits.total);

  pass_->deblock.mbs[address] = DeblockRecordOf(mb, stream.sets.ActivePps().chroma_qp_index_offset, index_);
  return OrcOk;
}

void OrcEncSliceCoder::CountForDecodeCost(const OrcMbSyntax& mb, int address, uint32_t bits) {
  const OrcMbSummary summary = {mb.IsSkipped() ? 0 : mb.CodedBlockPattern(), mb.qp, bits};
  if (mb.IsIntra16x16()) {
    OrcPicStatsAccumulateIntra16x16(record_->stats, summary, OrcIntra16x16ModeTable[mb.mbTypeInClass]);
  } else if (mb.IsIntra()) {
    std::array<uint8_t, 16> modes;
    for (int block = 0; block < 16; ++block)
      modes[block] = mb.intraModes[mb.transform_size_8x8_flag ? block & ~3 : block];
    OrcPicStatsAccumulateIntraNxN(record_->stats, summary, modes);
  } else {
    // Motion comes from the picture and not from the syntax, so the macroblock's decision must be
    // finished by now.
    const OrcPartMotion& motion = pass_->job.picture->motion.Frame().data[address];
    OrcPicStatsAccumulateInter(record_->stats, summary, mb.mbClass, mb.mbTypeInClass, motion);
  }
}

}  // namespace orcane
