#include "orcane/decoder/pictures/concealment.h"

#include <optional>

#include "orcane/decoder/slice_decoder.h"

namespace orcane {
namespace {

// A field can be taken from either field, a frame only from a whole frame.
std::optional<OrcPlaneView> SourceView(const OrcDecodedPicture* source, OrcStructure structure) {
  if (!source) return std::nullopt;
  if (Includes(source->decodedFields, structure)) return source->View(structure);
  if (structure != kFrame) return source->View(~structure);
  return std::nullopt;
}

// Where the macroblock of an address lies in a view.
struct MbAddressing {
  int mbWidth;
  int mbsPerColumn;  // 2 in an MBAFF frame, whose addresses run through a pair before they move right

  OrcPlaneView Of(const OrcPlaneView& view, int address) const {
    const int place = address / mbsPerColumn;
    return view.Macroblock(place % mbWidth, place / mbWidth * mbsPerColumn + address % mbsPerColumn);
  }
};

// Macroblocks first .. end - 1 of `to` from the same places of `from`.
void OrcPicCopyMbRange(int first, int end, MbAddressing at, const OrcPlaneView& from, const OrcPlaneView& to) {
  for (int address = first; address < end; ++address) OrcPicCopy(at.Of(to, address), at.Of(from, address));
}

void OrcPicFillMbRangeGrey(int first, int end, MbAddressing at, const OrcPlaneView& to) {
  for (int address = first; address < end; ++address) OrcPicFillGrey(at.Of(to, address));
}

}  // namespace

void OrcDecConcealMissingMbs(OrcDecodedPicture& picture, OrcStructure structure, const OrcDecodedPicture* source,
                             OrcDeblockCtx& deblock, int first, int end) {
  const OrcPlaneView to = picture.View(structure);
  const MbAddressing at{.mbWidth = picture.planes.MbWidth(), .mbsPerColumn = picture.isMbaff ? 2 : 1};
  if (const std::optional<OrcPlaneView> from = SourceView(source, structure)) {
    OrcPicCopyMbRange(first, end, at, *from, to);
  } else {
    OrcPicFillMbRangeGrey(first, end, at, to);
  }

  OrcDeblockSetConcealed(deblock, OrcMotionOf(picture, structure), first, end);
  picture.concealed = true;
}

}  // namespace orcane
