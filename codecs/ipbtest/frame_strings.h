// Reading frame strings.

#pragma once

#include <kestrix/ipb.h>

#include <string_view>

namespace kestrix::ipb {

inline std::string_view View(const uint8_t* string) { return {reinterpret_cast<const char*>(string + 1), string[0]}; }

// Wraps around; characters that are not digits count by their distance from '0'.
inline uint32_t DecimalValue(const uint8_t* string) {
  uint32_t value = 0;
  for (const uint8_t character : View(string)) value = value * 10 + character - '0';
  return value;
}

// What a sample says about its frame, and what the decoder has derived.
struct FrameStrings {
  IPBString type{};
  IPBString decodeNumber{};
  IPBString displayNumber{};
  IPBString intended{};
  IPBString actual{};

  bool IsPredictionBad() const { return IPB_AreStringsDifferent(intended, actual); }
};

}  // namespace kestrix::ipb
