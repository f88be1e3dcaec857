// The encoder below the pre-analysis: it takes pictures whose types are decided, and codes them in their turn.

#pragma once

#include <cstdint>
#include <optional>

#include "orcane/common/leaky_bucket.h"
#include "orcane/common/picture_pool.h"
#include "orcane/encoder/frame_plan.h"
#include "orcane/encoder/frame_store.h"
#include "orcane/encoder/intra_refresh.h"
#include "orcane/encoder/output_record.h"
#include "orcane/encoder/picture_coder.h"
#include "orcane/encoder/picture_retry.h"
#include "orcane/encoder/psnr.h"
#include "orcane/encoder/rate_binding.h"
#include "orcane/encoder/size_guard.h"
#include "orcane/os/job_runner.h"

namespace orcane {

enum class OrcEncOutcome {
  kCoded,
  kAnalysed,  // The settings ask for no coding.
  kPlanStep,  // The plan keeps an earlier pass's coding.
};

// A picture from its selection to its record, and the coder that works on it.
struct OrcEncFrameInfo {
  explicit OrcEncFrameInfo(const OrcEncStream& stream) : coder(stream) {}

  // Whether the picture may be coded beside others, by OrcEncCodeRows.
  bool CodesInOnePass() const { return outcome == OrcEncOutcome::kCoded && !retry->HasChecks(); }

  OrcEncPictureCoder coder;
  OrcEncPictureJob job;
  std::optional<OrcEncRetry> retry;
  OrcEncOutcome outcome = OrcEncOutcome::kCoded;
  OrcStatus status = OrcOk;  // Of the coding.
  OrcEncOutputRecord record;
};

// What the caller wishes for the picture whose turn it is.
struct OrcEncFrameOptions {
  OrcSliceOptions slices;
  uint32_t eventFlags = 0;
  bool draining = false;  // No more pictures are on their way.
};

// What an encoder of several passes keeps from one core to the next. All but the plan may be null.
struct OrcEncPlanning {
  OrcEncFramePlan* plan = nullptr;
  OrcRcCpbModel* buffer = nullptr;
  OrcLeakyBucket* bucket = nullptr;
};

// Every picture goes through Select, Begin, Code (or OrcEncCodeRows), Finish, CommitToBuffer and Release, and all
// pictures take each step in the same order. The core belongs to one thread: frame workers see only their
// OrcEncFrameInfo. That is why they need no lock, and why the stream does not depend on their timing.
class OrcEncCore {
 public:
  // For settings that have passed OrcEncSettleSettings.
  explicit OrcEncCore(const OrcEncoderSettings& settings);

  [[nodiscard]] OrcStatus OrcEncCoreCreate(int threads);

  void UsePlanning(const OrcEncPlanning& planning);

  // False when no picture is ready.
  bool Select(OrcEncFrameInfo& frame, const OrcEncFrameOptions& options);

  // Chooses the QP.
  void Begin(OrcEncFrameInfo& frame);

  // Codes the picture in as many passes as its checks ask for. All earlier pictures must have been committed.
  void Code(OrcEncFrameInfo& frame);

  // Tells rate control and the statistics, and fills the record.
  void Finish(OrcEncFrameInfo& frame);

  void CommitToBuffer(const OrcEncOutputRecord& record);

  // The picture stays as it is until the pool is next asked for one.
  void Release(OrcEncFrameInfo& frame);

  OrcEncStream stream;
  OrcPicturePool<OrcEncoderPicture, OrcSimd> pool;
  OrcFrameStore frameStore;
  OrcJobRunner runner;
  OrcEncRateControl rateControl;
  std::optional<OrcEncSizeGuard> sizeGuard;
  OrcPsnrStatistics statistics;

 private:
  OrcEncOutcome OutcomeOf(const OrcEncoderPicture& picture) const;
  OrcStatus OrcEncPictureSlices(OrcEncFrameInfo& frame);
  OrcEncOutputRecord RecordOf(const OrcEncoderPicture& picture) const;

  OrcIntraRefresh refresh_;
  OrcLeakyBucket ownBucket_;
  OrcLeakyBucket* bucket_ = nullptr;
  OrcEncFramePlan* plan_ = nullptr;
  uint32_t pendingEventFlags_ = 0;
};

// A frame worker's share: codes the picture while its references may still be in the making.
void OrcEncCodeRows(OrcEncFrameInfo& frame);

}  // namespace orcane
