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
  const bool sync = !IsTrue(Get(attachments, kZDSampleAttachmentKey_NotSync));
  return {.dependedOn = ToBoolean(Get(attachments, kZDSampleAttachmentKey_IsDependedOnByOthers)).value_or(true),
          .sync = sync,
          .independent = sync || IsTrue(Get(attachments, kZDSampleAttachmentKey_PartialSync))};
}

bool FrameRole::IsWanted(FrameMode mode) const {
  return mode == FrameMode::kAllFrames || (mode == FrameMode::kNonDroppableFrames && dependedOn) ||
         (mode == FrameMode::kIFrames && independent) || (mode == FrameMode::kKeyFrames && sync);
}

}  // namespace kestrix::h264
