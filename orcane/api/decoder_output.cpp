// From a decoded picture to the caller's buffer.

#include <algorithm>
#include <cstring>

#include "orcane/api/decoder_handle.h"
#include "orcane/decoder/pictures/output_order.h"

namespace orcane {
namespace {

bool HasChromaPlane(const OrcOutputBuffer& buffer, bool auxiliary) {
  return buffer.layout == kBiplanarLayout && !auxiliary;
}

ptrdiff_t RowBytes(const OrcOutputBuffer& buffer, const OrcPicGeometry& geometry, bool auxiliary) {
  return buffer.layout == kPackedLayout && !auxiliary ? 2 * geometry.codedWidth : geometry.codedWidth;
}

void CopyIntersection(Block<uint8_t> destination, Block<const uint8_t> source, int rows) {
  const auto bytes = static_cast<size_t>(std::min(destination.stride, source.stride));
  for (int y = 0; y < rows; ++y) std::memcpy(destination.Row(y), source.Row(y), bytes);
}

OrcStatus WriteCropped(OrcDecoder& decoder, OrcDecodedPicture& picture, const OrcOutputBuffer& buffer) {
  const int height = picture.geometry.codedHeight;
  const ptrdiff_t rowBytes = RowBytes(buffer, picture.geometry, picture.isAuxiliary);
  const bool hasChroma = HasChromaPlane(buffer, picture.isAuxiliary);
  ORC_TRY(decoder.wholeFrame.EnsureSize(rowBytes * (hasChroma ? height + height / 2 : height)));

  OrcOutputBuffer whole = buffer;
  whole.plane0 = {decoder.wholeFrame.data(), rowBytes};
  whole.plane1 = whole.plane0.At(0, height);
  whole.rows = height;
  const OrcOutputTarget target = *OrcApiDirectTarget(whole, picture.geometry, picture.isAuxiliary);
  ORC_TRY(decoder.outputStage.Write(picture, target, kNoField, decoder.driver.JobRunner()));

  const int rows = std::min(buffer.rows, height);
  CopyIntersection(buffer.plane0, whole.plane0, rows);
  if (hasChroma) CopyIntersection(buffer.plane1, whole.plane1, (rows + 1) / 2);
  return OrcOk;
}

OrcStatus OrcApiDecodeOutputPicture(OrcDecoder& decoder, OrcDecodedPicture& picture, const OrcOutputBuffer& buffer) {
  const OrcHandOff handOff = std::exchange(decoder.handOff, {});
  const std::optional<OrcOutputTarget> target = OrcApiDirectTarget(buffer, picture.geometry, picture.isAuxiliary);
  if (!target) return WriteCropped(decoder, picture, buffer);
  const bool handedOff = handOff.picture == &picture && handOff.plane0 == buffer.plane0.data;
  return decoder.outputStage.Write(picture, *target, handedOff ? handOff.fields : kNoField, decoder.driver.JobRunner());
}

bool IsUsable(const OrcOutputBuffer& buffer, bool auxiliary) {
  const auto exists = [](Block<uint8_t> plane) { return plane.data && plane.stride > 0; };
  return buffer.rows > 0 && exists(buffer.plane0) && (!HasChromaPlane(buffer, auxiliary) || exists(buffer.plane1));
}

}  // namespace

std::optional<OrcOutputTarget> OrcApiDirectTarget(const OrcOutputBuffer& buffer, const OrcPicGeometry& geometry,
                                                  bool auxiliary) {
  const ptrdiff_t rowBytes = RowBytes(buffer, geometry, auxiliary);
  if (!IsUsable(buffer, auxiliary) || buffer.rows < geometry.codedHeight || buffer.plane0.stride < rowBytes) {
    return std::nullopt;
  }
  if (HasChromaPlane(buffer, auxiliary) && buffer.plane1.stride < rowBytes) return std::nullopt;
  // An alpha plane stands alone, like a packed one.
  return OrcOutputTarget{auxiliary ? kPackedLayout : buffer.layout, buffer.plane0, buffer.plane1,
                         geometry.video_full_range_flag, buffer.lumaTable};
}

OrcStatus OrcApiDecodeAndOutput(OrcDecoder& decoder, const OrcOutputBuffer& buffer, OrcOutputInfo& info,
                                const OrcOutputRequest& request) {
  info = {};
  if (!IsUsable(buffer, request.alphaPass)) return OrcErrRange;
  OrcDpb& dpb = decoder.driver.Store().Dpb();
  OrcDecodedPicture* picture = request.sampleId ? OrcDpbFindBySampleId(dpb, *request.sampleId, request.alphaPass)
                                                : OrcDpbNextOutput(dpb, request.alphaPass);
  if (!picture) return OrcOk;
  picture->outputDone = true;
  if (picture->pocBelowPrevious) return OrcErrNotForOutput;

  ORC_TRY(OrcApiDecodeOutputPicture(decoder, *picture, buffer));
  info = {.pictureWritten = true,
          .geometry = picture->geometry,
          .concealed = picture->concealed,
          .singleField = picture->decodedFields != kFrame,
          .bottomField = picture->decodedFields == kBottomField,
          .fieldsDiffer = picture->topPoc != picture->bottomPoc,
          .bottomFirst = picture->bottomPoc < picture->topPoc};
  return OrcOk;
}

}  // namespace orcane
