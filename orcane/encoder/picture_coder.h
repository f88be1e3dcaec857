// Turns one picture at a time into slice NAL units and its reconstruction.

#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "orcane/common/deblock.h"
#include "orcane/encoder/picture_job.h"
#include "orcane/encoder/preanalysis/activity_map.h"
#include "orcane/encoder/psnr.h"
#include "orcane/encoder/slice_coder.h"
#include "orcane/os/job_runner.h"

namespace orcane {

// A slice goes into the picture's size with the header of its tagged chunk, which also stands for the framing.
inline constexpr size_t kOrcChunkHeaderBytes = 8;

// What the last pass spent.
struct OrcEncPassSize {
  uint32_t bits = 0;     // The picture's size, as rate control and the buffer model take it.
  uint32_t nalBits = 0;  // Of the NAL units alone.
  uint32_t residualBits = 0;
  uint32_t mbBits = 0;      // Of the macroblocks; only in a size-limited picture.
  uint32_t decodeCost = 0;  // Only with decodeCostControl.
};

// One slice coder for each thread that codes slices at once.
struct OrcEncThreadContextPool {
  [[nodiscard]] OrcStatus OrcEncThreadContextsCreate(int count, const OrcEncStream& stream);

  std::vector<std::unique_ptr<OrcEncSliceCoder>> contexts;
};

// There are two ways to code a picture. In passes: Start, then CodePass as often as wanted, then Finish; the references
// must be complete. Or CodeRows alone, which runs beside the coding of the references.
class OrcEncPictureCoder {
 public:
  explicit OrcEncPictureCoder(const OrcEncStream& stream) : stream_(stream) {}

  // For up to `threads` slices at once.
  [[nodiscard]] OrcStatus Init(int threads);

  // Without `mayRepeat` there is only one pass.
  [[nodiscard]] OrcStatus Start(const OrcEncPictureJob& job, OrcJobRunner& runner, bool mayRepeat);
  [[nodiscard]] OrcStatus CodePass(const OrcEncPictureJob& job, OrcJobRunner& runner);
  void Finish(const OrcEncPictureJob& job, OrcJobRunner& runner);

  // On the calling thread, row by row: waits for the rows that it may predict from, and publishes all of its own but
  // the last.
  [[nodiscard]] OrcStatus CodeRows(const OrcEncPictureJob& job);

  std::span<const OrcEncSliceJobRecord> Slices() const { return slices_; }
  const OrcEncPassSize& Size() const { return size_; }
  const OrcPsnr& Psnr() const { return psnr_; }  // With statisticsMode or lumaPsnr.

 private:
  bool MeasuresPsnr() const { return stream_.settings.statisticsMode != 0 || stream_.settings.lumaPsnr; }
  OrcStatus SaveSource(const OrcEncoderPicture& picture);
  void OrcEncPreSearch(const OrcEncPictureJob& job, OrcJobRunner& runner) const;
  OrcEncPass BeginPass(const OrcEncPictureJob& job);
  void OrcEncSliceJobRun(OrcEncPass& pass, OrcEncSliceCoder& context, std::atomic<int>& nextSlice);
  void EndPass(const OrcEncPass& pass);
  int RowsToAwait(const OrcEncoderPicture& picture, int mbY) const;
  void FinishRow(OrcEncoderPicture& picture, int mbY, bool deblocks);
  void MeasurePsnr(const OrcEncoderPicture& picture);

  const OrcEncStream& stream_;
  OrcEncThreadContextPool threadContexts_;
  std::vector<OrcEncSliceJobRecord> slices_;
  OrcDeblockCtx deblock_;
  std::optional<OrcMbActivityMap> activity_;  // Where the intra trials take hints.
  OrcPicturePlanes source_;                   // A copy that outlasts the reconstruction; made when first needed.
  bool overwritten_ = false;
  OrcEncPassSize size_;
  OrcPsnr psnr_;
};

}  // namespace orcane
