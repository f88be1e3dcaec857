// The pictures are those of scripts/fixtures/jpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/sessions.h"
#include "tests/support/test_data.h"

namespace kestrix::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Neither side is a multiple of 8 and both are odd, so the blocks at the right and bottom edges
// are partly outside the picture and halved chroma has to round up.
constexpr int kWidth = 37, kHeight = 35;
constexpr const char* kSamplings[] = {"420", "422", "444", "mixed", "gray"};
constexpr uint8_t kSof0 = 0xC0, kSof2 = 0xC2, kDht = 0xC4, kSos = 0xDA, kDqt = 0xDB, kDri = 0xDD;

Bytes Image(const std::string& name) { return ReadTestData("jpeg/" + name + ".jpg"); }

// The size is the one that the format description announces; it may differ from the one in the
// image's own frame header.
struct Decoder : DecodeSession {
  explicit Decoder(uint32_t pixelFormat = kWXPixelFormat_ARGB, ZDVideoDimensions size = {kWidth, kHeight})
      : DecodeSession(MakeFormat(kKXCodecType_JPEG, size), WithPixelFormat(pixelFormat)) {}

  Bytes Pixels(const Bytes& image) {
    EXPECT_EQ(Decode(image), 0);
    // A missing picture becomes an empty array, so that the caller's comparison fails instead of
    // reading a null buffer.
    const Ref<WXImageBufferRef> picture = TakeOutputs().at(0).image;
    return picture ? VisibleBytes(picture) : Bytes();
  }
};

// Searches the raw bytes without walking the segments, and returns the image's size if the marker
// is absent.
size_t Find(const Bytes& image, uint8_t marker) {
  const uint8_t code[] = {0xFF, marker};
  return std::search(image.begin(), image.end(), code, code + 2) - image.begin();
}

// Overwrites bytes of the first segment with that marker, counting from its 0xFF.
Bytes Patched(Bytes image, uint8_t marker, size_t offset, const Bytes& bytes) {
  // Offset 1 is the marker code, 2 and 3 are the segment length and 4 is the first byte of
  // content. The bytes are replaced in place, so the image keeps its size.
  std::copy(bytes.begin(), bytes.end(), image.begin() + Find(image, marker) + offset);
  return image;
}

Bytes TakeSegment(Bytes& image, uint8_t marker) {
  // The length field counts itself but not the two marker bytes: a DRI segment with length 4 takes
  // 6 bytes. The marker must be present, as its length is read without a check.
  const auto start = image.begin() + Find(image, marker), end = start + 2 + start[2] * 256 + start[3];
  const Bytes segment(start, end);
  image.erase(start, end);
  return segment;
}

// Cut at the first segment with that marker, and closed with EOI.
Bytes EndedBefore(const Bytes& image, uint8_t marker) {
  Bytes ended(image.begin(), image.begin() + Find(image, marker));
  ended.insert(ended.end(), {0xFF, 0xD9});
  return ended;
}

// Removes every segment with the marker, not just the first; the loop ends when Find returns the
// size of the shortened image.
Bytes Without(Bytes image, uint8_t marker) {
  while (Find(image, marker) < image.size()) TakeSegment(image, marker);
  return image;
}

TEST(Jpeg, RgbIsCloseToAnIndependentDecoder) {
  for (const std::string name : kSamplings) {
    const Bytes expected = ReadTestData("jpeg/" + name + ".rgb");
    const Bytes argb = Decoder().Pixels(Image(name)), bgra = Decoder(kWXPixelFormat_BGRA).Pixels(Image(name));
    ASSERT_EQ(argb.size() * 3, expected.size() * 4);
    double squares = 0;
    for (size_t i = 0; i < argb.size(); ++i) {
      // i ^ 3 reverses the order within each group of four bytes, which turns an ARGB index into
      // the BGRA index of the same channel: 0 and 3 swap, and so do 1 and 2.
      ASSERT_EQ(argb[i], bgra[i ^ 3]);
      // Byte 0 of each pixel is alpha and has to be 255. The others map to packed RGB: i = 5 is
      // the red of pixel 1, at 1 * 3 + 1 - 1 = 3.
      squares += std::pow(argb[i] - (i % 4 ? expected[i / 4 * 3 + i % 4 - 1] : 255), 2);
    }
    // This is the peak signal-to-noise ratio in decibels; 50 dB allows a mean squared error of
    // about 0.65.
    EXPECT_GE(10 * std::log10(255.0 * 255 * expected.size() / squares), 50) << name;
  }
}

