/* Helpers for those who exchange pixel buffers. A null or wrongly typed argument gives KXErrorParameter. */

#ifndef KESTRIX_PIXEL_BUFFERS_H
#define KESTRIX_PIXEL_BUFFERS_H

#include <kestrix/pixel_buffer_keys.h>
#include <kestrix/platform/wexa.h>
#include <kestrix/status.h>

/* KXErrorPixelTransferNotSupported when the format's description does not say what black is in a usable way. */
KX_EXPORT KXStatus KXFillPixelBufferWithBlack(WXPixelBufferRef pixelBuffer);

/* ---- Pools for a client and a codec. ---- */

/* Builds one pool when a single kind of buffer satisfies both descriptions, and otherwise one for each side, with
 * formats that convert cheaply. Either description may be null or incomplete; width and height fill the gaps.
 * The pool variables must hold null or a pool, which is released when it is replaced. The codec's variable receives
 * null when the client's pool is shared; codecPoolInOut itself may be null. */
KX_EXPORT KXStatus KXBuildPixelBufferPools(BQAllocatorRef allocator, BQDictionaryRef clientAttributes,
                                           BQDictionaryRef codecAttributes, int32_t width, int32_t height,
                                           WXPixelBufferPoolRef* clientPoolInOut, WXPixelBufferPoolRef* codecPoolInOut);
/* The same with pool attributes for the client's pool. A flag, where given, is cleared when its pool has been made. */
KX_EXPORT KXStatus KXBuildPixelBufferPools2(BQAllocatorRef allocator, BQDictionaryRef clientAttributes,
                                            BQDictionaryRef codecAttributes, BQDictionaryRef poolAttributes,
                                            int32_t width, int32_t height, const void* reserved,
                                            WXPixelBufferPoolRef* clientPoolInOut, WXPixelBufferPoolRef* codecPoolInOut,
                                            bool* clientPoolFlagOut, bool* codecPoolFlagOut);

/* ---- The mediator merges what several parties want of the buffers they share. Callers serialise their calls. ---- */

typedef struct KXPixelBufferAttributesMediator* KXPixelBufferAttributesMediatorRef;

KX_EXPORT BQTypeID KXPixelBufferAttributesMediatorGetTypeID(void);
KX_EXPORT KXStatus KXPixelBufferAttributesMediatorCreate(BQAllocatorRef allocator,
                                                         KXPixelBufferAttributesMediatorRef* mediatorOut);
KX_EXPORT KXStatus KXPixelBufferAttributesMediatorCopyProperty(KXPixelBufferAttributesMediatorRef mediator,
                                                               BQStringRef key, BQAllocatorRef allocator,
                                                               BQTypeRef* valueOut);
KX_EXPORT KXStatus KXPixelBufferAttributesMediatorSetProperty(KXPixelBufferAttributesMediatorRef mediator,
                                                              BQStringRef key, BQTypeRef value);
/* Each of these four posts MediatedPixelBufferAttributesChanged, whether or not anything changed. */
KX_EXPORT KXStatus KXPixelBufferAttributesMediatorSetRequestedPixelBufferAttributesForKey(
    KXPixelBufferAttributesMediatorRef mediator, BQDictionaryRef attributes, BQTypeRef stakeholderKey);
KX_EXPORT KXStatus KXPixelBufferAttributesMediatorRemoveRequestedPixelBufferAttributesForKey(
    KXPixelBufferAttributesMediatorRef mediator, BQTypeRef stakeholderKey);
KX_EXPORT KXStatus KXPixelBufferAttributesMediatorAddLayer(KXPixelBufferAttributesMediatorRef mediator,
                                                           BQTypeRef layer);
KX_EXPORT KXStatus KXPixelBufferAttributesMediatorRemoveLayer(KXPixelBufferAttributesMediatorRef mediator,
                                                              BQTypeRef layer);
/* Waits until the notifications already posted for the mediator have been delivered. */
KX_EXPORT KXStatus KXPixelBufferAttributesMediatorNotificationBarrier(KXPixelBufferAttributesMediatorRef mediator);

/* ---- The conformer converts the buffers that do not meet its attributes. Callers serialise their calls. ---- */

typedef struct KXPixelBufferConformer* KXPixelBufferConformerRef;

KX_EXPORT BQTypeID KXPixelBufferConformerGetTypeID(void);
/* Without attributes every buffer conforms. The allocator is not used. */
KX_EXPORT KXStatus KXPixelBufferConformerCreateWithAttributes(BQAllocatorRef allocator, BQDictionaryRef attributes,
                                                              KXPixelBufferConformerRef* conformerOut);
KX_EXPORT BQDictionaryRef KXPixelBufferConformerGetAttributes(KXPixelBufferConformerRef conformer);
KX_EXPORT void KXPixelBufferConformerSetAttributes(KXPixelBufferConformerRef conformer, BQDictionaryRef attributes);
KX_EXPORT bool KXPixelBufferConformerIsConformantPixelBuffer(KXPixelBufferConformerRef conformer,
                                                             WXPixelBufferRef buffer);
/* Gives the source itself when it conforms, a converted copy when it does not, and null for a null source. */
KX_EXPORT KXStatus KXPixelBufferConformerCopyConformedPixelBuffer(KXPixelBufferConformerRef conformer,
                                                                  WXPixelBufferRef sourceBuffer,
                                                                  WXPixelBufferRef* bufferOut);

#endif
