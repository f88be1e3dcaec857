/*
 * Maps a slice's reference lists to picture identifiers that macroblocks look up by index, and
 * derives implicit weights from picture order counts. Field macroblocks get lists expanded from
 * the frame's, mapped by the same function.
 */
#include "orcane/common/mb_references.h"

#include <cstdlib>

namespace orcane {
namespace {

int ClippedDistance(int32_t from, int32_t to) {
  return static_cast<int>(Clip3<int64_t>(-128, 127, int64_t{to} - from));
}

}  // namespace

OrcMbReferences OrcDecMapRefLists(OrcCurrentPicture current, const OrcRefListSet& lists) {
  OrcMbReferences references = {current, lists};
  for (int list = 0; list < 2; ++list) {
    for (int i = 0; i < lists.count[list]; ++i) {
      const OrcRefPicture& entry = lists.list[list][i];
      // Slot 0 keeps its initial 0, so a ref_idx of -1 looks up no picture.
      references.ids[list][1 + i] = OrcMakeRefId(entry.picture->id, entry.structure);
    }
  }
  return references;
}

OrcMbReferences OrcDecMapFieldMbRefLists(const OrcMbReferences& frame, int parity) {
  OrcRefListSet fields;
  for (int list = 0; list < 2; ++list) {
    fields.count[list] = 2 * frame.lists.count[list];
    // Same parity comes first: for parity 1, indices 0 and 1 are the parity 1 and parity 0 fields
    // of frame entry 0.
    for (int i = 0; i < fields.count[list]; ++i)
      fields.list[list][i] = frame.lists.list[list][i >> 1].Field(parity ^ (i & 1));
  }
  return OrcDecMapRefLists({frame.current.picture, FieldOfParity(parity)}, fields);
}

int OrcDistScaleFactor(int32_t currentPoc, int32_t poc0, int32_t poc1) {
  const int tb = ClippedDistance(poc0, currentPoc);
  const int td = ClippedDistance(poc0, poc1);
  // Counts 0 and 8 around a current 2 give tb 2, td 8, tx 2048 and a factor of 64.
  const int tx = (16384 + std::abs(td / 2)) / td;
  return Clip3(-1024, 1023, (tb * tx + 32) >> 6);
}

int OrcImplicitWeight(const OrcMbReferences& references, int refIdxL0, int refIdxL1) {
  constexpr int kEqual = 32;
  const OrcRefPicture& first = references.lists.list[0][refIdxL0];
  const OrcRefPicture& second = references.lists.list[1][refIdxL1];
  // Equal counts must leave here, as they would make the divisor td 0.
  if (first.Poc() == second.Poc() || first.IsLongTerm() || second.IsLongTerm()) return kEqual;
  const int weight = OrcDistScaleFactor(references.CurrentPoc(), first.Poc(), second.Poc()) >> 2;
  return weight < -64 || weight > 128 ? kEqual : weight;
}

}  // namespace orcane
