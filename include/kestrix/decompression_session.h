/* Decompression sessions: compressed samples in, pictures out through a callback.
 *
 * A client makes the calls that reach the decoder (decoding, finishing, waiting, the decoder's properties) one at a
 * time. The session's own properties and the time-stamp queries may be used from any thread at any time.
 * A null or wrongly typed argument gives KXErrorParameter, an invalidated session KXErrorInvalidSession. */

#ifndef KESTRIX_DECOMPRESSION_SESSION_H
#define KESTRIX_DECOMPRESSION_SESSION_H

#include <kestrix/decompression_keys.h>
#include <kestrix/platform/wexa.h>
#include <kestrix/platform/zendra.h>
#include <kestrix/session.h>

typedef struct KXDecompressionSession* KXDecompressionSessionRef;

typedef uint32_t KXDecodeFlags;
KX_CONSTANT(KXDecodeFlags, KXDecodeFlagAsynchronous, 1);        /* The frame may be converted on another thread. */
KX_CONSTANT(KXDecodeFlags, KXDecodeFlagDoNotOutputFrame, 2);    /* The callback gets no image. */
KX_CONSTANT(KXDecodeFlags, KXDecodeFlagNoHighSpeedTransfer, 4); /* Convert for quality rather than speed. */

typedef uint32_t KXDecodeInfoFlags;
KX_CONSTANT(KXDecodeInfoFlags, KXDecodeInfoAsynchronous, 1);
KX_CONSTANT(KXDecodeInfoFlags, KXDecodeInfoFrameDropped, 2);

/* Called once for each frame, with no lock held: inside DecodeFrame, on a thread of the decoder or on the session's
 * conversion thread. The image is lent, and is null unless the status is 0. The callback may use properties and may
 * invalidate or release the session; the calls that wait for the session's frames refuse it with KXErrorParameter. */
typedef void (*KXDecompressionOutputCallback)(void* outputCallbackRefCon, void* sourceFrameRefCon, KXStatus status,
                                              KXDecodeInfoFlags infoFlags, WXImageBufferRef imageBuffer,
                                              ZDTime presentationTimeStamp, ZDTime presentationDuration);

typedef struct KXDecompressionOutputCallbackRecord {
  KXDecompressionOutputCallback outputCallback;
  void* outputCallbackRefCon;
} KXDecompressionOutputCallbackRecord;

KX_EXPORT BQTypeID KXDecompressionSessionGetTypeID(void);

/* Starts the best-rated decoder that accepts the format. The dictionaries may be null. Fails with
 * KXErrorCouldNotFindVideoDecoder when none is registered, and with the first refusal when all refuse. */
KX_EXPORT KXStatus KXDecompressionSessionCreate(BQAllocatorRef allocator, ZDFormatDescriptionRef formatDescription,
                                                BQDictionaryRef decoderSpecification,
                                                BQDictionaryRef destinationImageBufferAttributes,
                                                const KXDecompressionOutputCallbackRecord* outputCallback,
                                                KXDecompressionSessionRef* sessionOut);
KX_EXPORT KXStatus KXDecompressionSessionCreateWithOptions(
    BQAllocatorRef allocator, ZDFormatDescriptionRef formatDescription, BQDictionaryRef decoderSpecification,
    BQDictionaryRef destinationImageBufferAttributes, const KXDecompressionOutputCallbackRecord* outputCallback,
    BQDictionaryRef options, KXDecompressionSessionRef* sessionOut);

/* Ends the session, as its last release does. A frame that waits for conversion is delivered with
 * KXErrorInvalidSession, frames inside the decoder are dropped, and no callback starts afterwards. Called from the
 * callback, it drops the frames inside the decoder, delivers those already past it with KXErrorInvalidSession, and
 * leaves the freeing of the decoder to the last release. */
KX_EXPORT void KXDecompressionSessionInvalidate(KXDecompressionSessionRef session);

/* Hands each sample of the buffer to the decoder. A sample with a new format description first waits for all frames,
 * or fails with KXErrorFormatDescriptionChangeNotSupported (or with KXErrorParameter inside a callback of the session).
 * A frame that the decoder fails also reaches the callback. infoFlagsOut may be null. */
KX_EXPORT KXStatus KXDecompressionSessionDecodeFrame(KXDecompressionSessionRef session, ZDSampleBufferRef sampleBuffer,
                                                     KXDecodeFlags decodeFlags, void* sourceFrameRefCon,
                                                     KXDecodeInfoFlags* infoFlagsOut);
/* Asks the decoder to emit what it holds back. */
KX_EXPORT KXStatus KXDecompressionSessionFinishDelayedFrames(KXDecompressionSessionRef session);
/* Does the same, then waits until the callback has returned for every frame. Inside a callback of the session it
 * fails with KXErrorParameter. */
KX_EXPORT KXStatus KXDecompressionSessionWaitForAsynchronousFrames(KXDecompressionSessionRef session);

/* True when the description has the session's codec type and size and the decoder accepts it. */
KX_EXPORT bool KXDecompressionSessionCanAcceptFormatDescription(KXDecompressionSessionRef session,
                                                                ZDFormatDescriptionRef formatDescription);
/* A black buffer from the output pool, with the stream's attachments. */
KX_EXPORT KXStatus KXDecompressionSessionCopyBlackPixelBuffer(KXDecompressionSessionRef session,
                                                              WXPixelBufferRef* pixelBufferOut);

/* The invalid time when no frame is being decoded. */
KX_EXPORT ZDTime
KXDecompressionSessionGetMinOutputPresentationTimeStampOfFramesBeingDecoded(KXDecompressionSessionRef session);
/* Positive and negative infinity when no frame is being decoded. Either pointer may be null. */
KX_EXPORT KXStatus KXDecompressionSessionGetMinAndMaxOutputPresentationTimeStampOfFramesBeingDecoded(
    KXDecompressionSessionRef session, ZDTime* minOut, ZDTime* maxOut);

/* Properties; see session.h. A key that neither the session nor its decoder lists gives KXErrorPropertyNotSupported,
 * except in SetProperties, which skips it. */
KX_EXPORT KXStatus KXDecompressionSessionCopySupportedPropertyDictionary(KXDecompressionSessionRef session,
                                                                         BQDictionaryRef* dictionaryOut);
KX_EXPORT KXStatus KXDecompressionSessionSetProperty(KXDecompressionSessionRef session, BQStringRef key,
                                                     BQTypeRef value);
KX_EXPORT KXStatus KXDecompressionSessionCopyProperty(KXDecompressionSessionRef session, BQStringRef key,
                                                      BQAllocatorRef allocator, BQTypeRef* valueOut);
KX_EXPORT KXStatus KXDecompressionSessionSetProperties(KXDecompressionSessionRef session, BQDictionaryRef properties);
KX_EXPORT KXStatus KXDecompressionSessionCopySerializableProperties(KXDecompressionSessionRef session,
                                                                    BQAllocatorRef allocator,
                                                                    BQDictionaryRef* dictionaryOut);

#endif
