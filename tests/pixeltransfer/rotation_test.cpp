/*
 * Turns pictures through the image rotation session and compares the result, component by
 * component, with positions worked out independently. A Turn holds the settings, opens a fresh
 * session for each transfer and maps a destination pixel back to its source through Origin.
 * ExpectTurned walks the destination through that mapping, so no stored images are needed.
 * Separate tests pin down odd packed widths, sub-image rectangles and the status of refused
 * requests.
 */
#include <cmath>

#include "tests/pixeltransfer/picture.h"

namespace kestrix::test {
namespace {

constexpr uint32_t kFormats[] = {
    32, FourCC("BGRA"), FourCC("y420"), FourCC("420v"), FourCC("420f"), FourCC("2vuy"), FourCC("yuvs")};

struct Turn {
  int degrees;
  bool mirror = false, flip = false;

  bool IsQuarter() const { return degrees % 180 != 0; }

  Ref<KXImageRotationSessionRef> Session() const {
    Ref<KXImageRotationSessionRef> session;
    // Not ASSERT_EQ, because gtest's fatal assertions return without a value and this method has
    // to return a session.
    EXPECT_EQ(KXImageRotationSessionCreate(nullptr, degrees, session.Out()), 0);
    EXPECT_EQ(
        KXSessionSetProperties(session, MakeDictionary({{kKXImageRotationPropertyKey_FlipHorizontalOrientation, mirror},
                                                        {kKXImageRotationPropertyKey_FlipVerticalOrientation, flip}})),
        0);
    return session;
  }

  KXStatus operator()(WXPixelBufferRef source, WXPixelBufferRef destination) const {
    return KXImageRotationSessionTransferImage(Session(), source, destination);
  }

  // Where pixel (x, y) of a destination of this size came from. `pairs` moves it to the first pixel of its pair
  // before the rotation is undone, which is the pixel whose chroma packed 4:2:2 keeps.
  std::pair<int, int> Origin(int x, int y, int width, int height, bool pairs = false) const {
    // Mirror and flip come after the rotation, so they are undone first. Width and height are the
    // destination's: at 90 degrees, pixel (0, 0) of a 3x5 destination comes from (0, 2), the
    // bottom left of the 5x3 source, so the turn is clockwise.
    if (mirror) x = width - 1 - x;
    if (flip) y = height - 1 - y;
    if (pairs) x &= ~1;
    if (degrees == 90) return {y, width - 1 - x};
    if (degrees == 270) return {height - 1 - y, x};
    return degrees == 180 ? std::pair{width - 1 - x, height - 1 - y} : std::pair{x, y};
  }
};

void ExpectTurned(const Picture& source, const Picture& destination, const Turn& turn) {
  for (const auto& [component, site] : destination.model().sites) {
    for (int y = 0; y < destination.height; ++y) {
      for (int x = 0; x < destination.width; ++x) {
        // The last argument is true for chroma halved across but not down, as in 4:2:2. In 4:2:0
        // both shifts are equal and the plain mapping holds.
        const auto [u, v] = turn.Origin(x, y, destination.width, destination.height, site.shiftX > site.shiftY);
        ASSERT_EQ(destination.At(component, x, y), source.At(component, u, v)) << component << " at " << x << "," << y;
      }
    }
  }
}

TEST(Rotation, EveryTurnAndFlipInEveryFormat) {
  for (const uint32_t format : kFormats) {
    const int width = ModelOf(format)->Has('Y') ? 38 : 37, height = ModelOf(format)->Has('Y') ? 18 : 17;
    const Picture source(format, width, height, 5);
    for (int variant = 1; variant < 12; ++variant) {
      // The quotient picks the angle and the remainder the flip, so variant 7 is 180 degrees
      // mirrored. Variant 0 would change nothing, which the session refuses.
      const Turn turn{variant / 3 * 90, variant % 3 == 1, variant % 3 == 2};
      SCOPED_TRACE(NameOf(format) + " variant " + std::to_string(variant));
      const Picture destination(format, turn.IsQuarter() ? height : width, turn.IsQuarter() ? width : height);
      const std::vector<uint8_t> guard = destination.Guard();
      ASSERT_EQ(turn(source, destination), 0);
      ExpectTurned(source, destination, turn);
      EXPECT_EQ(destination.Guard(), guard);

      // The same seed repeats the pixels of source, so a turn that works in place must match
      // destination, and a refused one must leave the picture as it was.
      const Picture inPlace(format, width, height, 5);
      const bool possible = turn.degrees == 0 || (turn.degrees == 180 && WXPixelBufferIsPlanar(inPlace));
      EXPECT_EQ(turn(inPlace, inPlace), possible ? 0 : KXErrorImageRotationNotSupported);
      EXPECT_EQ(inPlace.Pixels(), possible ? destination.Pixels() : source.Pixels());
    }
  }
}

TEST(Rotation, PackedRowsOfOddWidthLoseTheirLastColumnWhenReversed) {
  const Picture source(FourCC("yuvs"), 5, 3), mirrored(source.format, 5, 3, 2), turned(source.format, 3, 5, 2);
  ASSERT_EQ((Turn{0, true}(source, mirrored)), 0);
  // Packed pixels are reversed in whole pairs: columns 0 to 3 come from 3 to 0, and column 4,
  // which has no partner, turns black.
  EXPECT_EQ(mirrored.At('Y', 0, 1), source.At('Y', 3, 1));
  EXPECT_EQ(mirrored.At('Y', 4, 1), 16);
  EXPECT_EQ(mirrored.At('V', 4, 1), 128);

  // At 270 degrees the source columns become rows in reverse order, so column 4 is lost again and
  // row 4 is black. At 90 degrees they keep their order and nothing is lost.
  ASSERT_EQ(Turn{270}(source, turned), 0);
  EXPECT_EQ(turned.At('Y', 2, 0), source.At('Y', 3, 2));
  EXPECT_EQ(turned.At('Y', 2, 4), 16);
  ASSERT_EQ(Turn{90}(source, turned), 0);
  ExpectTurned(source, turned, Turn{90});
}

TEST(Rotation, SubImagesAreWidenedToWholePixelsAndChecked) {
  const Picture source(FourCC("420v"), 20, 12), destination(source.format, 12, 12, 2), before(source.format, 12, 12, 2);
  const auto session = Turn{90}.Session();
  const auto transfer = [&](LNRect from, LNRect to) {
    return KXImageRotationSessionTransferSubImage(session, source, from, destination, to);
  };
  // In order: a shape not swapped for the quarter turn, a right edge at 13 of 12, a negative
  // origin, an empty rectangle, a NaN, and edges at 4e9, past the range of int32_t.
  const std::pair<LNRect, LNRect> refused[] = {
      {{0, 0, 4, 2}, {0, 0, 4, 2}}, {{0, 0, 4, 2}, {11, 0, 2, 4}},  {{-1, 0, 4, 2}, {0, 0, 2, 4}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{NAN, 0, 4, 2}, {0, 0, 2, 4}}, {{2e9f, 0, 2e9f, 2}, {0, 2e9f, 2, 2e9f}}};
  for (const auto& [from, to] : refused) EXPECT_EQ(transfer(from, to), KXErrorImageRotationNotSupported);
  EXPECT_EQ(destination.Pixels(), before.Pixels());

  // The source widens to columns 10 to 15 and rows 4 to 7, and the negative width means columns 2
  // to 5. That is 6x4 into 4x6, and destination (2, 2) comes from (10, 7).
  ASSERT_EQ(transfer({10.5f, 4.2f, 5, 3}, {6, 2, -4, 6}), 0);
  for (const char component : {'Y', 'V'}) {
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        const bool inside = x >= 2 && x < 6 && y >= 2 && y < 8;
        EXPECT_EQ(destination.At(component, x, y),
                  inside ? source.At(component, 8 + y, 9 - x) : before.At(component, x, y));
      }
    }
  }
}

