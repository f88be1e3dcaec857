// Strings, and constant ones that need neither memory nor start-up work: "avcC"_bq.

#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/brasq/object.h"

struct BQString : kestrix::Instance<BQString> {
  static constexpr char kClassName[] = "BQString";

  constexpr BQString() = default;
  explicit constexpr BQString(std::string_view zeroTerminated) : text(zeroTerminated) {}

  bool Equals(const BQString& other) const { return text == other.text; }
  std::string Description() const { return std::string(text); }

  std::string_view text;  // A literal or the object's tail; a zero follows it.
};

namespace kestrix {

template <size_t Size>
struct StringLiteral {
  constexpr StringLiteral(const char (&literal)[Size]) { std::copy_n(literal, Size, characters); }
  char characters[Size];
};

template <StringLiteral Literal>
inline constinit BQString constantString{std::string_view(Literal.characters, sizeof Literal.characters - 1)};

}  // namespace kestrix

template <kestrix::StringLiteral Literal>
constexpr BQStringRef operator""_bq() {
  return &kestrix::constantString<Literal>;
}

// Defines a constant that a public header declares.
#define KX_DEFINE_STRING(name, text) constinit const BQStringRef name = text##_bq
