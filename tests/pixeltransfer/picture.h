// Pictures for the tests of this folder, and a description of their formats that owes nothing to the kernels.

#pragma once

#include <gtest/gtest.h>
#include <kestrix/kestrix.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/cxx/media.h"
#include "platform/wexa/pixel_format.h"

namespace kestrix::test {

inline constexpr BQStringRef kCrop = "SourceCropRectangle"_bq;

// Where one component lies: in which plane, at which byte, how far apart, and for how many pixels (as shifts).
struct Site {
  int plane, first, step, shiftX = 0, shiftY = 0;
};

// The sites also decide what gets compared: a test that walks them visits just the components the
// format has.
struct FormatModel {
  bool fullRange;
  std::map<char, Site> sites;  // Y, U, V, R, G, B, A; L for lightness and D for darkness

  bool Has(char component) const { return sites.contains(component); }
};

// Null for the formats that are only copied, and for "L565".
inline const FormatModel* ModelOf(uint32_t format) {
  // The argument is the byte of the first luma sample in each group of four: 1 gives U Y V Y, 0
  // gives Y U Y V. Chroma repeats every four bytes and serves two pixels.
  const auto packed = [](int luma) {
    return std::map<char, Site>{{'Y', {0, luma, 2}}, {'U', {0, 1 - luma, 4, 1}}, {'V', {0, 3 - luma, 4, 1}}};
  };
  // The shift applies to both directions: 1 halves the chroma plane each way, 0 keeps it at full
  // size. U and V alternate in the second plane.
  const auto biplanar = [](int s) {
    return std::map<char, Site>{{'Y', {0, 0, 1}}, {'U', {1, 0, 2, s, s}}, {'V', {1, 1, 2, s, s}}};
  };
  const auto bytes = [](const std::string& order) {
    FormatModel model{true};
    // The position of a letter in the string is its byte, and the length is the step: in BGRA, red
    // is byte 2 of every 4.
    for (const char component : order) model.sites[component] = {0, int(order.find(component)), int(order.size())};
    return model;
  };
  // The table is built on the first call and lives until the program ends, so callers may keep the
  // pointers and references into it.
  static const auto models = [&] {
    const std::map<char, Site> planar = {{'Y', {0, 0, 1}}, {'U', {1, 0, 1, 1, 1}}, {'V', {2, 0, 1, 1, 1}}};
    std::map<uint32_t, FormatModel> all = {{FourCC("2vuy"), {false, packed(1)}},
                                           {FourCC("a2vy"), {false, packed(1)}},
                                           {FourCC("yuvs"), {false, packed(0)}},
                                           {FourCC("yuvf"), {true, packed(0)}},
                                           {FourCC("420v"), {false, biplanar(1)}},
                                           {FourCC("420f"), {true, biplanar(1)}},
                                           {FourCC("444v"), {false, biplanar(0)}},
                                           {FourCC("444f"), {true, biplanar(0)}},
                                           {FourCC("y420"), {false, planar}},
                                           {FourCC("f420"), {true, planar}},
                                           {FourCC("BGRA"), bytes("BGRA")},
                                           {FourCC("RGBA"), bytes("RGBA")},
                                           {32, bytes("ARGB")},
                                           {24, bytes("RGB")},
                                           {40, bytes("D")},
                                           {FourCC("L008"), bytes("L")}};
    // Alpha has a plane of its own here, with one byte per pixel, beside the packed colour.
    all[FourCC("a2vy")].sites['A'] = {1, 0, 1};
    return all;
  }();
  return models.contains(format) ? &models.at(format) : nullptr;
}

inline std::string NameOf(uint32_t format) {
  // Small format codes are plain numbers such as 24 or 32; the others hold four characters, the
  // first in the highest byte.
  if (format < 256) return std::to_string(format);
  return {char(format >> 24), char(format >> 16), char(format >> 8), char(format)};
}

// A pixel buffer of random bytes, with a margin of more random bytes to its right and below it.
class Picture {
 public:
  // An even number, because a plane of half height has only half of these rows below it.
  static constexpr int kMargin = 6;

  // Pictures of equal format, size and seed start out with equal bytes, which the tests use to
  // compare margins between destinations.
  Picture(uint32_t pixelFormat, int columns, int rows, unsigned seed = 1)
      : format(pixelFormat), width(columns), height(rows) {
    const auto attributes = MakePixelBufferAttributes({format}, {width, height}, kMargin, kMargin);
    EXPECT_EQ(WXPixelBufferCreate(nullptr, width, height, format, attributes, buffer_.Out()), 0);
    std::minstd_rand random(seed);
    ForEachByte([&random](uint8_t& byte, bool) { byte = static_cast<uint8_t>(random() >> 8); });
  }

