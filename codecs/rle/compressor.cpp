/*
 * Codes a picture line by line as skips, repeats and literals, and brings the reference picture up
 * to date in the same pass. The depth selects a UnitFormat, which fixes how units are read,
 * compared and written, and a framing, which fixes how codes are laid out. CompressLines sends
 * every line through a LineCoder; all of them share one framing object, which holds the write
 * position and whether a line has just begun. Nothing checks the end of the output, so the buffer
 * must first be sized with the worst case, which uses the same depth selection.
 */
#include "codecs/rle/compressor.h"

#include <algorithm>

namespace kestrix::rle {
namespace {

// How lines are laid out at every depth but 1.
struct ByteFraming {
  // The skip byte holds the count plus one, so 254 becomes 255, the most a byte can hold.
  static constexpr int kLongestSkip = 254;
  static constexpr size_t kCodeSize = 1;
  uint8_t* out;

  void Put(int byte) { *out++ = static_cast<uint8_t>(byte); }

  // The first skip byte of a line stands bare, while a later one needs a skip code before it:
  // skipping 5 units writes 06 at the start and 00 06 further on.
  void Skip(int units) {
    if (!atLineStart_) Put(kSkipCode);
    Put(units + 1);
    atLineStart_ = false;
  }

  // A line must open with a skip byte even if nothing is skipped, so a first literal of 3 units
  // begins 01 03; later on, the same literal needs only 03.
  void BeginRun(int skippedUnits, int code) {
    if (skippedUnits > 0 || atLineStart_) Skip(skippedUnits);
    Put(code);
  }

  void EndLine() {
    // An unchanged line still takes the bytes 01 FF, because a decoder counts lines by their ends.
    if (atLineStart_) Skip(0);
    Put(kEndOfLineCode);
    atLineStart_ = true;
  }

  // Comes after EndLine, so the zero stands where the next line's skip byte would be and ends the
  // frame.
  void EndFrame() { Put(0); }

  bool atLineStart_ = true;
};

// At depth 1 every run has a skip of its own, and a flag in the first one starts the line.
struct PairFraming {
  // The top bit of the skip byte is taken by the line start flag.
  static constexpr int kLongestSkip = 127;
  static constexpr size_t kCodeSize = 2;
  static constexpr int kLineStartFlag = 0x80;
  uint8_t* out;

  // Skipping 3 units before a literal of 2 writes 83 02 at the start of a line and 03 02 later.
  void BeginRun(int skippedUnits, int code) {
    *out++ = static_cast<uint8_t>(skippedUnits | (atLineStart_ ? kLineStartFlag : 0));
    *out++ = static_cast<uint8_t>(code);
    atLineStart_ = false;
  }

  void Skip(int units) { BeginRun(units, kEndOfLineCode); }

  // The next line's flag closes this one, so only a line without runs needs a pair, 80 FF, to be
  // counted.
  void EndLine() {
    if (atLineStart_) Skip(0);
    atLineStart_ = true;
  }

  void EndFrame() { BeginRun(0, 0); }

  bool atLineStart_ = true;
};

// `kChannels` colour channels of `kChannelBits` each lie in the low bits of a unit; none for indexed pixels.
template <size_t kPictureBytes, size_t kCodedBytes, int kChannels, int kChannelBits, class LineFraming = ByteFraming>
struct UnitFormat {
  using Framing = LineFraming;
  static constexpr size_t kCodedSize = kCodedBytes;
  // Drops the bits above the colour channels, so that they can't make equal colours differ: 0x7FFF
  // for three channels of 5 bits, 0xFFFFFF for three of 8.
  static constexpr uint32_t kMask = kChannels ? UINT32_MAX >> (32 - kChannels * kChannelBits) : UINT32_MAX;

  static uint32_t Load(const uint8_t* line, int x) {
    return LoadBigEndian<kPictureBytes>(line + x * kPictureBytes) & kMask;
  }
  static void Store(uint8_t* line, int x, uint32_t unit) {
    StoreBigEndian<kPictureBytes>(line + x * kPictureBytes, unit);
  }

  static int ColorDistance(uint32_t a, uint32_t b) {
    constexpr uint32_t kChannelMask = (1 << kChannelBits) - 1;
    int sum = 0;
    for (int i = 0; i < kChannels; ++i, a >>= kChannelBits, b >>= kChannelBits) {
      const int difference = static_cast<int>(a & kChannelMask) - static_cast<int>(b & kChannelMask);
      sum += difference * difference;
    }
    return sum;
  }

  // Squares are compared, which spares a root: 0x102030 and 0x132430 differ by 3 and 4, a sum of
  // 25, and match from tolerance 5 on.
  static bool Match(uint32_t a, uint32_t b, int tolerance) {
    return a == b || (kChannels > 0 && tolerance > 0 && ColorDistance(a, b) <= tolerance * tolerance);
  }
};

template <class Unit>
class LineCoder {
 public:
  using Framing = typename Unit::Framing;

  LineCoder(const RLECompressorState& state, int y, Framing& framing)
      : state_(state),
        current_(state.current + y * state.currentBytesPerRow),
        reference_(state.reference + y * state.referenceBytesPerRow),
        framing_(framing) {}

