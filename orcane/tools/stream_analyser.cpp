/*
 * Walks a stream once and records the position, size and slice header of its units, then folds the
 * records into pictures and looks for the lowest level whose buffer takes them. Everything goes
 * through the caller's OrcDumpStats: parameter sets read so far serve the parsing of later units,
 * and the grouping replaces unit records by picture records in the same vector. The order is
 * therefore analyse, group, estimate. A failure in parsing ends the analysis, and the records made
 * until then stay in the table.
 */
#include "orcane/tools/stream_analyser.h"

#include <algorithm>

#include "orcane/common/nal_list.h"
#include "orcane/decoder/syntax/param_set_parser.h"
#include "orcane/tools/nal_reader.h"

namespace orcane {
namespace {

constexpr size_t kMaxUnitBytes = 0x100000;
constexpr size_t kMaxSeiBytes = 3000;
constexpr size_t kMaxParameterSetBytes = 500;

struct CopyLimits {
  size_t count;
  size_t bytes;  // Together they stay below this.
};
constexpr CopyLimits kSpsCopies = {16, 1500};
constexpr CopyLimits kPpsCopies = {256, 3000};

// A copy that does not fit is left out without an error, and a smaller one may still be kept
// later. With 1400 bytes held, an SPS of 100 bytes makes 1500, which is not below the limit; one
// of 99 bytes fits.
void KeepCopy(std::vector<std::vector<uint8_t>>& copies, std::span<const uint8_t> unit, CopyLimits limits) {
  size_t bytes = unit.size();
  for (const std::vector<uint8_t>& copy : copies) bytes += copy.size();
  if (copies.size() < limits.count && bytes < limits.bytes) copies.emplace_back(unit.begin(), unit.end());
}

OrcStatus ReadParameterSet(std::span<const uint8_t> unit, OrcDumpStats& stats, OrcDumpRecord& record) {
  if (unit.size() > kMaxParameterSetBytes) return OrcErrBadData;
  const bool isPps = record.nal_unit_type == kNalPps;
  // A PPS that comes before the first SPS is not parsed, and stays in the table as an unspecified
  // unit.
  if (isPps && !stats.firstSps) {
    record.nal_unit_type = kNalUnspecified;
    return OrcOk;
  }
  ORC_TRY(OrcDecHandleHeaderNal(unit, stats.headers));
  KeepCopy(isPps ? stats.ppsUnits : stats.spsUnits, unit, isPps ? kPpsCopies : kSpsCopies);
  if (record.nal_unit_type == kNalSps && !stats.firstSps) return OrcParseSps(unit, stats.firstSps.emplace());
  if (isPps && !stats.firstPps) return OrcParsePps(unit, stats.headers.store, stats.firstPps.emplace());
  return OrcOk;
}

OrcStatus ReadSlice(std::span<const uint8_t> unit, OrcDumpStats& stats, OrcDumpRecord& record) {
  OrcStreamHeaders& headers = stats.headers;
  OrcParsedSlice slice;
  ORC_TRY(
      OrcParseSliceHeader(unit, headers.store, {.auxiliaryAsPrimary = true, .primaryIdr = headers.primaryIdr}, slice));
  headers.store.activeSpsId = slice.pps.seq_parameter_set_id;
  headers.primaryIdr = slice.header.IsIdr();
  record.header = slice.header;
  record.hasHeader = true;

  const OrcSps& sps = *headers.store.OrcParseFindSps(slice.pps.seq_parameter_set_id);
  const bool sameSize = sps.PicWidthInMbs() == stats.firstSps->PicWidthInMbs() &&
                        sps.FrameHeightInMbs() == stats.firstSps->FrameHeightInMbs();
  return sameSize ? OrcOk : OrcErrFormat;
}

OrcStatus ReadUnit(std::span<const uint8_t> unit, OrcDumpAlphaMode alphaMode, OrcDumpStats& stats,
                   OrcDumpRecord& record) {
  record.nal_unit_type = NalTypeOf(unit);
  record.nal_ref_idc = NalRefIdcOf(unit.front());
  switch (record.nal_unit_type) {
    case kNalSei:
      // A longer SEI unit is cut to 3000 bytes, not refused.
      return OrcDecHandleHeaderNal(unit.first(std::min(unit.size(), kMaxSeiBytes)), stats.headers);
    case kNalSps:
    case kNalPps:
    case kNalSpsExtension:
      return ReadParameterSet(unit, stats, record);
    case kNalAuxiliarySlice:
      return alphaMode == OrcDumpAlphaMode::kIgnored ? OrcOk : ReadSlice(unit, stats, record);
    case kNalSlice:
    case kNalIdrSlice:
      return ReadSlice(unit, stats, record);
    default:
      return OrcOk;
  }
}

// The units that can only come before an access unit's first slice (H.264 7.4.1.2.3).
bool LeadsUpToPicture(OrcNalType type) {
  return (type >= kNalSei && type <= kNalAccessUnitDelimiter) ||
         (type >= kNalSpsExtension && type < kNalAuxiliarySlice);
}

bool StartsPicture(const OrcDumpRecord& unit, const OrcDumpRecord* current, OrcDumpAlphaMode alphaMode) {
  const bool alphaPictures = alphaMode == OrcDumpAlphaMode::kPictures || alphaMode == OrcDumpAlphaMode::kPicturesToo;
  if (!unit.hasHeader || unit.header.redundant_pic_cnt != 0) return false;
  if (unit.nal_unit_type == kNalAuxiliarySlice && !alphaPictures) return false;
  // `current` holds the header of its picture's first slice, so later slices are compared with
  // that one. The type test keeps an auxiliary picture apart from the primary one before it.
  return !current || unit.nal_unit_type != current->nal_unit_type || !IsSamePicture(unit.header, current->header);
}

// `previous` must have been flagged already, since its isNonReference and isIdr are read here.
void FlagPicture(OrcDumpRecord& picture, const OrcDumpRecord* previous) {
  picture.isIdr = picture.nal_unit_type == kNalIdrSlice;
  picture.isNonReference = picture.nal_ref_idc == 0;
  picture.isNotB = picture.header.Type() != kSliceB;
  picture.followsRecoveryPoint =
      previous && IsIntraSliceType(previous->header.slice_type) && !previous->isNonReference && !previous->isIdr;
}

// `unitBits` is what one unit of MaxBR and MaxCPB stands for (H.264 A.3.1).
const OrcLevelLimits* NeededLevel(const OrcDumpStats& stats, uint64_t OrcDumpRecord::*bytes, double unitBits) {
  constexpr double kDefaultFrameRate = 30;
  const double frameRate = stats.frameRate > 0 ? stats.frameRate : kDefaultFrameRate;
  // A leaky bucket: one picture's share of the bit rate drains, then the picture adds its bits,
  // and the sum must stay within the buffer. With maxBr 3000, maxCpb 250, units of 1000 bits and
  // 30 frames per second, 100000 bits drain per picture and 250000 fit. Two pictures of 25000
  // bytes give 200000 and then 100000 + 200000 = 300000, so the level fails.
  const auto suffices = [&](const OrcLevelLimits& level) {
    double shortfall = 0;
    return std::all_of(stats.records.begin(), stats.records.end(), [&](const OrcDumpRecord& picture) {
      shortfall =
          std::max(shortfall - level.maxBr * unitBits / frameRate, 0.0) + 8 * static_cast<double>(picture.*bytes);
      return shortfall <= level.maxCpb * unitBits;
    });
  };
  if (!stats.firstSps) return nullptr;
  const OrcSps& sps = *stats.firstSps;
  const OrcLevelLimits* signalled = OrcFindLevel(sps.level_idc, sps.constraint_set3_flag);
  // The search stops before the last level, which is taken untested when no other suffices, so the
  // result can be dereferenced. The comparison below relies on higher levels standing later in the
  // table.
  const OrcLevelLimits* needed = &*std::find_if(kLevelLimits.begin(), kLevelLimits.end() - 1, suffices);
  return !signalled || needed > signalled ? needed : nullptr;
}

}  // namespace

OrcStatus OrcDumpStatsCreate(std::unique_ptr<OrcDumpStats>& stats) {
  stats = OrcMakeUnique<OrcDumpStats>();
  return stats ? OrcOk : OrcErrNoMemory;
}

OrcStatus OrcDumpStatsHasRoom(const OrcDumpStats& stats) {
  return stats.records.size() < kOrcDumpCapacity ? OrcOk : OrcErrBadData;
}

OrcStatus OrcDumpAnalyse(std::streambuf& stream, bool prefixed, OrcDumpStats& stats,
                         OrcDumpAlphaMode alphaMode) noexcept {
  OrcNalReader reader;
  ORC_TRY(reader.OrcNalReaderCreate(kMaxUnitBytes));
  stats.spsUnits.clear();
  stats.ppsUnits.clear();
  return CatchNoMemory([&] {
    for (;;) {
      OrcDumpRecord record;
      record.position = static_cast<uint64_t>(std::streamoff{stream.pubseekoff(0, std::ios::cur, std::ios::in)});
      record.size = prefixed ? reader.OrcNalReadPrefixed4(stream) : reader.OrcNalReadStartCode(stream);
      // An empty unit means the end or a failed read; both end the analysis with OrcOk.
      if (reader.Unit().empty()) return OrcOk;
      reader.OrcNalReaderStep();
      ORC_TRY(ReadUnit(reader.Unit(), alphaMode, stats, record));
      // record.size was taken before the unescaping, so emulation-prevention bytes count here.
      if (record.hasHeader) record.sliceBytes = record.size - reader.PrefixSize();
      ORC_TRY(OrcDumpStatsHasRoom(stats));
      stats.records.push_back(record);
    }
  });
}

void OrcDumpGroupPictures(OrcDumpStats& stats, OrcDumpAlphaMode alphaMode) {
  std::vector<OrcDumpRecord>& records = stats.records;
  size_t count = 0;
  uint64_t leadIn = UINT64_MAX;  // Where the units begin that belong to the next picture.
  // Pictures overwrite the front of the vector while it is read. At most one is stored per unit,
  // so the write position never passes the unit in hand, which is a copy.
  for (OrcDumpRecord unit : records) {
    OrcDumpRecord* current = count > 0 ? &records[count - 1] : nullptr;
    const uint64_t end = unit.position + unit.size;
    if (StartsPicture(unit, current, alphaMode)) {
      // Units that lead up to this picture were first added to the one before, and now move over.
      // With a picture at 0, an SPS at 100, a PPS at 120 and this slice from 130 to 180, the old
      // picture had grown to 130 bytes; it shrinks to 100, and the new one spans 100 to 180.
      unit.position = std::min(leadIn, unit.position);
      if (current) current->size = unit.position - current->position;
      FlagPicture(unit, current);
      current = &(records[count++] = unit);
    } else if (current) {
      current->sliceBytes += unit.sliceBytes;
    }
    if (current) current->size = end - current->position;
    // Lead-in units before a slice are settled now, so a later picture must not reach back to
    // them.
    if (unit.hasHeader) leadIn = UINT64_MAX;
    if (LeadsUpToPicture(unit.nal_unit_type)) leadIn = std::min(leadIn, unit.position);
  }
  records.erase(records.begin() + static_cast<ptrdiff_t>(count), records.end());
}

void OrcDumpLevelEstimateVcl(OrcDumpStats& stats) {
  stats.vclLevel = NeededLevel(stats, &OrcDumpRecord::sliceBytes, 1000);
}
void OrcDumpLevelEstimateNal(OrcDumpStats& stats) { stats.nalLevel = NeededLevel(stats, &OrcDumpRecord::size, 1200); }

OrcStatus OrcDumpAnalyseFile(std::streambuf& stream, bool prefixed, OrcDumpStats& stats,
                             OrcDumpAlphaMode alphaMode) noexcept {
  ORC_TRY(OrcDumpAnalyse(stream, prefixed, stats, alphaMode));
  OrcDumpGroupPictures(stats, alphaMode);
  if (stats.estimateLevels) {
    OrcDumpLevelEstimateVcl(stats);
    OrcDumpLevelEstimateNal(stats);
  }
  return OrcOk;
}

// The -1 is none of the named statuses. On success `*size` becomes the new length: 65 00 00 03 01
// turns into 65 00 00 01, and 5 into 4.
OrcStatus OrcDumpUnescape(uint8_t* buffer, size_t* size) {
  if (!buffer || !size || *size == 0) return -1;
  *size = OrcNalUnescape({buffer, *size}, OrcSimdLevel()).size();
  return OrcOk;
}

}  // namespace orcane
