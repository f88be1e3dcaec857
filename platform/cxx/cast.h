// Checked conversion of an object of unknown class.

#pragma once

#include <kestrix/platform/brasq.h>
#include <kestrix/platform/wexa.h>
#include <kestrix/platform/zendra.h>

#include <type_traits>

namespace kestrix {

// The classes that the public headers leave incomplete. A class defined with Instance answers for itself.
inline BQTypeID TypeIDOf(BQAllocatorRef) { return BQAllocatorGetTypeID(); }
inline BQTypeID TypeIDOf(BQStringRef) { return BQStringGetTypeID(); }
inline BQTypeID TypeIDOf(BQNumberRef) { return BQNumberGetTypeID(); }
inline BQTypeID TypeIDOf(BQBooleanRef) { return BQBooleanGetTypeID(); }
inline BQTypeID TypeIDOf(BQDataRef) { return BQDataGetTypeID(); }
inline BQTypeID TypeIDOf(BQArrayRef) { return BQArrayGetTypeID(); }
inline BQTypeID TypeIDOf(BQDictionaryRef) { return BQDictionaryGetTypeID(); }
inline BQTypeID TypeIDOf(const WXBuffer*) { return WXPixelBufferGetTypeID(); }
inline BQTypeID TypeIDOf(const WXPixelBufferPool*) { return WXPixelBufferPoolGetTypeID(); }
inline BQTypeID TypeIDOf(ZDFormatDescriptionRef) { return ZDFormatDescriptionGetTypeID(); }
inline BQTypeID TypeIDOf(const ZDBlockBuffer*) { return ZDBlockBufferGetTypeID(); }
inline BQTypeID TypeIDOf(const ZDSampleBuffer*) { return ZDSampleBufferGetTypeID(); }

// The object as a P, such as BQDictionaryRef; null when it is null or of another class.
template <class P>
P Cast(BQTypeRef object) {
  BQTypeID wanted;
  if constexpr (requires { TypeIDOf(P{}); }) {
    wanted = TypeIDOf(P{});
  } else {
    wanted = std::remove_pointer_t<P>::TypeID();
  }
  return object && BQGetTypeID(object) == wanted ? static_cast<P>(const_cast<void*>(object)) : nullptr;
}

// Argument checks: whether what a caller passed really is of its declared class, and whether it is that or null.
template <class T>
bool IsValid(T* object) {
  return Cast<T*>(object) != nullptr;
}

template <class T>
bool IsValidOrNull(T* object) {
  return !object || IsValid(object);
}

}  // namespace kestrix
