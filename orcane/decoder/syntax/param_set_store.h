#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "orcane/common/parameter_sets.h"
#include "orcane/os/status.h"

namespace orcane {

// The parameter sets that a decoder has received. A unit that fails to parse changes nothing.
// Units are unescaped and followed by the bit reader's padding.
class OrcParamSetStore {
 public:
  // An SPS may replace the one with its id only by one of the same size.
  [[nodiscard]] OrcStatus OrcDecHandleSpsNal(std::span<const uint8_t> unit);
  [[nodiscard]] OrcStatus OrcDecHandlePpsNal(std::span<const uint8_t> unit);

  // Null when there is none with that id.
  const OrcSps* OrcParseFindSps(int id) const;
  const OrcPps* OrcParseFindPps(int id) const { return pps_[id] ? &*pps_[id] : nullptr; }

  // In order of arrival.
  std::span<const OrcSps> SequenceSets() const { return {sps_.data(), spsCount_}; }

  // Takes the sets of `other` in place of those with the same ids.
  void Adopt(const OrcParamSetStore& other);

  // The SPS that the last slice or buffering period referred to.
  std::optional<int> activeSpsId;

 private:
  void Put(const OrcSps& sps);

  size_t spsCount_ = 0;
  std::array<OrcSps, kMaxSpsCount> sps_;
  std::array<std::optional<OrcPps>, kMaxPpsCount> pps_;
};

}  // namespace orcane
