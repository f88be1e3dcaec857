// Turns the slices of one frame or field into a decoded picture.

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orcane/common/leaky_bucket.h"
#include "orcane/decoder/nal_dispatch.h"
#include "orcane/decoder/output/picture_writer.h"
#include "orcane/decoder/pictures/picture_store.h"
#include "orcane/decoder/thread_set.h"

namespace orcane {

struct OrcDriverSettings {
  int threads = 1;
  int initialPictures = 1;
  int frameRate = 0;  // of the decode-cost model, which 0 turns off
  OrcSimd simd = OrcSimd::kPortable;
};

// How to decode a picture.
struct OrcPictureRequest {
  uint32_t sampleId = 0;
  bool resetAtIntra = false;
  bool auxiliary = false;
  bool skipSamples = false;  // only enter the picture: the caller wants nothing but its auxiliary picture
  int qpThreshold = 0;       // non-reference slices of a lower mean QP are not deblocked

  // The sample's tags.
  OrcDitherControlTag control;
  int outputQpThreshold = 0;  // for control.deblockOnOutput
  OrcDitherNoiseTag noise;

  // Where the frame is going to be written, if that is known. Its lines go there as they become final, while they are
  // still in the cache, unless the tags ask for something that needs the whole picture.
  const OrcOutputTarget* output = nullptr;
};

struct OrcPictureResult {
  OrcStatus status = OrcOk;
  OrcStatus sliceStatus = OrcOk;         // the first failure of a slice, whose macroblocks have been concealed
  OrcDecodedPicture* picture = nullptr;  // complete and waiting for output, whatever the statuses; or null
  bool handedOff = false;                // it has been written to the request's output
};

class OrcPictureDriver {
 public:
  // Every picture must have the frame size of `sps`.
  [[nodiscard]] OrcStatus Create(const OrcSps& sps, const OrcDriverSettings& settings);

  OrcPictureResult OrcDecDecodePicture(const OrcCodedPicture& coded, const OrcPictureRequest& request);

  // The slices of the last picture, in the order of the stream. They last until the next sample is dispatched.
  std::span<const OrcSliceJob> SliceJobs() const { return {jobs_.data(), jobCount_}; }

  OrcPictureStore& Store() { return store_; }
  OrcJobRunner& JobRunner() { return threads_.JobRunner(); }
  const OrcPicStats& Stats() const { return stats_; }
  const OrcLeakyBucket& Bucket() const { return bucket_; }

 private:
  struct Current {
    const OrcCodedPicture& coded;
    const OrcPictureRequest& request;
    const OrcPictureStart& start;
    OrcDecodedPicture& picture;

    OrcStructure Structure() const { return start.header.Structure(); }
    int MbCount() const { return coded.sps.FrameSizeInMbs() >> start.header.field_pic_flag; }
    bool LumaOnly() const { return request.auxiliary || coded.sps.chroma_format_idc == 0; }
  };

  OrcStatus Admit(const OrcCodedPicture& coded);
  OrcStatus ApplyTags(const Current& current);
  void DecodeSamples(const Current& current, OrcPictureResult& result);
  void PrepareJobs(const Current& current);
  void ConcealGaps(const Current& current);
  OrcStatus KeepDeblockRecords(const Current& current);
  void FeedCostModel(const Current& current);

  int mbWidth_ = 0;
  int mbHeight_ = 0;
  int frameRate_ = 0;
  OrcSimd simd_ = OrcSimd::kPortable;

  OrcPictureStore store_;
  OrcDeblockCtx deblock_;
  OrcDecodeThreadSet threads_;

  OrcBuffer<OrcSliceJob> jobs_;
  size_t jobCount_ = 0;
  std::array<OrcSliceJob*, kOrcMaxSlices> byAddress_{};

  // The noise that the last IDR picture turned on.
  OrcDitherNoiseTag runningNoise_;
  int idrPicId_ = 0;

  OrcPicStats stats_;
  OrcLeakyBucket bucket_;
};

}  // namespace orcane
