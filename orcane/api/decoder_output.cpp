// From a decoded picture to the caller's buffer.

#include <algorithm>
#include <cstring>
#include <utility>

#include "orcane/api/decoder_handle.h"
#include "orcane/decoder/pictures/output_order.h"

namespace orcane {
namespace {

// What one call writes: a frame, or a separate field.
struct Offer {
  // Refers to the picture in the decoder's store, so what is marked through a const Offer stays
  // marked for later calls.
  OrcDecodedPicture& picture;
  OrcStructure part;

  OrcPicGeometry Geometry() const { return part == kFrame ? picture.geometry : FieldGeometry(picture.geometry); }
  // A frame can be offered with one field missing: kFrame over a picture that has just its top
  // field decoded gives the top field, and Describe then reports a single field.
  OrcStructure CodedFields() const { return part & picture.decodedFields; }
};

// Gives kNoField when the wanted field was not decoded or none is waiting, which FindOffer turns
// into no offer. A request by sample id goes by its parity and does not look at shownFields.
OrcStructure PartToShow(const OrcDecodedPicture& picture, const OrcOutputRequest& request) {
  if (!request.separateFields || !picture.codedAsFields) return kFrame;
  if (request.sampleId) return picture.decodedFields & FieldOfParity(request.parity);
  const OrcStructure waiting = picture.decodedFields & ~picture.shownFields;
  // With both fields waiting, the one of lower POC goes first: for top 8 and bottom 9, the top
  // field now and the bottom field at a later call, once shownFields holds the top.
  return waiting == kFrame ? FieldOfParity(picture.bottomPoc < picture.topPoc) : waiting;
}

std::optional<Offer> FindOffer(OrcDecoder& decoder, const OrcOutputRequest& request) {
  OrcDpb& dpb = decoder.driver.Store().Dpb();
  OrcDecodedPicture* picture = request.sampleId ? OrcDpbFindBySampleId(dpb, *request.sampleId, request.alphaPass)
                                                : OrcDpbNextOutput(dpb, request.alphaPass);
  const OrcStructure part = picture ? PartToShow(*picture, request) : kNoField;
  if (part == kNoField) return std::nullopt;
  return Offer{*picture, part};
}

// Does not depend on shownFields, so a picture is described alike before and after it is marked as
// shown.
OrcOutputInfo Describe(const Offer& offer) {
  const OrcDecodedPicture& picture = offer.picture;
  return {.notForOutput = picture.pocBelowPrevious,
          .sampleId = picture.sampleId,
          .geometry = offer.Geometry(),
          .concealed = picture.concealed,
          .singleField = offer.CodedFields() != kFrame,
          .bottomField = offer.CodedFields() == kBottomField,
          .fieldsDiffer = picture.topPoc != picture.bottomPoc,
          .bottomFirst = picture.bottomPoc < picture.topPoc};
}

bool HasChromaPlane(const OrcOutputBuffer& buffer, bool auxiliary) {
  return buffer.layout == kBiplanarLayout && !auxiliary;
}

// A packed row holds two bytes for each pixel, so 1920 pixels take 3840 bytes. A biplanar luma row
// and an alpha row take one byte for each, so 1920.
ptrdiff_t RowBytes(const OrcOutputBuffer& buffer, const OrcPicGeometry& geometry, bool auxiliary) {
  return buffer.layout == kPackedLayout && !auxiliary ? 2 * geometry.codedWidth : geometry.codedWidth;
}

void CopyIntersection(Block<uint8_t> destination, Block<const uint8_t> source, int rows) {
  // The shorter stride bounds the copy: from rows of 1920 bytes, a destination stride of 1280
  // takes the first 1280, and a stride of 2048 leaves its last 128 bytes untouched. Both strides
  // must be positive, or the cast would make a huge count.
  const auto bytes = static_cast<size_t>(std::min(destination.stride, source.stride));
  for (int y = 0; y < rows; ++y) std::memcpy(destination.Row(y), source.Row(y), bytes);
}

// `written` names the fields of a frame that are in the target already.
OrcStatus Write(OrcDecoder& decoder, const Offer& offer, const OrcOutputTarget& target, OrcStructure written) {
  OrcJobRunner& runner = decoder.driver.JobRunner();
  // A separate field is written in full whatever `written` says.
  return offer.part == kFrame ? decoder.outputStage.WriteFrame(offer.picture, target, written, runner)
                              : decoder.outputStage.WritePart(offer.picture, offer.part, target, runner);
}

OrcStatus WriteCropped(OrcDecoder& decoder, const Offer& offer, const OrcOutputBuffer& buffer) {
  const OrcPicGeometry geometry = offer.Geometry();
  const bool auxiliary = offer.picture.isAuxiliary;
  const int height = geometry.codedHeight;
  const ptrdiff_t rowBytes = RowBytes(buffer, geometry, auxiliary);
  const bool hasChroma = HasChromaPlane(buffer, auxiliary);
  // Chroma adds half as many rows of the same length: biplanar 1920x1088 needs 1920 * (1088 + 544)
  // = 3133440 bytes.
  ORC_TRY(decoder.wholeFrame.EnsureSize(rowBytes * (hasChroma ? height + height / 2 : height)));

  // The copy keeps the caller's layout, table, width and height, so the crop corner comes out as
  // it would for a direct write.
  OrcOutputBuffer whole = buffer;
  whole.plane0 = {decoder.wholeFrame.data(), rowBytes};
  whole.plane1 = whole.plane0.At(0, height);
  whole.rows = height;
  // The target exists because rows and strides were just set to what OrcApiDirectTarget asks for.
  // No field counts as written, since a hand-off concerns the caller's buffer and not this one.
  ORC_TRY(Write(decoder, offer, *OrcApiDirectTarget(whole, geometry, auxiliary), kNoField));

  const int rows = std::min(buffer.rows, height);
  CopyIntersection(buffer.plane0, whole.plane0, rows);
  // Rounded up, so that an odd last luma row keeps its chroma: 539 rows take 270 chroma rows.
  if (hasChroma) CopyIntersection(buffer.plane1, whole.plane1, (rows + 1) / 2);
  return OrcOk;
}

OrcStatus OrcApiDecodeOutputPicture(OrcDecoder& decoder, const Offer& offer, const OrcOutputBuffer& buffer) {
  // Taken out before anything can return, so a hand-off serves one output at most and cannot vouch
  // for a buffer that has since been reused.
  const OrcHandOff handOff = std::exchange(decoder.handOff, {});
  OrcDecodedPicture& picture = offer.picture;
  // Marked before the write, so a picture counts as shown even if it comes too late for output or
  // its write fails.
  picture.shownFields |= offer.CodedFields();
  // Of two separate fields the first leaves the picture open and the second completes it. A flag
  // that was set earlier stays set.
  picture.outputDone |= picture.shownFields == picture.decodedFields;
  if (picture.pocBelowPrevious) return OrcErrNotForOutput;

  const std::optional<OrcOutputTarget> target = OrcApiDirectTarget(buffer, offer.Geometry(), picture.isAuxiliary);
  if (!target) return WriteCropped(decoder, offer, buffer);
  // Both the picture and the buffer must be those of the last sample. Otherwise all fields are
  // written again.
  const bool handedOff = handOff.picture == &picture && handOff.plane0 == buffer.plane0.data;
  return Write(decoder, offer, *target, handedOff ? handOff.fields : kNoField);
}

bool IsUsable(const OrcOutputBuffer& buffer, bool auxiliary) {
  const auto exists = [](Block<uint8_t> plane) { return plane.data && plane.stride > 0; };
  return buffer.rows > 0 && exists(buffer.plane0) && (!HasChromaPlane(buffer, auxiliary) || exists(buffer.plane1));
}

// The crop window's corner on one axis (H.264 7.4.2.1.1), or the coded picture's edge.
int FirstShown(int corner, int coded, int shown) { return shown <= coded - corner ? corner : 0; }

}  // namespace

// Also used while decoding, where an empty result means that the picture cannot be written to the
// caller's buffer yet. With 1088 coded rows a buffer of 1080 rows gives none, though it may hold
// all that is shown. A crop corner of 8 is kept if 1080 rows are shown, as 1088 - 8 leaves room
// for them, and becomes 0 if 1088 are.
std::optional<OrcOutputTarget> OrcApiDirectTarget(const OrcOutputBuffer& buffer, const OrcPicGeometry& geometry,
                                                  bool auxiliary) {
  const ptrdiff_t rowBytes = RowBytes(buffer, geometry, auxiliary);
  if (!IsUsable(buffer, auxiliary) || buffer.rows < geometry.codedHeight || buffer.plane0.stride < rowBytes) {
    return std::nullopt;
  }
  // Interleaved chroma has half the samples across but two components, so its rows are as long as
  // the luma rows.
  if (HasChromaPlane(buffer, auxiliary) && buffer.plane1.stride < rowBytes) return std::nullopt;
  // An alpha plane stands alone, like a packed one.
  return OrcOutputTarget{.layout = auxiliary ? kPackedLayout : buffer.layout,
                         .plane0 = buffer.plane0,
                         .plane1 = buffer.plane1,
                         .rangeConvert = geometry.video_full_range_flag,
                         .lumaTable = buffer.lumaTable,
                         .left = FirstShown(geometry.cropLeft, geometry.codedWidth, buffer.width),
                         .top = FirstShown(geometry.cropTop, geometry.codedHeight, buffer.height)};
}

OrcStatus OrcApiDecodeAndOutput(OrcDecoder& decoder, const OrcOutputBuffer& buffer, OrcOutputInfo& info,
                                const OrcOutputRequest& request) {
  info = {};
  if (!IsUsable(buffer, request.alphaPass)) return OrcErrRange;
  const std::optional<Offer> offer = FindOffer(decoder, request);
  // Nothing to show is no error. The caller sees it from pictureWritten, which the reset above
  // left false.
  if (!offer) return OrcOk;

  const OrcStatus status = OrcApiDecodeOutputPicture(decoder, *offer, buffer);
  // Filled in after a failure too, so that the caller learns which picture was affected.
  info = Describe(*offer);
  info.pictureWritten = status == OrcOk;
  // With continueOnError the failure shows in pictureWritten alone.
  return request.continueOnError ? OrcOk : status;
}

std::optional<OrcOutputInfo> OrcApiPeekOutput(OrcDecoder& decoder, const OrcOutputRequest& request) {
  const std::optional<Offer> offer = FindOffer(decoder, request);
  return offer ? std::optional(Describe(*offer)) : std::nullopt;
}

}  // namespace orcane
