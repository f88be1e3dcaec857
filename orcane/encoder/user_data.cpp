/*
 * Keeps an owned copy of the caller's bytes and an optional descriptor for each index. Every
 * successful store raises one shared count, repeats included, and reads are refused from that
 * count on, so storing in ascending order from 0 makes each index readable at once.
 */
#include "orcane/encoder/user_data.h"

#include <algorithm>

namespace orcane {

OrcStatus OrcEncUserDataTable::OrcEncSetFrameUserData(uint32_t index, std::span<const uint8_t> blob,
                                                      const OrcEncOutputRecord* descriptor) {
  if (index >= entries_.size()) return OrcErrRange;
  Entry& entry = entries_[index];
  if (!blob.empty()) {
    // Allocating aside leaves the entry and the count untouched on failure.
    OrcBuffer<uint8_t> copy;
    ORC_TRY(copy.Allocate(blob.size()));
    std::copy(blob.begin(), blob.end(), copy.begin());
    entry.blob = std::move(copy);
  }
  entry.size = blob.size();
  entry.descriptor = descriptor ? std::optional(*descriptor) : std::nullopt;
  ++storeCount_;
  return OrcOk;
}

std::optional<OrcEncFrameUserData> OrcEncUserDataTable::OrcEncGetFrameUserData(uint32_t index) const {
  if (index >= storeCount_ || index >= entries_.size()) return std::nullopt;
  const Entry& entry = entries_[index];
  if (entry.blob.empty() && !entry.descriptor) return std::nullopt;
  return OrcEncFrameUserData{entry.blob.span().first(entry.size), entry.descriptor ? &*entry.descriptor : nullptr};
}

}  // namespace orcane
