// The property "OnlyTheseFrames", which the software and the hardware decoder both have.

#pragma once

#include <kestrix/kestrix.h>

#include <array>

#include "platform/cxx/ref.h"

namespace kestrix::h264 {

enum class FrameMode { kAllFrames, kNonDroppableFrames, kIFrames, kKeyFrames };

// In the order of FrameMode.
std::array<BQStringRef, 4> FrameModeNames();
inline BQStringRef NameOf(FrameMode mode) { return FrameModeNames()[static_cast<size_t>(mode)]; }

// Null selects all frames.
KXStatus SetFrameMode(FrameMode& mode, BQTypeRef name);

// For each mode, a dictionary that sets it. May throw std::bad_alloc.
Ref<BQMutableArrayRef> MakeFrameModeList();

// What its attachments say about a sample. One without them is a sync sample. An attachment that is there but holds
// no boolean is neither true nor false: such a NotSync makes no sync sample, and such an IsDependedOnByOthers no
// droppable one, yet neither makes a frame that depends on others or that others can do without.
struct FrameRole {
  static FrameRole Of(BQDictionaryRef attachments);

  bool IsWanted(FrameMode mode) const;

  bool nonDroppable;  // IsDependedOnByOthers absent or true
  bool dependedOn;    // IsDependedOnByOthers not false
  bool sync;          // NotSync absent or false
  bool partialSync;   // PartialSync true
  bool independent;   // not a NotSync sample without PartialSync
};

}  // namespace kestrix::h264
