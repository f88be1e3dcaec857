// The rectangles of each scaling mode, and the scaler between them.

#include <algorithm>
#include <cmath>

#include "pixeltransfer/conversion_table.h"
#include "pixeltransfer/geometry.h"
#include "pixeltransfer/kernels/bilinear.h"
#include "tests/pixeltransfer/picture.h"

namespace kestrix::test {
namespace {

constexpr uint32_t kBgra = FourCC("BGRA"), k2vuy = FourCC("2vuy"), k420v = FourCC("420v");

// An array can be compared as a whole, and gtest prints all four numbers when it differs.
std::array<int, 4> Numbers(PixelRect rect) { return {rect.x, rect.y, rect.width, rect.height}; }

TEST(Geometry, GivesEachModesRectangles) {
  const Ref<BQTypeRef> letterbox = Retain(kKXScalingMode_Letterbox), trim = Retain(kKXScalingMode_Trim);
  const Ref<BQTypeRef> toAperture = Retain(kKXScalingMode_CropSourceToCleanAperture);
  const SourceShape hd{{kBgra, 1920, 1080}}, vga{{kBgra, 640, 480}};
  // Letterbox shrinks the destination rectangle and trim the source rectangle, both centred. For
  // 1920x1080 into 640x480, letterbox gives 640 * 1080 / 1920 = 360 rows starting at (480 - 360) /
  // 2 = 60, and trim keeps 1080 * 4 / 3 = 1440 columns starting at 240.
  const struct {
    const char* name;
    // A source with 4:3 pixels shows 640x480 as 16:9, hence 360 rows in "wide source pixels". A
    // ratio with a zero spacing counts as square.
    SourceShape source;
    BufferShape destination;
    // The destination's aspect ratio changes the fit too. In "products past 32 bits" 80000x100
    // pixels of 1:800 show a square, so trim keeps 100 of 80000 rows, starting at 39950.
    GeometrySettings settings;
    // An aperture is centred and then moved by its offset: 600 columns of 640, offset by 10, start
    // at 20 + 10 = 30. One that is larger than its buffer, 641 of 640, is ignored. Crops are
    // widened to whole chroma blocks, so columns 3 to 6 become 2 to 7, and are clipped to the
    // buffer.
    PixelRect from, to;
  } cases[] = {
      {"bars above", hd, vga, {letterbox}, {0, 0, 1920, 1080}, {0, 60, 640, 360}},
      {"bars beside", vga, hd, {letterbox}, {0, 0, 640, 480}, {240, 0, 1440, 1080}},
      {"sides trimmed", hd, vga, {trim}, {240, 0, 1440, 1080}, {0, 0, 640, 480}},
      {"top trimmed", vga, hd, {trim}, {0, 60, 640, 360}, {0, 0, 1920, 1080}},
      {"wide source pixels",
       {vga, nullptr, Aspect(4, 3)},
       vga,
       {letterbox, nullptr, Aspect(1, 1)},
       {0, 0, 640, 480},
       {0, 60, 640, 360}},
      {"wide destination pixels", hd, vga, {trim, nullptr, Aspect(4, 3)}, {0, 0, 1920, 1080}, {0, 0, 640, 480}},
      {"huge spacings",
       {hd, nullptr, Aspect(INT32_MAX, INT32_MAX)},
       vga,
       {letterbox},
       {0, 0, 1920, 1080},
       {0, 60, 640, 360}},
      {"zero spacing", {hd, nullptr, Aspect(1, 0)}, vga, {letterbox}, {0, 0, 1920, 1080}, {0, 60, 640, 360}},
      {"products past 32 bits",
       {{kBgra, 100, 80000}},
       {kBgra, 80000, 100},
       {trim, Aperture(80000, 100), Aspect(1, 800)},
       {0, 39950, 100, 100},
       {0, 0, 80000, 100}},
      {"apertures",
       {hd, Aperture(1888, 1062)},
       vga,
       {toAperture, Aperture(600, 400, 10)},
       {16, 9, 1888, 1062},
       {30, 40, 600, 400}},
      {"apertures ignored",
       {hd, Aperture(1888, 1062)},
       vga,
       {nullptr, Aperture(600, 400)},
       {0, 0, 1920, 1080},
       {0, 0, 640, 480}},
      {"aperture too large", hd, vga, {toAperture, Aperture(641, 400)}, {0, 0, 1920, 1080}, {0, 0, 640, 480}},
      {"odd crop", {{k2vuy, 64, 8}}, {k2vuy, 64, 8}, {.sourceCrop = {3, 1, 4, 3}}, {2, 1, 6, 3}, {0, 0, 64, 8}},
      {"odd crop at the edge",
       {{k420v, 63, 7}},
       {k420v, 63, 7},
       {.sourceCrop = {3, 3, INT32_MAX, INT32_MAX}},
       {2, 2, 61, 5},
       {0, 0, 63, 7}},
      {"aligned for the destination",
       {{kBgra, 9, 9}},
       {k420v, 5, 5},
       {.sourceCrop = {1, 1, 3, 9}},
       {0, 0, 4, 9},
       {0, 0, 4, 4}},
      {"rounded buffers", {{k420v, 9, 9}}, {k420v, 5, 5}, {toAperture}, {0, 0, 8, 8}, {0, 0, 4, 4}},
  };
  for (const auto& c : cases) {
    const auto rectangles = PixelTransferSession_ComputeRectangles(c.source, c.destination, c.settings);
    ASSERT_TRUE(rectangles) << c.name;
    EXPECT_EQ(Numbers(RectOf(rectangles->source)), Numbers(c.from)) << c.name;
    EXPECT_EQ(Numbers(RectOf(rectangles->destination)), Numbers(c.to)) << c.name;
  }
}

TEST(Geometry, ApertureAndAspectFollowAStretchedPicture) {
  const SourceShape source{{kBgra, 1920, 1080}, Aperture(1888, 1062), Aspect(1, 1)};
  const auto scaled = PixelTransferSession_ComputeRectangles(source, {kBgra, 1280, 720}, {});
  // Both axes shrink by 2/3, so 1888 becomes 1258.67, rounded to 1259, and 1062 becomes 708. The
  // pixels keep their square shape.
  EXPECT_TRUE(BQEqual(scaled->outputCleanAperture, Aperture(1259, 708)));
  EXPECT_TRUE(BQEqual(scaled->outputPixelAspectRatio, Aspect(1, 1)));

  // The left half, stretched to twice its width: the aperture starts at column 32 and runs to the right edge.
  const auto cropped = PixelTransferSession_ComputeRectangles(source, source, {.sourceCrop = {0, 0, 960, 1080}});
  // In the source the aperture spans columns 16 to 1904. Doubled, it starts at 32 and is cut at
  // 1920, which leaves 1888 columns whose centre lies 16 to the right of the picture's centre. A
  // pixel now covers half its former width, hence the ratio 1:2.
  EXPECT_TRUE(BQEqual(cropped->outputCleanAperture, Aperture(1888, 1062, 16, 0)));
  EXPECT_TRUE(BQEqual(cropped->outputPixelAspectRatio, Aspect(1, 2)));
}

TEST(Geometry, EmptyOrOverflowingRectanglesGetAStatusAndTouchNothing) {
  const Picture source(k420v, 16, 16, 2), destination(k420v, 16, 16);
  const std::vector<uint8_t> before = destination.Pixels();
  for (const BQStringRef mode : {kKXScalingMode_Normal, kKXScalingMode_Letterbox, kKXScalingMode_Trim}) {
    const TransferSession transfer({{kKXPixelTransferPropertyKey_ScalingMode, mode}});
    for (const LNRect crop :
         {LNRect{16, 0, 4, 4}, {3, 3, 0, 4}, {0, 0, -4, 4}, {2e9f, 2e9f, 2e9f, 2e9f}, {-2e9f, 0, 1e9f, 4}}) {
      // Setting these crops succeeds, and the transfer is what refuses them. They start at the
      // right edge, have no width, lie left of the picture once the negative width is turned
      // round, or reach past the range of int32_t.
      ASSERT_EQ(transfer.Set(kCrop, RectValue(crop)), 0);
      EXPECT_EQ(transfer(source, destination), KXErrorParameter);
    }
    // These widths cannot be held in an int32_t, so the property itself refuses them.
    for (const float width : {1e10f, INFINITY, NAN})
      EXPECT_EQ(transfer.Set(kCrop, RectValue({0, 0, width, 4})), KXErrorParameter);
  }
  // Destination pixels this wide leave the letterboxed picture far less than one column, so its
  // rectangle is empty.
  const TransferSession sliver({{kKXPixelTransferPropertyKey_ScalingMode, kKXScalingMode_Letterbox},
                                {kKXPixelTransferPropertyKey_DestinationPixelAspectRatio, Aspect(INT64_MAX, 1)}});
  EXPECT_EQ(sliver(source, destination), KXErrorParameter);
  EXPECT_EQ(destination.Pixels(), before);
}

TEST(Geometry, BarsAreBlackUnlessAskedNotToBe) {
  for (const bool black : {true, false}) {
    const Picture source(k2vuy, 16, 8), destination(k2vuy, 16, 16, 2), untouched(k2vuy, 16, 16, 2);
    const TransferSession transfer({{"WriteBlackPixelsOutsideDestRect"_bq, black}});
    // A first stretched transfer of the same formats and sizes uses the session before the mode
    // changes, so the next one must notice the new mode rather than repeat the old rectangles.
    ASSERT_EQ(transfer(source, Picture(k2vuy, 16, 16)), 0);
    ASSERT_EQ(transfer.Set(kKXPixelTransferPropertyKey_ScalingMode, kKXScalingMode_Letterbox), 0);
    ASSERT_EQ(transfer(source, destination), 0);
    for (const char component : {'Y', 'U', 'V'}) {
      for (int y = 0; y < 16; ++y) {
        // The 8 source rows land on rows 4 to 11 of 16. Outside them the destination holds video
        // black, or its old pixels when the bars are switched off.
        const int bar = !black ? untouched.At(component, 5, y) : component == 'Y' ? 16 : 128;
        EXPECT_EQ(destination.At(component, 5, y), y >= 4 && y < 12 ? source.At(component, 5, y - 4) : bar) << y;
      }
    }
  }
}

TEST(Geometry, ACopyBetweenEqualStridesLeavesTheSurroundingsAlone) {
  // Equal sizes and formats make it tempting to copy whole rows, padding and all. The crop at (1,
  // 3) must land at (4, 2), where a centred 4x2 aperture starts in 12x6, and the pixels around it
  // must keep their old values.
  const Picture source(kBgra, 12, 6), destination(kBgra, 12, 6, 2), untouched(kBgra, 12, 6, 2);
  const TransferSession transfer({{kKXPixelTransferPropertyKey_ScalingMode, kKXScalingMode_CropSourceToCleanAperture},
                                  {kKXPixelTransferPropertyKey_DestinationCleanAperture, Aperture(4, 2)},
                                  {kCrop, RectValue({1, 3, 4, 2})},
                                  {"WriteBlackPixelsOutsideDestRect"_bq, false}});
  ASSERT_EQ(transfer(source, destination), 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(destination.At('G', x, y),
                x / 4 == 1 && y / 2 == 1 ? source.At('G', x - 3, y + 1) : untouched.At('G', x, y));
}

double Bilinear(const Picture& source, const Picture& destination, char component, int x, int y) {
  const Site site = source.model().sites.at(component);
  const auto locate = [](int position, int shift, int from, int to) {
    // Sample centres are mapped, not corners. From 22 to 14 columns, column 0 reads at 0.5 * 22 /
    // 14 - 0.5 = 0.29. From 22 to 34 it would read at -0.18, which is clamped to the edge sample.
    return std::clamp(((position >> shift) + 0.5) * (from >> shift) / (to >> shift) - 0.5, 0.0, (from >> shift) - 1.0);
  };
  const double u = locate(x, site.shiftX, source.width, destination.width),
               v = locate(y, site.shiftY, source.height, destination.height);
  const auto sample = [&](double column, double row) {
    // Positions here count samples of the component's own plane, while At takes picture
    // coordinates, so they are shifted back.
    return source.At(component, int(column) << site.shiftX, int(row) << site.shiftY);
  };
  const auto along = [&](double row) {
    // On a whole position floor and ceil name the same sample and the weight is 0, so the last
    // column is not overrun.
    return std::lerp(sample(std::floor(u), row), sample(std::ceil(u), row), u - std::floor(u));
  };
  return std::lerp(along(std::floor(v)), along(std::ceil(v)), v - std::floor(v));
}

TEST(Scaler, EveryScalablePairIsItsConversionScaledBilinearly) {
  for (const ConversionPair& pair : ConversionPairs()) {
    if (!pair.scalable) continue;
    SCOPED_TRACE(NameOf(pair.source) + " to " + NameOf(pair.destination));
    const Picture source(pair.source, 22, 6, 3), converted(pair.destination, 22, 6);
    // An unscaled conversion by the session serves as the reference, so what is measured here is
    // the scaling and not the colour conversion.
    ASSERT_EQ(TransferSession()(source, converted), 0);
    // One size narrows and heightens the picture, the other widens and flattens it, so both axes
    // are scaled in both directions. The comparison below allows a rounding difference of one
    // step.
    for (const Picture& scaled : {Picture(pair.destination, 14, 10), Picture(pair.destination, 34, 2)}) {
      const std::vector<uint8_t> guard = scaled.Guard();
      ASSERT_EQ(TransferSession()(source, scaled), 0);
      EXPECT_EQ(scaled.Guard(), guard);
      for (const auto& [component, site] : scaled.model().sites)
        for (int y = 0; y < scaled.height; ++y)
          for (int x = 0; x < scaled.width; ++x)
            ASSERT_NEAR(scaled.At(component, x, y), Bilinear(converted, scaled, component, x, y), 1.05)
                << component << x << "," << y;
    }
  }
}

TEST(Scaler, OddSizesLeaveNoOldPixels) {
  for (const uint32_t format : {k420v, k2vuy, FourCC("y420")}) {
    for (const int size : {1, 7}) {
      // The two destinations start from different seeds. A pixel the scaler failed to write would
      // keep its old value and differ between them.
      const Picture source(kBgra, 5, 3), a(format, size, size, 1), b(format, size, size, 2);
      ASSERT_EQ(TransferSession()(source, a), 0);
      ASSERT_EQ(TransferSession()(source, b), 0);
      for (const char component : {'Y', 'U', 'V'})
        for (int i = 0; i < size * size; ++i)
          EXPECT_EQ(a.At(component, i % size, i / size), b.At(component, i % size, i / size));
    }
  }
}

TEST(Scaler, BothKernelSetsGiveTheSameBytes) {
  // The width grows from 37 to 53 while the height shrinks from 9 to 6. A row of 53 pixels has 212
  // bytes, thirteen 16-byte SSE2 registers and 4 bytes over, so the end of the row is covered as
  // well. Both destinations share a seed, which lets the bytes around the pixels be compared too.
  const Picture source(kBgra, 37, 9), portable(kBgra, 53, 6, 2), sse2(kBgra, 53, 6, 2);
  const auto rows = [](const Picture& picture) {
    return PlaneRows{picture.Plane(0).data, picture.Plane(0).bytesPerRow};
  };
  source.Fill('A', 255);
  // The scaler is called directly, without a session, so that the kernel set can be chosen.
  PlaneScaler({37, 9, 4, 4}, {53, 6, 4, 4}, kScalerKernels_C).Scale(rows(source), rows(portable));
  PlaneScaler({37, 9, 4, 4}, {53, 6, 4, 4}, kScalerKernels_SSE2).Scale(rows(source), rows(sse2));
  EXPECT_EQ(portable.Pixels(), sse2.Pixels());
  EXPECT_EQ(portable.Guard(), sse2.Guard());
}

}  // namespace
}  // namespace kestrix::test
