// Ownership of reference-counted objects.

#pragma once

#include <kestrix/platform/brasq.h>

#include <concepts>
#include <cstddef>
#include <utility>

namespace kestrix {

// Owns one reference, or nothing. P is the pointer type: Ref<WXPixelBufferRef>, Ref<BQTypeRef>. It is filled by Adopt,
// Retain or Out, and converts to the plain pointer wherever one is borrowed.
template <class P>
class Ref {
 public:
  constexpr Ref() = default;
  constexpr Ref(std::nullptr_t) {}
  Ref(const Ref& other) : object_(other.object_) { BQRetain(object_); }
  Ref(Ref&& other) noexcept : object_(other.Detach()) {}
  template <std::convertible_to<P> Q>
  Ref(Ref<Q> other) : object_(other.Detach()) {}
  ~Ref() { BQRelease(object_); }

  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  P Get() const { return object_; }
  operator P() const { return object_; }
  P operator->() const { return object_; }

  // Gives the reference to the caller.
  [[nodiscard]] P Detach() { return std::exchange(object_, nullptr); }

  // For the out parameter of a Create or Copy function. Lets go of what was held.
  P* Out() {
    BQRelease(Detach());
    return &object_;
  }

 private:
  P object_ = nullptr;
};

// Takes over the reference that a Create or Copy function returned.
template <class T>
Ref<T*> Adopt(T* object) {
  Ref<T*> ref;
  *ref.Out() = object;
  return ref;
}

// Takes a new reference to a borrowed object.
template <class T>
Ref<T*> Retain(T* object) {
  BQRetain(object);
  return Adopt(object);
}

}  // namespace kestrix