  // Returns the number of units in runs.
  int Code() {
    int coded = 0;
    for (int x = 0; x < state_.unitsPerLine;) {
      int skipped = 0;
      for (; x < state_.unitsPerLine && !IsChanged(x); ++x) ++skipped;
      const bool atEnd = x == state_.unitsPerLine;
      // A wholly unchanged line gets no skips; EndLine alone writes its short form.
      if (atEnd && coded == 0) break;
      // A gap of 300 before a run becomes a skip of 254 and one of 46 given with the run. At the
      // end of the line the remainder is not written.
      for (; skipped > Framing::kLongestSkip + atEnd; skipped -= Framing::kLongestSkip)
        framing_.Skip(Framing::kLongestSkip);
      if (atEnd) break;

      const int length = StartsRepeat(x) ? CodeRepeat(x, skipped) : CodeLiteral(x, skipped);
      x += length;
      coded += length;
    }
    framing_.EndLine();
    return coded;
  }

 private:
  uint32_t At(int x) const { return Unit::Load(current_, x); }

  // False past the end of the line, so callers can look ahead without a bounds check. In a key
  // frame every unit counts as changed and the reference is never read.
  bool IsChanged(int x) const {
    return x < state_.unitsPerLine &&
           (state_.keyFrame || !Unit::Match(At(x), Unit::Load(reference_, x), state_.skipTolerance));
  }

  bool Repeats(int x, uint32_t unit) const { return IsChanged(x) && Unit::Match(At(x), unit, state_.repeatTolerance); }
  bool StartsRepeat(int x) const { return Repeats(x + 1, At(x)); }

  int CodeRepeat(int x, int skipped) {
    const uint32_t unit = At(x);
    // StartsRepeat has already matched the second unit. Later ones are compared with the first,
    // not with their neighbour, so small differences can't add up along the run.
    int length = 2;
    while (length < kLongestRepeat && Repeats(x + length, unit)) ++length;
    framing_.BeginRun(skipped, -length);
    PutUnit(unit);
    // Stores the repeated unit, not the source's own, since that is what the decoder will show.
    for (int i = 0; i < length; ++i) Unit::Store(reference_, x + i, unit);
    return length;
  }

  int CodeLiteral(int x, int skipped) {
    int length = 1;
    while (length < kLongestLiteral && IsChanged(x + length) && !StartsRepeat(x + length)) ++length;
    framing_.BeginRun(skipped, length);
    for (int i = x; i < x + length; ++i) {
      PutUnit(At(i));
      Unit::Store(reference_, i, At(i));
    }
    return length;
  }

  void PutUnit(uint32_t unit) {
    StoreBigEndian<Unit::kCodedSize>(framing_.out, unit);
    framing_.out += Unit::kCodedSize;
  }

  const RLECompressorState state_;
  const uint8_t* current_;
  uint8_t* reference_;
  Framing& framing_;
};

// Lines without change are taken back unless a changed one lies on either side.
template <class Unit>
CompressedFrame CompressLines(const RLECompressorState& state, uint8_t* out) {
  typename Unit::Framing framing{out};
  CompressedFrame frame;
  uint8_t* committedEnd = out;
  for (int y = 0; y < state.lines; ++y) {
    if (const int units = LineCoder<Unit>(state, y, framing).Code()) {
      if (frame.codedUnits == 0) frame.lines.start = y;
      frame.lines.count = y + 1 - frame.lines.start;
      frame.codedUnits += units;
      committedEnd = framing.out;
    }
    // Leading unchanged lines are overwritten by the next line; the range's start accounts for
    // them.
    if (frame.codedUnits == 0) framing.out = out;
  }
  framing.out = committedEnd;
  framing.EndFrame();
  frame.size = framing.out - out;
  return frame;
}

template <class Visit>
auto WithUnitFormat(Depth depth, Visit visit) {
  switch (depth) {
    case Depth::k1:
      return visit(UnitFormat<2, 2, 0, 0, PairFraming>());
    case Depth::kIndexed:
      return visit(UnitFormat<4, 4, 0, 0>());
    case Depth::k16:
      return visit(UnitFormat<2, 2, 3, 5>());
    case Depth::k24:
      // Read as four bytes, written as the low three.
      return visit(UnitFormat<4, 3, 3, 8>());
    default:
      return visit(UnitFormat<4, 4, 4, 8>());
  }
}

}  // namespace

// A skip or a repeat that interrupts a literal saves a unit, which pays for its codes unless units are two bytes.
size_t RLECompressor_WorstCaseSize(const RLECompressorState& state) {
  return WithUnitFormat(state.depth, [&state]<class Unit>(Unit) {
    constexpr size_t kCodeSize = Unit::Framing::kCodeSize, kLineOverhead = 2;
    const size_t units = state.unitsPerLine, literals = (units + kLongestLiteral - 1) / kLongestLiteral;
    const size_t interruptions = Unit::kCodedSize < 3 ? units / 2 + 1 : 0;
    // A line of 320 units at depth 32 needs 1280 bytes of pixels, 3 literal codes and 2 for its
    // first skip and its end: 1285. The end code is added once per frame.
    return state.lines * (units * Unit::kCodedSize + (literals + interruptions) * kCodeSize + kLineOverhead) +
           kCodeSize;
  });
}

CompressedFrame RLECompressor_CompressFrame(const RLECompressorState& state, uint8_t* out) {
  return WithUnitFormat(state.depth, [&]<class Unit>(Unit) { return CompressLines<Unit>(state, out); });
}

}  // namespace kestrix::rle
