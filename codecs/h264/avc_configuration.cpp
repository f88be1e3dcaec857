/*
 * Turns an avcC record into unescaped parameter sets, the geometry of the first SPS and the size
 * of the NAL length fields. The parser walks the record once with `rest`, a view that the list
 * readers shorten from the front: SPS list, then PPS list, then an optional list of SPS
 * extensions. The configuration is filled on the way, so after a failure it may hold part of the
 * result.
 */
#include "codecs/h264/avc_configuration.h"

#include <algorithm>

#include "orcane/common/nal_list.h"
#include "platform/cxx/media.h"

namespace kestrix::h264 {
namespace {

using orcane::OrcErrFormat;
using orcane::OrcNalFormat;
using Bytes = std::span<const uint8_t>;
using Units = orcane::OrcParameterSets::Units;

constexpr size_t kMaxRecordSize = 3000;
constexpr size_t kHeaderSize = 6;
constexpr size_t kChromaAndDepthSize = 3;

// setSize limits a set as stored, with its escape bytes. totalSize limits the unescaped sets so
// far plus the stored size of the next: after two SPS of 500 bytes, a third may have 498.
struct ListLimits {
  size_t count;
  size_t setSize;
  size_t totalSize;
  bool mayEndEarly;
};

constexpr ListLimits kSpsLimits = {16, 500, 1498, false};
constexpr ListLimits kPpsLimits = {256, 3000, 3000, false};
constexpr ListLimits kExtensionLimits = {16, 500, 500, true};

bool HasExtensionList(int profile) { return profile == 100 || profile == 110 || profile == 122 || profile == 144; }

auto OfType(orcane::OrcNalType type) {
  return [type](const std::vector<uint8_t>& unit) { return orcane::NalTypeOf(unit) == type; };
}

// Takes `count` sets, each behind a 16-bit length, off the front of `rest`.
KXStatus ReadList(Bytes& rest, size_t count, const ListLimits& limits, Units& units) {
  if (count > limits.count) return OrcErrFormat;
  size_t total = 0;
  // The loop counts what is in units, so the list must be empty on entry.
  while (units.size() < count) {
    if (rest.size() < 2) return limits.mayEndEarly ? KXSuccess : kErrorMalformedConfiguration;
    const size_t size = rest[0] << 8 | rest[1];
    rest = rest.subspan(2);
    if (size > limits.setSize || total + size > limits.totalSize) return OrcErrFormat;
    if (size > rest.size()) return kErrorTruncatedParameterSet;

    std::vector<uint8_t>& unit = units.emplace_back(rest.begin(), rest.begin() + size);
    // rest later advances by the stored size, not by this shorter one.
    unit.resize(orcane::OrcNalUnescape(unit, orcane::OrcSimdLevel()).size());
    total += unit.size();
    rest = rest.subspan(size);
  }
  return KXSuccess;
}

KXStatus ReadCountedList(Bytes& rest, const ListLimits& limits, Units& units) {
  if (rest.empty()) return kErrorMalformedConfiguration;
  const size_t count = rest.front();
  rest = rest.subspan(1);
  return ReadList(rest, count, limits, units);
}

// There may be one SPS extension, of the only SPS.
KXStatus CheckExtensions(const orcane::OrcParameterSets& sets) {
  const auto sequences = std::count_if(sets.sps.begin(), sets.sps.end(), OfType(orcane::kNalSps));
  // Extensions can stand among the SPS or in their own list, and both are counted. One SPS allows
  // one extension; two SPS allow none.
  const auto extensions = std::count_if(sets.sps.begin(), sets.sps.end(), OfType(orcane::kNalSpsExtension)) +
                          std::ssize(sets.spsExtensions);
  return extensions > (sequences > 1 ? 0 : 1) ? OrcErrFormat : KXSuccess;
}

}  // namespace

KXStatus H264VideoDecoder_ParseAVCDecoderConfiguration(Bytes record, AvcConfiguration& configuration) {
  if (record.size() > kMaxRecordSize) return OrcErrFormat;
  if (record.size() < kHeaderSize) return kErrorMalformedConfiguration;
  const int profile = record[1];
  // The low two bits hold the size minus one: 3 means four-byte lengths.
  const int lengthSize = (record[4] & 3) + 1;
  const size_t spsCount = record[5] & 0x1f;

  orcane::OrcParameterSets& sets = configuration.sets;
  sets = {};
  Bytes rest = record.subspan(kHeaderSize);
  KX_RETURN_IF_FAILED(ReadList(rest, spsCount, kSpsLimits, sets.sps));
  const auto firstSps = std::find_if(sets.sps.begin(), sets.sps.end(), OfType(orcane::kNalSps));
  if (firstSps == sets.sps.end()) return kErrorMalformedConfiguration;
  KX_RETURN_IF_FAILED(orcane::OrcApiParseSpsGeometry(*firstSps, configuration.geometry));

  KX_RETURN_IF_FAILED(ReadCountedList(rest, kPpsLimits, sets.pps));
  // At least four bytes must remain: three to skip and one for the count. With fewer, the list
  // counts as absent.
  if (HasExtensionList(profile) && rest.size() > kChromaAndDepthSize) {
    rest = rest.subspan(kChromaAndDepthSize);
    KX_RETURN_IF_FAILED(ReadCountedList(rest, kExtensionLimits, sets.spsExtensions));
  }
  KX_RETURN_IF_FAILED(CheckExtensions(sets));

  // A length size of 3 matches none of these and is refused.
  for (const OrcNalFormat format : {OrcNalFormat::kLength1, OrcNalFormat::kLength2, OrcNalFormat::kLength4}) {
    configuration.nalFormat = format;
    if (orcane::NalLengthSize(format) == lengthSize) return KXSuccess;
  }
  return kErrorMalformedConfiguration;
}

KXStatus H264VideoDecoder_CopyParameterSetsFromFormatDescription(ZDFormatDescriptionRef description,
                                                                 AvcConfiguration& configuration) {
  const BQDataRef record = ExtensionAtomOf(description, "avcC"_bq);
  return record ? H264VideoDecoder_ParseAVCDecoderConfiguration(BytesOf(record), configuration) : kErrorNoConfiguration;
}

}  // namespace kestrix::h264
