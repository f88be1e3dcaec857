// Huffman tables and the decoding of one symbol with the value that follows it (T.81 Annex C, F.2.2).

#pragma once

#include <memory>

#include "codecs/jpeg/bit_source.h"
#include "codecs/jpeg/tables.h"

namespace kestrix::jpeg {

struct HuffmanSymbol {
  static constexpr int kInvalid = 255;  // as the run of a code that the table does not have; it overshoots any block
  static constexpr int kSixteenZeros = 15;  // as the run of a symbol without a value

  int run;
  int value;  // 0 only when no bits follow the code
};

class JPEGHuffmanTable {
 public:
  // False when there is no code, or more of some length than there is room for.
  static bool IsSound(const HuffmanCodes& codes);

  // The codes are sound.
  explicit JPEGHuffmanTable(const HuffmanCodes& codes);

  const HuffmanCodes& codes() const { return codes_; }

  [[gnu::always_inline]] HuffmanSymbol Decode(JPEGBitSource& bits) const {
    bits.Refill();
    Entry entry = lookup_.entries[bits.Peek(kLookupBits)];
    if (entry.length == 0) entry = FindLongCode(bits.Peek(kLongestCode));
    bits.Skip(entry.length);
    return {entry.run, entry.size == 0 ? entry.value : Extend(bits.Take(entry.size), entry.size)};
  }

 private:
  static constexpr int kLookupBits = 11, kLongestCode = 16;

  // Where code and value fit the lookup together, the entry holds the value and counts its bits in `length`.
  struct Entry {
    uint8_t length = 0;  // 0: the code is longer than the lookup
    uint8_t run = 0;
    uint8_t size = 0;  // of the value that is still to be read
    int8_t value = 0;
  };

  // Figure F.12.
  static constexpr int Extend(int bits, int size) { return bits >> (size - 1) ? bits : bits + 1 - (1 << size); }

  struct Lookup {
    std::array<Entry, 1 << kLookupBits> entries;
    std::array<int, kLongestCode + 1> codeEnd;       // by length: one past the last code
    std::array<int, kLongestCode + 1> symbolOffset;  // by length: from a code to its symbol's index
  };

  // Gives out the canonical codes (C.2): the short ones go into the entries, and for the long ones it keeps where
  // the codes of each length end.
  static Lookup JPEGCore_FillHuffmanLookup(const HuffmanCodes& codes);
  static Entry EntryFor(int length, uint8_t symbol);
  static void EnterShortCode(int code, int length, uint8_t symbol, Lookup& lookup);
  Entry FindLongCode(uint32_t bits) const;

  HuffmanCodes codes_;
  Lookup lookup_;
};

// One of the places that a DHT segment fills. The standard tables are shared by all decoders.
class HuffmanSlot {
 public:
  // Builds nothing when the slot already holds that table. Unsound codes empty the slot and give false.
  // Throws std::bad_alloc.
  bool JPEGCore_BuildHuffmanTable(const HuffmanCodes& codes);

  const JPEGHuffmanTable* table() const { return table_; }

 private:
  // Whether the slot holds a table of these very codes.
  bool JPEGCore_HuffmanTableUnchanged(const HuffmanCodes& codes) const { return table_ && table_->codes() == codes; }

  const JPEGHuffmanTable* table_ = nullptr;
  std::unique_ptr<JPEGHuffmanTable> owned_;
};

}  // namespace kestrix::jpeg
