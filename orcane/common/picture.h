// The picture record that decoder and encoder share, and that each of them extends.

#pragma once

#include <atomic>
#include <cstdint>

#include "orcane/common/motion_grid.h"
#include "orcane/common/planes.h"
#include "orcane/common/slice_header.h"
#include "orcane/common/structure.h"

namespace orcane {

inline constexpr int kNoLongTermFrameIdx = -1;

// What is known of a picture during one use. The pool puts these values back before it hands the picture out again.
struct OrcPictureState {
  // What the planes hold. The decoder keeps both fields of a pair in one picture, so there it is always kFrame;
  // the encoder gives each field a picture of its own.
  OrcStructure contents = kFrame;
  bool isSecondField = false;  // the picture holds only a field, the later one of its frame

  bool codedAsFields = false;  // field_pic_flag
  bool isMbaff = false;        // MbaffFrameFlag
  int sliceType = kSliceI;     // slice_type of the first slice, 0..9
  bool isIdr = false;
  uint32_t sampleId = 0;  // the caller's name for the sample that the picture came from

  int32_t poc = 0;  // the smaller count of the fields that have been coded
  int32_t topPoc = 0;
  int32_t bottomPoc = 0;
  int frameNum = 0;
  int frameNumWrap = 0;

  // The fields that are marked as used for reference. No field is in both sets.
  OrcStructure shortTermFields = kNoField;
  OrcStructure longTermFields = kNoField;
  int longTermFrameIdx = kNoLongTermFrameIdx;
  bool nonExisting = false;  // stands for a frame in a gap of frame_num (H.264 8.2.5.2)

  bool isComplete = false;    // it has been decoded or coded, at least its first field
  bool encoderCoded = false;  // an encoder thread is coding it, so later pictures may already list it as a reference
  bool outputDone = true;
  bool heldByDpb = false;

  bool IsReference() const { return (shortTermFields | longTermFields) != kNoField; }
  bool IsLongTerm() const { return longTermFields != kNoField; }

  // Marks all that the picture holds as a short-term reference, or as unused for reference.
  void SetReference(bool isReference) {
    shortTermFields = isReference ? contents : kNoField;
    longTermFields = kNoField;
    longTermFrameIdx = kNoLongTermFrameIdx;
  }

  int32_t Poc(OrcStructure structure) const {
    return structure == kFrame ? poc : structure == kTopField ? topPoc : bottomPoc;
  }
};

struct OrcPicture : OrcPictureState {
  OrcPicture() = default;
  OrcPicture(const OrcPicture&) = delete;
  virtual ~OrcPicture() = default;

  // Allocates what the picture needs for its lifetime. An override calls this one first.
  [[nodiscard]] virtual OrcStatus OrcPicCreate(int width, int height);

  // Makes the picture fit for a new use. An override calls this one first.
  virtual void OrcPicResetState();

  // Called when the picture leaves the decoded picture buffer, to free what only its coding needed.
  virtual void ReleaseWorkBuffers() {}

  // The frame, or the field of that parity, wherever in the planes it lies.
  OrcPlaneView View(OrcStructure structure) const { return planes.View(structure == contents ? kFrame : structure); }

  bool IsHeld() const { return heldByDpb || inUse; }

  OrcPicturePlanes planes;
  OrcMotionGrid motion;

  // The place in the pool, counted from 1, by which motion records name their reference pictures.
  uint8_t id = 0;

  // Keeps the pool from reusing the picture, whether or not the decoded picture buffer holds it.
  std::atomic<bool> inUse = false;
};

}  // namespace orcane
