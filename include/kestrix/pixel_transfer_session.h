/* Pixel transfer sessions: copy a picture into another pixel buffer while converting, cropping and scaling it.
 *
 * A session serves one thread at a time. It remembers how it transferred the last pair of buffers, so a run of
 * pictures of one shape is planned once and allocates nothing afterwards.
 * A null or wrongly typed argument gives KXErrorParameter, an invalidated session KXErrorInvalidSession. */

#ifndef KESTRIX_PIXEL_TRANSFER_SESSION_H
#define KESTRIX_PIXEL_TRANSFER_SESSION_H

#include <kestrix/pixel_transfer_keys.h>
#include <kestrix/platform/lintor.h>
#include <kestrix/platform/wexa.h>
#include <kestrix/session.h>

typedef struct KXPixelTransferSession* KXPixelTransferSessionRef;

KX_EXPORT BQTypeID KXPixelTransferSessionGetTypeID(void);
KX_EXPORT KXStatus KXPixelTransferSessionCreate(BQAllocatorRef allocator, KXPixelTransferSessionRef* sessionOut);
/* Lets go of everything that the session holds, as its last release does. */
KX_EXPORT void KXPixelTransferSessionInvalidate(KXPixelTransferSessionRef session);

/* The destination gets the source's attachments, with the aperture, aspect and chroma siting that it really has.
 * KXErrorPixelTransferNotSupported when the two formats cannot be converted, or not with scaling; KXErrorParameter
 * when nothing is left of the source or destination rectangle. In both cases no pixel is written. */
KX_EXPORT KXStatus KXPixelTransferSessionTransferImage(KXPixelTransferSessionRef session, WXPixelBufferRef sourceBuffer,
                                                       WXPixelBufferRef destinationBuffer);

/* Properties; see session.h. Beside the keys of pixel_transfer_keys.h there are:
 *   "SourceCropRectangle"                the dictionary form of an LNRect
 *   "WriteBlackPixelsOutsideDestRect"    true at first
 *   "EnableHardwareAcceleratedTransfer"  true at first; allows the capabilities that are flagged as such
 *   "EnableHighSpeedTransfer"            false at first; capabilities get it as "ServiceEnableHighSpeedTransfer"
 * The session has nothing to serialise: CopySerializableProperties gives KXErrorParameter. */
KX_EXPORT KXStatus KXPixelTransferSessionCopySupportedPropertyDictionary(KXPixelTransferSessionRef session,
                                                                         BQDictionaryRef* dictionaryOut);
KX_EXPORT KXStatus KXPixelTransferSessionSetProperty(KXPixelTransferSessionRef session, BQStringRef key,
                                                     BQTypeRef value);
KX_EXPORT KXStatus KXPixelTransferSessionCopyProperty(KXPixelTransferSessionRef session, BQStringRef key,
                                                      BQAllocatorRef allocator, BQTypeRef* valueOut);
KX_EXPORT KXStatus KXPixelTransferSessionSetProperties(KXPixelTransferSessionRef session, BQDictionaryRef properties);
KX_EXPORT KXStatus KXPixelTransferSessionCopySerializableProperties(KXPixelTransferSessionRef session,
                                                                    BQAllocatorRef allocator,
                                                                    BQDictionaryRef* dictionaryOut);

/* ---- Capabilities: transfers that a client adds, which sessions prefer to their own. ---- */

/* The size of a buffer, and the rectangle in it that a transfer reads or writes. */
typedef struct KXTransferGeometry {
  int32_t bufferWidth, bufferHeight;
  int32_t width, height, x, y;
} KXTransferGeometry;

KX_CONSTANT(uint32_t, KXPixelTransferCapabilityCanScale, 1);
KX_CONSTANT(uint32_t, KXPixelTransferCapabilitySubRectangles, 2);
KX_CONSTANT(uint32_t, KXPixelTransferCapabilityHardwareAccelerated, 8);
KX_CONSTANT(uint32_t, KXPixelTransferCapabilityNoInstanceReuse, 32); /* Each new plan gets a new instance. */

/* All four are called on the thread that uses the session; several sessions may call them at once. The options may be
 * null. */
typedef bool (*KXPixelTransferCanTransferFunction)(WXPixelBufferRef source, WXPixelBufferRef destination);
typedef KXStatus (*KXPixelTransferCreateFunction)(BQAllocatorRef allocator, BQDictionaryRef options,
                                                  WXPixelBufferRef source, const KXTransferGeometry* sourceGeometry,
                                                  WXPixelBufferRef destination,
                                                  const KXTransferGeometry* destinationGeometry, void** instanceOut);
typedef KXStatus (*KXPixelTransferTransferFunction)(void* instance, BQDictionaryRef options, WXPixelBufferRef source,
                                                    const KXTransferGeometry* sourceGeometry,
                                                    WXPixelBufferRef destination,
                                                    const KXTransferGeometry* destinationGeometry);
typedef void (*KXPixelTransferReleaseFunction)(void* instance);

/* Registers for the life of the process; the latest registration is tried first, and one whose create function fails
 * is passed over. A capability that scales within one format is also used next to a built-in conversion.
 * canTransfer may be null. May be called from any thread. */
KX_EXPORT KXStatus KXRegisterPixelTransferCapability(uint32_t sourcePixelFormat, uint32_t destinationPixelFormat,
                                                     uint32_t flags, KXPixelTransferCanTransferFunction canTransfer,
                                                     KXPixelTransferCreateFunction create,
                                                     KXPixelTransferTransferFunction transfer,
                                                     KXPixelTransferReleaseFunction release);

#endif
