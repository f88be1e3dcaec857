/*
 * Checks how samples are cut into NAL units, how escape bytes are added and removed, and how the
 * dither tag is written and found. Most tests pair two helpers: one writes an escaped unit in a
 * given format, the other splits a sample and copies the units out, with an empty optional for
 * failure. Unescaping works in place and returns the shorter span, so callers must cut their
 * buffer to its size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "orcane/common/dither_tag.h"
#include "orcane/common/nal_list.h"
#include "orcane/common/nal_writer.h"

namespace orcane {
namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<Bytes>;

// The sample is taken by value because the list hands out writable spans. They are copied before
// the sample and the list go out of scope.
std::optional<Units> Split(Bytes sample, OrcNalFormat format, OrcSimd simd = OrcSimd::kSse2) {
  OrcNalList list;
  if (OrcNalSplit(list, sample, format, 1000, simd) != OrcOk) return std::nullopt;
  Units units;
  for (const std::span<uint8_t> unit : list.Units()) units.emplace_back(unit.begin(), unit.end());
  return units;
}

Bytes Written(const Bytes& payload, OrcNalFormat format) {
  Bytes out(OrcNalMaxEscapedSize(payload.size()));
  // A refused unit is reported as size 0 and so comes back empty.
  out.resize(OrcNalWriteEscaped(out.data(), payload, format));
  return out;
}

TEST(NalSplit, FindsTheUnitsOfEachFormatOrFails) {
  using enum OrcNalFormat;
  // Zeros before a start code belong to no unit, but the last unit keeps its own. A zero length
  // gives an empty unit, and leftover bytes too short for a length prefix are ignored. The length
  // of a tagged chunk includes its 8 header bytes, so 9 leaves one byte and 7 is an error. 400
  // units pass and 401 fail.
  const struct {
    OrcNalFormat format;
    Bytes sample;
    std::optional<Units> units;
  } kCases[] = {
      {kAnnexB, {0, 0, 0, 1, 7, 1, 0, 0, 1, 8, 0, 0, 0, 0, 1, 5, 0}, Units{{7, 1}, {8}, {5, 0}}},
      {kAnnexB, {7, 0, 0, 1, 8}, Units{{7}, {8}}},
      {kAnnexB, {0, 0, 1}, Units{}},
      {kAnnexB, {7, 0, 0, 1}, std::nullopt},
      {kAnnexB, {}, std::nullopt},
      {kLength1, {1, 7, 0, 2, 8, 9}, Units{{7}, {}, {8, 9}}},
      {kLength2, {0, 5, 1, 2, 3, 4}, std::nullopt},
      {kLength4, {0, 0, 0, 1, 7, 0, 0}, Units{{7}}},
      {kLength4, {255, 255, 255, 255, 7}, std::nullopt},
      {kLength1, Bytes(800, 1), Units(400, {1})},
      {kLength1, Bytes(802, 1), std::nullopt},
      {kLength1, Bytes(1004, 250), std::nullopt},
      {kTaggedChunks, {0, 0, 0, 9, 'm', 'b', 'z', 'w', 7, 0, 0, 0, 9, 'e', 'l', 's', 'e', 8}, Units{{7}}},
      {kTaggedChunks, {0, 0, 0, 7, 'm', 'b', 'z', 'w'}, std::nullopt},
      {static_cast<OrcNalFormat>(1), {0, 0, 1, 7}, std::nullopt},
  };
  for (const auto& test : kCases) EXPECT_EQ(Split(test.sample, test.format), test.units) << &test - kCases;
}

TEST(NalEscaping, GoesBothWays) {
  const std::pair<Bytes, Bytes> kCases[] = {
      {{0x65, 0, 0, 1}, {0x65, 0, 0, 3, 1}},
      {{0x65, 0, 0, 4, 3}, {0x65, 0, 0, 4, 3}},
      {{0x65, 0, 0, 3, 0, 0, 3}, {0x65, 0, 0, 3, 3, 0, 0, 3, 3}},
      {{0x65, 0, 0, 0, 0, 1}, {0x65, 0, 0, 3, 0, 0, 3, 1}},
  };
  // The pair is copied, since unescaping overwrites the escaped bytes.
  for (auto [payload, escaped] : kCases) {
    EXPECT_EQ(Split(Written(payload, OrcNalFormat::kLength2), OrcNalFormat::kLength2), Units{escaped});
    escaped.resize(OrcNalUnescape(escaped, OrcSimd::kSse2).size());
    EXPECT_EQ(escaped, payload);
  }
  Bytes trailing = {1, 0, 0, 3}, threeZeros = {0, 0, 0, 3};
  // An escape at the very end is dropped too, but a 3 after three zeros stays.
  EXPECT_EQ(OrcNalUnescape(trailing, OrcSimd::kSse2).size(), 3u);
  EXPECT_EQ(OrcNalUnescape(threeZeros, OrcSimd::kSse2).size(), 4u);

  // A range counts its zeros from its own first byte, and leaves the bytes around it alone.
  Bytes buffer = {0, 0, 3, 0, 0, 3, 1, 0, 0, 3};
  // The range 3..7 holds 0 0 3 1 and shrinks to 0 0 1, so the new end is 6 and byte 6 keeps its
  // old value. An empty or reversed range returns its start.
  EXPECT_EQ(OrcNalUnescapeRange(buffer, 3, 7, OrcSimd::kSse2), 6u);
  EXPECT_EQ(buffer, (Bytes{0, 0, 3, 0, 0, 1, 1, 0, 0, 3}));
  EXPECT_EQ(OrcNalUnescapeRange(buffer, 1, 3, OrcSimd::kSse2), 3u);
  EXPECT_EQ(OrcNalUnescapeRange(buffer, 4, 4, OrcSimd::kSse2), 4u);
  EXPECT_EQ(OrcNalUnescapeRange(buffer, 9, 2, OrcSimd::kSse2), 9u);
}

TEST(NalEscaping, BothSearchesFindEscapesAndStartCodesAtEveryOffset) {
  for (const OrcSimd level : {OrcSimd::kPortable, OrcSimd::kSse2}) {
    // Moving the zeros one byte at a time takes them across the 16-byte vector boundaries. The
    // bounds leave at least one byte on either side of the start code made below.
    for (size_t at = 1; at < 57; ++at) {
      Bytes payload(60, 3);
      payload[at] = payload[at + 1] = 0;
      Bytes sample = Written(payload, OrcNalFormat::kAnnexB);
      sample.insert(sample.end(), {0, 0, 1, 7});
      Bytes unit = Split(sample, OrcNalFormat::kAnnexB, level).value().at(0);
      // The 3 that follows the two zeros needs one escape, so 60 bytes become 61.
      ASSERT_EQ(unit.size(), 61u);
      unit.resize(OrcNalUnescape(unit, level).size());
      EXPECT_EQ(unit, payload);

      payload[at + 2] = 1;
      EXPECT_EQ(Split(payload, OrcNalFormat::kAnnexB, level), (Units{Bytes(at, 3), Bytes(57 - at, 3)}));
    }
  }
}

TEST(NalWriter, RefusesAUnitThatItsPrefixCannotDescribe) {
  EXPECT_EQ(Written(Bytes(255, 9), OrcNalFormat::kLength1).size(), 256u);
  // One length byte holds at most 255, so 256 bytes are refused rather than cut.
  EXPECT_EQ(Written(Bytes(256, 9), OrcNalFormat::kLength1), Bytes{});
  EXPECT_EQ(Written({}, OrcNalFormat::kAnnexB), (Bytes{0, 0, 0, 1}));
}

TEST(DitherTag, IsWrittenByteForByteAndFoundOnlyWhenWhole) {
  Bytes tag(kDitherTagSize);
  ASSERT_EQ(OrcSeiWriteDitherTagByFlags(tag.data(), OrcNalFormat::kLength4, {.deblockOnOutput = true}), tag.size());
  EXPECT_EQ(tag, (Bytes{0,    0,    0,    0x15, 6,    5,    0x11, 0x03, 0x87, 0xF4, 0x4E, 0xCD, 0x0A,
                        0x4B, 0xDC, 0xA1, 0x94, 0x3A, 0xC3, 0xD4, 0x9B, 0x17, 0x1F, 2,    0x80}));
  const std::span<const uint8_t> unit = std::span(tag).subspan(4);
  for (size_t size = 0; size <= unit.size(); ++size) {
    // The unit has 21 bytes, as its prefix 0x15 says. The tag is found without the last one, but
    // not with less.
    EXPECT_EQ(OrcSeiFindDitherTag(unit.first(size)).has_value(), size >= 20) << size;
  }
  EXPECT_EQ(OrcSeiBuildDitherTag({}, tag.data(), OrcNalFormat::kLength2), OrcErrFormat);
}

}  // namespace
}  // namespace orcane
