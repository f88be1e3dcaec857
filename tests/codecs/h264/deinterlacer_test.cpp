/*
 * Runs the two deinterlacing filters on small pictures whose rows each hold one value, so that a
 * single byte column shows the whole result. MakeStriped builds the picture, the filter changes it
 * in place, and Column reads one byte per row back. The columns compared lie at the right edge of
 * the picture.
 */
#include "codecs/h264/deinterlacer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cxx/media.h"

namespace kestrix::h264 {
namespace {

using Rows = std::vector<int>;

// Every byte of row y, in each plane, is rows[y].
Ref<WXPixelBufferRef> MakeStriped(uint32_t format, const Rows& rows) {
  Ref<WXPixelBufferRef> buffer;
  WXPixelBufferCreate(nullptr, 36, static_cast<int32_t>(rows.size()), format, nullptr, buffer.Out());
  const LockedPixels pixels(buffer);
  for (const PixelPlane& plane : {pixels.Plane(0), pixels.Plane(1)}) {
    // A chroma plane of half height uses just the start of rows: six luma rows give chroma rows
    // 11, 90 and 13.
    for (int y = 0; y < plane.height; ++y) std::fill_n(plane.Row(y), plane.bytesPerRow, rows[y]);
  }
  return buffer;
}

Rows Column(WXPixelBufferRef buffer, int byte, int planeIndex = 0) {
  const LockedPixels pixels(buffer);
  const PixelPlane plane = pixels.Plane(planeIndex);
  Rows column;
  for (int y = 0; y < plane.height; ++y) column.push_back(plane.Row(y)[byte]);
  return column;
}

TEST(Deinterlacer, SmoothsColumnsFromTheirOldValuesAndSparesAlpha) {
  const Ref<WXPixelBufferRef> buffer = MakeStriped(kWXPixelFormat_v408, {0, 100, 200});
  ASSERT_EQ(Deinterlacer_VerticalFilter(buffer), KXSuccess);
  // The weights are 1-2-1 with the edge row repeated: (0 + 0 + 100) / 4 is 25. Row 1 would become
  // 106 if it read the new 25 instead of the old 0.
  EXPECT_EQ(Column(buffer, 142), (Rows{25, 100, 175}));
  EXPECT_EQ(Column(buffer, 143), (Rows{0, 100, 200}));
}

TEST(Deinterlacer, RebuildsOneFieldFromTheOther) {
  const Ref<WXPixelBufferRef> planar = MakeStriped(kWXPixelFormat_420v, {11, 90, 13, 80, 20, 70});
  ASSERT_EQ(Deinterlacer_InterpolateField(planar, 0), KXSuccess);
  // Row 3 is the mean of 13 and 20, rounded down. Row 1 repeats row 0 and is not the mean 12; row
  // 5 has no kept row below it and repeats row 4.
  EXPECT_EQ(Column(planar, 35), (Rows{11, 11, 13, 16, 20, 20}));
  EXPECT_EQ(Column(planar, 35, 1), (Rows{11, 11, 13}));

  const Ref<WXPixelBufferRef> packed = MakeStriped(kWXPixelFormat_2vuy, {1, 90, 2, 80, 3});
  ASSERT_EQ(Deinterlacer_InterpolateField(packed, 1), KXSuccess);
  EXPECT_EQ(Column(packed, 71), (Rows{90, 90, 85, 80, 80}));
}

TEST(Deinterlacer, RefusesOtherFormats) {
  EXPECT_EQ(Deinterlacer_VerticalFilter(nullptr), KXErrorParameter);
  EXPECT_EQ(Deinterlacer_VerticalFilter(MakeStriped(kWXPixelFormat_BGRA, {1, 2})), KXErrorParameter);
  // The vertical filter takes v408, but field interpolation does not.
  EXPECT_EQ(Deinterlacer_InterpolateField(MakeStriped(kWXPixelFormat_v408, {1, 2}), 0), KXErrorParameter);
}

}  // namespace
}  // namespace kestrix::h264
