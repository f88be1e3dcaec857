/*
 * Checks the run-length compressor against exact bytes, against its own size bound and against
 * fixed size estimates. A Line packs its units into big-endian bytes, compresses them as a frame
 * one line high and returns the codes written. Without a reference the line is a key frame; with
 * one, units that match it can be skipped.
 */
#include "codecs/rle/compressor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/rle/encoder.h"

namespace kestrix::rle {
namespace {

using Bytes = std::vector<uint8_t>;

int UnitSize(Depth depth) { return depth == Depth::k1 || depth == Depth::k16 ? 2 : 4; }

// One line of units, which are given by their values. An empty reference makes a key frame.
struct Line {
  Depth depth;
  std::vector<uint32_t> current, reference = {};
  int tolerance = 0;

  Bytes Pack(const std::vector<uint32_t>& units) const {
    Bytes bytes;
    for (const uint32_t unit : units)
      for (int i = UnitSize(depth) - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(unit >> 8 * i));
    return bytes;
  }

  // The output is exactly as long as the worst case, so that the address sanitizer checks that figure.
  Bytes Compress() const {
    const Bytes source = Pack(current);
    Bytes shown = reference.empty() ? Bytes(source.size()) : Pack(reference);
    const RLECompressorState state{depth,        1, int(current.size()), source.data(), 0,
                                   shown.data(), 0, reference.empty(),   tolerance,     tolerance};
    Bytes out(RLECompressor_WorstCaseSize(state));
    const size_t size = RLECompressor_CompressFrame(state, out.data()).size;
    EXPECT_LE(size, out.size());
    out.resize(size);
    return out;
  }
};

// An index equal to count leaves all units zero.
std::vector<uint32_t> ZerosBut(size_t count, size_t index) {
  std::vector<uint32_t> units(count);
  if (index < count) units[index] = 9;
  return units;
}

TEST(Compressor, WritesEachDepthsCodes) {
  const auto zeros = [](size_t count) { return ZerosBut(count, count); };
  // Except at k1, a line opens with its skip plus one; then a positive code precedes that many
  // units, a negative one a unit to repeat, 0 another skip, and 0xFF ends the line. So 130 equal
  // units become 0x80 and 0xFE, runs of 128 and 2, and a skip of 255 becomes 255, 0, 2, which is
  // 254 and 1. At k1 skip and code come in pairs, with 0x80 added to the skip at the line's start:
  // 0xFF, 0xFF, 3 skips 127 and then 3.
  const std::pair<Line, Bytes> cases[] = {
      {{Depth::k32, std::vector<uint32_t>(130, 7)}, {1, 0x80, 0, 0, 0, 7, 0xFE, 0, 0, 0, 7, 0xFF, 0}},
      {{Depth::k24, {0x11010203, 0x22040506, 0x33040506}}, {1, 1, 1, 2, 3, 0xFE, 4, 5, 6, 0xFF, 0}},
      {{Depth::k16, {0x9234, 0x1255}}, {1, 2, 0x12, 0x34, 0x12, 0x55, 0xFF, 0}},
      {{Depth::k16, {0x1234, 0x1255}, {}, 4}, {1, 0xFE, 0x12, 0x34, 0xFF, 0}},
      {{Depth::k16, {0x0004, 0x0024}, {0, 0}, 4}, {2, 1, 0x00, 0x24, 0xFF, 0}},
      {{Depth::kIndexed, {1, 2}, {}, 4}, {1, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0}},
      {{Depth::k16, {5, 0, 6}, {0, 0, 0}}, {1, 1, 0, 5, 0, 2, 1, 0, 6, 0xFF, 0}},
      {{Depth::k16, ZerosBut(256, 255), zeros(256)}, {255, 0, 2, 1, 0, 9, 0xFF, 0}},
      {{Depth::k16, ZerosBut(256, 0), zeros(256)}, {1, 1, 0, 9, 0xFF, 0}},
      {{Depth::k16, ZerosBut(257, 0), zeros(257)}, {1, 1, 0, 9, 0, 255, 0xFF, 0}},
      {{Depth::k16, zeros(600), zeros(600)}, {0}},
      {{Depth::k1, {1, 2, 2}}, {0x80, 1, 0, 1, 0, 0xFE, 0, 2, 0x80, 0}},
      {{Depth::k1, ZerosBut(131, 130), zeros(131)}, {0xFF, 0xFF, 3, 1, 0, 9, 0x80, 0}},
      {{Depth::k1, zeros(4), zeros(4)}, {0x80, 0}},
  };
  for (const auto& test : cases) EXPECT_EQ(test.first.Compress(), test.second) << "case " << &test - cases;
}

TEST(Compressor, StaysWithinItsWorstCase) {
  std::minstd_rand random;
  for (const Depth depth : {Depth::k1, Depth::kIndexed, Depth::k16, Depth::k24, Depth::k32}) {
    for (const size_t length : {1, 2, 3, 4, 5, 127, 128, 300}) {
      for (const uint32_t values : {2, 3, 4, 30000}) {
        Line line{depth};
        for (size_t i = 0; i < length; ++i) line.current.push_back(random() % values);
        line.Compress();
        // Even units now differ from the reference and odd ones match, so the second pass codes a
        // delta that alternates between changes and skips.
        for (size_t i = 0; i < length; ++i) line.reference.push_back(i % 2 ? line.current[i] : line.current[i] + 1);
        line.Compress();
      }
    }
  }
}

TEST(Compressor, HasTheCustomarySizeEstimates) {
  EXPECT_EQ(RLEVideoEncoder_MaxCompressedSize(32, 640, 480), 1236960);
  EXPECT_EQ(RLEVideoEncoder_MaxCompressedSize(16, 320, 240), 192751);
  EXPECT_EQ(RLEVideoEncoder_MaxCompressedSize(40, 100, 10), 1841);
  EXPECT_FALSE(RLEVideoEncoder_MaxCompressedSize(12, 100, 10));
}

}  // namespace
}  // namespace kestrix::rle
