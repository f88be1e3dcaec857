// The codecs that the registries hold without anybody registering them.

#pragma once

#include <kestrix/plugin.h>

#include <span>

namespace kestrix {

inline constexpr uint32_t kBuiltInForbidsSandbox = 1;
inline constexpr uint32_t kBuiltInIsHardware = 2;
inline constexpr uint32_t kBuiltInIsHidden = 4;

struct BuiltInCodec {
  uint32_t codecType;
  const char* name;
  int32_t rating;
  KXCreateInstanceFunction createInstance;
  uint32_t flags = 0;
  const BQStringRef* requiredKey = nullptr;  // The codec is a candidate only when a specification sets this to true.
  const char* codecName = nullptr;           // Encoders only.
  const char* encoderID = nullptr;           // Encoders only.
};

// In the order of their registration.
std::span<const BuiltInCodec> BuiltInDecoders();
std::span<const BuiltInCodec> BuiltInEncoders();

}  // namespace kestrix
