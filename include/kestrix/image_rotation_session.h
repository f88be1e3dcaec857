/* Image rotation sessions: turn a picture clockwise, then mirror it, without scaling or converting it.
 *
 * The formats are ARGB, BGRA, y420, 420v, 420f, 2vuy and yuvs. A session serves one thread at a time.
 * A null or wrongly typed argument gives KXErrorParameter, an invalidated session KXErrorInvalidSession, and whatever
 * the session cannot do KXErrorImageRotationNotSupported: other formats, sizes that do not fit, an empty rectangle,
 * both flips at once, or neither a turn nor a flip. */

#ifndef KESTRIX_IMAGE_ROTATION_SESSION_H
#define KESTRIX_IMAGE_ROTATION_SESSION_H

#include <kestrix/pixel_transfer_keys.h>
#include <kestrix/platform/lintor.h>
#include <kestrix/platform/wexa.h>
#include <kestrix/session.h>

typedef struct KXImageRotationSession* KXImageRotationSessionRef;

KX_EXPORT BQTypeID KXImageRotationSessionGetTypeID(void);
/* The angle is 0, 90, 180 or 270. */
KX_EXPORT KXStatus KXImageRotationSessionCreate(BQAllocatorRef allocator, int32_t rotationDegrees,
                                                KXImageRotationSessionRef* sessionOut);
KX_EXPORT void KXImageRotationSessionInvalidate(KXImageRotationSessionRef session);
KX_EXPORT KXImageRotationSessionRef KXImageRotationSessionRetain(KXImageRotationSessionRef session);
KX_EXPORT void KXImageRotationSessionRelease(KXImageRotationSessionRef session);

/* The destination gets the source's attachments. One buffer may be both, for a flip or a half turn of 4:2:0. */
KX_EXPORT KXStatus KXImageRotationSessionTransferImage(KXImageRotationSessionRef session, WXPixelBufferRef sourceBuffer,
                                                       WXPixelBufferRef destinationBuffer);
/* Between rectangles of two different buffers, which are widened to whole pixels. Attachments are left alone. */
KX_EXPORT KXStatus KXImageRotationSessionTransferSubImage(KXImageRotationSessionRef session,
                                                          WXPixelBufferRef sourceBuffer, LNRect sourceRect,
                                                          WXPixelBufferRef destinationBuffer, LNRect destinationRect);

/* Properties; see session.h. The session has nothing to serialise: CopySerializableProperties gives KXErrorParameter.
 */
KX_EXPORT KXStatus KXImageRotationSessionCopySupportedPropertyDictionary(KXImageRotationSessionRef session,
                                                                         BQDictionaryRef* dictionaryOut);
KX_EXPORT KXStatus KXImageRotationSessionSetProperty(KXImageRotationSessionRef session, BQStringRef key,
                                                     BQTypeRef value);
KX_EXPORT KXStatus KXImageRotationSessionCopyProperty(KXImageRotationSessionRef session, BQStringRef key,
                                                      BQAllocatorRef allocator, BQTypeRef* valueOut);
KX_EXPORT KXStatus KXImageRotationSessionSetProperties(KXImageRotationSessionRef session, BQDictionaryRef properties);
KX_EXPORT KXStatus KXImageRotationSessionCopySerializableProperties(KXImageRotationSessionRef session,
                                                                    BQAllocatorRef allocator,
                                                                    BQDictionaryRef* dictionaryOut);

#endif
