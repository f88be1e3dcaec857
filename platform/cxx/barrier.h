// The edge between C++, where running out of memory throws, and C, where it is a status.

#pragma once

#include <kestrix/platform/zendra_object.h>

#include <new>
#include <stdexcept>

#include "platform/cxx/ref.h"

namespace kestrix {

// Runs the body and gives its result, or the fallback when memory ran out.
template <class Result, class Body>
Result GuardedOr(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  RukSignalErrorAt(BQErrorAllocationFailed);
  return fallback;
}

// Runs a body that returns a status.
template <class Body>
BQStatus Guarded(Body&& body) noexcept {
  return GuardedOr(BQErrorAllocationFailed, body);
}

// Runs a body that returns a Ref, and hands that reference to the caller; null when memory ran out.
template <class Body>
auto GuardedCreate(Body&& body) noexcept {
  return GuardedOr(decltype(body()){}, body).Detach();
}

// The frame of a function with an out parameter: checks the pointer, lets the body fill a Ref and return a status, and
// stores the object on success and null otherwise.
template <class P, class Body>
BQStatus CreateInto(P* out, Body&& body) noexcept {
  if (!out) return RukSignalErrorAt(BQErrorParameter);
  *out = nullptr;
  Ref<P> object;
  const BQStatus status = Guarded([&] { return body(object); });
  if (status == BQSuccess) *out = object.Detach();
  return status;
}

// For platform calls that can fail only for lack of memory: turns that back into the exception.
inline void ThrowIfFailed(BQStatus status) {
  if (status != BQSuccess) throw std::bad_alloc();
}

}  // namespace kestrix

// Returns from the enclosing function when the status is a failure.
#define KX_RETURN_IF_FAILED(expression)                                                 \
  do {                                                                                  \
    if (const BQStatus kxStatus = (expression); kxStatus != BQSuccess) return kxStatus; \
  } while (false)
