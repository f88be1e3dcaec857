/*
 * Checks the decoder's output stage: whole pictures written through OrcPicWriter, row pairs
 * converted to video range, and dither noise added to pixels. Write sends one picture through a
 * writer in bands and returns the entire destination buffer, so two kernels are compared on the
 * bytes between the rows too. The row-pair and noise tests call the kernel tables directly, below
 * the writer. The generators are default-seeded, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "orcane/decoder/output/dither_noise.h"
#include "orcane/decoder/output/picture_writer.h"
#include "tests/support/video_range.h"

namespace orcane {
namespace {

using Bytes = std::vector<uint8_t>;

// Wide enough for the position in the noise table to wrap within a row.
constexpr int kWidth = 1408;
constexpr int kHeight = 16;

struct Variant {
  OrcOutputLayout layout;
  bool rangeConvert;
  bool dither;
  const uint8_t* lumaTable;
};

struct Corner {
  int left = 0;
  int top = 0;
};

// Into rows without any alignment, and with the bytes between them.
Bytes Write(const OrcPlaneView& view, const Variant& variant, OrcSimd kernels, int bandRows, Corner corner = {}) {
  // An odd stride of 2819 moves each row to a new alignment. A packed row fills 2816 bytes, which
  // leaves three between rows.
  constexpr int kStride = 2 * kWidth + 3;
  // The spare first byte makes even the first row start at an odd offset. Twice kHeight rows leave
  // room for a second plane behind the first, and the fill makes untouched bytes equal in all
  // results.
  Bytes out(1 + 2 * kHeight * kStride, 0xaa);
  const Block<uint8_t> plane{&out[1], kStride};
  OrcPicWriter writer(
      {variant.layout, plane, plane.At(0, kHeight), variant.rangeConvert, variant.lumaTable, corner.left, corner.top},
      kWidth, variant.dither, kernels);
  // bandRows must divide kHeight, or the last band would run past the picture, and must be even
  // because chroma has one row for two of luma.
  for (int top = 0; top < kHeight; top += bandRows) {
    writer.TakeLines(view.luma.At(0, top), view.chroma.At(0, top / 2), top, top + bandRows);
  }
  return out;
}

TEST(PictureWriter, BothKernelsAndAnyBandsGiveTheSameBytes) {
  OrcPicturePlanes planes;
  ASSERT_EQ(planes.OrcPicPlanesCreate(kWidth, kHeight), OrcOk);
  std::minstd_rand random;
  // About a quarter of the samples are forced to 0 or 255, the ends of the range, where clipping
  // matters.
  for (uint8_t& sample : planes.buffer) sample = static_cast<uint8_t>(random() % 4 ? random() : random() % 2 * 255);
  const Bytes table(planes.buffer.begin(), planes.buffer.begin() + 256);

  // Crop windows that leave the last step short of 16 columns, and one that begins at an odd row.
  for (const Corner corner : {Corner{}, Corner{6, 2}, Corner{3, 5}}) {
    for (int choice = 0; choice < 16; ++choice) {
      // The bits of choice select packed layout, range conversion, dither and luma table: 5 means
      // packed with dither alone.
      const Variant variant{choice & 1 ? kPackedLayout : kBiplanarLayout, (choice & 2) != 0, (choice & 4) != 0,
                            choice & 8 ? table.data() : nullptr};
      EXPECT_EQ(Write(planes.Frame(), variant, OrcSimd::kSse2, 4, corner),
                Write(planes.Frame(), variant, OrcSimd::kPortable, 16, corner))
          << choice << " from " << corner.left << ", " << corner.top;
    }
  }
}

TEST(PictureWriter, TheEndsOfFullRangeBecomeThoseOfVideoRange) {
  OrcPicturePlanes planes;
  ASSERT_EQ(planes.OrcPicPlanesCreate(kWidth, kHeight), OrcOk);
  for (const auto& [sample, chroma, luma] : {std::tuple{0, 16.0, 16.0}, {255, 239.5, 234.5}}) {
    OrcPicFill(planes.Frame(), static_cast<uint8_t>(sample));
    // The omitted members leave dither off and the luma table null, so each byte depends on the
    // sample alone.
    const Bytes out = Write(planes.Frame(), {kPackedLayout, true}, OrcSimd::kSse2, kHeight);
    // Even bytes are chroma and odd ones luma. The tolerance lets 239.5 accept 239 or 240, while
    // 16.0 accepts only 16.
    for (int x = 0; x < 2 * kWidth; ++x) ASSERT_NEAR(out[1 + x], x % 2 ? luma : chroma, 0.5);
  }
}

// Against the formula of the conversion. The writer returns the sum from which the next row pair's place comes:
// each row's samples as 16-bit little-endian words.
TEST(RowWriters, ConvertRangeByTheExactFormula) {
  constexpr int kPairWidth = 64;
  std::minstd_rand random;
  OrcDitherTable table;
  for (uint8_t& entry : table) entry = static_cast<uint8_t>(random());
  for (int round = 0; round < 50; ++round) {
    std::array<Bytes, 3> source;
    for (Bytes& row : source) {
      row.resize(kPairWidth);
      for (uint8_t& sample : row) sample = static_cast<uint8_t>(random() % 3 ? random() : random() % 2 * 255);
    }
    const uint32_t position = random() & kDitherPositionMask;
    Bytes expected(4 * kPairWidth);
    const uint32_t sum = kestrix::test::VideoRangeRowPair([&](int row, int x) { return source[row][x]; },
                                                          [&](int x) { return source[2][x]; }, kPairWidth / 2,
                                                          table.data(), position, expected.data(), 2 * kPairWidth);
    for (const OrcSimd level : {OrcSimd::kPortable, OrcSimd::kSse2}) {
      alignas(16) std::array<uint8_t, 4 * kPairWidth> out;
      const OrcRowPair rows{.source = {source[0].data(), source[1].data(), source[2].data()},
                            .destination = {out.data(), out.data() + 2 * kPairWidth, nullptr},
                            .width = kPairWidth,
                            .lumaTable = nullptr,
                            .noise = table.data(),
                            .position = position};
      const uint32_t next = RowWritersFor(level)[kPackedLayout][kConvertRange](rows);
      ASSERT_EQ(Bytes(out.begin(), out.end()), expected) << "SSE2 " << (level == OrcSimd::kSse2);
      ASSERT_EQ(next, sum & kDitherPositionMask) << "SSE2 " << (level == OrcSimd::kSse2);
    }
  }
}

TEST(DitherNoise, BothKernelsClipAlike) {
  constexpr int kStride = 37;
  std::minstd_rand random;
  std::vector<int8_t> noise(kMbSize * kStride);
  for (int8_t& value : noise) value = static_cast<int8_t>(random());
  Bytes pixels(noise.size());
  // The values wrap to 240..255 and 0..15, close to both ends, where noise soon has to clip: 5 -
  // 16 becomes 245.
  for (uint8_t& sample : pixels) sample = static_cast<uint8_t>(random() % 32 - 16);

  for (const OrcOutputLayout layout : {kBiplanarLayout, kPackedLayout}) {
    Bytes portable = pixels, vector = pixels;
    kNoiseAdders[layout]({&portable[1], kStride}, {noise.data(), kStride});
    kNoiseAddersSse2[layout]({&vector[1], kStride}, {noise.data(), kStride});
    EXPECT_EQ(vector, portable);
    // Two kernels that both did nothing would also agree.
    EXPECT_NE(vector, pixels);
  }
}

}  // namespace
}  // namespace orcane
