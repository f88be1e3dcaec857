// For developers: reads a stream into a table of its units or its pictures, and finds the level that its bits need.
// The library never calls it.

#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <streambuf>
#include <vector>

#include "orcane/common/levels.h"
#include "orcane/decoder/nal_dispatch.h"

namespace orcane {

inline constexpr size_t kOrcDumpCapacity = 0x20000;

// Every mode but kIgnored reads auxiliary slices; 1 and 3 also count them as pictures.
enum class OrcDumpAlphaMode { kIgnored = 0, kPictures = 1, kUnits = 2, kPicturesToo = 3 };

// A unit; after the grouping, a picture with the units that lead up to it.
struct OrcDumpRecord {
  uint64_t position = 0;
  uint64_t size = 0;        // As in the stream, with the prefix.
  uint64_t sliceBytes = 0;  // The part of that in slices, without their prefixes.
  OrcNalType nal_unit_type = kNalUnspecified;
  int nal_ref_idc = 0;
  bool hasHeader = false;
  OrcSliceHeader header;

  // Of a picture.
  bool isIdr = false;
  bool isNonReference = false;
  bool isNotB = false;
  bool followsRecoveryPoint = false;  // The picture before it is an intra reference, but no IDR picture.
};

struct OrcDumpStats {
  // The caller's choices.
  double frameRate = 0;  // Not above 0: 30.
  bool estimateLevels = false;

  std::optional<OrcSps> firstSps;  // It fixes the picture size.
  std::optional<OrcPps> firstPps;
  OrcStreamHeaders headers;
  std::vector<std::vector<uint8_t>> spsUnits, ppsUnits;  // Unescaped copies of the first ones.
  std::vector<OrcDumpRecord> records;

  // The levels that the slices alone and the whole stream need. Null where the signalled one is enough.
  const OrcLevelLimits* vclLevel = nullptr;
  const OrcLevelLimits* nalLevel = nullptr;
};

[[nodiscard]] OrcStatus OrcDumpStatsCreate(std::unique_ptr<OrcDumpStats>& stats);

// OrcErrBadData when the table is full.
OrcStatus OrcDumpStatsHasRoom(const OrcDumpStats& stats);

// Appends a record for each unit, of a stream with start codes or with 4-byte lengths (`prefixed`). OrcErrBadData also
// for a parameter set above 500 bytes; OrcErrFormat when the picture size changes.
[[nodiscard]] OrcStatus OrcDumpAnalyse(std::streambuf& stream, bool prefixed, OrcDumpStats& stats,
                                       OrcDumpAlphaMode alphaMode) noexcept;

// Turns the records of units into one for each frame or field.
void OrcDumpGroupPictures(OrcDumpStats& stats, OrcDumpAlphaMode alphaMode);

// After the grouping: set vclLevel and nalLevel.
void OrcDumpLevelEstimateVcl(OrcDumpStats& stats);
void OrcDumpLevelEstimateNal(OrcDumpStats& stats);

// All of the above.
[[nodiscard]] OrcStatus OrcDumpAnalyseFile(std::streambuf& stream, bool prefixed, OrcDumpStats& stats,
                                           OrcDumpAlphaMode alphaMode) noexcept;

// Prints the first SPS, the first PPS and every record.
void OrcDumpParamSets(const OrcDumpStats& stats, std::FILE* out = stdout);

// Removes the emulation-prevention bytes in place. -1 when there is nothing to work on.
OrcStatus OrcDumpUnescape(uint8_t* buffer, size_t* size);

}  // namespace orcane
