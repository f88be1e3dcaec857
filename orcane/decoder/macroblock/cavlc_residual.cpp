// residual_block_cavlc() (H.264 7.3.5.3.2 and 9.2).

#include <array>
#include <bit>

#include "orcane/decoder/macroblock/cavlc_parser.h"

namespace orcane {
namespace {

// A length of 0 goes with kNoSymbol, so a failed look-up consumes no bits.
struct Symbol {
  uint8_t value;
  uint8_t length;
};

// The value of a bit pattern that begins no code word; it fails every range check below.
constexpr uint8_t kNoSymbol = 255;

// Decodes with one look-up, by the number of leading zeros and the `kTail` bits after the first 1.
template <int kMaxZeros, int kTail>
class VlcTable {
 public:
  constexpr VlcTable() { symbols_.fill({kNoSymbol, 0}); }

  // Fills every entry whose index starts with the code. With a kTail of 5, the code 00101 has two
  // zeros and the tail 01, so first is 2 * 32 + 8 = 72 and its three free bits give it entries 72
  // to 79.
  constexpr void Add(OrcVlc code, int value) {
    if (code.length == 0) return;
    const int tail = std::bit_width(code.bits) - 1;
    const int first = code.bits == 0 ? code.length << kTail
                                     : (code.length - tail - 1) << kTail | (code.bits - (1 << tail)) << (kTail - tail);
    // A code of zeros only has no first 1. It takes the row of its length and all later rows,
    // since longer runs of zeros start with it too.
    const int end = code.bits == 0 ? static_cast<int>(symbols_.size()) : first + (1 << (kTail - tail));
    for (int i = first; i < end; ++i) symbols_[i] = {static_cast<uint8_t>(value), code.length};
  }

  Symbol Find(uint64_t window) const {
    // The added bit caps the count at kMaxZeros, which keeps the index inside symbols_ even for a
    // window of zeros.
    const int zeros = std::countl_zero(window | uint64_t{1} << (63 - kMaxZeros));
    return symbols_[(zeros << kTail) + static_cast<int>(window << zeros << 1 >> (64 - kTail))];
  }

