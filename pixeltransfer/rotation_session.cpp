/*
 * Implements the image rotation session and the C calls around it. Both transfer calls end in
 * KXImageRotationSession::Transfer, which checks the request, locks the buffers and sends each
 * plane through the kernels chosen by pixel format. The angle is fixed when the session is
 * created, while the two flips are properties read at each transfer. A turn comes first, and a
 * flip then works on its result in the destination.
 */
#include <kestrix/image_rotation_session.h>

#include "pixeltransfer/kernels/rotation.h"
#include "pixeltransfer/locked_rect.h"
#include "pixeltransfer/session_calls.h"

using namespace kestrix;

namespace {

// The kernels for each plane of a format. The planes after the first have half its width and height.
std::span<const RotationKernels* const> KernelsFor(uint32_t format) {
  // The arrays are static because the returned span only points to them. In the biplanar formats,
  // kRotateU16 moves a Cb, Cr pair as one unit.
  static constexpr const RotationKernels* k32[] = {&kRotateU32};
  static constexpr const RotationKernels* kY420[] = {&kRotateU8, &kRotateU8, &kRotateU8};
  static constexpr const RotationKernels* k420[] = {&kRotateU8, &kRotateU16};
  static constexpr const RotationKernels* k2vuy[] = {&kRotate2vuy};
  static constexpr const RotationKernels* kYuvs[] = {&kRotateYuvs};
  switch (format) {
    case kWXPixelFormat_ARGB:
    case kWXPixelFormat_BGRA:
      return k32;
    case kWXPixelFormat_y420:
      return kY420;
    case kWXPixelFormat_420v:
    case kWXPixelFormat_420f:
      return k420;
    case kWXPixelFormat_2vuy:
      return k2vuy;
    case kWXPixelFormat_yuvs:
      return kYuvs;
    default:
      // An empty span marks a format that Transfer has to refuse.
      return {};
  }
}

bool LiesIn(PixelRect rect, const BufferShape& buffer) {
  // Comparing with the space that remains avoids the overflow that `rect.x + rect.width` could run
  // into. The tests for negative origins must come first for the subtraction to be sound.
  return !rect.IsEmpty() && rect.x >= 0 && rect.y >= 0 && rect.width <= buffer.width - rect.x &&
         rect.height <= buffer.height - rect.y;
}

}  // namespace

struct KXImageRotationSession : ImageSession<KXImageRotationSession> {
  static constexpr char kClassName[] = "KXImageRotationSession";

  // One of 0, 90, 180 and 270, as checked in KXImageRotationSessionCreate.
  const int32_t rotation;
  bool flipHorizontal = false;
  bool flipVertical = false;

  explicit KXImageRotationSession(int32_t degrees) : rotation(degrees) {}

  static BQDictionaryRef PropertyTable();
  KXStatus SetProperty(BQStringRef key, BQTypeRef value);
  KXStatus CopyProperty(BQStringRef key, BQTypeRef* valueOut);
  KXStatus Transfer(WXPixelBufferRef source, PixelRect from, WXPixelBufferRef destination, PixelRect to) const;

 private:
  bool* Flip(BQStringRef key);
  bool IsQuarterTurn() const { return rotation == 90 || rotation == 270; }
  bool CheckGeometry(const BufferShape& source, PixelRect from, const BufferShape& destination, PixelRect to) const;
  void TransferPlane(const RotationKernels& kernels, PlaneMove move) const;
};

BQDictionaryRef KXImageRotationSession::PropertyTable() {
  const BQStringRef boolean = kKXPropertyType_Boolean;
  // Built on the first call and then shared by all sessions.
  static const BQDictionaryRef table = MakePropertyTable({
      {kKXImageRotationPropertyKey_FlipHorizontalOrientation, boolean, kKXPropertyReadWriteStatus_ReadWrite},
      {kKXImageRotationPropertyKey_FlipVerticalOrientation, boolean, kKXPropertyReadWriteStatus_ReadWrite},
      {kKXImageRotationPropertyKey_ScalingSupported, boolean, kKXPropertyReadWriteStatus_ReadOnly},
      {kKXImageRotationPropertyKey_NonIntegralSourceBoundingOriginSupported, boolean,
       kKXPropertyReadWriteStatus_ReadOnly},
  });
  return table;
}

