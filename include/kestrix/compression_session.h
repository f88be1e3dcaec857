/* Compression sessions: pictures in, compressed samples out through a callback.
 *
 * A client submits and completes frames one call at a time; properties may be used and the session invalidated from
 * any thread. A null or wrongly typed argument gives KXErrorParameter, an invalidated session KXErrorInvalidSession. */

#ifndef KESTRIX_COMPRESSION_SESSION_H
#define KESTRIX_COMPRESSION_SESSION_H

#include <kestrix/compression_keys.h>
#include <kestrix/platform/lintor.h>
#include <kestrix/platform/wexa.h>
#include <kestrix/platform/zendra.h>
#include <kestrix/session.h>

typedef struct KXCompressionSession* KXCompressionSessionRef;

typedef uint32_t KXEncodeInfoFlags;
KX_CONSTANT(KXEncodeInfoFlags, KXEncodeInfoAsynchronous, 1);
KX_CONSTANT(KXEncodeInfoFlags, KXEncodeInfoFrameDropped, 2);

/* Called once for each frame, in coding order and with no lock held: inside EncodeFrame or CompleteFrames, or on a
 * thread of the session or the encoder. The sample is lent, and is null unless the status is 0. The callback may use
 * properties and may invalidate or release the session; it must not submit or complete frames. */
typedef void (*KXCompressionOutputCallback)(void* outputCallbackRefCon, void* sourceFrameRefCon, KXStatus status,
                                            KXEncodeInfoFlags infoFlags, ZDSampleBufferRef sampleBuffer);

KX_EXPORT BQTypeID KXCompressionSessionGetTypeID(void);

/* Starts the best-rated encoder that accepts the size. The dictionaries may be null; the samples' bytes come from
 * compressedDataAllocator. Fails with KXErrorCouldNotFindVideoEncoder when none is registered, and with the first
 * refusal when all refuse. */
KX_EXPORT KXStatus KXCompressionSessionCreate(BQAllocatorRef allocator, int32_t width, int32_t height,
                                              uint32_t codecType, BQDictionaryRef encoderSpecification,
                                              BQDictionaryRef sourceImageBufferAttributes,
                                              BQAllocatorRef compressedDataAllocator,
                                              KXCompressionOutputCallback outputCallback, void* outputCallbackRefCon,
                                              KXCompressionSessionRef* sessionOut);

/* Waits until the queued frames have reached the encoder, then ends the session: frames inside the encoder are dropped
 * and no callback starts afterwards. Called from the callback, it drops the frames inside the encoder, delivers the
 * queued ones with KXErrorInvalidSession, and leaves the freeing of the encoder to the last release. Queued frames keep
 * a session alive, so releasing alone does not stop their callbacks. */
KX_EXPORT void KXCompressionSessionInvalidate(KXCompressionSessionRef session);

/* The pool that source buffers should come from, lent until the next call of this function; null on failure. */
KX_EXPORT WXPixelBufferPoolRef KXCompressionSessionGetPixelBufferPool(KXCompressionSessionRef session);

/* Lets the encoder do its set-up now rather than at the first frame. */
KX_EXPORT KXStatus KXCompressionSessionPrepareToEncodeFrames(KXCompressionSessionRef session);

/* A buffer that fits the encoder has reached it when the call returns; any other is converted and encoded in the
 * background, in order, and must not be changed until its callback. A failure of the conversion or the encoder goes to
 * the callback alone; a failure to queue the frame goes to the callback and is returned. frameProperties (see
 * kKXEncodeFrameOptionKey) and infoFlagsOut may be null. */
KX_EXPORT KXStatus KXCompressionSessionEncodeFrame(KXCompressionSessionRef session, WXImageBufferRef imageBuffer,
                                                   ZDTime presentationTimeStamp, ZDTime duration,
                                                   BQDictionaryRef frameProperties, void* sourceFrameRefCon,
                                                   KXEncodeInfoFlags* infoFlagsOut);

/* Has the encoder emit the frames up to the given time, or all for the invalid time, before the call returns. */
KX_EXPORT KXStatus KXCompressionSessionCompleteFrames(KXCompressionSessionRef session,
                                                      ZDTime completeUntilPresentationTimeStamp);

/* Properties; see session.h. A key that neither the session nor its encoder lists gives KXErrorPropertyNotSupported,
 * except in SetProperties, which skips it. */
KX_EXPORT KXStatus KXCompressionSessionCopySupportedPropertyDictionary(KXCompressionSessionRef session,
                                                                       BQDictionaryRef* dictionaryOut);
KX_EXPORT KXStatus KXCompressionSessionSetProperty(KXCompressionSessionRef session, BQStringRef key, BQTypeRef value);
KX_EXPORT KXStatus KXCompressionSessionCopyProperty(KXCompressionSessionRef session, BQStringRef key,
                                                    BQAllocatorRef allocator, BQTypeRef* valueOut);
KX_EXPORT KXStatus KXCompressionSessionSetProperties(KXCompressionSessionRef session, BQDictionaryRef properties);
KX_EXPORT KXStatus KXCompressionSessionCopySerializableProperties(KXCompressionSessionRef session,
                                                                  BQAllocatorRef allocator,
                                                                  BQDictionaryRef* dictionaryOut);

/* An element of kKXEncodeFrameOptionKey_MovedRects: a rectangle's dictionary form with the displacement "DX", "DY". */
KX_EXPORT BQDictionaryRef KXCreateDictionaryRepresentationForMovedRect(LNRect rect, float dx, float dy);
/* Gives the zero rectangle and writes nothing unless all six numbers are there. dxOut and dyOut may be null. */
KX_EXPORT LNRect KXMakeMovedRectWithDictionaryRepresentation(BQDictionaryRef dictionary, float* dxOut, float* dyOut);

#endif
