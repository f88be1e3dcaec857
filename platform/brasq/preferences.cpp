/*
 * Reads preferences from environment variables, whose names are a fixed prefix followed by the key
 * in upper case, and returns them as text or as whole numbers.
 */
#include "platform/brasq/preferences.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

namespace kestrix {

std::string_view BQPreferencesGetAppValue(std::string_view key) {
  constexpr std::string_view kPrefix = "KESTRIX_";
  std::array<char, 64> name{};
  // Keeps one zero byte for the terminator getenv needs: after the 8 characters of the prefix, a
  // key may have at most 55.
  if (kPrefix.size() + key.size() >= name.size()) return {};
  std::ranges::transform(key, std::ranges::copy(kPrefix, name.begin()).out,
                         [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  const char* value = std::getenv(name.data());
  return value ? value : "";
}

std::optional<int32_t> BQPreferencesGetAppIntegerValue(std::string_view key) {
  const std::string_view text = BQPreferencesGetAppValue(key);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number that fits: "12" gives 12, "12x" gives nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace kestrix
