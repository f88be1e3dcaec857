/*
 * Translates the names of OnlyTheseFrames to FrameMode and judges samples against a mode. A mode's
 * number is its index in FrameModeNames, on which SetFrameMode and NameOf both rely, so the enum
 * and the array must change together. FrameRole::Of reads the attachments once into flags, and
 * IsWanted then only combines flags and mode.
 */
#include "codecs/h264/frame_mode.h"

#include <algorithm>

#include "platform/cxx/values.h"

namespace kestrix::h264 {

std::array<BQStringRef, 4> FrameModeNames() {
  return {kKXDecompressionProperty_OnlyTheseFrames_AllFrames,
          kKXDecompressionProperty_OnlyTheseFrames_NonDroppableFrames, kKXDecompressionProperty_OnlyTheseFrames_IFrames,
          kKXDecompressionProperty_OnlyTheseFrames_KeyFrames};
}

KXStatus SetFrameMode(FrameMode& mode, BQTypeRef name) {
  const auto names = FrameModeNames();
  // Null matches the first name, which is kAllFrames. An unknown name is refused and leaves the
  // mode as it was.
  const auto found =
      std::find_if(names.begin(), names.end(), [name](BQStringRef known) { return !name || BQEqual(known, name); });
  if (found == names.end()) return KXErrorParameter;
  mode = static_cast<FrameMode>(found - names.begin());
  return KXSuccess;
}

Ref<BQMutableArrayRef> MakeFrameModeList() {
  Ref<BQMutableArrayRef> list = MakeArray();
  for (const BQStringRef name : FrameModeNames()) {
    Append(list, MakeDictionary({{kKXDecompressionPropertyKey_OnlyTheseFrames, name}}));
  }
  return list;
}

FrameRole FrameRole::Of(BQDictionaryRef attachments) {
  const BQTypeRef dependedOn = Get(attachments, kZDSampleAttachmentKey_IsDependedOnByOthers);
  const BQTypeRef notSync = Get(attachments, kZDSampleAttachmentKey_NotSync);
  const bool partialSync = IsTrue(Get(attachments, kZDSampleAttachmentKey_PartialSync));
  return {.nonDroppable = !dependedOn || IsTrue(dependedOn),
          .dependedOn = dependedOn != kBQBooleanFalse,
          .sync = !notSync || notSync == kBQBooleanFalse,
          .partialSync = partialSync,
          .independent = !IsTrue(notSync) || partialSync};
}

bool FrameRole::IsWanted(FrameMode mode) const {
  return mode == FrameMode::kAllFrames || (mode == FrameMode::kNonDroppableFrames && nonDroppable) ||
         (mode == FrameMode::kIFrames && (sync || partialSync)) || (mode == FrameMode::kKeyFrames && sync);
}

}  // namespace kestrix::h264
