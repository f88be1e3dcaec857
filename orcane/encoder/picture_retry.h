// Decides whether a coded picture will do, or must be coded again more coarsely.

#pragma once

#include <cstdint>
#include <optional>

#include "orcane/common/leaky_bucket.h"
#include "orcane/encoder/frame_plan.h"
#include "orcane/encoder/picture_coder.h"
#include "orcane/encoder/ratecontrol/cpb_model.h"
#include "orcane/encoder/ratecontrol/lookahead_controller.h"
#include "orcane/encoder/size_guard.h"

namespace orcane {

// What a picture is measured against. Each is null where the encoder has none.
struct OrcEncLimits {
  const OrcRcCpbModel* buffer = nullptr;
  OrcLeakyBucket* bucket = nullptr;
  const OrcRcLookahead* controller = nullptr;
  OrcEncSizeGuard* guard = nullptr;
  OrcEncFramePlan* plan = nullptr;
};

// Lives for one picture, whose QP and last resorts it changes.
class OrcEncRetry {
 public:
  OrcEncRetry(const OrcEncoderSettings& settings, const OrcEncLimits& limits, OrcEncPictureJob& job);

  // Whether there may be more than one pass. The checks need every earlier picture to be accounted for.
  bool HasChecks() const {
    return checksBuffer_ || checksSchedules_ || checksBucket_ || checksFirstIdr_ || checksSize_;
  }

  // Once rate control has set the QP.
  void BeforeFirstPass();

  // After each pass. Sooner or later it answers false.
  bool WantsAnotherPass(const OrcEncPassSize& size);

  void AfterLastPass(const OrcEncPassSize& size);

 private:
  bool OrcEncRetryCpb(const OrcEncPassSize& size);
  bool OrcEncRetryCpbSchedule(const OrcEncPassSize& size);
  bool OrcEncRetryBucket(const OrcEncPassSize& size);
  bool OrcEncRetryFirstIdr(const OrcEncPassSize& size);
  bool OrcEncRetrySizeLimit(const OrcEncPassSize& size);
  void HoldPartitions();
  void RaiseQp(int qp);
  bool RaiseQpOrSkipAll();
  bool SkipAll();
  bool KeepMeansOnly();
  OrcBucketPicture BucketPicture(uint32_t cost) const;

  const OrcEncoderSettings& settings_;
  const OrcEncLimits limits_;
  OrcEncPictureJob& job_;
  OrcEncoderPicture& picture_;
  OrcEncPlanEntry* const entry_;

  bool checksBuffer_ = false;
  bool checksSchedules_ = false;
  bool checksBucket_ = false;
  bool checksFirstIdr_ = false;
  bool checksSize_ = false;

  int passes_ = 0;
  // What the buffer, the schedules and the size limits have raised the QP to. The steps of the decode-cost control
  // start from the first QP again, and would otherwise undo it.
  int qpFloor_ = 0;
  std::optional<uint32_t> decodeBudget_;
};

}  // namespace orcane
