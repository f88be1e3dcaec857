// Every pair of formats against a floating-point model of BT.601 and BT.709.

#include <algorithm>
#include <cmath>
#include <random>

#include "pixeltransfer/conversion_table.h"
#include "pixeltransfer/locked_rect.h"
#include "tests/pixeltransfer/picture.h"

namespace kestrix::test {
namespace {

struct Variant {
  int width, height;
  bool bt709, average;
};

// Odd sizes leave a last chroma sample with fewer pixels than the others: 37 pixels need 19 pairs.
// The 1 by 1 picture has nothing but such an edge.
constexpr Variant kVariants[] = {
    {37, 5, false, false}, {48, 4, true, true}, {19, 3, true, true}, {1, 1, false, false}, {2, 2, true, false}};

// The ideal value of one destination sample, and by how much the kernels may fall below and above it once rounded.
struct Ideal {
  double value;
  int below = 0, above = 0;
};

// Works out one destination sample at a time straight from the source picture, in floating point.
// It keeps references to the picture and to the destination's format, so both must outlive it. A
// null from_ means a 16-bit source, which Rgb unpacks itself.
class Model {
 public:
  Model(const Picture& source, const FormatModel& destination, bool bt709, bool average)
      : source_(source),
        from_(ModelOf(source.format)),
        to_(destination),
        average_(average),
        kr_(bt709 ? 0.2126 : 0.299),
        kb_(bt709 ? 0.0722 : 0.114) {}

  Ideal At(char component, int x, int y) const {
    // Alpha is copied exactly, or is opaque when the source has none.
    if (component == 'A') return {from_ && from_->Has('A') ? double(source_.At('A', x, y)) : 255};
    if (from_ && from_->Has('Y')) return to_.Has('Y') ? Repacked(component, x, y) : FromYCbCr(component, x, y);
    // An RGB result carries no tolerance, so moving between RGB layouts must be exact.
    return to_.Has('Y') ? FromRgb(component, x, y) : Ideal{Rgb(component, x, y)};
  }

 private:
  double Rgb(char component, int x, int y) const {
    if (!from_) {
      const uint8_t* bytes = source_.Plane(0).Row(y) + 2 * x;
      // The low byte comes first; red lies from bit 11, green from bit 5 with six bits, and blue
      // at the bottom.
      const int word = bytes[0] + 256 * bytes[1], bits = component == 'G' ? 6 : 5;
      const int value = word >> (component == 'R' ? 11 : component == 'G' ? 5 : 0) & ((1 << bits) - 1);
      // This equals repeating the top bits below the value: a five-bit 16 becomes 128 * 33 / 32 =
      // 132, and 31 becomes 255.75, floored to 255.
      return std::floor(value * 256.0 / (1 << bits) * (1 + 1.0 / (1 << bits)));
    }
    // Darkness is inverted, and a lightness sample stands for red, green and blue alike.
    return from_->Has('D') ? 255 - source_.At('D', x, y) : source_.At(from_->Has('L') ? 'L' : component, x, y);
  }

  Ideal FromYCbCr(char component, int x, int y) const {
    const double luma = from_->fullRange ? source_.At('Y', x, y) : (source_.At('Y', x, y) - 16) * 255.0 / 219;
    const double gain = from_->fullRange ? 1 : 255.0 / 224;
    const double r = luma + 2 * (1 - kr_) * gain * (source_.At('V', x, y) - 128);
    const double b = luma + 2 * (1 - kb_) * gain * (source_.At('U', x, y) - 128);
    // Green follows from the luma equation once red and blue are known. None of the three is
    // clamped here; that happens in ExpectNearModel, since clamping earlier would shift green.
    const double g = (luma - kr_ * r - kb_ * b) / (1 - kr_ - kb_);
    // The tolerance changes sides with the inversion. A luma of 75.68 may come out as 75 or 76, so
    // darkness may be 180 or 179, where the ideal 179.32 rounds to 179.
    if (component == 'D') return {255 - luma, 0, 1};
    return {component == 'R' ? r : component == 'G' ? g : component == 'B' ? b : luma, 1, 0};
  }

