// The abstract class of everything that carries attachments.

#pragma once

#include <kestrix/platform/wexa.h>

#include <array>
#include <mutex>

#include "platform/brasq/object.h"

// A kind of buffer derives from Instance<Kind, WXBuffer>.
struct WXBuffer : kestrix::Object {
  static constexpr kestrix::RuntimeClass kClass{"WXBuffer"};
  static constexpr const kestrix::RuntimeClass* kAbstractClass = &kClass;

  std::mutex attachmentsMutex;
  std::array<kestrix::Ref<BQMutableDictionaryRef>, 2> attachments;  // By mode; null until needed.

 protected:
  explicit WXBuffer(const kestrix::RuntimeClass& runtimeClass) : Object(runtimeClass) {}
};

namespace kestrix {

// True for a buffer of any kind, where IsValid asks for a pixel buffer.
inline bool IsBuffer(BQTypeRef object) { return object && Object::From(object)->IsKindOf(WXBuffer::kClass); }

}  // namespace kestrix