  operator WXPixelBufferRef() const { return buffer_; }
  // Only for formats that ModelOf describes; its null is not checked here, and At and Fill depend
  // on it as well.
  const FormatModel& model() const { return *ModelOf(format); }
  PixelPlane Plane(int index) const { return LockedPixels(buffer_).Plane(index); }

  // The sample that belongs to pixel (x, y).
  uint8_t& At(char component, int x, int y) const {
    // For V of 420v at (5, 3) this gives plane 1, row 1 and byte 1 + 2 * 2 = 5. The reference is
    // writable although the method is const, because the bytes belong to the pixel buffer.
    const Site site = model().sites.at(component);
    return Plane(site.plane).Row(y >> site.shiftY)[site.first + (x >> site.shiftX) * site.step];
  }

  void Fill(char component, uint8_t value) const {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) At(component, x, y) = value;
  }

  // Pixels and Guard split the visited bytes between them, plane by plane and row by row, so equal
  // vectors mean equal bytes at equal places.
  std::vector<uint8_t> Pixels() const { return Collect(true); }
  std::vector<uint8_t> Guard() const { return Collect(false); }

  const uint32_t format;
  const int width, height;

 private:
  // visit(byte, whether it lies in a block of the picture)
  template <class Visit>
  void ForEachByte(Visit visit) const {
    const PixelFormatLayout& layout = *FindPixelFormatLayout(format);
    for (int i = 0; i < layout.planeCount; ++i) {
      const PixelPlane plane = Plane(i);
      const PlaneBlockRecord& block = layout.planes[i];
      // The width is rounded up to whole blocks, so the unused half of a last block counts as
      // picture: 37 pixels in blocks of two pixels and four bytes take 76 bytes.
      const int length = (width + block.HorizontalUnit() - 1) / block.HorizontalUnit() * block.BytesPerBlock();
      // Stops after half the margin's rows, three, since a chroma plane of half height has no more
      // below it.
      for (int y = 0; y < plane.height + kMargin / 2; ++y)
        for (int x = 0; x < plane.bytesPerRow; ++x) visit(plane.Row(y)[x], y < plane.height && x < length);
    }
  }

  std::vector<uint8_t> Collect(bool wanted) const {
    std::vector<uint8_t> bytes;
    ForEachByte([&](uint8_t byte, bool inside) {
      if (inside == wanted) bytes.push_back(byte);
    });
    return bytes;
  }

  Ref<WXPixelBufferRef> buffer_;
};

// Owns one transfer session for as long as it lives. Settings given at construction or through Set
// stay in force for later transfers, so a test that shares a session has to set what it depends
// on.
class TransferSession {
 public:
  TransferSession(std::initializer_list<KeyAndValue> properties = {}) {
    // These are non-fatal checks because a fatal one returns from the function, which a
    // constructor does not allow.
    EXPECT_EQ(KXPixelTransferSessionCreate(nullptr, session_.Out()), 0);
    EXPECT_EQ(KXSessionSetProperties(session_, MakeDictionary(properties)), 0);
  }

  KXPixelTransferSessionRef get() const { return session_; }
  KXStatus Set(BQStringRef key, const Boxed& value) const { return KXSessionSetProperty(session_, key, value.Get()); }
  // The status goes back unchecked, so that a test can expect a refusal as well as a success.
  KXStatus operator()(WXPixelBufferRef source, WXPixelBufferRef destination) const {
    return KXPixelTransferSessionTransferImage(session_, source, destination);
  }

 private:
  Ref<KXPixelTransferSessionRef> session_;
};

inline Ref<BQDictionaryRef> RectValue(LNRect rect) { return Adopt(LNRectCreateDictionaryRepresentation(rect)); }

// All four entries are written, including offsets of zero.
inline Ref<BQDictionaryRef> Aperture(int width, int height, int offsetX = 0, int offsetY = 0) {
  return MakeDictionary({{kWXImageBufferCleanApertureWidthKey, width},
                         {kWXImageBufferCleanApertureHeightKey, height},
                         {kWXImageBufferCleanApertureHorizontalOffsetKey, offsetX},
                         {kWXImageBufferCleanApertureVerticalOffsetKey, offsetY}});
}

// The two spacings are stored as given, without reducing them: 2 and 2 are not turned into 1 and
// 1.
inline Ref<BQDictionaryRef> Aspect(int64_t horizontal, int64_t vertical) {
  return MakeDictionary({{kWXImageBufferPixelAspectRatioHorizontalSpacingKey, horizontal},
                         {kWXImageBufferPixelAspectRatioVerticalSpacingKey, vertical}});
}

}  // namespace kestrix::test