// Points into the session, so that setting and copying share one lookup. Null means that the key
// names neither flip.
bool* KXImageRotationSession::Flip(BQStringRef key) {
  if (BQEqual(key, kKXImageRotationPropertyKey_FlipHorizontalOrientation)) return &flipHorizontal;
  if (BQEqual(key, kKXImageRotationPropertyKey_FlipVerticalOrientation)) return &flipVertical;
  return nullptr;
}

KXStatus KXImageRotationSession::SetProperty(BQStringRef key, BQTypeRef value) {
  bool* const flip = Flip(key);
  // The read-only keys have no flag behind them, so setting one fails just like an unknown key.
  return flip ? StoreBoolean(value, *flip) : KXErrorPropertyNotSupported;
}

KXStatus KXImageRotationSession::CopyProperty(BQStringRef key, BQTypeRef* valueOut) {
  if (const bool* const flip = Flip(key)) return HandOut(*flip, valueOut);
  // Both features are absent: CheckGeometry demands equal sizes, and the sub-image call refuses
  // rectangles that WholePixels cannot convert.
  if (IsOneOf(key, {kKXImageRotationPropertyKey_ScalingSupported,
                    kKXImageRotationPropertyKey_NonIntegralSourceBoundingOriginSupported}))
    return HandOut(false, valueOut);
  return KXErrorPropertyNotSupported;
}

bool KXImageRotationSession::CheckGeometry(const BufferShape& source, PixelRect from, const BufferShape& destination,
                                           PixelRect to) const {
  if (source.format != destination.format || !LiesIn(from, source) || !LiesIn(to, destination)) return false;
  // A quarter turn exchanges the sides, so a 640 by 480 source needs a 480 by 640 destination.
  return IsQuarterTurn() ? to.width == from.height && to.height == from.width
                         : to.width == from.width && to.height == from.height;
}

// At most one flip may be set. Without a turn, a second one would read the untouched source again
// and overwrite the result of the first.
void KXImageRotationSession::TransferPlane(const RotationKernels& kernels, PlaneMove move) const {
  if (rotation != 0) {
    (rotation == 90 ? kernels.rotate90 : rotation == 180 ? kernels.rotate180 : kernels.rotate270)(move);
    // PlaneMove gives the size of its source. From here on that is the turned picture in the
    // destination, so the sides are exchanged and the flip runs in place.
    if (IsQuarterTurn()) std::swap(move.width, move.height);
    move.source = move.destination;
  }
  if (flipHorizontal) kernels.mirror(move);
  if (flipVertical) kernels.flipRows(move);
}

KXStatus KXImageRotationSession::Transfer(WXPixelBufferRef source, PixelRect from, WXPixelBufferRef destination,
                                          PixelRect to) const {
  const bool doesNothing = rotation == 0 && !flipHorizontal && !flipVertical;
  const auto kernels = KernelsFor(WXPixelBufferGetPixelFormatType(source));
  // One buffer can serve as both source and destination for flips alone, and for half turns of
  // formats with more than one plane. Quarter turns are refused because their kernels need two
  // planes.
  const bool worksInPlace = rotation == 0 || (rotation == 180 && kernels.size() > 1);
  // These tests come before any locking, so a refused request leaves the pixels as they were. A
  // session that would neither turn nor flip is refused too, and is not treated as a plain copy.
  if (doesNothing || (flipHorizontal && flipVertical) || kernels.empty() || (source == destination && !worksInPlace) ||
      !CheckGeometry(BufferShape::Of(source), from, BufferShape::Of(destination), to))
    return KXErrorImageRotationNotSupported;

  // Both buffers stay locked until the function returns. The planes already start at the
  // rectangles, so the kernels count from 0.
  const LockedRect in = LockedRect::ForReading(source, from), out = LockedRect::ForWriting(destination, to);
  for (size_t plane = 0; plane < kernels.size(); ++plane) {
    // The planes after the first are half as large, rounded up: a width of 5 gives (5 + 1) >> 1 =
    // 3 chroma samples. The first plane has shift 0 and keeps its size.
    const int shift = plane > 0;
    TransferPlane(*kernels[plane], {(from.width + shift) >> shift, (from.height + shift) >> shift, in.planes()[plane],
                                    out.planes()[plane]});
  }
  return KXSuccess;
}

