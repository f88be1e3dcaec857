// A slice's reference lists as its macroblocks index them. The field macroblocks of an MBAFF frame see other lists
// than its frame macroblocks do, so such a slice has three of these.

#pragma once

#include "orcane/common/motion_grid.h"
#include "orcane/common/ref_lists.h"

namespace orcane {

constexpr OrcRefId OrcMakeRefId(int pictureId, OrcStructure structure) {
  return static_cast<OrcRefId>(4 * pictureId + structure);
}

struct OrcMbReferences {
  OrcCurrentPicture current;  // for a field macroblock, the field that it lies in
  OrcRefListSet lists;

  OrcRefId ids[2][1 + kMaxRefIdxCount] = {};  // [list][1 + ref_idx]

  int32_t CurrentPoc() const { return current.picture->Poc(current.structure); }
  OrcRefId Id(int list, int refIdx) const { return ids[list][1 + refIdx]; }
};

// For the macroblocks of a frame or a field. No list has a null entry or more than kMaxRefIdxCount entries.
OrcMbReferences OrcDecMapRefLists(OrcCurrentPicture current, const OrcRefListSet& lists);

// For the field macroblocks of that parity in an MBAFF frame whose lists are at most half as long (H.264 8.4.2.1).
OrcMbReferences OrcDecMapFieldMbRefLists(const OrcMbReferences& frame, int parity);

// Completes the motion of a macroblock with the pictures that its reference indices stand for.
inline void OrcMvRefIdxToPicId(const OrcMbReferences& references, OrcPartMotion& motion) {
  for (int list = 0; list < 2; ++list)
    for (int k = 0; k < 4; ++k) motion.refPic[list][k] = references.Id(list, motion.refIdx[list][k]);
}

// DistScaleFactor (8.4.1.2.3) between two references whose order counts differ.
int OrcDistScaleFactor(int32_t currentPoc, int32_t poc0, int32_t poc1);

// w1 of implicit weighted prediction from a pair of references (8.4.2.3.1); w0 is 64 - w1.
int OrcImplicitWeight(const OrcMbReferences& references, int refIdxL0, int refIdxL1);

}  // namespace orcane
