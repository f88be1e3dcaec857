// Gives each picture its QP: fixed, planned, or from the controller that the settings select. Its calls must not
// overlap. With frame workers several pictures are begun before the first is reported.

#pragma once

#include <cstdint>
#include <optional>

#include "orcane/encoder/frame_plan.h"
#include "orcane/encoder/picture_job.h"
#include "orcane/encoder/ratecontrol/cpb_model.h"
#include "orcane/encoder/ratecontrol/lookahead_controller.h"
#include "orcane/encoder/ratecontrol/tm5_controller.h"

namespace orcane {

// The QPs of the last picture of each kind. A kind that has not been coded yet starts from the one before it.
struct OrcEncLastQps {
  int intra = 0;
  std::optional<int> p;
  std::optional<int> b;

  void Note(OrcSliceType type, int qp);
  int Nearest(OrcSliceType type) const { return type == kSliceB && b ? *b : p.value_or(intra); }
};

// Keeps a TM5 controller's QP near those of the other kinds when there are few bits for each sample.
int OrcEncLowRateQpCap(int qp, OrcSliceType type, const OrcEncLastQps& last, float bitsPerPixel, float frameRate);

// Raises each schedule's cap to 7 / 3 of what `bitRate` delivers in its window.
void OrcRcCpbFloorSizes(OrcRcCpbModel& model, uint32_t bitRate);

class OrcEncRateControl {
 public:
  // Without a bit rate and a frame rate no controller runs, whatever the mode.
  explicit OrcEncRateControl(const OrcEncoderSettings& settings);
  OrcEncRateControl(const OrcEncRateControl&) = delete;

  [[nodiscard]] OrcStatus Init();

  // Sets the picture's QP, and the job's bit limit and pre-search QP. `plan` may be null.
  void OrcEncRcBeforePicture(OrcEncPictureJob& job, OrcEncFramePlan* plan);
  void OrcEncRcAfterPicture(const OrcEncoderPicture& picture, uint32_t bits, uint32_t residualBits);

  // For a picture that an earlier pass coded.
  void NotePlannedQp(OrcFrameType type, int qp);

  // Makes the controller's buffer one second at this rate.
  void TrackBitRate(uint32_t bitRate);

  // Null when another controller is in use.
  OrcRcLookahead* Lookahead() { return lookahead_ ? &*lookahead_ : nullptr; }

  // The buffer that the stream keeps to, or null. A planning encoder replaces the controller's by its own, or by none.
  OrcRcCpbModel* Buffer() const { return buffer_ && buffer_->fActive_ ? buffer_ : nullptr; }
  void UseBuffer(OrcRcCpbModel* buffer) { buffer_ = buffer; }

 private:
  OrcStatus OrcEncRcSetupTm5();
  OrcStatus OrcEncRcSetupLookahead();
  OrcStatus SetUpBuffer();
  int OrcEncFixedQpAdjust(const OrcEncoderPicture& picture) const;
  int UncontrolledQp(OrcEncoderPicture& picture, OrcEncFramePlan* plan) const;
  int OrcEncRcPictureQpTm5(const OrcRcPicture& picture, OrcSliceType type);
  int OrcEncRcPictureQpLookahead(const OrcRcPicture& picture, const OrcEncRefLists& lists);

  const OrcEncoderSettings& settings_;
  const OrcRcMode mode_;
  std::optional<OrcRcTm5> tm5_;
  std::optional<OrcRcLookahead> lookahead_;
  OrcRcCpbModel ownBuffer_;
  OrcRcCpbModel* buffer_ = &ownBuffer_;
  OrcEncLastQps lastQps_;
};

}  // namespace orcane
