// The statuses of the H.264 library.

#pragma once

#include <cstdint>
#include <new>

namespace orcane {

// 0 or a negative code. The plug-ins hand these values on to clients, so they never change.
using OrcStatus = int32_t;

inline constexpr OrcStatus OrcOk = 0;
inline constexpr OrcStatus OrcErrParam = -50;
inline constexpr OrcStatus OrcErrNoMemory = -108;  // also a thread that cannot be started
inline constexpr OrcStatus OrcErrFormat = -666;    // valid syntax that the library does not support
inline constexpr OrcStatus OrcErrBadData = -8969;
inline constexpr OrcStatus OrcErrState = -8972;
inline constexpr OrcStatus OrcErrRange = -12348;

// Returns from the enclosing function when `expression` gives a status other than OrcOk.
#define ORC_TRY(expression)                                                                                          \
  do {                                                                                                               \
    if (const ::orcane::OrcStatus orcTryStatus = (expression); orcTryStatus != ::orcane::OrcOk) return orcTryStatus; \
  } while (false)

// For work that goes on after a failure.
constexpr void KeepFirstFailure(OrcStatus& kept, OrcStatus status) {
  if (kept == OrcOk) kept = status;
}

// Runs `body`, which returns a status, and turns a failed allocation of a standard container into one.
template <class Body>
[[nodiscard]] OrcStatus CatchNoMemory(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return OrcErrNoMemory;
  }
}

}  // namespace orcane
