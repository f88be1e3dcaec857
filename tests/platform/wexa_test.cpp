/*
 * Checks pixel buffers from creation to reuse: memory layout, size limits, pools, attachments,
 * attribute matching, black fills and registered formats. The tests describe a buffer by an
 * attribute dictionary, make a pool from it and take buffers from the pool, then look at the raw
 * bytes through a lock. Several expect zeros in the bytes they did not write, so they depend on a
 * new buffer starting out cleared.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cxx/media.h"
#include "platform/wexa/black_fill.h"
#include "platform/wexa/pixel_format.h"

namespace kestrix {
namespace {

Ref<WXPixelBufferPoolRef> MakePool(BQDictionaryRef attributes) {
  Ref<WXPixelBufferPoolRef> pool;
  EXPECT_EQ(WXPixelBufferPoolCreate(nullptr, nullptr, attributes, pool.Out()), BQSuccess);
  return pool;
}

Ref<WXPixelBufferRef> BufferFrom(WXPixelBufferPoolRef pool) {
  Ref<WXPixelBufferRef> buffer;
  EXPECT_EQ(WXPixelBufferPoolCreatePixelBuffer(nullptr, pool, buffer.Out()), BQSuccess);
  return buffer;
}

std::string Resolved(std::initializer_list<Boxed> list) {
  Ref<BQDictionaryRef> resolved;
  // The status is not checked: when the attributes cannot be combined the reference stays null and
  // is described as "(null)".
  WXPixelBufferCreateResolvedAttributesDictionary(nullptr, MakeArray(list), resolved.Out());
  return RukBQCopyCompactDescription(resolved);
}

// Codecs write whole macroblocks; no plane may then run into the next or out of the memory.
TEST(Wexa, RowsAreAlignedAndExtendedPixelsExist) {
  for (const uint32_t format : {kWXPixelFormat_420v, kWXPixelFormat_y420, kWXPixelFormat_2vuy, kWXPixelFormat_a2vy,
                                kWXPixelFormat_RGB, kWXPixelFormat_v210, kWXPixelFormat_444f}) {
    SCOPED_TRACE(FourCCText(format));
    // 37 + 11 columns and 21 + 11 rows make 48x32, whole 16x16 macroblocks.
    const auto buffer = BufferFrom(MakePool(MakePixelBufferAttributes({format}, {37, 21}, 11, 11)));
    const PixelFormatLayout& layout = *FindPixelFormatLayout(format);
    const LockedPixels pixels(buffer);
    for (int i = 0; i < layout.planeCount; ++i) {
      const PlaneBlockRecord& blocks = layout.planes[i];
      const PixelPlane plane = pixels.Plane(i);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(plane.data) % 16, 0u);
      EXPECT_EQ(plane.bytesPerRow % 16, 0);
      // The plane reports the visible height, so the loop below runs past it into the extended
      // rows.
      EXPECT_EQ(plane.height, blocks.verticalSubsampling == 2 ? 11 : 21);
      // A plane with a unit of 2 columns and blocks of 2 bytes has 48 / 2 * 2 = 48 bytes in a row.
      const int rowBytes = 48 / blocks.HorizontalUnit() * blocks.BytesPerBlock();
      for (int y = 0; y < 32 / blocks.VerticalUnit(); ++y) {
        // The row must still be zero before it is filled with 0xff. If rows or planes overlapped,
        // bytes written earlier would show up here.
        EXPECT_EQ(std::count(plane.Row(y), plane.Row(y) + rowBytes, 0), rowBytes);
        std::memset(plane.Row(y), 0xff, rowBytes);
      }
    }
  }
}

TEST(Wexa, ImpossibleBuffersAreRefused) {
  Ref<WXPixelBufferRef> buffer;
  const auto create = [&](int32_t width, int32_t height, uint32_t format, BQDictionaryRef attributes = nullptr) {
    return WXPixelBufferCreate(nullptr, width, height, format, attributes, buffer.Out());
  };
  const auto with = [](BQStringRef key, int32_t value) { return MakeDictionary({{key, value}}); };
  EXPECT_EQ(create(16, 16, FourCC("none")), WXErrorUnknownPixelFormat);
  EXPECT_EQ(create(0, 16, kWXPixelFormat_BGRA), WXErrorInvalidSize);
  // 32768 * 16384 pixels of 4 bytes are 2^31 bytes, one more than INT32_MAX.
  EXPECT_EQ(create(32768, 16384, kWXPixelFormat_BGRA), WXErrorInvalidSize);
  EXPECT_EQ(create(INT32_MAX, INT32_MAX, kWXPixelFormat_r4fl), WXErrorInvalidSize);
  EXPECT_EQ(create(16, 16, kWXPixelFormat_BGRA, with(kWXPixelBufferExtendedPixelsTopKey, INT32_MAX)),
            WXErrorInvalidSize);
  EXPECT_EQ(create(16, 16, kWXPixelFormat_BGRA, with(kWXPixelBufferExtendedPixelsRightKey, -1)),
            WXErrorInvalidAttributes);
  // A row of 16 pixels needs 64 bytes.
  EXPECT_EQ(create(16, 16, kWXPixelFormat_BGRA, with(kWXPixelBufferExactBytesPerRowKey, 63)), WXErrorInvalidAttributes);
}

TEST(Wexa, APoolReusesMemoryButNotAttachments) {
  // The first format is unknown, and the pool passes over it to L008.
  const auto pool = MakePool(MakePixelBufferAttributes({FourCC("none"), kWXPixelFormat_L008}, {8, 8}));
  WXPixelBufferPoolSetMaxBufferAge(pool, 0);
  Ref<WXPixelBufferRef> first = BufferFrom(pool);
  const Ref<WXPixelBufferRef> second = BufferFrom(pool);
  EXPECT_NE(WXPixelBufferGetBaseAddress(first), WXPixelBufferGetBaseAddress(second));
  LockedPixels(first).Plane().data[0] = 77;
  Attach(first, "Key"_bq, 1);
  // Dropping the last reference gives the memory back to the pool. The next buffer gets it
  // uncleared, with the 77 still in place, so whoever takes a buffer from a pool must write all
  // the pixels that matter.
  first = nullptr;

  const Ref<WXPixelBufferRef> third = BufferFrom(pool);
  EXPECT_EQ(LockedPixels(third).Plane().data[0], 77);
  EXPECT_EQ(AttachmentOf(third, "Key"_bq), nullptr);
}

TEST(Wexa, OnlyPropagatingAttachmentsPropagate) {
  const auto pool = MakePool(MakePixelBufferAttributes({kWXPixelFormat_L008}, {8, 8}));
  const auto source = BufferFrom(pool);
  const auto destination = BufferFrom(pool);
  Attach(source, "Kept"_bq, 1);
  Attach(source, "Hidden"_bq, 2);
  // The same key is attached again, now as private. This replaces both the value and the mode, so
  // the earlier entry no longer propagates.
  WXBufferSetAttachment(source, "Hidden"_bq, kBQBooleanTrue, kWXAttachmentMode_Private);
  EXPECT_EQ(WXBufferPropagateAttachments(source, destination), BQSuccess);
  EXPECT_EQ(RukBQCopyCompactDescription(WXBufferGetAttachments(destination, kWXAttachmentMode_Propagate)), "{Kept: 1}");
  EXPECT_EQ(AttachmentOf(source, "Hidden"_bq), kBQBooleanTrue);
}

TEST(Wexa, CompatibilityCoversFormatSizeAndExtendedPixels) {
  const auto buffer = BufferFrom(MakePool(MakePixelBufferAttributes({kWXPixelFormat_420v}, {20, 10}, 12, 6)));
  const auto meets = [&](std::initializer_list<uint32_t> formats, int32_t width, int32_t right, int32_t bottom) {
    return WXPixelBufferIsCompatibleWithAttributes(buffer,
                                                   MakePixelBufferAttributes(formats, {width, 10}, right, bottom));
  };
  // One matching format in the list is enough, and the buffer may have more extended pixels than
  // were asked for, here 6 rows for 2.
  EXPECT_TRUE(meets({kWXPixelFormat_BGRA, kWXPixelFormat_420v}, 20, 12, 2));
  EXPECT_FALSE(meets({kWXPixelFormat_420f}, 20, 0, 0));
  // The size must match exactly, even though the 12 extended columns could hold the two extra
  // ones.
  EXPECT_FALSE(meets({kWXPixelFormat_420v}, 22, 0, 0));
  EXPECT_FALSE(meets({kWXPixelFormat_420v}, 20, 13, 0));
  EXPECT_FALSE(meets({kWXPixelFormat_420v}, 20, 0, 7));
}

TEST(Wexa, ResolutionIntersectsListsAndTakesTheLargerExtension) {
  // The common formats keep the order of the first list, 24 before 32. The larger extension wins
  // for each edge, 8 over 2 and 12 over 0.
  EXPECT_EQ(Resolved({MakePixelBufferAttributes({40, 24, 32}, {8, 4}, 8, 0),
                      MakePixelBufferAttributes({32, 24}, {8, 4}, 2, 12)}),
            "{PixelFormatType: [24, 32], Width: 8, Height: 4, ExtendedPixelsRight: 8, ExtendedPixelsBottom: 12}");
  EXPECT_EQ(Resolved({MakePixelBufferAttributes({24}, {8, 4}), MakePixelBufferAttributes({32}, {8, 4})}), "(null)");
  EXPECT_EQ(Resolved({MakePixelBufferAttributes({32}, {8, 4}), MakePixelBufferAttributes({32}, {8, 5})}), "(null)");
  // Eight pixels of 4 bytes fill the exact row of 32 bytes, which leaves no room for the 8
  // extended columns.
  EXPECT_EQ(
      Resolved({MakePixelBufferAttributes({32}, {8, 4}, 8), MakeDictionary({{kWXPixelBufferExactBytesPerRowKey, 32}})}),
      "(null)");
}

TEST(Wexa, BlackFillsEveryTouchedBlockAndStaysInside) {
  const auto packed = BufferFrom(MakePool(MakePixelBufferAttributes({kWXPixelFormat_2vuy}, {8, 1})));
  // Columns 3 and 4 touch the pairs 2-3 and 4-5, so bytes 4 to 11 turn black. The rows from -5 on
  // are clipped to the single row there is.
  ASSERT_TRUE(BlackFill_FillRectangle(packed, 3, -5, 2, 100));
  const uint8_t expected[16] = {0, 0, 0, 0, 128, 16, 128, 16, 128, 16, 128, 16, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(WXPixelBufferGetBaseAddress(packed), expected, sizeof expected), 0);

  const auto planar = BufferFrom(MakePool(MakePixelBufferAttributes({kWXPixelFormat_420v}, {6, 6})));
  ASSERT_TRUE(BlackFill_FillRectangle(planar, 1, 1, 2, 2));
  const LockedPixels pixels(planar);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Luma is black in columns 1 and 2 alone.
      EXPECT_EQ(pixels.Plane(0).Row(y)[x], y >= 1 && x >= 1 && x <= 2 ? 16 : 0);
      // The same pixels touch chroma blocks 0 and 1 in both directions, which makes 4 bytes in
      // each of 2 rows.
      EXPECT_EQ(pixels.Plane(1).Row(y)[x], y < 2 && x < 4 ? 128 : 0);
    }
  }
}

TEST(Wexa, RegisteredFormatsWorkLikeBuiltInOnes) {
  const auto copy = MutableCopy(Adopt(WXPixelFormatDescriptionCreateWithPixelFormatType(nullptr, kWXPixelFormat_a2vy)));
  Set(copy, kWXPixelFormatBitsPerBlock, 24);  // The sum over the planes, which must not be taken for plane 0.
  ASSERT_EQ(WXPixelFormatDescriptionRegisterDescriptionWithPixelFormatType(copy, FourCC("copy")), BQSuccess);
  const auto buffer = BufferFrom(MakePool(MakePixelBufferAttributes({FourCC("copy")}, {8, 1})));
  ASSERT_TRUE(BlackFill_FillRectangle(buffer, 0, 0, 8, 1));
  // Byte 15 is the luma of the eighth pixel, so the fill reached the end of the row. Black is
  // opaque, hence 255 in the alpha plane.
  EXPECT_EQ(LockedPixels(buffer).Plane(0).data[15], 16);
  EXPECT_EQ(LockedPixels(buffer).Plane(1).data[0], 255);

  // Seventeen bytes of black for a block of one byte: the format can be registered, but filling
  // with it reports failure.
  const uint8_t longBlack[17] = {1};
  const auto description =
      MakeDictionary({{kWXPixelFormatBitsPerBlock, 8}, {kWXPixelFormatBlackBlock, MakeData(longBlack)}});
  ASSERT_EQ(WXPixelFormatDescriptionRegisterDescriptionWithPixelFormatType(description, FourCC("long")), BQSuccess);
  EXPECT_FALSE(
      BlackFill_FillRectangle(BufferFrom(MakePool(MakePixelBufferAttributes({FourCC("long")}, {8, 1}))), 0, 0, 8, 1));
  // A block width of 0 is refused at registration, before any layout could divide by it.
  Set(description, kWXPixelFormatBlockWidth, 0);
  EXPECT_EQ(WXPixelFormatDescriptionRegisterDescriptionWithPixelFormatType(description, FourCC("zero")),
            BQErrorParameter);
}

}  // namespace
}  // namespace kestrix
