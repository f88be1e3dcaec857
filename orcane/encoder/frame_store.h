// The pictures that wait to be coded and those that they may predict from. They enter in display order with their
// types decided, and are selected in coding order.

#pragma once

#include <optional>
#include <vector>

#include "orcane/common/dpb.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/encoder/encoder_picture.h"
#include "orcane/encoder/settings.h"

namespace orcane {

// A picture whose turn has come, with its frame_num set, and what its slice headers say about references.
struct OrcEncSelection {
  OrcEncoderPicture* picture = nullptr;
  OrcEncRefLists lists;
  OrcListModifications list0Modifications;
  OrcRefPicMarking marking;
  const OrcEncoderPicture* oldestFree =
      nullptr;  // The earliest uncoded picture that is no reference; it may be this one.
};

// The store keeps the marking as a decoder will have it after the selected picture, so the next selection need not wait
// for the coding. Whoever codes a picture must hold it and its references against the pool.
class OrcFrameStore {
 public:
  OrcFrameStore(const OrcSps& sps, const OrcPps& pps, const OrcEncoderSettings& settings);

  // With field coding, first and second fields must take turns.
  void OrcFrameStoreAddPicture(OrcEncoderPicture& picture);

  // The earliest picture whose later references are coded. While `draining`, none waits for pictures yet to come.
  std::optional<OrcEncSelection> OrcFrameStoreSelectNext(bool draining);

  bool HasPending() const;

  // The next frame to enter becomes an IDR picture, whatever its type.
  void RequestIdr() { idrOwed_ = true; }

 private:
  bool HasRoomFor(const OrcEncoderPicture& picture);
  void SettleType(OrcEncoderPicture& picture);
  void EnterWaitingPictures();
  OrcEncoderPicture* Choose(bool draining) const;
  void AssignFrameNum(OrcEncoderPicture& picture);
  void BuildLists(OrcEncSelection& selection) const;
  void PutNearestReferenceFirst(OrcEncSelection& selection) const;
  void PlanExplicitMarking(OrcEncSelection& selection);

  OrcDpb dpb_;
  std::array<int, 2> maxActiveRefs_;
  bool hierarchical_;
  bool explicitMarking_;

  std::vector<OrcEncoderPicture*> waiting_;  // Added, but their GOP or the ring of GOPs is full.
  bool idrOwed_ = true;
  int32_t nextPoc_ = 0;
  OrcPicCodingType firstFieldType_;
  int32_t latestRefPoc_ = 0;          // The highest order count among the references selected since the IDR picture.
  std::optional<int32_t> openFrame_;  // The order count of a selected first field whose second must come next.
};

}  // namespace orcane
