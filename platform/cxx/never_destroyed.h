// Process-wide state.

#pragma once

#include <new>

namespace kestrix {

// The one T of the process, made on first use without allocating. It is never destroyed, so threads that outlive main
// can still use it and unloading the library has nothing to run.
template <class T>
T& NeverDestroyed() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* const instance = new (storage) T();
  return *instance;
}

}  // namespace kestrix
