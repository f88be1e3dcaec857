/*
 * Draws a frame's strings and its verdict into the pixel buffer. TestIPBVideoDecoder_RenderFrame
 * paints the background first and then the bar and the texts over it. Text becomes glyphs and
 * glyphs become small squares, which end in Canvas::FillRect, the one place that writes pixels and
 * clips to the buffer. The positions are fixed pixel numbers, so in a small buffer the parts
 * beyond its edges are missing.
 */
#include "codecs/ipbtest/picture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codecs/ipbtest/font.h"
#include "platform/cxx/media.h"

namespace kestrix::ipb {
namespace {

struct Color {
  uint8_t red, green, blue;
};

constexpr Color kLightGreen{204, 255, 204};
constexpr Color kRed{255, 51, 51};
constexpr Color kBlue{0, 102, 204};
constexpr Color kOrange{204, 102, 0};
constexpr Color kBlack{0, 0, 0};

constexpr int kMargin = 10;
constexpr int kLargeScale = 8;
constexpr int kLargeCellWidth = kLargeScale * kCellWidth;

class Canvas {
 public:
  explicit Canvas(WXPixelBufferRef buffer)
      : pixels_(buffer),
        plane_(pixels_.Plane()),
        isBGRA_(WXPixelBufferGetPixelFormatType(buffer) == kWXPixelFormat_BGRA) {}

  void FillBuffer(Color color) { FillRect(color, 0, 0, plane_.width, plane_.height); }

  void FillRect(Color color, int left, int top, int width, int height) {
    using Pixel = std::array<uint8_t, 4>;
    // The channels in memory order, fully opaque. Copying bytes rather than an integer keeps that
    // order on any machine.
    const Pixel pixel =
        isBGRA_ ? Pixel{color.blue, color.green, color.red, 255} : Pixel{255, color.red, color.green, color.blue};
    for (int y = std::max(top, 0); y < std::min(top + height, plane_.height); ++y) {
      for (int x = std::max(left, 0); x < std::min(left + width, plane_.width); ++x) {
        std::memcpy(plane_.Row(y) + x * sizeof pixel, pixel.data(), sizeof pixel);
      }
    }
  }

  // A character without a glyph is left blank.
  void DrawText(Color color, int left, int top, std::string_view text, int scale = 1) {
    // As uint8_t, bytes from 128 up compare as large numbers rather than negative ones.
    for (const uint8_t character : text) {
      if (character >= kFirstCharacter && character <= kLastCharacter) {
        DrawGlyph(color, left, top, kGlyphs[character - kFirstCharacter], scale);
      }
      // Advances for a missing glyph too, so the characters after it keep their columns.
      left += kCellWidth * scale;
    }
  }

 private:
  void DrawGlyph(Color color, int left, int top, const uint8_t (&glyph)[kCellHeight], int scale) {
    for (int row = 0; row < kCellHeight; ++row) {
      for (int column = 0; column < kCellWidth; ++column) {
        // The top bit is the leftmost column, and each set bit becomes a square of scale by scale
        // pixels.
        if (glyph[row] & (0x80 >> column)) FillRect(color, left + column * scale, top + row * scale, scale, scale);
      }
    }
  }

  // Declared before plane_, which is taken from it: members are initialised in the order of
  // declaration.
  const LockedPixels pixels_;
  const PixelPlane plane_;
  const bool isBGRA_;
};

// A long prediction goes on in a second line.
void DrawPrediction(Canvas& canvas, int top, std::string_view label, std::string_view prediction) {
  constexpr int kLineStep = 12;
  constexpr size_t kLineLength = 50;
  canvas.DrawText(kBlack, kMargin, top, label);
  canvas.DrawText(kBlack, kMargin, top + kLineStep, prediction);
  // With 60 characters the second line repeats the last 10; the first line is drawn whole and ends
  // only at the buffer's edge.
  if (prediction.size() > kLineLength)
    canvas.DrawText(kBlack, kMargin, top + 2 * kLineStep, prediction.substr(kLineLength));
}

// Right-aligned, with its label before it.
void DrawDisplayNumber(Canvas& canvas, Color color, const uint8_t* number) {
  constexpr int kRightEdge = 310;
  constexpr std::string_view kLabel = "display number: ";
  // The cast to int lets a long number push left below 0, where an unsigned result would wrap;
  // FillRect then clips.
  const int left = kRightEdge - kLargeCellWidth * static_cast<int>(View(number).size());
  canvas.DrawText(color, left, 80, View(number), kLargeScale);
  canvas.DrawText(color, left - kCellWidth * static_cast<int>(kLabel.size()), 105, kLabel);
}

}  // namespace

void TestIPBVideoDecoder_RenderFrame(WXPixelBufferRef buffer, const FrameStrings& frame) {
  Canvas canvas(buffer);
  canvas.FillBuffer(frame.IsPredictionBad() ? kRed : kLightGreen);

  // The bar moves with the display number, so a wrong order shows during playback.
  constexpr int kBarWidth = 3;
  constexpr int kBarHeight = 136;
  constexpr uint32_t kBarPlaces = 100;
  // The remainder is taken while the number is unsigned: 123 gives place 23 and a bar at x = 69.
  // The 100 places span 300 pixels.
  canvas.FillRect(kBlue, kBarWidth * static_cast<int>(DecimalValue(frame.displayNumber) % kBarPlaces), 0, kBarWidth,
                  kBarHeight);

  const Color ink = frame.IsPredictionBad() ? kBlack : kOrange;
  canvas.DrawText(ink, kMargin, kMargin, View(frame.type), kLargeScale);
  // Leaves one large cell for the type, which IPB_SimulatePrediction limits to one letter.
  canvas.DrawText(ink, kMargin + kLargeCellWidth, kMargin, View(frame.decodeNumber), kLargeScale);
  DrawDisplayNumber(canvas, ink, frame.displayNumber);
  DrawPrediction(canvas, 140, "intended prediction:", View(frame.intended));
  DrawPrediction(canvas, 190, "actual prediction:", View(frame.actual));
}

}  // namespace kestrix::ipb
