/*
 * Turns the variable-length codes of a block's texture into signed values at their natural
 * positions. The entry points for levels and coefficients differ only in the tables, scan, start
 * position and conversion that they hand to ReadEvents. That loop takes its events from ReadEvent
 * or ReadReversibleEvent, as the syntax asks. Both answer bits that are no code with kNoEvent, so
 * one range check on the position catches bad codes and overlong runs alike.
 */
#include "codecs/mpeg4/coefficients.h"

#include "codecs/mpeg4/frame.h"
#include "codecs/mpeg4/headers.h"
#include "codecs/mpeg4/quantisation.h"
#include "codecs/mpeg4/texture_codes.h"

namespace kestrix::mpeg4 {
namespace {

constexpr int kLastPosition = 63;

// What tells the events of intra blocks from those of inter blocks.
struct EventTables {
  constexpr EventTables(std::span<const Code<TcoefEvent>> codes, const TcoefEvent* reversibleEvents)
      : events(codes), reversibleEvents(reversibleEvents) {
    // Both limits are derived from the code list itself, at compile time for the two tables below.
    // A run or level without a code keeps 0.
    for (const auto& [word, event] : codes) {
      lmax[event.last][event.run] = std::max(lmax[event.last][event.run], event.level);
      rmax[event.last][event.level] = std::max(rmax[event.last][event.level], event.run);
    }
  }