// The independent decoder's RGB, taken back to video-range YCbCr and averaged over a rectangle of pixels.
// Chroma is scaled from 0 like luma, not about 128.
class Reference {
 public:
  explicit Reference(const std::string& name) : rgb_(ReadTestData("jpeg/" + name + ".rgb")) {}

  // Says nothing where RGB has been clipped.
  void Expect(int actual, int component, int left, int top, int columns, int rows) {
    double sum = 0;
    for (int i = 0; i < columns * rows; ++i) {
      const uint8_t* pixel = &rgb_.at(3 * ((top + i / columns) * kWidth + left + i % columns));
      if (std::any_of(pixel, pixel + 3, [](uint8_t level) { return level == 0 || level == 255; })) return;
      const double luma = 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
      // Neutral chroma of 128 becomes 16 + 128 * 224 / 255 = 128.44 under this scaling.
      sum += component == 0
                 ? 16 + luma * 219 / 255
                 : 16 + (128 + (component == 1 ? (pixel[2] - luma) / 1.772 : (pixel[0] - luma) / 1.402)) * 224 / 255;
    }
    EXPECT_NEAR(actual, sum / (columns * rows), 1.75) << "component " << component << " at " << left << "," << top;
    ++checked;
  }

  // Counts the comparisons really made, so that a test can tell when clipping has skipped too
  // many.
  int checked = 0;

 private:
  Bytes rgb_;
};

TEST(Jpeg, YCbCrFormatsHoldTheSamePicture) {
  // For 37x35 these are 19 pairs in a row, 1295 luma samples and 19 * 18 = 342 samples in each
  // chroma plane.
  constexpr int kPairs = (kWidth + 1) / 2, kLumaSize = kWidth * kHeight, kChromaSize = kPairs * ((kHeight + 1) / 2);
  for (const std::string name : kSamplings) {
    SCOPED_TRACE(name);
    const Bytes packed = Decoder(kWXPixelFormat_2vuy).Pixels(Image(name)),
                planar = Decoder(kWXPixelFormat_y420).Pixels(Image(name));
    const Bytes biplanar = Decoder(kWXPixelFormat_420v).Pixels(Image(name));
    Reference reference(name);
    for (int i = 0; i < kLumaSize; ++i) {
      const int x = i % kWidth, y = i / kWidth;
      // A 2vuy pair is stored as Cb, Y0, Cr, Y1, so luma sits at index 1 or 3 and chroma at 0 or
      // 2. The odd last column still takes a whole pair.
      const uint8_t* pair = &packed.at(4 * (y * kPairs + x / 2));
      reference.Expect(planar.at(i), 0, x, y, 1, 1);
      ASSERT_TRUE(biplanar.at(i) == planar[i] && pair[1 + x % 2 * 2] == planar[i]);
      // Chroma is checked once for each pair. Column 36 has no right neighbour to average with and
      // is left out.
      for (int c = 0; c < 2 && x % 2 == 0 && x + 1 < kWidth; ++c) {
        reference.Expect(pair[2 * c], 1 + c, x, y, 2, 1);
        // The 4:2:0 planes have one chroma row for two picture rows, so only even rows go on; row
        // 34 has no row below it.
        if (y % 2 != 0 || y + 1 == kHeight) continue;
        const int k = y / 2 * kPairs + x / 2;
        // From 4:2:2 input the expected chroma is that of the upper row alone, while for the other
        // samplings it is the mean of both rows.
        reference.Expect(planar.at(kLumaSize + c * kChromaSize + k), 1 + c, x, y, 2, name == "422" ? 1 : 2);
        ASSERT_EQ(biplanar.at(kLumaSize + 2 * k + c), planar[kLumaSize + c * kChromaSize + k]);
      }
    }
    // Luma can give 1295 checks at most, so passing this needs chroma checks too.
    EXPECT_GT(reference.checked, kLumaSize);
  }
}