  Ideal FromRgb(char component, int x, int y) const {
    const auto luma = [this](int column, int row) {
      return kr_ * Rgb('R', column, row) + (1 - kr_ - kb_) * Rgb('G', column, row) + kb_ * Rgb('B', column, row);
    };
    if (component == 'Y') return {to_.fullRange ? luma(x, y) : 16 + luma(x, y) * 219 / 255, 1, 1};

    // Chroma with a vertical shift of 1 covers two rows, and the mask finds the upper one: row 3
    // belongs to the pair that starts at 2.
    const int rows = 1 << to_.sites.at(component).shiftY, top = y & -rows;
    double sum = 0, count = 0;
    // Rows and columns beyond the picture are left out of both the sum and the count, so an edge
    // sample is the mean of the pixels that exist.
    for (int row = top; row < std::min(top + rows, source_.height); ++row)
      for (int column = x & ~1; column < std::min((x & ~1) + 2, source_.width); ++column, ++count)
        sum += (Rgb(component == 'U' ? 'B' : 'R', column, row) - luma(column, row)) /
               (2 * (1 - (component == 'U' ? kb_ : kr_)));
    return {128 + sum / count * (to_.fullRange ? 1 : 224.0 / 255), 1, 1};
  }

  Ideal Repacked(char component, int x, int y) const {
    const Site site = to_.sites.at(component), origin = from_->sites.at(component);
    // Rounding down to the first pixel of the destination's block gives all pixels that share a
    // sample the same expected value: with a shift of 1, x = 5 reads from 4.
    x = x >> site.shiftX << site.shiftX;
    y = y >> site.shiftY << site.shiftY;
    int sample = source_.At(component, x, y);
    // Averaging applies only where chroma rows are dropped and the source already has half the
    // columns. The integer division truncates, so 100 and 101 give 100, and an odd last row is
    // averaged with itself.
    if (average_ && site.shiftY > origin.shiftY && origin.shiftX == 1)
      sample = (sample + source_.At(component, x, std::min(y + 1, source_.height - 1))) / 2;

    const double span = component == 'Y' ? 219 : 224;
    if (from_->fullRange == to_.fullRange) return {double(sample)};
    // Range changes are allowed no error beyond rounding. A chroma of 128 becomes 127.5 in full
    // range and rounds to 128; the way back gives 128.44, again 128.
    return {to_.fullRange ? (sample - 16) * 255.0 / span : 16 + sample * span / 255};
  }