  VlcTable<TcoefEvent, 12> events;
  const TcoefEvent* reversibleEvents;
  // Tables B-19 to B-22: the highest level that has a code at a run, and the highest run at a level.
  uint8_t lmax[2][64]{};
  uint8_t rmax[2][32]{};
};

constexpr EventTables kIntraTables(kIntraTcoefCodes, kIntraReversibleEvents);
constexpr EventTables kInterTables(kInterTcoefCodes, kInterReversibleEvents);
constexpr VlcTable<uint8_t, 15> kReversibleIndices(kReversibleCodes);
constexpr VlcTable<uint8_t, 12> kLumaDCSizes(kLumaDCSizeCodes), kChromaDCSizes(kChromaDCSizeCodes);

struct Event {
  int run;
  int level;
  bool last;
};

// Stands for bits that are no event: its run leaves every block.
constexpr Event kNoEvent = {kLastPosition + 1, 0, true};

// A set flag flips all bits and adds one: 5 becomes -6, then -5. Without it both steps change
// nothing.
constexpr int WithSign(int magnitude, bool negative) { return (magnitude ^ -int{negative}) + negative; }

// How the fixed-length escapes of both kinds of code begin.
Event ReadLastAndRun(MPEG4BitReader& reader) {
  const bool last = reader.MPEG4Core_GetBit();
  const int run = static_cast<int>(reader.MPEG4Core_GetBits(6));
  reader.SkipMarker();
  return {run, 0, last};
}

// The three escape modes of 7.4.1.3.
Event ReadEscapedEvent(MPEG4BitReader& reader, const EventTables& tables) {
  // A first bit of 0 means that the level is raised, 10 that the run is raised, and 11 that last,
  // run and level follow with fixed lengths.
  const bool raisesLevel = !reader.MPEG4Core_GetBit();
  if (!raisesLevel && reader.MPEG4Core_GetBit()) {
    Event event = ReadLastAndRun(reader);
    // Moves the 12 bits to the top and back, which extends their sign: 0xFFF gives -1 and 0x800
    // gives -2048.
    event.level = static_cast<int32_t>(reader.MPEG4Core_GetBits(12) << 20) >> 20;
    reader.SkipMarker();
    return event;
  }
  const TcoefEvent* code = tables.events.Read(reader);
  // An escape may not contain another one.
  if (!code || code->level == kEscape.level) return kNoEvent;
  // An escape reaches the events just beyond the table. If lmax is 5 at the coded run, a coded
  // level of 2 means 7. If rmax is 3 at the coded level, a coded run of 0 means 4.
  const int level = code->level + (raisesLevel ? tables.lmax[code->last][code->run] : 0);
  const int run = code->run + (raisesLevel ? 0 : tables.rmax[code->last][code->level] + 1);
  return {run, WithSign(level, reader.MPEG4Core_GetBit()), code->last != 0};
}

Event ReadReversibleEvent(MPEG4BitReader& reader, const EventTables& tables) {
  const uint8_t* index = kReversibleIndices.Read(reader);
  if (!index) return kNoEvent;
  // Both kinds of block share the reversible code words; only the event behind an index differs.
  const TcoefEvent& code = tables.reversibleEvents[*index];
  const bool sign = reader.MPEG4Core_GetBit();
  if (code.level != kEscape.level) return {code.run, WithSign(code.level, sign), code.last != 0};

  if (!sign) return kNoEvent;  // An escape opens with 00001.
  Event event = ReadLastAndRun(reader);
  const int magnitude = static_cast<int>(reader.MPEG4Core_GetBits(11));
  reader.SkipMarker();
  reader.SkipBits(4);  // It closes with 0000 and the sign.
  event.level = WithSign(magnitude, reader.MPEG4Core_GetBit());
  return event;
}

[[gnu::always_inline]] inline Event ReadEvent(MPEG4BitReader& reader, const EventTables& tables) {
  // One window serves both the code and its sign: a code has at most 12 bits, and the sign is the
  // bit right behind it. Shifting the code out brings the sign to the top.
  const uint32_t window = reader.Window();
  const auto [code, length] = tables.events.Find(window);
  if (code.level != kEscape.level) [[likely]] {
    reader.SkipBits(length + 1);
    return {code.run, WithSign(code.level, window << length >> 31), code.last != 0};
  }
  // Length 0 marks bits that match no code. They have to be told from a real escape before
  // anything is skipped.
  if (length == 0) return kNoEvent;
  reader.SkipBits(length);
  return ReadEscapedEvent(reader, tables);
}

// `convert` makes the stored value of a level.
template <class Convert>
[[gnu::flatten]] Status ReadEvents(MPEG4BitReader& source, TextureSyntax syntax, const EventTables& tables,
                                   const Scan& scan, int position, CoefficientBlock& block, Convert convert) {
  // The source moves on only if the whole block is good. After a failure it still stands at the
  // block's first event, although some values may have been stored.
  MPEG4BitReader reader = source;
  int maxIndex = 0, maxCol = 0, count = 0;
  // A run counts the zeros before a level, and the level takes one position itself. From start 1,
  // runs of 0 and 2 put levels at positions 1 and 4.
  for (bool last = false; !last; ++position, ++count) {
    const Event event =
        syntax == TextureSyntax::kReversible ? ReadReversibleEvent(reader, tables) : ReadEvent(reader, tables);
    position += event.run;
    last = event.last;
    // In the combined form an event on 63 without its last flag goes on to another one, which
    // lands on 64 or beyond and fails the block.
    if (position >= kLastPosition) [[unlikely]] {
      if (position > kLastPosition) return Status::kBadCoefficient;
      last |= syntax != TextureSyntax::kCombined;
    }
    const int index = scan[position];
    block.values[index] = convert(event.level);
    // The highest index also lies in the lowest row reached, but columns need a maximum of their
    // own: indices 3 and 17 give row 2 and column 3.
    maxIndex = std::max(maxIndex, index);
    maxCol = std::max(maxCol, index & (kBlockSize - 1));
  }
  source = reader;
  block.maxRow = maxIndex / kBlockSize;
  block.maxCol = maxCol;
  // Added to, not replaced as the extent is, so that what the caller has already counted stays.
  block.coefCount += count;
  return Status::kOk;
}

constexpr auto kKeepLevel = [](int level) { return static_cast<int16_t>(level); };

}  // namespace

Status MPEG4Core_DecodeDCDiff(MPEG4BitReader& reader, int block, int16_t& difference) {
  const uint8_t* size = (block < kLumaBlocks ? kLumaDCSizes : kChromaDCSizes).Read(reader);
  if (!size) return Status::kBadData;
  difference = static_cast<int16_t>(ReadDifferential(reader, *size));
  // Only differentials of more than 8 bits are followed by a marker.
  if (*size > 8) reader.SkipMarker();
  return Status::kOk;
}

Status MPEG4Core_DecodeIntraLevels(MPEG4BitReader& reader, TextureSyntax syntax, const Scan& scan, int start,
                                   CoefficientBlock& levels) {
  return ReadEvents(reader, syntax, kIntraTables, scan, start, levels, kKeepLevel);
}

Status MPEG4Core_DecodeInterLevels(MPEG4BitReader& reader, TextureSyntax syntax, CoefficientBlock& levels) {
  return ReadEvents(reader, syntax, kInterTables, kZigzagScan, 0, levels, kKeepLevel);
}

Status MPEG4Core_DecodeBlockCoefficients(MPEG4BitReader& reader, TextureSyntax syntax, int quant,
                                         CoefficientBlock& coefficients) {
  // Dequantising event by event leaves the zero positions untouched, so no second pass over the
  // block is needed.
  return ReadEvents(reader, syntax, kInterTables, kZigzagScan, 0, coefficients,
                    [quant](int level) { return MPEG4Core_DequantH263Coefficient(level, quant); });
}

}  // namespace kestrix::mpeg4