TEST(Jpeg, EveryCodingOfAPictureGivesTheSamePixels) {
  Decoder decoder;
  for (const std::string name : kSamplings)
    EXPECT_EQ(decoder.Pixels(Image(name + "_progressive")), decoder.Pixels(Image(name))) << name;

  const Bytes expected = decoder.Pixels(Image("420"));
  // The stripped image has no tables of its own, so the decoder has to supply them; it has just
  // decoded the complete image.
  EXPECT_EQ(decoder.Pixels(Without(Without(Image("420"), kDht), kDqt)), expected);
  EXPECT_EQ(decoder.Pixels(Image("420_restarts")), expected);

  Bytes early = Image("420_progressive");
  // The segment must be taken out before the frame header is searched for, since erasing it can
  // move the header. The restart interval then stands ahead of the frame header and must still
  // apply to the scans.
  const Bytes interval = TakeSegment(early, kDri);
  early.insert(early.begin() + Find(early, kSof2), interval.begin(), interval.end());
  EXPECT_EQ(decoder.Pixels(early), expected);
}

// Three components of 2x2 blocks, 12 in an MCU, are more than T.81 allows but decode: every MCU that the frame
// header admits with one or three components. The scan codes each block as DC 0 and end of block, which is
// mid-grey everywhere (an independent decoder gives 128 too).
TEST(Jpeg, AnMcuOfTwelveBlocksDecodes) {
  // Offset 11 is the first component's sampling byte. The patch sets all three to 0x22 and
  // rewrites the quantiser and component numbers between them.
  Bytes image = Patched(Image("444"), kSof0, 11, {0x22, 0, 2, 0x22, 1, 3, 0x22});
  // A scan header for three components takes 14 bytes with its marker, so this drops all of the
  // coded data.
  image.resize(Find(image, kSos) + 14);
  // MCUs of 16x16 pixels cover 37x35 in 3 * 3 = 9. The four luma blocks take 6 bits each (00 1010)
  // and the eight chroma blocks 4 bits each (00 00): 56 bits, so each MCU fills 7 whole bytes.
  for (int mcu = 0; mcu < 9; ++mcu) image.insert(image.end(), {0x28, 0xA2, 0x8A, 0, 0, 0, 0});
  image.insert(image.end(), {0xFF, 0xD9});
  const Bytes pixels = Decoder().Pixels(image);
  Bytes rgb;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (i % 4 != 0) rgb.push_back(pixels[i]);
  EXPECT_EQ(rgb, Bytes(kWidth * kHeight * 3, 128));
}

TEST(Jpeg, ATallerImageIsCroppedAndOtherSizesAreRefused) {
  for (const char* name : {"420", "420_progressive"}) {
    Bytes top = Decoder().Pixels(Image(name));
    top.resize(kWidth * 9 * 4);
    // Nine rows end inside a block, so the crop cannot simply drop whole blocks.
    EXPECT_EQ(Decoder(kWXPixelFormat_ARGB, {kWidth, 9}).Pixels(Image(name)), top);
    // A width of 32 is narrower than the picture, and 49 is one more than the 48 pixels that three
    // MCUs of 16 cover, so even the padding cannot fill it.
    for (const ZDVideoDimensions size : {ZDVideoDimensions{32, kHeight}, {49, kHeight}, {kWidth, 49}})
      EXPECT_EQ(Decoder(kWXPixelFormat_ARGB, size).Decode(Image(name)), KXErrorVideoDecoderBadData);
  }
}

