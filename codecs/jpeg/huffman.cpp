/*
 * Turns code counts and symbols into tables that resolve codes of up to 11 bits with one lookup
 * and longer ones by a search over the lengths. A slot keeps a table that already matches, else
 * takes a shared default one, and only then builds its own. IsSound must pass before a build,
 * which indexes the lookup by code without checking.
 */
#include "codecs/jpeg/huffman.h"

namespace kestrix::jpeg {
namespace {

// The tables of T.81 Annex K, which all decoders share.
std::array<JPEGHuffmanTable, 4> JPEGCore_BuildDefaultHuffmanTables() {
  return {JPEGHuffmanTable(kStandardHuffmanCodes[0]), JPEGHuffmanTable(kStandardHuffmanCodes[1]),
          JPEGHuffmanTable(kStandardHuffmanCodes[2]), JPEGHuffmanTable(kStandardHuffmanCodes[3])};
}

// Built on first use, and kept for the life of the process.
const std::array<JPEGHuffmanTable, 4>& JPEGVideoDecoder_InitDefaultTables() {
  static const std::array<JPEGHuffmanTable, 4> tables = JPEGCore_BuildDefaultHuffmanTables();
  return tables;
}

const JPEGHuffmanTable* FindStandardTable(const HuffmanCodes& codes) {
  for (const JPEGHuffmanTable& table : JPEGVideoDecoder_InitDefaultTables())
    if (table.codes() == codes) return &table;
  return nullptr;
}

}  // namespace

bool JPEGHuffmanTable::IsSound(const HuffmanCodes& codes) {
  int code = 0;
  for (int length = 1; length <= kLongestCode; ++length) {
    // Codes of this length that are taken, by themselves or by shorter prefixes. Counts of 0, 1, 5
    // give 0, 1, 7, within 2, 4, 8; three codes of length 1 fail, since 3 > 2.
    code = 2 * code + codes.counts[length - 1];
    if (code > 1 << length) return false;
  }
  return code > 0;
}

JPEGHuffmanTable::JPEGHuffmanTable(const HuffmanCodes& codes)
    : codes_(codes), lookup_(JPEGCore_FillHuffmanLookup(codes)) {}

JPEGHuffmanTable::Lookup JPEGHuffmanTable::JPEGCore_FillHuffmanLookup(const HuffmanCodes& codes) {
  Lookup lookup;
  int code = 0, index = 0;
  for (int length = 1; length <= kLongestCode; ++length, code *= 2) {
    lookup.symbolOffset[length] = index - code;
    for (int i = 0; i < codes.counts[length - 1]; ++i, ++code, ++index)
      if (length <= kLookupBits) EnterShortCode(code, length, codes.symbols[index], lookup);
    lookup.codeEnd[length] = code;
  }
  return lookup;
}

JPEGHuffmanTable::Entry JPEGHuffmanTable::EntryFor(int length, uint8_t symbol) {
  return {static_cast<uint8_t>(length), static_cast<uint8_t>(symbol >> 4), static_cast<uint8_t>(symbol & 15)};
}

void JPEGHuffmanTable::EnterShortCode(int code, int length, uint8_t symbol, Lookup& lookup) {
  constexpr int kLargestCombinedSize = 7;
  const int spareBits = kLookupBits - length, size = symbol & 15;
  // A combined value must also fit int8_t, hence at most 7 bits. Symbol 0x03 with a 4-bit code
  // leaves 7 spare bits: its 128 entries have length 7, and value bits 101 give 5, 010 give -5.
  const bool combined = size > 0 && size <= std::min(spareBits, kLargestCombinedSize);
  for (int following = 0; following < 1 << spareBits; ++following) {
    Entry& entry = lookup.entries[code << spareBits | following];
    entry = combined ? EntryFor(length + size, symbol & 0xF0) : EntryFor(length, symbol);
    if (combined) entry.value = static_cast<int8_t>(Extend(following >> (spareBits - size), size));
  }
}

JPEGHuffmanTable::Entry JPEGHuffmanTable::FindLongCode(uint32_t bits) const {
  // Decode comes here only when no short code matched, so the first length whose end lies above
  // the prefix is the right one.
  for (int length = kLookupBits + 1; length <= kLongestCode; ++length) {
    const auto code = static_cast<int>(bits >> (kLongestCode - length));
    if (code < lookup_.codeEnd[length]) return EntryFor(length, codes_.symbols[code + lookup_.symbolOffset[length]]);
  }
  return {.run = HuffmanSymbol::kInvalid, .value = 1};
}

bool HuffmanSlot::JPEGCore_BuildHuffmanTable(const HuffmanCodes& codes) {
  if (JPEGCore_HuffmanTableUnchanged(codes)) return true;
  // Only after the comparison above, which may read the owned table. `table_` is replaced at once,
  // so it does not dangle, and stays null if the build throws.
  owned_.reset();
  table_ = FindStandardTable(codes);
  if (!table_ && JPEGHuffmanTable::IsSound(codes)) {
    owned_ = std::make_unique<JPEGHuffmanTable>(codes);
    table_ = owned_.get();
  }
  return table_ != nullptr;
}

}  // namespace kestrix::jpeg
