/* The contract between sessions and codecs, for those who write a codec.
 *
 * A codec class is a constant KXPluginMethodTable and a creation function that passes it to ZDDerivedObjectCreate with
 * KXVideoDecoderGetClassID() or KXVideoEncoderGetClassID(). A session calls StartSession once, preceded at most by a
 * setProperty of the usage, and invalidate before it lets the codec go. An empty slot answers
 * KXErrorMethodNotImplemented. Only the keys that CopySupportedPropertyDictionary lists are passed to the codec. */

#ifndef KESTRIX_PLUGIN_H
#define KESTRIX_PLUGIN_H

#include <kestrix/compression_session.h>
#include <kestrix/decompression_session.h>
#include <kestrix/platform/zendra_object.h>

typedef ZDBaseClassRecord KXBaseClassRecord;
typedef ZDMethodTable KXPluginMethodTable; /* derivedClass is a decoder or an encoder class record. */

typedef ZDBaseObjectRef KXVideoDecoderRef;
typedef ZDBaseObjectRef KXVideoEncoderRef;

/* Makes a codec and hands the caller its reference. */
typedef KXStatus (*KXCreateInstanceFunction)(uint32_t codecType, BQAllocatorRef allocator, ZDBaseObjectRef* codecOut);

/* Names a frame between session and codec; counted from 1. */
typedef int32_t KXFrameToken;

/* A codec's way back to its session, usable from any thread. It is valid as long as the codec object; once the session
 * is invalidated its functions answer KXErrorInvalidSession. */
typedef struct KXDecoderSession* KXDecoderSessionRef;
typedef struct KXEncoderSession* KXEncoderSessionRef;

/* ---- Decoders. Their methods are called on the client's thread, one at a time. ---- */

typedef struct KXVideoDecoderClassRecord {
  uint32_t version; /* 1 or 2 */
  /* A failure makes the session try the next candidate. */
  KXStatus (*KXVideoDecoder_StartSession)(KXVideoDecoderRef decoder, KXDecoderSessionRef session,
                                          ZDFormatDescriptionRef formatDescription);
  /* Must emit the token exactly once, now or later, also when it fails. */
  KXStatus (*KXVideoDecoder_DecodeFrame)(KXVideoDecoderRef decoder, KXFrameToken frameToken,
                                         ZDSampleBufferRef sampleBuffer, KXDecodeFlags decodeFlags,
                                         KXDecodeInfoFlags* infoFlagsOut);
  KXStatus (*KXVideoDecoder_CopySupportedPropertyDictionary)(KXVideoDecoderRef decoder, BQDictionaryRef* dictionaryOut);
  /* Without it, properties are set one by one. */
  KXStatus (*KXVideoDecoder_SetProperties)(KXVideoDecoderRef decoder, BQDictionaryRef properties);
  KXStatus (*KXVideoDecoder_CopySerializableProperties)(KXVideoDecoderRef decoder, BQAllocatorRef allocator,
                                                        BQDictionaryRef* dictionaryOut);
  /* Read from version 2 on. */
  bool (*KXVideoDecoder_CanAcceptFormatDescription)(KXVideoDecoderRef decoder,
                                                    ZDFormatDescriptionRef formatDescription);
  KXStatus (*KXVideoDecoder_FinishDelayedFrames)(KXVideoDecoderRef decoder);
} KXVideoDecoderClassRecord;

KX_EXPORT ZDClassID KXVideoDecoderGetClassID(void);
KX_EXPORT BQTypeID KXVideoDecoderGetTypeID(void);
KX_EXPORT ZDBaseObjectRef KXVideoDecoderGetZDBaseObject(KXVideoDecoderRef decoder);

/* What the client wants of its pictures, or null. */
KX_EXPORT BQDictionaryRef KXDecoderSessionGetDestinationPixelBufferAttributes(KXDecoderSessionRef session);
/* Announces the buffers that the decoder produces. */
KX_EXPORT KXStatus KXDecoderSessionSetPixelBufferAttributes(KXDecoderSessionRef session, BQDictionaryRef attributes);
/* The pool of such buffers, lent until the next call of this function; null on failure. */
KX_EXPORT WXPixelBufferPoolRef KXDecoderSessionGetPixelBufferPool(KXDecoderSessionRef session);
/* Ends a frame: the image gets the stream's attachments, is converted if need be and goes to the client. With a
 * failure status the image is dropped. A token that is not in flight gives KXErrorParameter. */
