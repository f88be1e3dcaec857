// The statuses of the MPEG-4 core. Only kOk, kNoMemory and kBadData leave it.

#pragma once

#include <cstdint>

namespace kestrix::mpeg4 {

// clang-format off
enum class [[nodiscard]] Status : int32_t {
  kOk = 0,
  kNoMemory = -108,
  kBadData = -8969,

  kBidirectionalVop = 2,
  kVisualObjectRefused = 7778,
  kLayerRefused = 7779,
  kVopRefused = 7780,

  kBadResyncMarker = -1990,
  kBadPartition = -1991,
  kBadMotionVector = -1994,
  kBadCbpy = -1995,
  kBadMcbpc = -1996,
  kBadCoefficient = -1997,
  kNoStartCode = -1999,
};
// clang-format on

}  // namespace kestrix::mpeg4

// Returns from the enclosing function when the status is a failure.
#define MPEG4_RETURN_IF_FAILED(expression)                                                                       \
  do {                                                                                                           \
    if (const auto mpeg4Status = (expression); mpeg4Status != ::kestrix::mpeg4::Status::kOk) return mpeg4Status; \
  } while (false)