 private:
  std::array<Symbol, (kMaxZeros + 1) << kTail> symbols_;
};

// One table for each row of `codes`, whose values are their places in the row.
template <size_t kTables, size_t kCodes>
constexpr auto MakeTables(const OrcVlc (&codes)[kTables][kCodes]) {
  std::array<VlcTable<11, 2>, kTables> tables;
  for (size_t table = 0; table < kTables; ++table)
    for (size_t value = 0; value < kCodes; ++value) tables[table].Add(codes[table][value], static_cast<int>(value));
  return tables;
}

// The value is 4 * TotalCoeff + TrailingOnes.
constexpr auto MakeCoeffTokenTables() {
  std::array<VlcTable<15, 5>, std::size(kOrcCoeffToken)> tables;
  for (size_t table = 0; table < tables.size(); ++table)
    for (int value = 0; value < 4 * 17; ++value) tables[table].Add(kOrcCoeffToken[table][value / 4][value % 4], value);
  return tables;
}

// Every table of the block reader.
struct OrcCavlcTableSet {
  decltype(MakeCoeffTokenTables()) coeffToken;  // by coeff_token class
  decltype(MakeTables(kOrcTotalZeros)) totalZeros;
  decltype(MakeTables(kOrcTotalZerosChromaDc)) totalZerosChromaDc;
  decltype(MakeTables(kOrcRunBefore)) runBefore;
  // Entry 0 is never used, as ReadLevels raises suffixLength to 1 first; INT_MAX stops the growth
  // at 6.
  int suffixThresholds[7];  // the magnitude above which suffixLength grows (9.2.2.1)
};

constexpr OrcCavlcTableSet kCavlcTables = {MakeCoeffTokenTables(),
                                           MakeTables(kOrcTotalZeros),
                                           MakeTables(kOrcTotalZerosChromaDc),
                                           MakeTables(kOrcRunBefore),
                                           {0, 3, 6, 12, 24, 48, INT_MAX}};

// A prefix of 24 has a suffix of 21 bits: 24 + 1 + 21 = 46 bits, which still fit in one window.
constexpr int kMaxLevelPrefix = 24;
constexpr int kMaxLevel = 65535;

// levelCode, or -1 where level_prefix is longer than any stream may have it.
[[gnu::always_inline]] inline int ReadLevelCode(OrcBitReader& reader, int suffixLength) {
  const uint64_t window = reader.Peek64();
  const int prefix = std::countl_zero(static_cast<uint32_t>(window >> 32) | 1);
  // Keeps the 1 that ends the prefix on top of the suffix and then subtracts it, so a size of 0
  // gives 0 without a shift by 64.
  const auto suffix = [&](int size) {
    reader.Skip(prefix + 1 + size);
    return static_cast<int>(window << prefix >> (63 - size)) - (1 << size);
  };
  if (prefix < 14) [[likely]]
    return (prefix << suffixLength) + suffix(suffixLength);
  if (prefix == 14) return (14 << suffixLength) + suffix(suffixLength == 0 ? 4 : suffixLength);
  if (prefix > kMaxLevelPrefix) return -1;
  // Continues where the shorter prefixes end: at suffixLength 0, prefix 14 reaches 14 + 15 = 29,
  // and prefix 15 starts at 30 + 4096 - 4096 = 30.
  return (15 << std::max(suffixLength, 1)) + (1 << (prefix - 3)) - 4096 + suffix(prefix - 3);
}

// The levels after the trailing ones, from the highest frequency down.
[[gnu::always_inline]] inline bool ReadLevels(OrcBitReader& reader, int trailingOnes, int count, int* levels) {
  int suffixLength = count > 10 && trailingOnes < 3;
  // With fewer than three trailing ones the next level cannot be 1 or -1, so its codes start at
  // magnitude 2: code 0 gives (0 + 4) >> 1 = 2.
  int bias = trailingOnes < 3 ? 4 : 2;
  for (int i = trailingOnes; i < count; ++i, bias = 2) {
    const int code = ReadLevelCode(reader, suffixLength);
    const int magnitude = (code + bias) >> 1, negative = code & 1;
    if (code < 0 || magnitude > kMaxLevel) return false;
    // Negates when the code is odd: code 3 with bias 2 has magnitude 2 and becomes -2.
    levels[i] = (magnitude ^ -negative) + negative;
    // The order matters: a first level of magnitude 4 takes suffixLength from 0 to 1, then past
    // the threshold 3 to 2.
    suffixLength = std::max(suffixLength, 1);
    suffixLength += magnitude > kCavlcTables.suffixThresholds[suffixLength];
  }
  return true;
}

}  // namespace

// Returns the number of coefficients, or -1 for a bad block. On -1 sharedReader has not moved, but
// target may already hold some levels.
template <OrcBlockCategory kCategory>
int OrcCavlcReadBlock(OrcBitReader& sharedReader, int tokenClass, const OrcBlockTarget& target) {
  // An 8x8 block is read as four interleaved parts, so one call fills every fourth place: place 3
  // of the part goes to 12.
  constexpr int kStep = kCategory == kOrcLuma8x8 ? 4 : 1;
  constexpr int kMaxCount = kOrcBlockContexts[kCategory].maxNumCoeff / kStep;

  OrcBitReader reader = sharedReader;
  uint64_t window = reader.Peek64();
  const Symbol token = kCavlcTables.coeffToken[tokenClass].Find(window);
  // kNoSymbol gives a count of 63, which the check against kMaxCount rejects.
  const int count = token.value >> 2, trailingOnes = token.value & 3;
  if (count == 0) {
    sharedReader.Skip(token.length);
    return 0;
  }
  if (count > kMaxCount) return -1;
  reader.Skip(token.length + trailingOnes);

  // Three signs are always taken, as 1 or -1. ReadLevels then overwrites those past trailingOnes,
  // so it has to run afterwards.
  int levels[16];
  for (int i = 0; i < 3; ++i)
    levels[i] = static_cast<int>(static_cast<int64_t>(window << (token.length + i)) >> 63) | 1;
  if (!ReadLevels(reader, trailingOnes, count, levels)) return -1;

  // total_zeros and all the runs together are shorter than one window.
  window = reader.Peek64();
  uint32_t used = 0;
  const auto read = [&](const auto& table) -> int {
    const Symbol symbol = table.Find(window);
    window <<= symbol.length;
    used += symbol.length;
    return symbol.value;
  };
  int zerosLeft = 0;
  // A full block has no room for zeros, and total_zeros is not coded for it.
  if (count < kMaxCount)
    zerosLeft = read(kCategory == kOrcChromaDc ? kCavlcTables.totalZerosChromaDc[count - 1]
                                               : kCavlcTables.totalZeros[count - 1]);
  if (count + zerosLeft > kMaxCount) return -1;
  // A level's place is the number of levels below it plus the zeros left. Three levels with two
  // zeros and runs of 1 and 0 go to places 4, 2 and 1; the last level has no run_before.
  for (int i = 0, before = count - 1;; ++i, --before) {
    target.Put<kCategory>(kStep * (before + zerosLeft), levels[i]);
    if (before == 0) break;
    if (zerosLeft > 0) zerosLeft -= read(kCavlcTables.runBefore[std::min(zerosLeft, 7) - 1]);
    // Catches a run longer than the zeros left, and kNoSymbol, before the next Put could get a
    // negative place.
    if (zerosLeft < 0) return -1;
  }
  sharedReader.Seek(reader.Position() + used);
  return count;
}

// The template is defined in this source file, so a category can be linked from elsewhere only if
// it is instantiated here.
template int OrcCavlcReadBlock<kOrcLumaDc>(OrcBitReader&, int, const OrcBlockTarget&);
template int OrcCavlcReadBlock<kOrcLumaAc>(OrcBitReader&, int, const OrcBlockTarget&);
template int OrcCavlcReadBlock<kOrcLuma4x4>(OrcBitReader&, int, const OrcBlockTarget&);
template int OrcCavlcReadBlock<kOrcChromaDc>(OrcBitReader&, int, const OrcBlockTarget&);
template int OrcCavlcReadBlock<kOrcChromaAc>(OrcBitReader&, int, const OrcBlockTarget&);
template int OrcCavlcReadBlock<kOrcLuma8x8>(OrcBitReader&, int, const OrcBlockTarget&);

}  // namespace orcane
