/*
 * Decodes one coded frame or field from start to finish. OrcDecDecodePicture checks the picture,
 * enters it in the store, applies its tags, and has DecodeSamples run the slices as jobs, conceal
 * what they left out and deblock. Once a picture has been entered, failures are recorded in the
 * result and the work goes on, so that the store can finish it. The jobs, the deblocking context
 * and the running noise are members that carry over between calls, so pictures have to be decoded
 * one at a time.
 */
#include "orcane/decoder/picture_driver.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>

#include "orcane/decoder/pictures/concealment.h"

namespace orcane {
namespace {

constexpr int kMicrosecondsPerSecond = 1000000;

void FillChromaWithGrey(const OrcPlaneView& view) {
  // Cb and Cr share a row at half width each, so a chroma row has as many bytes as a luma row.
  for (int y = 0; y < view.height / 2; ++y) std::memset(view.chroma.Row(y), kGrey, view.width);
}

}  // namespace

OrcStatus OrcPictureDriver::Create(const OrcSps& sps, const OrcDriverSettings& settings) {
  mbWidth_ = sps.PicWidthInMbs();
  mbHeight_ = sps.FrameHeightInMbs();
  frameRate_ = settings.frameRate;
  simd_ = settings.simd;
  if (frameRate_ == 0) OrcLeakyBucketInit(bucket_, 0);
  ORC_TRY(store_.Create(sps, settings.initialPictures));
  ORC_TRY(OrcDeblockCreate(deblock_, mbWidth_, mbHeight_, simd_));
  return threads_.OrcDecThreadSetCreate(settings.threads, mbWidth_, simd_);
}

OrcPictureResult OrcPictureDriver::OrcDecDecodePicture(const OrcCodedPicture& coded, const OrcPictureRequest& request) {
  // Cleared before anything can fail, so that SliceJobs() is empty after a refused picture.
  jobCount_ = 0;
  OrcPicStatsReset(stats_);
  const OrcPictureStart start{coded.sps, coded.slices.front().header, request.sampleId, request.auxiliary,
                              request.resetAtIntra};
  OrcDecodedPicture* picture = nullptr;
  // Comes before the store is touched, so a refused picture never enters it.
  if (const OrcStatus status = Admit(coded); status != OrcOk) return {status};
  if (const OrcStatus status = store_.OrcDpbStartPicture(start, picture); status != OrcOk) return {status};

  // From here on the picture is completed, whatever fails.
  const Current current{coded, request, start, *picture};
  // Runs even when the samples are skipped, because an IDR picture's noise has to be remembered
  // for the pictures after it.
  OrcPictureResult result{.status = ApplyTags(current), .picture = picture};
  if (request.skipSamples) {
    OrcPicFillGrey(picture->View(current.Structure()));
    picture->effects = {};
  } else {
    DecodeSamples(current, result);
  }
  KeepFirstFailure(result.status, store_.FinishPicture(start, *picture));
  if (frameRate_ != 0) FeedCostModel(current);
  return result;
}

OrcStatus OrcPictureDriver::Admit(const OrcCodedPicture& coded) {
  if (coded.sps.PicWidthInMbs() != mbWidth_ || coded.sps.FrameHeightInMbs() != mbHeight_) return OrcErrBadData;
  // byAddress_ has room for kOrcMaxSlices pointers and no more.
  if (coded.slices.size() > kOrcMaxSlices) return OrcErrFormat;
  return jobs_.EnsureSize(coded.slices.size());
}

// Noise is turned on by an IDR picture and lasts until the next. In between, a picture may name its own strength.
OrcStatus OrcPictureDriver::ApplyTags(const Current& current) {
  const OrcPictureRequest& request = current.request;
  // An auxiliary picture leaves the running noise alone, even if it is an IDR picture.
  if (request.auxiliary) return OrcOk;
  if (current.start.header.IsIdr()) {
    idrPicId_ = current.start.header.idr_pic_id;
    runningNoise_ = request.noise;
  }
  OrcOutputEffects& effects = current.picture.effects;
  const bool isSecondField = current.picture.decodedFields != kNoField;
  // The first field sets the effects for the whole frame; this also resets the noise strength to
  // 0.
  if (!isSecondField) effects = {.control = request.control, .deblockQpThreshold = request.outputQpThreshold};

  // Noise named while none is running is reported as bad data, yet the picture is still decoded,
  // without noise.
  if (!runningNoise_.IsActive()) return request.noise.IsActive() ? OrcErrBadData : OrcOk;
  if (current.picture.codedAsFields) return OrcOk;
  // A picture's own strength holds for it alone: with 3 running, a picture that names 5 gets 5,
  // and the next one without a tag gets 3 again.
  effects.noiseStrength = (request.noise.present ? request.noise : runningNoise_).Strength();
  effects.idrPicId = idrPicId_;
  return OrcOk;
}

void OrcPictureDriver::DecodeSamples(const Current& current, OrcPictureResult& result) {
  OrcDecodedPicture& picture = current.picture;
  const OrcOutputEffects& effects = picture.effects;
  if (current.LumaOnly()) FillChromaWithGrey(picture.View(current.Structure()));

  OrcDeblockTarget target = OrcDecBeginPicture(picture, current.start.header, current.LumaOnly());
  // The filter's target points to this writer, so it has to live until OrcDeblockPicture returns.
  std::optional<OrcPicWriter> writer;
  result.handedOff = current.request.output && !current.LumaOnly() && !picture.pocBelowPrevious &&
                     !effects.control.deblockOnOutput && effects.noiseStrength == 0;
  if (result.handedOff) {
    target.sink = &writer.emplace(current.request.output->View(current.Structure()), picture.planes.alignedWidth,
                                  effects.control.ditherOutput, simd_);
  }
  OrcDeblockStartPicture(deblock_, target);

  PrepareJobs(current);
  threads_.Run({jobs_.data(), jobCount_}, frameRate_ != 0 ? &stats_ : nullptr);
  // Jobs are visited in stream order, so the status kept is that of the earliest failing slice.
  for (const OrcSliceJob& job : SliceJobs()) KeepFirstFailure(result.sliceStatus, job.result.status);
  // Has to come after the jobs, whose results show the gaps, and before the filter, which must
  // know which macroblocks are concealed.
  ConcealGaps(current);
  // With &= the filter runs whether or not there is a writer; && would skip it. If it fails, the
  // picture no longer counts as written.
  result.handedOff &= OrcDeblockPicture(deblock_) == OrcOk;

  if (effects.control.deblockOnOutput) KeepFirstFailure(result.status, KeepDeblockRecords(current));
}

void OrcPictureDriver::PrepareJobs(const Current& current) {
  for (const OrcParsedSlice& slice : current.coded.slices) {
    OrcSliceJob& job = jobs_[jobCount_];
    job.input = {.sps = &current.coded.sps,
                 .pps = &slice.pps,
                 .header = &slice.header,
                 .reader = slice.data,
                 .refLists = &job.refLists,
                 .picture = &current.picture,
                 .deblock = &deblock_,
                 .sliceIndex = static_cast<int>(jobCount_),
                 .lumaOnly = current.LumaOnly(),
                 .qpThreshold = current.request.qpThreshold};
    // An endMb equal to the first address says that nothing is decoded yet, so a job that makes no
    // progress is concealed in full.
    job.result = {.status = store_.OrcDpbBuildSliceRefLists(current.start, slice.header, current.picture, job.refLists),
                  .endMb = job.FirstMb(),
                  .allIntra = false,
                  .allSkip = false};
    byAddress_[jobCount_++] = &job;
  }

  // Slices may come in any order. Each ends where the next in the picture begins, so no two ever write to one place.
  // Of slices that begin at the same address the earliest in the stream sorts last, and so is the one decoded.
  std::sort(byAddress_.begin(), byAddress_.begin() + jobCount_, [](const OrcSliceJob* a, const OrcSliceJob* b) {
    // Swapping the pointers reverses the order among equal addresses. Slices at 0, 40 and 40 sort
    // as first, third, second; with 99 macroblocks the third then ends at 40, is empty and fails,
    // and the second runs to 99.
    return std::make_tuple(a->FirstMb(), b) < std::make_tuple(b->FirstMb(), a);
  });
  for (size_t i = 0; i < jobCount_; ++i) {
    OrcSliceJob& job = *byAddress_[i];
    job.input.endMb = i + 1 < jobCount_ ? byAddress_[i + 1]->FirstMb() : current.MbCount();
    if (job.input.endMb == job.FirstMb()) job.result.status = OrcErrBadData;
  }
}

void OrcPictureDriver::ConcealGaps(const Current& current) {
  // The luma of a primary picture would make a poor alpha plane.
  const OrcDecodedPicture* source = current.request.auxiliary ? nullptr : store_.PreviousReference();
  // Everything below this address is decoded or concealed. If a slice for 0 to 39 stops at 25 and
  // the next starts at 40, then 25 to 39 are concealed.
  int covered = 0;
  const auto concealUpTo = [&](int end) {
    if (covered == end) return;
    OrcDecConcealMissingMbs(current.picture, current.Structure(), source, deblock_, covered, end);
  };
  for (const OrcSliceJob* job : std::span(byAddress_).first(jobCount_)) {
    concealUpTo(job->FirstMb());
    covered = job->result.endMb;
  }
  concealUpTo(current.MbCount());
}

OrcStatus OrcPictureDriver::KeepDeblockRecords(const Current& current) {
  OrcBuffer<OrcDeblockMb>& kept = current.picture.deblockMbs[ParityOf(current.Structure())];
  const OrcStatus status = kept.EnsureSize(deblock_.mbs.size());
  if (status == OrcOk) {
    // Swapping avoids a copy, and the buffer that the filter gets back has been sized for the next
    // picture.
    std::swap(kept, deblock_.mbs);
  } else {
    // Without records the output stage must not try to deblock.
    current.picture.effects.control.deblockOnOutput = false;
  }
  return status;
}

void OrcPictureDriver::FeedCostModel(const Current& current) {
  for (const OrcParsedSlice& slice : current.coded.slices) {
    stats_.headerBits += slice.data.Position();
    stats_.sliceBits += static_cast<uint32_t>(8 * slice.data.Unit().size());
  }
  const OrcSliceHeader& header = current.start.header;
  // The measured statistics count for reference pictures; others have a fixed cost.
  const uint32_t cost = header.IsReference() ? OrcPicDecodeCost(stats_, header.slice_type) : kNonReferenceDecodeCost;
  // The division needs a nonzero frame rate, which the caller checks; 30 gives 33333 microseconds.
  OrcLeakyBucketAdd(bucket_, {cost, kMicrosecondsPerSecond / frameRate_, header.IsIdr(), bucket_.pictureCount});
}

}  // namespace orcane