TEST(Jpeg, ABadImageGetsOneErrorAndTheNextDecodes) {
  const Bytes good = Image("420_restarts"), progressive = Image("420_progressive");
  // Each patch damages one field. {3, 1, 2} claims three codes of one bit where only two exist; a
  // DHT length of 19 leaves room for the class byte and 16 zero counts; 0x20 in the last scan byte
  // refines from bit 2 straight to bit 0.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"cut in the headers", {good.begin(), good.begin() + Find(good, kSos)}},
      {"cut in the scan", {good.begin(), good.end() - 20}},
      {"progressive without its end", {progressive.begin(), progressive.end() - 2}},
      {"progressive without scans", EndedBefore(progressive, kSos)},
      {"lossless", Patched(good, kSof0, 1, {0xC3})},
      {"arithmetic coding", Patched(good, kSof0, 1, {0xC9})},
      {"12 bits", Patched(good, kSof0, 4, {12})},
      {"sampling factor 3", Patched(good, kSof0, 11, {0x31})},
      {"undefined quantiser", Patched(good, kSof0, 12, {3})},
      {"no frame header", Without(good, kSof0)},
      {"quantiser precision 2", Patched(good, kDqt, 4, {0x20})},
      {"too many short codes", Patched(Image("420"), kDht, 5, {3, 1, 2})},
      {"no codes", Patched(good, kDht, 2, {0, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"undefined Huffman table", Patched(good, kSos, 6, {0x33})},
      {"components out of order", Patched(good, kSos, 5, {2, 0x11, 1, 0})},
      {"a scan of no component", Patched(progressive, kSos, 4, {0, 0, 0, 0})},
      {"a component twice", Patched(progressive, kSos, 7, {1, 0})},
      {"DC and AC in one scan", Patched(progressive, kSos, 12, {5})},
      {"refinement by two bits", Patched(progressive, kSos, 13, {0x20})},
  };
  // One decoder takes all the cases in turn, so state left behind by a failed image would show up
  // in the good image that follows it.
  Decoder decoder;
  const Bytes expected = decoder.Pixels(good);
  for (const auto& [name, image] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(decoder.Decode(image), KXErrorVideoDecoderBadData);
    const std::vector<DecodedOutput> outputs = decoder.TakeOutputs();
    EXPECT_TRUE(outputs.size() == 1 && outputs[0].status == KXErrorVideoDecoderBadData && !outputs[0].image);
    EXPECT_EQ(decoder.Pixels(good), expected);
  }
  // Two components are refused once the frame header is read, before the first scan of a progressive image.
  const Bytes twoComponents = Patched(Patched(Image("420"), kSof0, 9, {2}), kSos, 4, {2, 1, 0, 2, 0x11, 0, 63, 0});
  // A scan of no component is bad data by itself, so getting the other error shows that the frame
  // header was judged first.
  const Bytes twoProgressive = Patched(Patched(progressive, kSof2, 9, {2}), kSos, 4, {0});
  for (const Bytes& image : {twoComponents, twoProgressive})
    EXPECT_EQ(decoder.Decode(image), KXErrorVideoDecoderUnsupportedDataFormat);
}

TEST(Jpeg, ThinsFramesOutWithoutCountingThoseNotToBeDisplayed) {
  Decoder decoder;
  EXPECT_EQ(SetProperty(decoder.session, kKXDecompressionPropertyKey_ReducedFrameDelivery, 1.5), KXErrorParameter);
  EXPECT_EQ(SetProperty(decoder.session, kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers, 1),
            KXErrorPropertyReadOnly);
  // The property offers ready-made sets of properties; the second of the five is applied as a
  // whole and here halves the frame rate.
  const Ref<BQTypeRef> tiers = PropertyOf(decoder.session, kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers);
  ASSERT_EQ(ItemsOf(tiers).size(), 5u);
  ASSERT_EQ(KXSessionSetProperties(decoder.session, Cast<BQDictionaryRef>(ItemsOf(tiers)[1])), 0);

  std::string shown;
  for (int frame = 0; frame < 5; ++frame) {
    const auto sample = MakeSampleOf(decoder.format, Image("gray"), frame);
    if (frame == 0) Set(MutableSampleAttachments(sample), kZDSampleAttachmentKey_DoNotDisplay, true);
    ASSERT_EQ(decoder.Decode(sample), 0);
    const DecodedOutput output = decoder.TakeOutputs().at(0);
    EXPECT_EQ(!output.image, output.infoFlags == KXDecodeInfoFrameDropped);
    shown += output.image ? '#' : '.';
  }
  // Frame 0 is hidden and dropped without being counted, so the alternation starts at frame 1:
  // drop, show, drop, show. If it were counted, frames 1 and 3 would be shown instead.
  EXPECT_EQ(shown, "..#.#");
}

}  // namespace
}  // namespace kestrix::test
