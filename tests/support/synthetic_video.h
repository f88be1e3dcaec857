// Moving pictures that are computed, the same on every machine, to feed the encoders with.

#pragma once

#include <cstdint>
#include <vector>

namespace kestrix::test {

// 4:2:0 with interleaved chroma and no padding.
struct TestPicture {
  TestPicture() = default;
  TestPicture(int pictureWidth, int pictureHeight)
      : width(pictureWidth),
        height(pictureHeight),
        luma(width * height, 128),
        chroma(ChromaRowBytes() * ((height + 1) / 2), 128) {}

  int ChromaRowBytes() const { return (width + 1) & ~1; }
  bool operator==(const TestPicture&) const = default;

  int width = 0;
  int height = 0;
  std::vector<uint8_t> luma;
  std::vector<uint8_t> chroma;
};

enum class Content {
  kScene,        // A texture that drifts by fractions of a sample, an object that crosses it, and a little noise.
  kStill,        // The texture alone, at rest.
  kFlat,         // One colour.
  kNoise,        // Every sample anew in every frame.
  kCut,          // kScene, and from frame kCutFrame on quite another.
  kFade,         // The texture at rest, going dark.
  kAlternating,  // Two textures in turn.
  kPanLeft,      // The texture moves so fast that vectors point well out of the picture.
  kPanRight,
  kPanUp,
  kPanDown,
};

inline constexpr int kCutFrame = 9;

TestPicture SyntheticFrame(Content content, int width, int height, int index);

// The rows of one parity.
TestPicture FieldOf(const TestPicture& frame, int parity);
TestPicture Weave(const TestPicture& top, const TestPicture& bottom);

}  // namespace kestrix::test