KX_EXPORT KXStatus KXDecoderSessionEmitDecodedFrame(KXDecoderSessionRef session, KXFrameToken frameToken,
                                                    KXStatus status, KXDecodeInfoFlags infoFlags,
                                                    WXImageBufferRef imageBuffer);
/* Ends a frame whose image needs neither attachments nor conversion. */
KX_EXPORT KXStatus KXRemoteDecoderSessionEmitDecodedFrame(KXDecoderSessionRef session, KXFrameToken frameToken,
                                                          KXStatus status, KXDecodeInfoFlags infoFlags,
                                                          WXImageBufferRef imageBuffer);
/* Only checks the handle; further arguments are not read. */
KX_EXPORT KXStatus KXDecoderSessionTrace(KXDecoderSessionRef session, ...);

/* ---- Encoders. EncodeFrame and CompleteFrames are called one at a time on the session's queue. The other methods are
 * called on the client's thread, so a property call may overlap with a frame. ---- */

typedef struct KXVideoEncoderClassRecord {
  uint32_t version; /* 1 or 2 */
  /* A failure makes the session try the next candidate. */
  KXStatus (*KXVideoEncoder_StartSession)(KXVideoEncoderRef encoder, KXEncoderSessionRef session, int32_t width,
                                          int32_t height, BQAllocatorRef compressedDataAllocator);
  /* When it fails without having emitted the token, the session emits the failure. */
  KXStatus (*KXVideoEncoder_EncodeFrame)(KXVideoEncoderRef encoder, KXFrameToken frameToken,
                                         WXImageBufferRef imageBuffer, ZDTime presentationTimeStamp, ZDTime duration,
                                         BQDictionaryRef frameProperties, KXEncodeInfoFlags* infoFlagsOut);
  KXStatus (*KXVideoEncoder_CompleteFrames)(KXVideoEncoderRef encoder, ZDTime completeUntilPresentationTimeStamp);
  KXStatus (*KXVideoEncoder_CopySupportedPropertyDictionary)(KXVideoEncoderRef encoder, BQDictionaryRef* dictionaryOut);
  /* Without it, properties are set one by one. */
  KXStatus (*KXVideoEncoder_SetProperties)(KXVideoEncoderRef encoder, BQDictionaryRef properties);
  KXStatus (*KXVideoEncoder_CopySerializableProperties)(KXVideoEncoderRef encoder, BQAllocatorRef allocator,
                                                        BQDictionaryRef* dictionaryOut);
  /* Read from version 2 on. */
  KXStatus (*KXVideoEncoder_PrepareToEncodeFrames)(KXVideoEncoderRef encoder);
} KXVideoEncoderClassRecord;

KX_EXPORT ZDClassID KXVideoEncoderGetClassID(void);
KX_EXPORT BQTypeID KXVideoEncoderGetTypeID(void);
KX_EXPORT ZDBaseObjectRef KXVideoEncoderGetZDBaseObject(KXVideoEncoderRef encoder);

/* Announces the buffers that the encoder accepts; the session converts all others. */
KX_EXPORT KXStatus KXEncoderSessionSetPixelBufferAttributes(KXEncoderSessionRef session, BQDictionaryRef attributes);
/* A description whose extensions are completed with the session's aperture, aspect, field and colour properties. It
 * may call the encoder's property methods. */
KX_EXPORT KXStatus KXEncoderSessionCreateVideoFormatDescription(KXEncoderSessionRef session, uint32_t codecType,
                                                                int32_t width, int32_t height,
                                                                BQDictionaryRef extensions,
                                                                ZDFormatDescriptionRef* formatDescriptionOut);
/* Ends a frame. With a failure status the sample is dropped. A token that is not pending gives KXErrorParameter. */
KX_EXPORT KXStatus KXEncoderSessionEmitEncodedFrame(KXEncoderSessionRef session, KXFrameToken frameToken,
                                                    KXStatus status, KXEncodeInfoFlags infoFlags,
                                                    ZDSampleBufferRef sampleBuffer);
/* A first-in, first-out queue of numeric times: the presentation times, as submitted, serve as decode times. A time
 * that is not numeric and an empty queue give KXErrorParameter. decodeTimeStampOut may be null. */
KX_EXPORT KXStatus KXEncoderSessionEnqueuePresentationTimeStamp(KXEncoderSessionRef session,
                                                                ZDTime presentationTimeStamp);
KX_EXPORT KXStatus KXEncoderSessionDequeueDecodeTimeStamp(KXEncoderSessionRef session, ZDTime* decodeTimeStampOut);

#endif
