// The motion of B_Skip, B_Direct_16x16 and B_Direct_8x8 (H.264 8.4.1.2).

#pragma once

#include "orcane/common/mb_context.h"
#include "orcane/common/mb_references.h"

namespace orcane {

struct OrcMvpDirectState;

class OrcDirectPredictor {
 public:
  // For a B slice, both of whose lists have entries. `references` must outlive the use of the predictor.
  void StartSlice(const OrcMbReferences& references, bool spatial, bool direct8x8Inference);

  // Derives the reference indices, the vectors and the coarsest layout that is known to hold them, for the whole
  // macroblock. A B_8x8 macroblock takes its direct quadrants from that.
  // False when a co-located block refers to a picture that list 0 lacks, so that a stream must not use the mode here.
  template <bool kMbaff = false>
  bool OrcMvpDirectVectors(const OrcMbContext& context, OrcPartMotion& motion) const;

 private:
  struct Colocated;

  Colocated FindColocated(int mbX, int mbY, bool mbaff) const;
  void ZeroStillBlocks(const Colocated& colocated, OrcPartMotion& motion) const;
  template <bool kMbaff>
  void OrcMvpDirectSpatial(const OrcMbContext& context, const OrcMvpDirectState& state, OrcPartMotion& motion) const;
  bool OrcMvColocatedRefIdx(const Colocated& colocated, OrcPartMotion& motion) const;
  int OrcMvPoolIdToRefIdx(OrcRefId id, bool colocatedInField) const;

  const OrcMbReferences* references_ = nullptr;
  const OrcMotionGrid* colocatedGrid_ = nullptr;
  bool spatial_ = false;
  bool inference_ = false;
  bool inField_ = false;  // the current macroblocks lie in a field of a frame store
  bool colocatedIsLongTerm_ = false;
  int colocatedParity_ = 0;  // the field to read where the co-located macroblocks are field ones
  int16_t distScaleFactor_[kMaxRefIdxCount] = {};
};

}  // namespace orcane
