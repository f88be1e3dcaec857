/*
 * Takes a slice from its checked header to reconstructed rows. The context and the deblocking
 * parameters are set up first; then the CABAC or CAVLC loop parses macroblocks into a row
 * pipeline, which reports how far it got. `OrcDecThreadCtxCreate` must have succeeded before the
 * first slice, and its buffers serve each slice after that.
 */
#include "orcane/decoder/slice_decoder.h"

#include "orcane/decoder/macroblock/row_pipeline.h"

namespace orcane {

// How far parsing may run ahead of reconstruction. Rows differ much in cost, and a few in hand keep both busy.
constexpr int kRingRows = 16;

struct OrcSliceDecoder::Stages {
  OrcSimd level = OrcSimd::kPortable;
  OrcSliceContext context;
  OrcMbRows neighbours;
  OrcParsedRow rows[kRingRows];
  std::span<OrcParsedRow> ring;  // those of them that are allocated
};

OrcDeblockTarget OrcDecBeginPicture(OrcPicture& picture, const OrcSliceHeader& header, bool lumaOnly) {
  const OrcStructure structure = header.Structure();
  if (structure == kFrame) {
    picture.motion.BeginFrame();
  } else {
    picture.motion.BeginField(ParityOf(structure));
  }
  const OrcPlaneView view = picture.View(structure);
  return {.luma = view.luma,
          .chroma = lumaOnly ? Block<uint8_t>{} : view.chroma,
          .motion = OrcMotionOf(picture, structure),
          .mbRows = view.height / kMbSize,
          .fieldPicture = header.field_pic_flag,
          .mbaff = header.mbaffFrame};
}

// Defined here because destroying the `unique_ptr` needs the complete `Stages`, which the header
// only declares.
OrcSliceDecoder::OrcSliceDecoder() = default;
OrcSliceDecoder::~OrcSliceDecoder() = default;

OrcStatus OrcSliceDecoder::OrcDecThreadCtxCreate(int widthInMbs, bool pipelined, OrcSimd level) {
  stages_ = OrcMakeUnique<Stages>();
  if (!stages_) return OrcErrNoMemory;
  stages_->level = level;
  // With a single row parsing has no room to run ahead, so the other rows stay unallocated.
  stages_->ring = std::span(stages_->rows).first(pipelined ? kRingRows : 1);
  for (OrcParsedRow& row : stages_->ring) ORC_TRY(row.Allocate(widthInMbs));
  return stages_->neighbours.Allocate(widthInMbs);
}

OrcSliceResult OrcSliceDecoder::OrcDecSliceJob(const OrcSliceInput& slice) {
  const OrcSliceHeader& header = *slice.header;
  OrcStatus status = OrcDecSetupSliceCtx(stages_->context, slice);
  if (status == OrcOk) {
    // This comes before any parsing, because rows of the picture are deblocked as they become
    // ready during the slice.
    status = OrcDeblockSetSliceParams(*slice.deblock, slice.sliceIndex, header.disable_deblocking_filter_idc,
                                      header.slice_alpha_c0_offset_div2, header.slice_beta_offset_div2);
  }
  // Nothing has been reconstructed yet, so the end is the slice's own first macroblock, and it is
  // called neither all intra nor all skipped.
  if (status != OrcOk) return {status, header.firstMbAddr, false, false};

  OrcRowPipeline pipeline(stages_->context, stages_->ring, stages_->level);
  (slice.pps->entropy_coding_mode_flag ? OrcDecSliceLoopCabac : OrcDecSliceLoopCavlc)(stages_->context,
                                                                                      stages_->neighbours, pipeline);
  return pipeline.Result();
}

}  // namespace orcane
