/* Zendra: compressed samples, their data and the descriptions of their formats.
 *
 * These objects may be read from several threads at once. Their bytes and attachments are written by their maker before
 * they are handed on. */

#ifndef KESTRIX_PLATFORM_ZENDRA_H
#define KESTRIX_PLATFORM_ZENDRA_H

#include <kestrix/platform/brasq.h>
#include <kestrix/platform/zendra_keys.h>
#include <kestrix/platform/zendra_time.h>

KX_CONSTANT(BQStatus, ZDErrorOutOfRange, -13101); /* The bytes asked for do not lie inside the block. */

typedef const struct ZDFormatDescription* ZDFormatDescriptionRef;
typedef struct ZDBlockBuffer* ZDBlockBufferRef;
typedef struct ZDSampleBuffer* ZDSampleBufferRef;

/* ---- Format descriptions: immutable. ---- */

typedef struct ZDVideoDimensions {
  int32_t width, height;
} ZDVideoDimensions;

KX_EXPORT BQTypeID ZDFormatDescriptionGetTypeID(void);
/* The extensions, which may be null, are copied. Negative dimensions are refused. */
KX_EXPORT BQStatus ZDVideoFormatDescriptionCreate(BQAllocatorRef allocator, uint32_t codecType, int32_t width,
                                                  int32_t height, BQDictionaryRef extensions,
                                                  ZDFormatDescriptionRef* descriptionOut);
KX_EXPORT uint32_t ZDFormatDescriptionGetMediaSubType(ZDFormatDescriptionRef description);
KX_EXPORT ZDVideoDimensions ZDVideoFormatDescriptionGetDimensions(ZDFormatDescriptionRef description);
KX_EXPORT BQDictionaryRef ZDFormatDescriptionGetExtensions(ZDFormatDescriptionRef description);
KX_EXPORT BQTypeRef ZDFormatDescriptionGetExtension(ZDFormatDescriptionRef description, BQStringRef key);
KX_EXPORT ZDFormatDescriptionRef RukFormatDescriptionRetain(ZDFormatDescriptionRef description);
KX_EXPORT void RukFormatDescriptionRelease(ZDFormatDescriptionRef description);

/* ---- Block buffers: a run of bytes, always in one piece. In a range, length 0 means "to the end". ---- */

KX_EXPORT BQTypeID ZDBlockBufferGetTypeID(void);
/* Without memory, the block gets length uninitialised bytes from blockAllocator. Given memory, the block uses it in
 * place; at the block's end it goes to blockAllocator, or stays the caller's when that is null. */
KX_EXPORT BQStatus ZDBlockBufferCreateWithMemoryBlock(BQAllocatorRef allocator, void* memory, size_t length,
                                                      BQAllocatorRef blockAllocator, ZDBlockBufferRef* blockOut);
/* A block that shares a range of another's bytes. */
KX_EXPORT BQStatus ZDBlockBufferCreateContiguous(BQAllocatorRef allocator, ZDBlockBufferRef block, size_t offset,
                                                 size_t length, ZDBlockBufferRef* blockOut);
KX_EXPORT bool ZDBlockBufferIsRangeContiguous(ZDBlockBufferRef block, size_t offset, size_t length);
KX_EXPORT size_t ZDBlockBufferGetDataLength(ZDBlockBufferRef block);
/* The address of the byte at offset, the bytes from there to the end and the block's length; each may be null. */
KX_EXPORT BQStatus ZDBlockBufferGetDataPointer(ZDBlockBufferRef block, size_t offset, size_t* lengthOut,
                                               size_t* totalLengthOut, uint8_t** dataOut);
/* Copies exactly length bytes. */
KX_EXPORT BQStatus ZDBlockBufferCopyDataBytes(ZDBlockBufferRef block, size_t offset, size_t length, void* destination);
KX_EXPORT ZDBlockBufferRef RukBlockBufferRetain(ZDBlockBufferRef block);
KX_EXPORT void RukBlockBufferRelease(ZDBlockBufferRef block);

/* ---- Sample buffers: samples that lie back to back in one block. ---- */

typedef struct ZDSampleTiming {
  ZDTime duration;
  ZDTime presentationTimeStamp;
  ZDTime decodeTimeStamp;
} ZDSampleTiming;

KX_EXPORT BQTypeID ZDSampleBufferGetTypeID(void);
/* Retains the block and the description; either may be null. timings and sizes hold one entry for each sample. Without
 * timings the times are invalid; without sizes the samples share the block equally. */
KX_EXPORT BQStatus ZDSampleBufferCreate(BQAllocatorRef allocator, ZDBlockBufferRef block,
                                        ZDFormatDescriptionRef description, size_t sampleCount,
                                        const ZDSampleTiming* timings, const size_t* sizes,
                                        ZDSampleBufferRef* sampleOut);
KX_EXPORT void RukSampleBufferRelease(ZDSampleBufferRef sample);

KX_EXPORT size_t ZDSampleBufferGetNumSamples(ZDSampleBufferRef sample);
KX_EXPORT ZDBlockBufferRef ZDSampleBufferGetDataBuffer(ZDSampleBufferRef sample);
KX_EXPORT ZDFormatDescriptionRef ZDSampleBufferGetFormatDescription(ZDSampleBufferRef sample);
/* The times of the buffer's first sample. */
KX_EXPORT ZDTime ZDSampleBufferGetOutputPresentationTimeStamp(ZDSampleBufferRef sample);
KX_EXPORT ZDTime ZDSampleBufferGetOutputDuration(ZDSampleBufferRef sample);
KX_EXPORT ZDTime ZDSampleBufferGetDecodeTimeStamp(ZDSampleBufferRef sample);

/* One mutable dictionary of kZDSampleAttachmentKey entries for each sample. Null until it is asked for with create. */
KX_EXPORT BQArrayRef ZDSampleBufferGetSampleAttachmentsArray(ZDSampleBufferRef sample, bool create);
/* Attachments of the buffer as a whole. */
KX_EXPORT BQStatus ZDSampleBufferSetAttachment(ZDSampleBufferRef sample, BQStringRef key, BQTypeRef value);
KX_EXPORT BQTypeRef ZDSampleBufferGetAttachment(ZDSampleBufferRef sample, BQStringRef key);

/* Lends the callback a one-sample buffer for each sample in order. Stops at the first failure and returns it. */
KX_EXPORT BQStatus ZDSampleBufferCallForEachSample(ZDSampleBufferRef sample,
                                                   BQStatus (*callback)(ZDSampleBufferRef one, void* refCon),
                                                   void* refCon);

#endif
