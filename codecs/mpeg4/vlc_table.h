// Decodes a variable-length code with one lookup, in a table that the compiler builds from the standard's code words.

#pragma once

#include <span>
#include <string_view>

#include "codecs/mpeg4/bit_reader.h"

namespace kestrix::mpeg4 {

template <class Value>
struct Code {
  const char* word;
  Value value;
};

// kBits is the length of the longest code.
template <class Value, int kBits>
class VlcTable {
 public:
  struct Entry {
    Value value;
    uint8_t length;  // 0 where the bits begin no code.
  };

  constexpr explicit VlcTable(std::span<const Code<Value>> codes) {
    for (const Code<Value>& code : codes) {
      const std::string_view word = code.word;
      uint32_t prefix = 0;
      for (const char bit : word) prefix = 2 * prefix + (bit == '1');
      const Entry entry{code.value, static_cast<uint8_t>(word.size())};
      const int spareBits = kBits - entry.length;
      for (uint32_t i = prefix << spareBits; i < (prefix + 1) << spareBits; ++i) entries_[i] = entry;
    }
  }

  // The code that a reader's window begins with.
  const Entry& Find(uint32_t window) const { return entries_[window >> (32 - kBits)]; }

  // Null when the next bits are no code.
  const Value* Read(MPEG4BitReader& reader) const {
    const Entry& entry = Find(reader.Window());
    reader.SkipBits(entry.length);
    return entry.length ? &entry.value : nullptr;
  }

 private:
  Entry entries_[1 << kBits]{};
};

}  // namespace kestrix::mpeg4
