// Data that the caller of an encoder of several passes keeps with each frame: typically the frame as last coded, so
// that a pass which skips it can still deliver it.

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orcane/encoder/output_record.h"
#include "orcane/os/memory.h"

namespace orcane {

// It points into the table, and lasts until the index is stored again.
struct OrcEncFrameUserData {
  std::span<const uint8_t> blob;
  const OrcEncOutputRecord* descriptor = nullptr;
};

class OrcEncUserDataTable {
 public:
  // A table that this was never called for is disabled.
  void OrcEncUserDataTableInit(uint32_t frameCapacity) { entries_.resize(size_t{frameCapacity} + 2); }

  // Replaces what the index holds; an empty blob keeps the earlier one, but hides its bytes. OrcErrRange for a disabled
  // table or an index beyond it.
  [[nodiscard]] OrcStatus OrcEncSetFrameUserData(uint32_t index, std::span<const uint8_t> blob,
                                                 const OrcEncOutputRecord* descriptor);

  // Only indices below the number of stores so far can be read.
  std::optional<OrcEncFrameUserData> OrcEncGetFrameUserData(uint32_t index) const;

  void ForgetStores() { storeCount_ = 0; }

 private:
  struct Entry {
    OrcBuffer<uint8_t> blob;
    size_t size = 0;
    std::optional<OrcEncOutputRecord> descriptor;
  };

  std::vector<Entry> entries_;
  uint32_t storeCount_ = 0;
};

}  // namespace orcane
