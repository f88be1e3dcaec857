/*
 * Brings a decoded picture to its target, whole or by the fields not yet written. WriteFrame
 * chooses the parts, and WritePart sends each down one path: an auxiliary copy, noise, or a line
 * writer that is fed directly or by the deblocking filter. The noise tables and the filter are
 * made on first use and kept for later pictures.
 */
#include "orcane/decoder/output/output_stage.h"

#include <algorithm>
#include <utility>

namespace orcane {
namespace {

// One computes boundary strengths while the other filters.
constexpr int kMaxDeblockJobs = 2;

// Every slice is filtered, whatever its header said.
OrcStatus CreateOutputFilter(const OrcPicturePlanes& planes, OrcSimd simd, std::unique_ptr<OrcDeblockCtx>& created) {
  std::unique_ptr<OrcDeblockCtx> deblock = OrcMakeUnique<OrcDeblockCtx>();
  if (!deblock) return OrcErrNoMemory;
  ORC_TRY(OrcDeblockCreate(*deblock, planes.MbWidth(), planes.MbHeight(), simd));
  // Set once for all slots, because the filter is kept and a macroblock may belong to any slice.
  for (int slice = 0; slice < kOrcMaxSlices; ++slice) OrcDeblockSetSliceParams(*deblock, slice, 0, 0, 0);
  // Handed over only when complete, so after a failure the next picture tries again.
  created = std::move(deblock);
  return OrcOk;
}

}  // namespace

OrcStatus OrcOutputStage::WriteFrame(OrcDecodedPicture& picture, const OrcOutputTarget& target, OrcStructure written,
                                     OrcJobRunner& runner) {
  if (written == kFrame) return OrcOk;
  if (!picture.codedAsFields) return WritePart(picture, kFrame, target, runner);
  for (const OrcStructure field : {kTopField, kBottomField}) {
    if (Includes(written, field)) continue;
    // A field that was not decoded is filled from the other: with the top field alone, its lines
    // also go to the bottom lines of the target.
    ORC_TRY(WritePart(picture, Includes(picture.decodedFields, field) ? field : ~field, target.View(field), runner));
  }
  return OrcOk;
}

OrcStatus OrcOutputStage::WritePart(OrcDecodedPicture& picture, OrcStructure part, const OrcOutputTarget& target,
                                    OrcJobRunner& runner) {
  const OrcPlaneView view = picture.View(part);
  const OrcOutputEffects& effects = picture.effects;
  if (picture.isAuxiliary) {
    OrcPicCopyAuxPlaneOut(view, target);
    return OrcOk;
  }
  // Noise takes precedence: a picture with both effects is not deblocked here, and ditherOutput is
  // not consulted.
  if (effects.noiseStrength != 0) {
    ORC_TRY(OrcPicBuildDitherTables(ditherTables_));
    return OrcPicOutputDithered(view, target, {effects.noiseStrength, picture.poc, effects.idrPicId}, ditherTables_,
                                simd_);
  }
  OrcPicWriter writer(target, view.width, effects.control.ditherOutput, simd_);
  if (effects.control.deblockOnOutput) return WriteDeblocked(picture, part, writer, runner);
  writer.TakeLines(view.luma, view.chroma, 0, view.height);
  return OrcOk;
}

OrcStatus OrcOutputStage::WriteDeblocked(OrcDecodedPicture& picture, OrcStructure part, OrcPicWriter& writer,
                                         OrcJobRunner& runner) {
  if (!deblock_) ORC_TRY(CreateOutputFilter(picture.planes, simd_, deblock_));
  const OrcPlaneView view = picture.View(part);
  const Block<const OrcPartMotion> motion = picture.motion.Frame();
  const int mbRows = view.height / kMbSize;

  OrcBuffer<OrcDeblockMb>& records = picture.deblockMbs[ParityOf(part)];
  // Lends the picture's macroblock records to the filter without copying. They must be swapped
  // back on every way out, so nothing may return between here and the second swap.
  std::swap(deblock_->mbs, records);
  OrcDeblockStartPicture(*deblock_, {.luma = view.luma,
                                     .chroma = view.chroma,
                                     .motion = part == kFrame ? motion : motion.Field(ParityOf(part)),
                                     .mbRows = mbRows,
                                     .fieldPicture = part != kFrame,
                                     .mbaff = picture.isMbaff,
                                     .sink = &writer,
                                     .approximate = true,
                                     .qpThreshold = picture.effects.deblockQpThreshold});
  // The picture is already decoded, so the full range is released at once, before the workers
  // start: 8160 macroblocks for 68 rows of 120.
  OrcDeblockSetRowState(*deblock_, 0, mbRows * picture.planes.MbWidth());
  // With a single thread this is one job; more than two would find no work of their own.
  runner.OrcJobRunnerRun(std::min(runner.OrcJobRunnerThreadCount(), kMaxDeblockJobs),
                         [this](int) { OrcDeblockPictureWorker(*deblock_); });
  // The status is kept until the records are back with the picture, so a failure returns them too.
  const OrcStatus status = OrcDeblockPicture(*deblock_);
  std::swap(deblock_->mbs, records);
  return status;
}

}  // namespace orcane