TEST(Rotation, RefusesWhatItDoesNotDo) {
  const Picture a(32, 4, 4), b(32, 4, 4);
  Ref<KXImageRotationSessionRef> session;
  EXPECT_EQ(KXImageRotationSessionCreate(nullptr, 45, session.Out()), KXErrorImageRotationNotSupported);
  // A turn that changes nothing is refused, as is a quarter turn with both flips.
  EXPECT_EQ(Turn{0}(a, b), KXErrorImageRotationNotSupported);
  EXPECT_EQ((Turn{90, true, true}(a, b)), KXErrorImageRotationNotSupported);
  EXPECT_EQ(Turn{90}(a, Picture(FourCC("BGRA"), 4, 4)), KXErrorImageRotationNotSupported);
  EXPECT_EQ(Turn{90}(Picture(FourCC("v210"), 6, 6), Picture(FourCC("v210"), 6, 6)), KXErrorImageRotationNotSupported);
  EXPECT_EQ(Turn{90}(a, nullptr), KXErrorParameter);

  session = Turn{90}.Session();
  // The flip properties take a boolean, and the number 1 does not pass for one.
  EXPECT_EQ(KXSessionSetProperty(session, kKXImageRotationPropertyKey_FlipVerticalOrientation, MakeNumber(1)),
            KXErrorParameter);
  EXPECT_EQ(KXSessionSetProperty(session, kKXImageRotationPropertyKey_ScalingSupported, kBQBooleanTrue),
            KXErrorPropertyNotSupported);
  KXImageRotationSessionInvalidate(session);
  EXPECT_EQ(KXImageRotationSessionTransferImage(session, a, b), KXErrorInvalidSession);
}

}  // namespace
}  // namespace kestrix::test
