// The Direct3D 9 interfaces, and ownership of their objects.

#pragma once

#ifdef _WIN32
#include <d3d9.h>
#else
#include "platform/direct3d/declarations.h"
#endif

#include <utility>

namespace kestrix {

constexpr bool Succeeded(HRESULT result) { return result >= 0; }

// Owns one reference to a COM object, or nothing.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ~ComRef() {
    if (object_) object_->Release();
  }

  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  // Takes a new reference to a borrowed object.
  static ComRef Share(Interface& object) {
    ComRef shared;
    object.AddRef();
    shared.object_ = &object;
    return shared;
  }

  Interface* Get() const { return object_; }
  operator Interface*() const { return object_; }
  Interface* operator->() const { return object_; }

  // For the out parameter of a method. Lets go of what was held.
  Interface** Out() {
    *this = {};
    return &object_;
  }

 private:
  Interface* object_ = nullptr;
};

}  // namespace kestrix
