// The decoder's pictures from their start to their release: order counts, field pairing, gaps in frame_num, reference
// lists and marking. Only the thread that drives the decoder calls it.

#pragma once

#include <array>
#include <optional>

#include "orcane/common/dpb.h"
#include "orcane/common/picture_pool.h"
#include "orcane/decoder/pictures/decoded_picture.h"
#include "orcane/decoder/pictures/poc.h"

namespace orcane {

// A frame or a field about to be decoded.
struct OrcPictureStart {
  const OrcSps& sps;
  const OrcSliceHeader& header;  // of its first slice
  uint32_t sampleId = 0;
  bool auxiliary = false;     // shares the order counts of the primary picture before it, and is never a reference
  bool resetAtIntra = false;  // an intra picture first empties the GOP
};

class OrcPictureStore {
 public:
  [[nodiscard]] OrcStatus Create(const OrcSps& sps, int initialPictures);

  // Enters a new picture, or finds the one whose second field this is. Decoding can only begin at an intra picture.
  // After a failure no picture has been entered; after a success FinishPicture must follow.
  [[nodiscard]] OrcStatus OrcDpbStartPicture(const OrcPictureStart& start, OrcDecodedPicture*& picture);

  // The lists of one slice of the started picture. When there is no reference at all, a grey frame is made to be one.
  [[nodiscard]] OrcStatus OrcDpbBuildSliceRefLists(const OrcPictureStart& start, const OrcSliceHeader& slice,
                                                   const OrcDecodedPicture& picture, OrcRefListSet& lists);

  // Completes and marks the picture. It fails when the stream keeps more references than it declared.
  OrcStatus FinishPicture(const OrcPictureStart& start, OrcDecodedPicture& picture);

  // The last reference picture that was decoded, even if it is a reference no more; or null.
  const OrcDecodedPicture* PreviousReference() const { return previousReference_; }

  OrcDpb& Dpb() { return dpb_; }
  const OrcDpb& Dpb() const { return dpb_; }

 private:
  OrcDecodedPicture* OrcDpbPairFields(const OrcPictureStart& start) const;
  void PrepareGop(const OrcPictureStart& start);
  void OpenGop();
  void OrcDpbFillFrameNumGap(const OrcPictureStart& start);
  OrcStatus AddNonExistingFrame(const OrcSps& sps, int frameNum);
  OrcStatus OrcDpbSubstituteMissingRefs(const OrcDecodedPicture& current);
  OrcStatus Enter(OrcDecodedPicture*& picture);
  void OrcDpbSetPictureInfo(const OrcPictureStart& start, OrcDecodedPicture& picture);
  static void OrcDpbSetupPicture(const OrcPictureStart& start, OrcDecodedPicture& picture);
  void SetCounts(OrcDecodedPicture& picture, OrcStructure structure) const;
  void OrcDpbDropStaleRefs(const OrcDecodedPicture& current);
  void OrcDpbDropAgedPictures(uint32_t sampleId);
  void OrcDpbMmcoReset(OrcDecodedPicture& picture, OrcStructure structure);

  OrcPicturePool<OrcDecodedPicture> pool_;
  OrcDpb dpb_;

  OrcPocState pocState_;
  OrcFieldCounts counts_;  // of the last primary picture started

  // When decoding began at a picture that is no IDR picture, the inter pictures that precede it are not shown.
  bool pocTrackerEnabled_ = false;
  std::optional<int32_t> pocTracker_;

  std::array<OrcDecodedPicture*, 2> lastStarted_{};  // primary and auxiliary
  OrcDecodedPicture* previousReference_ = nullptr;   // kept from reuse by its `inUse`
};

}  // namespace orcane