  const Picture& source_;
  const FormatModel* from_;
  const FormatModel& to_;
  bool average_;
  double kr_, kb_;
};

// Subsampled components are checked once from every pixel that shares the sample. The ideal is
// rounded half up and clamped before the comparison, and the first mismatch ends this function but
// not its caller.
void ExpectNearModel(const Picture& destination, const Model& model) {
  for (const auto& [component, site] : destination.model().sites) {
    for (int y = 0; y < destination.height; ++y) {
      for (int x = 0; x < destination.width; ++x) {
        const Ideal ideal = model.At(component, x, y);
        const int error = destination.At(component, x, y) - std::clamp(int(std::floor(ideal.value + 0.5)), 0, 255);
        ASSERT_TRUE(error >= -ideal.below && error <= ideal.above)
            << component << " at " << x << "," << y << " is off by " << error;
      }
    }
  }
}

// Converts the same source with a new session, with a session that has served earlier pairs, and
// with the portable kernel directly. The first result is held against the model, or against the
// source for equal formats; the other two must match it byte for byte.
void CheckPair(const ConversionPair& pair, const Variant& variant, const TransferSession& reused) {
  // The seed differs from the destination's default, so a destination left unwritten does not look
  // like a copy of the source.
  const Picture source(pair.source, variant.width, variant.height, 7);
  const Picture fresh(pair.destination, variant.width, variant.height),
      again = {fresh.format, fresh.width, fresh.height};
  // The destinations share a seed and so start with equal margins, which lets one guard serve for
  // the portable picture too.
  const std::vector<uint8_t> guard = fresh.Guard();
  if (variant.bt709) Attach(source, kWXImageBufferYCbCrMatrixKey, kWXImageBufferYCbCrMatrix_ITU_R_709_2);
  const BQStringRef mode = variant.average ? kKXDownsamplingMode_Average : kKXDownsamplingMode_Decimate;

  ASSERT_EQ(TransferSession({{kKXPixelTransferPropertyKey_DownsamplingMode, mode}})(source, fresh), 0);
  EXPECT_EQ(fresh.Guard(), guard);
  // The destination's own tag must say which matrix was used.
  const bool bt709 = BQEqual(AttachmentOf(fresh, kWXImageBufferYCbCrMatrixKey), kWXImageBufferYCbCrMatrix_ITU_R_709_2);
  if (pair.source == pair.destination)
    EXPECT_EQ(fresh.Pixels(), source.Pixels());
  else
    ExpectNearModel(fresh, Model(source, fresh.model(), bt709, variant.average));

  // The mode is set for each variant because the session still holds the one from the variant
  // before.
  ASSERT_EQ(reused.Set(kKXPixelTransferPropertyKey_DownsamplingMode, mode), 0);
  ASSERT_EQ(reused(source, again), 0);
  EXPECT_EQ(again.Pixels(), fresh.Pixels());

  const Picture portable(pair.destination, variant.width, variant.height);
  // The temporary rectangles last until the end of this statement, so both pictures stay locked
  // while the kernel runs.
  pair.kernel_C({variant.width, variant.height, LockedRect::ForReading(source, {}).planes(),
                 LockedRect::ForWriting(portable, {}).planes(), bt709 ? ColorMatrix::kBt709 : ColorMatrix::kBt601,
                 variant.average});
  EXPECT_EQ(portable.Pixels(), fresh.Pixels());
  EXPECT_EQ(portable.Guard(), guard);
}

TEST(Conversion, EveryPairFollowsTheModel) {
  const TransferSession reused;
  for (const ConversionPair& pair : ConversionPairs()) {
    for (const Variant& variant : kVariants) {
      SCOPED_TRACE(NameOf(pair.source) + " to " + NameOf(pair.destination) + ", width " +
                   std::to_string(variant.width));
      CheckPair(pair, variant, reused);
    }
  }
}

TEST(Conversion, AnEmptyRectangleWritesNothing) {
  for (const ConversionPair& pair : ConversionPairs()) {
    const Picture source(pair.source, 6, 4, 3), destination(pair.destination, 6, 4);
    const std::vector<uint8_t> before = destination.Pixels();
    for (const ConverterKernel kernel : {pair.kernel_C, pair.kernel_SSE2}) {
      // Width and height are zeroed one at a time, so that neither the row loop nor the column
      // loop can hide a fault in the other.
      for (const auto& [width, height] : {std::pair{0, 4}, std::pair{6, 0}}) {
        kernel({width, height, LockedRect::ForReading(source, {}).planes(),
                LockedRect::ForWriting(destination, {}).planes()});
        EXPECT_EQ(destination.Pixels(), before) << NameOf(pair.source) << " to " << NameOf(pair.destination);
      }
    }
  }
}

// Random picks among the samples at the ends of the ranges and around their offsets, where lanes overflow first.
void MakeExtreme(const Picture& picture) {
  constexpr uint8_t kExtremes[] = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 239, 240, 241, 254, 255};
  std::minstd_rand random(11);
  // The second condition gives a buffer that reports no planes its one round.
  for (int i = 0; i < WXPixelBufferGetPlaneCount(picture) || i == 0; ++i) {
    const PixelPlane plane = picture.Plane(i);
    for (int y = 0; y < plane.height; ++y)
      for (int x = 0; x < plane.bytesPerRow; ++x) plane.Row(y)[x] = kExtremes[random() % std::size(kExtremes)];
  }
}

TEST(Conversion, BothTwinsAgreeOnExtremeSamples) {
  for (const ConversionPair& pair : ConversionPairs()) {
    const Picture source(pair.source, 64, 8);
    MakeExtreme(source);
    for (const ColorMatrix matrix : {ColorMatrix::kBt601, ColorMatrix::kBt709}) {
      for (const bool average : {false, true}) {
        const Picture portable(pair.destination, 64, 8), sse2(pair.destination, 64, 8);
        const auto run = [&](ConverterKernel kernel, const Picture& out) {
          kernel({64, 8, LockedRect::ForReading(source, {}).planes(), LockedRect::ForWriting(out, {}).planes(), matrix,
                  average});
        };
        run(pair.kernel_C, portable);
        run(pair.kernel_SSE2, sse2);
        EXPECT_EQ(sse2.Pixels(), portable.Pixels()) << NameOf(pair.source) << " to " << NameOf(pair.destination);
      }
    }
  }
}

TEST(Conversion, GivesTheWorkedColours) {
  // In the first case luma is (81 - 16) * 255 / 219 = 75.68 and red 75.68 + 1.596 * 112 = 254.4,
  // cut to 254, while green and blue fall below zero. The last case expects the BT.601 result
  // despite its tag: red is 81 + 1.402 * 112 = 238.
  const struct {
    uint32_t format;
    BQStringRef matrix;
    std::array<int, 3> rgb;
  } cases[] = {{FourCC("420v"), nullptr, {254, 0, 0}},
               {FourCC("420v"), kWXImageBufferYCbCrMatrix_ITU_R_709_2, {255, 24, 0}},
               {FourCC("420f"), kWXImageBufferYCbCrMatrix_ITU_R_709_2, {255, 35, 10}},
               {FourCC("420f"), kWXImageBufferYCbCrMatrix_SMPTE_240M_1995, {238, 14, 13}}};
  const TransferSession transfer;
  for (const auto& [format, matrix, rgb] : cases) {
    const Picture source(format, 16, 2), out(FourCC("BGRA"), 16, 2);
    source.Fill('Y', 81), source.Fill('U', 90), source.Fill('V', 240);
    Attach(source, kWXImageBufferYCbCrMatrixKey, matrix);
    ASSERT_EQ(transfer(source, out), 0);
    // Pixel (3, 1) has an odd column and row, so its colour comes from a chroma sample shared with
    // its neighbours.
    EXPECT_EQ((std::array<int, 3>{out.At('R', 3, 1), out.At('G', 3, 1), out.At('B', 3, 1)}), rgb);
  }
}

// Each picture has a single colour, so halving the chroma loses nothing and only rounding remains,
// for which 2 is allowed. Column 17 lies beyond the first 16 pixels and checks the end of the row.
TEST(Conversion, PrimariesSurviveTheRoundTripThroughFullRange) {
  for (const char primary : {'R', 'G', 'B'}) {
    const Picture rgb(FourCC("BGRA"), 18, 2), ycbcr(FourCC("420f"), 18, 2), back(FourCC("BGRA"), 18, 2);
    for (const char component : {'R', 'G', 'B'}) rgb.Fill(component, component == primary ? 255 : 0);
    ASSERT_EQ(TransferSession()(rgb, ycbcr), 0);
    ASSERT_EQ(TransferSession()(ycbcr, back), 0);
    for (const char component : {'R', 'G', 'B'})
      for (const int x : {0, 17}) EXPECT_NEAR(back.At(component, x, 0), rgb.At(component, x, 0), 2) << primary;
  }
}

TEST(Conversion, RefusesWhatItWouldHaveToChainOrCannotScale) {
  const struct {
    uint32_t from, to;
    int width;
  } cases[] = {{24, FourCC("BGRA"), 8},
               {FourCC("444v"), FourCC("444v"), 8},
               {FourCC("2vuy"), 24, 16},
               {FourCC("f420"), FourCC("f420"), 16}};
  // The source is always 8 pixels wide, so the cases with a width of 16 would need scaling. A
  // refusal must come before the first byte is written.
  for (const auto& [from, to, width] : cases) {
    const Picture destination(to, width, 8);
    const std::vector<uint8_t> before = destination.Pixels();
    EXPECT_EQ(TransferSession()(Picture(from, 8, 8, 2), destination), KXErrorPixelTransferNotSupported);
    EXPECT_EQ(destination.Pixels(), before);
  }
}

TEST(Conversion, TagsTheChromaThatItWrote) {
  const BQStringRef left = kWXImageBufferChromaLocation_Left, center = kWXImageBufferChromaLocation_Center;
  const BQStringRef is420 = kWXImageBufferChromaSubsampling_420, is422 = kWXImageBufferChromaSubsampling_422;
  // With averaging, the new chroma keeps its vertical place, so left stays left and an untagged
  // source counts as center. Without it the upper row is taken, which moves left to top left and
  // center to top. A null expectation means that the tag must be absent.
  const struct {
    uint32_t from, to;
    BQStringRef mode, sourceLocation, subsampling, location;
  } cases[] = {
      {FourCC("2vuy"), FourCC("420v"), kKXDownsamplingMode_Average, left, is420, left},
      {FourCC("2vuy"), FourCC("420v"), kKXDownsamplingMode_Average, nullptr, is420, center},
      {FourCC("2vuy"), FourCC("420v"), nullptr, nullptr, is420, kWXImageBufferChromaLocation_Top},
      {FourCC("2vuy"), FourCC("420v"), nullptr, left, is420, kWXImageBufferChromaLocation_TopLeft},
      {FourCC("2vuy"), FourCC("yuvs"), nullptr, left, nullptr, left},
      {FourCC("2vuy"), FourCC("BGRA"), nullptr, left, nullptr, nullptr},
      {FourCC("BGRA"), FourCC("2vuy"), nullptr, nullptr, is422, center},
  };
  const TransferSession transfer;
  for (const auto& c : cases) {
    const Picture source(c.from, 4, 4), destination(c.to, 4, 4);
    Attach(source, kWXImageBufferChromaLocationTopFieldKey, c.sourceLocation);
    // A null mode is set as well, since the shared session would otherwise keep averaging from the
    // case before.
    ASSERT_EQ(transfer.Set(kKXPixelTransferPropertyKey_DownsamplingMode, c.mode), 0);
    ASSERT_EQ(transfer(source, destination), 0);
    EXPECT_EQ(TextOf(AttachmentOf(destination, kWXImageBufferChromaSubsamplingKey)), TextOf(c.subsampling));
    EXPECT_EQ(TextOf(AttachmentOf(destination, kWXImageBufferChromaLocationTopFieldKey)), TextOf(c.location));
  }
}

}  // namespace
}  // namespace kestrix::test
