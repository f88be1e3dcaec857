/*
 * Checks how input pictures become planes with interleaved chroma, and how PSNR is measured on
 * such planes. Most conversion tests follow one path: create planes holding a known filler,
 * convert into them, then copy the visible samples out as one planar run of luma, Cb and Cr and
 * compare. The row kernels are also run directly, SSE2 against portable.
 */
#include "orcane/encoder/input_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "orcane/encoder/input_kernels.h"
#include "orcane/encoder/psnr.h"

namespace orcane {
namespace {

using Bytes = std::vector<uint8_t>;

// The generator has its default seed and is shared, so the bytes a test gets depend on the calls
// made before it in the same run.
Bytes RandomBytes(size_t count) {
  static std::mt19937 random;
  Bytes bytes(count);
  std::generate(bytes.begin(), bytes.end(), [] { return static_cast<uint8_t>(random()); });
  return bytes;
}

OrcPicturePlanes Planes(int width, int height) {
  OrcPicturePlanes planes;
  EXPECT_EQ(planes.OrcPicPlanesCreate(width, height), OrcOk);
  // The filler makes samples that a conversion fails to write show up as 7.
  OrcPicFill(planes.Frame(), 7);
  return planes;
}

Bytes CopyOut(const OrcPicturePlanes& planes) {
  Bytes bytes(OrcPicPlanarSize(planes));
  OrcPicCopyRowsOut(planes, bytes.data());
  return bytes;
}

TEST(InputKernels, Sse2AgreesWithPortableAtEveryWidth) {
  constexpr int kRoom = 100;
  for (int pairs = 1; pairs < 40; ++pairs) {
    const Bytes packed = RandomBytes(8 * pairs);
    const auto run = [&](const OrcInputKernels& kernels) {
      // Four rows of 100 bytes: two of luma, one of chroma, one for interleaveChroma. The longest
      // output is 2 x 39 = 78 bytes, so the 0xee left around it reveals a write past the end by
      // one kernel set. Starting at offset 1 keeps the destinations unaligned.
      Bytes out(4 * kRoom, 0xee);
      kernels.unpackRowPair({&out[1], kRoom}, &out[2 * kRoom + 1], {packed.data(), 4 * pairs}, pairs);
      kernels.interleaveChroma(&out[3 * kRoom + 1], &packed[0], &packed[7 * pairs], pairs);
      return out;
    };
    EXPECT_EQ(run(kOrcInputKernels_SSE2), run(kOrcInputKernels_C)) << pairs;
  }
}

TEST(InputConversion, PackedRowsShareTheirMeanChromaAndAnOddRowKeepsItsOwn) {
  const Bytes packed = {10, 1, 20, 2, 11, 3, 21, 4, 50, 5, 60, 6};
  for (const OrcSimd simd : {OrcSimd::kPortable, OrcSimd::kSse2}) {
    const OrcPicturePlanes planes = Planes(2, 3);
    ASSERT_EQ(OrcApiInputToPlanes({OrcPixelFormat::k2vuy, 2, 3, {packed.data(), 4}}, false, planes, simd), OrcOk);
    // Bytes come as Cb, Y, Cr, Y. Rows 0 and 1 average with rounding up: Cb (10 + 11 + 1) / 2 = 11
    // and Cr (20 + 21 + 1) / 2 = 21. Row 2 has no partner and keeps 50 and 60.
    EXPECT_EQ(CopyOut(planes), (Bytes{1, 2, 3, 4, 5, 6, 11, 50, 21, 60}));
  }
}

TEST(InputConversion, ContiguousPlanesSurviveTheRoundTripAndThePaddingIsGrey) {
  const OrcPicturePlanes planes = Planes(37, 22);
  const Bytes source = RandomBytes(OrcPicPlanarSize(planes));
  OrcInputPicture input = {OrcPixelFormat::k2vuy, 37, 22, {source.data(), 37}};
  input.contiguousPlanes = true;
  ASSERT_EQ(OrcApiInputToPlanes(input, false, planes, OrcSimd::kSse2), OrcOk);
  EXPECT_EQ(CopyOut(planes), source);
  for (int y = 0; y < 32; ++y) {
    for (int x = y < 22 ? 37 : 0; x < 48; ++x) ASSERT_EQ(planes.luma(x, y), kGrey) << x << "," << y;
  }
  // A width of 37 needs 19 chroma pairs, or 38 bytes, and 22 luma rows need 11 chroma rows. Row 11
  // is padding too, but it repeats row 10 rather than being grey, so its first 38 bytes are left
  // out here.
  for (int y = 0; y < 16; ++y) {
    for (int x = y <= 11 ? 38 : 0; x < 48; ++x) ASSERT_EQ(planes.chroma(x, y), kGrey) << x << "," << y;
  }
  EXPECT_TRUE(std::equal(planes.chroma.Row(10), planes.chroma.Row(10) + 48, planes.chroma.Row(11)));
}

TEST(InputConversion, RefusesWhatItCannotRead) {
  const OrcPicturePlanes planes = Planes(2, 2);
  const Bytes samples(8);
  const Block<const uint8_t> plane = {samples.data(), 2};
  const OrcInputPicture kRefused[] = {{OrcPixelFormat::k420v, 4, 2, plane, plane},
                                      {OrcPixelFormat::k420v, 2, 2, plane},
                                      {OrcPixelFormat::k420f, 2, 2, plane, plane, true},
                                      {OrcPixelFormat{0x42475241}, 2, 2, plane, plane}};
  for (const OrcInputPicture& input : kRefused)
    EXPECT_EQ(OrcApiInputToPlanes(input, false, planes, OrcSimd::kSse2), OrcErrBadData);
}

TEST(Psnr, MeasuresEachPlaneWithoutOverflow) {
  const OrcPicturePlanes coded = Planes(320, 240), source = Planes(320, 240);
  OrcPicFill(coded.Frame(), 0);
  OrcPicFill(source.Frame(), 0);
  for (int y = 0; y < 240; ++y) std::fill_n(source.luma.Row(y), 320, 255);  // The squares add up to more than 2^32.
  for (int y = 0; y < 120; ++y) {
    for (int x = 1; x < 320; x += 2) source.chroma(x, y) = 1;
  }
  // Luma sums to 76800 x 255^2 = 4,993,920,000, a mean of 255^2 and so 0 dB. Odd chroma bytes are
  // Cr and differ by 1, giving 10 log10(255^2) = 48.131; Cb is identical.
  const OrcPsnr psnr = OrcPicPsnr(coded.Frame(), source.Frame());
  EXPECT_EQ(psnr.luma, 0.0);
  EXPECT_EQ(psnr.cb, OrcPsnr::kLossless);
  EXPECT_NEAR(psnr.cr, 48.131, 0.001);
  EXPECT_NEAR(psnr.Picture(), (999 + 48.131) / 6, 0.001);
}

}  // namespace
}  // namespace orcane