BQTypeID KXImageRotationSessionGetTypeID(void) { return KXImageRotationSession::TypeID(); }

KXStatus KXImageRotationSessionCreate(BQAllocatorRef allocator, int32_t rotationDegrees,
                                      KXImageRotationSessionRef* sessionOut) {
  // The range test is needed beside the remainder, which is also 0 for -90 and 360.
  if (rotationDegrees < 0 || rotationDegrees > 270 || rotationDegrees % 90 != 0)
    return KXErrorImageRotationNotSupported;
  return CreateSession(
      kSessionCallbacks<KXImageRotationSessionCopySupportedPropertyDictionary, KXImageRotationSessionSetProperty,
                        KXImageRotationSessionCopyProperty, KXImageRotationSessionSetProperties,
                        KXImageRotationSessionCopySerializableProperties>,
      allocator, sessionOut, rotationDegrees);
}

void KXImageRotationSessionInvalidate(KXImageRotationSessionRef session) {
  // Only marks the session; the object itself lives on until its references are released.
  if (IsValid(session)) session->invalidated = true;
}

KXImageRotationSessionRef KXImageRotationSessionRetain(KXImageRotationSessionRef session) {
  // Detach hands the new reference to the caller, who has to balance it with a release.
  return Retain(session).Detach();
}

void KXImageRotationSessionRelease(KXImageRotationSessionRef session) { BQRelease(session); }

KXStatus KXImageRotationSessionTransferImage(KXImageRotationSessionRef session, WXPixelBufferRef sourceBuffer,
                                             WXPixelBufferRef destinationBuffer) {
  return CallSession(session, IsValid(sourceBuffer) && IsValid(destinationBuffer), [&] {
    // Within one buffer there is nothing to pass on. Otherwise a failure here leaves the lambda
    // with its status before any pixel is moved.
    if (sourceBuffer != destinationBuffer)
      KX_RETURN_IF_FAILED(WXBufferPropagateAttachments(sourceBuffer, destinationBuffer));
    return session->Transfer(sourceBuffer, BufferShape::Of(sourceBuffer).Bounds(), destinationBuffer,
                             BufferShape::Of(destinationBuffer).Bounds());
  });
}

KXStatus KXImageRotationSessionTransferSubImage(KXImageRotationSessionRef session, WXPixelBufferRef sourceBuffer,
                                                LNRect sourceRect, WXPixelBufferRef destinationBuffer,
                                                LNRect destinationRect) {
  return CallSession(session, IsValid(sourceBuffer) && IsValid(destinationBuffer), [&] {
    const std::optional<PixelRect> from = WholePixels(sourceRect), to = WholePixels(destinationRect);
    // Two rectangles of the same buffer could overlap, so this call wants separate buffers even
    // for flips that the whole-image call does in place.
    if (sourceBuffer == destinationBuffer || !from || !to) return KXErrorImageRotationNotSupported;
    return session->Transfer(sourceBuffer, *from, destinationBuffer, *to);
  });
}

KXStatus KXImageRotationSessionCopySupportedPropertyDictionary(KXImageRotationSessionRef session,
                                                               BQDictionaryRef* dictionaryOut) {
  return CopySessionPropertyTable(session, dictionaryOut);
}

KXStatus KXImageRotationSessionSetProperty(KXImageRotationSessionRef session, BQStringRef key, BQTypeRef value) {
  return SetSessionProperty(session, key, value);
}

// The allocator is ignored.
KXStatus KXImageRotationSessionCopyProperty(KXImageRotationSessionRef session, BQStringRef key, BQAllocatorRef,
                                            BQTypeRef* valueOut) {
  return CopySessionProperty(session, key, valueOut);
}

KXStatus KXImageRotationSessionSetProperties(KXImageRotationSessionRef session, BQDictionaryRef properties) {
  return SetSessionProperties(session, properties);
}

// Neither the allocator nor the output pointer is used, since the session offers no serializable
// form.
KXStatus KXImageRotationSessionCopySerializableProperties(KXImageRotationSessionRef session, BQAllocatorRef,
                                                          BQDictionaryRef*) {
  return RefuseSerialization(session);
}
