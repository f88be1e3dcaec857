/*
 * Cuts a sample into NAL units that are spans of the caller's buffer, and removes escape bytes in
 * place. One search, for a byte that follows two zeros, finds both start codes and escapes. The
 * splitter chosen by format appends units until the sample ends or an error empties the list.
 * Units stay escaped until the unescape functions are run on them.
 */
#include "orcane/common/nal_list.h"

#include <cstring>

#include "orcane/common/nal_list_sse2.h"

namespace orcane {
namespace {

constexpr size_t kChunkHeaderSize = 8;
constexpr char kChunkTag[] = "mbzw";

OrcStatus Append(OrcNalList& list, std::span<uint8_t> unit) {
  if (list.count == kMaxNalUnitsPerSample) return OrcErrBadData;
  list.units[list.count++] = unit;
  return OrcOk;
}

size_t BigEndian(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (const uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

// Where `last` first follows two zero bytes, or the size of `bytes`.
size_t FindAfterTwoZeros(std::span<const uint8_t> bytes, uint8_t last, OrcSimd simd, size_t from = 0) {
  // A match needs two bytes before it, and both must lie at or after `from`.
  size_t at = from + 2;
  if (simd == OrcSimd::kSse2) at = OrcNalSkipAheadSse2(bytes, last, at);
  for (; at < bytes.size(); ++at) {
    const void* found = std::memchr(&bytes[at], last, bytes.size() - at);
    if (!found) break;
    at = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes.data());
    if (bytes[at - 1] == 0 && bytes[at - 2] == 0) return at;
  }
  return bytes.size();
}

// A third zero before it makes the 3 an ordinary byte.
size_t FindEscape(std::span<const uint8_t> bytes, OrcSimd simd) {
  size_t at = FindAfterTwoZeros(bytes, 3, simd);
  while (at < bytes.size() && at > 2 && bytes[at - 3] == 0) at = FindAfterTwoZeros(bytes, 3, simd, at + 1);
  return at;
}

OrcStatus OrcNalSplitAnnexB(OrcNalList& list, std::span<uint8_t> rest, OrcSimd simd) {
  // Dropping the leading start code first keeps it from producing an empty unit.
  rest = rest.subspan(OrcNalIsStartCode3(rest) ? 3 : OrcNalIsStartCode4(rest) ? 4 : 0);
  for (size_t one = 0; (one = FindAfterTwoZeros(rest, 1, simd)) < rest.size();) {
    if (one + 1 == rest.size()) return OrcErrBadData;
    // Zeros before the 1 belong to the start code or are padding: 65 88 00 00 00 01 41 gives the
    // unit 65 88 and leaves 41.
    size_t end = one;
    while (end > 0 && rest[end - 1] == 0) --end;
    ORC_TRY(Append(list, rest.first(end)));
    rest = rest.subspan(one + 1);
  }
  return rest.empty() ? OrcOk : Append(list, rest);
}

OrcStatus OrcNalSplitLengthPrefixed(OrcNalList& list, std::span<uint8_t> rest, size_t prefixSize) {
  if (rest.size() <= prefixSize) return OrcErrBadData;
  // A size of 0 adds an empty unit, and a tail shorter than a prefix is ignored.
  while (rest.size() >= prefixSize) {
    const size_t size = BigEndian(rest.first(prefixSize));
    rest = rest.subspan(prefixSize);
    if (size > rest.size()) return OrcErrBadData;
    ORC_TRY(Append(list, rest.first(size)));
    rest = rest.subspan(size);
  }
  return OrcOk;
}

// The sample ends at the first chunk with another tag.
OrcStatus OrcNalSplitTaggedChunks(OrcNalList& list, std::span<uint8_t> rest) {
  while (rest.size() >= kChunkHeaderSize && std::memcmp(&rest[4], kChunkTag, 4) == 0) {
    const size_t size = BigEndian(rest.first(4));
    // The size includes the 8 header bytes, so 13 means a unit of 5; anything below 8 could not
    // advance past its own header.
    if (size < kChunkHeaderSize || size > rest.size()) return OrcErrBadData;
    ORC_TRY(Append(list, rest.first(size).subspan(kChunkHeaderSize)));
    rest = rest.subspan(size);
  }
  return OrcOk;
}

OrcStatus Split(OrcNalList& list, std::span<uint8_t> sample, OrcNalFormat format, size_t maxSampleBytes, OrcSimd simd) {
  if (sample.empty()) return OrcErrBadData;
  if (format == OrcNalFormat::kAnnexB) return OrcNalSplitAnnexB(list, sample, simd);
  if (format == OrcNalFormat::kTaggedChunks) return OrcNalSplitTaggedChunks(list, sample);
  // A prefix size of 0 rejects kRaw and unknown formats alike.
  if (NalLengthSize(format) == 0 || sample.size() > maxSampleBytes) return OrcErrBadData;
  return OrcNalSplitLengthPrefixed(list, sample, NalLengthSize(format));
}

}  // namespace

OrcStatus OrcNalSplit(OrcNalList& list, std::span<uint8_t> sample, OrcNalFormat format, size_t maxSampleBytes,
                      OrcSimd simd) {
  list.count = 0;
  const OrcStatus status = Split(list, sample, format, maxSampleBytes, simd);
  if (status != OrcOk) list.count = 0;
  return status;
}

size_t OrcNalUnescapeRange(std::span<uint8_t> buffer, size_t from, size_t to, OrcSimd simd) {
  if (from >= to) return from;
  const std::span<uint8_t> range = buffer.subspan(from, to - from);
  size_t kept = FindEscape(range, simd);
  // `escape` is the 3 being dropped and `kept` the end of the output. In 00 00 03 01 00 00 03 02
  // both start at 2; moving the run 01 00 00 down makes them 6 and 5, and moving 02 leaves 6
  // bytes.
  for (size_t escape = kept; escape < range.size();) {
    const std::span<const uint8_t> rest = range.subspan(escape + 1);
    // Searching from just behind the dropped byte restarts the count of zeros there.
    const size_t run = FindEscape(rest, simd);
    // Source and destination can overlap, which rules out memcpy.
    std::memmove(range.data() + kept, rest.data(), run);
    kept += run;
    escape += 1 + run;
  }
  return from + kept;
}

std::span<uint8_t> OrcNalUnescape(std::span<uint8_t> unit, OrcSimd simd) {
  return unit.first(OrcNalUnescapeRange(unit, 0, unit.size(), simd));
}

}  // namespace orcane
