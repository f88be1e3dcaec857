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

}  // namespace

void OrcDecConcealMissingMbs(OrcDecodedPicture& picture, OrcStructure structure, const OrcDecodedPicture* source,
                             OrcDeblockCtx& deblock, int first, int end) {
  const OrcPlaneView to = picture.View(structure);
  const std::optional<OrcPlaneView> from = SourceView(source, structure);
  const int mbWidth = picture.planes.MbWidth();
  const int mbsPerColumn = picture.isMbaff ? 2 : 1;  // MBAFF addresses run through a pair before they move right
  for (int address = first; address < end; ++address) {
    const int place = address / mbsPerColumn;
    const int mbX = place % mbWidth;
    const int mbY = place / mbWidth * mbsPerColumn + address % mbsPerColumn;
    if (from) {
      OrcPicCopy(to.Macroblock(mbX, mbY), from->Macroblock(mbX, mbY));
    } else {
      OrcPicFillGrey(to.Macroblock(mbX, mbY));
    }
  }

  OrcDeblockSetConcealed(deblock, OrcMotionOf(picture, structure), first, end);
  picture.concealed = true;
}

}  // namespace orcane
