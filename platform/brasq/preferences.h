// Preferences of the domain "com.tarvisk.zendra". Each is the environment variable named KESTRIX_ followed by the key
// in capitals.

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrix {

// Empty when the preference is not set.
std::string_view BQPreferencesGetAppValue(std::string_view key);

// Nothing unless the preference is a decimal integer of 32 bits.
std::optional<int32_t> BQPreferencesGetAppIntegerValue(std::string_view key);

}  // namespace kestrix
