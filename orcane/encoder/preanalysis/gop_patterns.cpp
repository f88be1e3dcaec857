/*
 * Chooses types by the place of a picture in a repeating pattern. KeyType is asked first, and a
 * key picture starts the pattern anew. The simple pattern counts its run in bRun_ and the
 * hierarchical one its place in patternPos_, so each picture must be passed once and in display
 * order. OrcGopPickType changes no state and derives the place from the display index.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "orcane/encoder/preanalysis/gop_state.h"

namespace orcane {
namespace {

using Type = OrcFrameType;

constexpr uint32_t kKeyGuardFrames = 6;
constexpr int kMostLevels = 8;

bool IdrIsDue(const OrcGopDecider& gop, const OrcAnalysedPicture& picture) {
  // Seconds times the time scale give ticks: 2 s at 90000 are 180000. An interval of 0 switches
  // the test by time off.
  const float interval = gop.idrInterval_ * static_cast<float>(picture.timeScale);
  return OrcGopPeriodEnds(picture.displayOdrIdx - gop.lastIdrFrame_, gop.idrPeriod_) ||
         (interval > 0 && static_cast<double>(picture.timeValue - gop.lastIdrTime_) >= interval);
}

std::optional<Type> KeyType(const OrcGopDecider& gop, const OrcAnalysedPicture& picture, const OrcGopCues& cues) {
  // This comes before the test of allowKeys, since a stream has to start with an IDR picture.
  if (picture.displayOdrIdx == 0) return Type::kIdr;
  if (!cues.allowKeys) return std::nullopt;
  if (picture.forceKeyFrame || cues.sceneCut || IdrIsDue(gop, picture)) {
    // Two IDR pictures follow each other only where all pictures are.
    const bool afterIdr = picture.displayOdrIdx - gop.lastIdrFrame_ == 1;
    return afterIdr && gop.idrPeriod_ != 1 ? Type::kI : Type::kIdr;
  }
  if (OrcGopPeriodEnds(picture.displayOdrIdx - gop.lastIFrame_, gop.iPeriod_)) return Type::kI;
  return std::nullopt;
}

// With field coding, frames of anchor fields and frames of B fields take turns.
bool IsAnchorField(const OrcGopDecider& gop, const OrcAnalysedPicture& picture, uint32_t idrDistance) {
  // The fields at distances 0 and 1 are anchors, 2 and 3 lie between, and 4 and 5 are anchors
  // again.
  return picture.interlaced && gop.bFrames_ != 0 && idrDistance % 4 < 2;
}

OrcGopChoice PyramidPlace(const OrcGopDecider& gop, const OrcAnalysedPicture& picture) {
  // Three levels give a pattern of 4: leaf, kBLevel1, leaf, P, in the layers 2, 1, 2 and 0.
  // Without B pictures its size is 1, and each place is a P picture.
  const int patternSize = gop.bFrames_ == 0 ? 1 : 1 << (std::min(gop.levels_, kMostLevels) - 1);
  if (gop.patternPos_ == patternSize - 1 || picture.forceAnchor) return {Type::kP};

  // Every second picture is a leaf, every fourth one layer further in, and so on.
  constexpr std::array kLeaves = {Type::kBNonRefLevel1, Type::kPNonRef, Type::kPNonRefLevel1};
  constexpr int kGreatestHeight = 4;
  // The ones at the low end of the position give the height: position 1 has one, position 3 has
  // two. The cap keeps it within the table of OrcFrameTypeInPyramid.
  const int height = std::min<int>(std::countr_one(static_cast<unsigned>(gop.patternPos_)), kGreatestHeight);
  if (height == 0) return {gop.nonRefKind_ <= 2 ? kLeaves[gop.nonRefKind_] : Type::kPNonRef, gop.levels_ - 1};
  // A P picture also makes the caller restart the pattern, so leaves and P pictures then
  // alternate.
  if (!gop.bSlicesAllowed_) return {Type::kP};
  return {OrcFrameTypeInPyramid(height), gop.levels_ - 1 - height};
}

// A non-reference P picture that costs far more than the next one is worth predicting from.
bool DeservesPromotion(const OrcGopDecider& gop, const OrcAnalysedPicture& picture, uint32_t nextCost) {
  if (gop.keyGuard_ && picture.displayOdrIdx - gop.lastIFrame_ < kKeyGuardFrames) return false;
  // Doubling in 64 bits cannot overflow. A cost of 1000 is promoted against 499, but not against
  // 500.
  return gop.levels_ == 2 && picture.mbAnalysisMap.frameCost_ > 2 * uint64_t{nextCost};
}

}  // namespace

void OrcGopNoteKeyPicture(OrcGopDecider& gop, const OrcAnalysedPicture& picture, OrcFrameType type) {
  if (!OrcApiFrameTypeIsIntra(type)) return;
  gop.lastIFrame_ = picture.displayOdrIdx;
  gop.iState_ = OrcGopIState::kNone;
  if (!OrcFrameTypeIsIdr(type)) return;
  gop.lastIdrFrame_ = picture.displayOdrIdx;
  gop.lastIdrTime_ = picture.timeValue;
  gop.idrState_ = OrcGopIdrState::kNone;
}

OrcGopChoice OrcGopPickTypeSimple(OrcGopDecider& gop, const OrcAnalysedPicture& picture, const OrcGopCues& cues) {
  const bool anchor = gop.bRun_ == gop.bFrames_ || picture.forceAnchor ||
                      IsAnchorField(gop, picture, picture.displayOdrIdx - gop.lastIdrFrame_);
  const Type between = gop.nonRefKind_ != 0 ? Type::kPNonRef : Type::kBNonRefLevel1;
  const Type type = KeyType(gop, picture, cues).value_or(anchor ? Type::kP : between);

  OrcGopNoteKeyPicture(gop, picture, type);
  gop.bRun_ = type == between ? gop.bRun_ + 1 : 0;
  return {type, type == between ? 1 : 0};
}

OrcGopChoice OrcGopPickTypeHierarchical(OrcGopDecider& gop, const OrcAnalysedPicture& picture, const OrcGopCues& cues) {
  const std::optional<Type> key = KeyType(gop, picture, cues);
  OrcGopChoice choice = key ? OrcGopChoice{*key} : PyramidPlace(gop, picture);
  if (choice.type == Type::kPNonRef && DeservesPromotion(gop, picture, cues.nextCost)) choice.type = Type::kP;

  OrcGopNoteKeyPicture(gop, picture, choice.type);
  // A promoted picture is an anchor like any other, so the pattern starts again after it.
  gop.patternPos_ = key || choice.type == Type::kP ? 0 : gop.patternPos_ + 1;
  return choice;
}

OrcGopChoice OrcGopPickType(const OrcGopDecider& gop, const OrcAnalysedPicture& picture, bool bInPattern) {
  const uint32_t frame = picture.displayOdrIdx;
  if (frame == 0) return {Type::kIdr};
  // With two B pictures in a run, frames 3, 6 and 9 are anchors.
  const bool anchor =
      picture.interlaced ? gop.bFrames_ == 0 || IsAnchorField(gop, picture, frame) : frame % (gop.bFrames_ + 1) == 0;
  if (anchor || picture.forceAnchor || !bInPattern || !gop.bSlicesAllowed_) return {Type::kP};
  return {Type::kBNonRefLevel1, 1};
}

}  // namespace orcane
