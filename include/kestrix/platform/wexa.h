/* Wexa: pixel buffers, their attachments and pools, and the descriptions of pixel formats.
 *
 * Every function may be called from any thread. Access to the pixels themselves is the users' to coordinate. */

#ifndef KESTRIX_PLATFORM_WEXA_H
#define KESTRIX_PLATFORM_WEXA_H

#include <kestrix/platform/brasq.h>
#include <kestrix/platform/wexa_keys.h>

KX_CONSTANT(BQStatus, WXErrorUnknownPixelFormat, -13001);
KX_CONSTANT(BQStatus, WXErrorInvalidSize, -13002);       /* Empty, or 2 GiB and more. */
KX_CONSTANT(BQStatus, WXErrorInvalidAttributes, -13003); /* Incomplete, wrongly typed or contradictory. */

/* A buffer is anything that carries attachments; an image buffer is one that holds a picture. */
typedef struct WXBuffer* WXBufferRef;
typedef WXBufferRef WXImageBufferRef;
typedef WXImageBufferRef WXPixelBufferRef;
typedef struct WXPixelBufferPool* WXPixelBufferPoolRef;
typedef const struct LNColorSpace* LNColorSpaceRef;

/* ---- Pixel formats. ---- */

KX_CONSTANT(uint32_t, kWXPixelFormat_RGB, 24);          /* Bytes R G B. */
KX_CONSTANT(uint32_t, kWXPixelFormat_ARGB, 32);         /* Bytes A R G B. */
KX_CONSTANT(uint32_t, kWXPixelFormat_InvertedGray, 40); /* One byte, 0 is white. */
KX_CONSTANT(uint32_t, kWXPixelFormat_BGRA, KX_FOURCC('B', 'G', 'R', 'A'));
KX_CONSTANT(uint32_t, kWXPixelFormat_RGBA, KX_FOURCC('R', 'G', 'B', 'A'));
KX_CONSTANT(uint32_t, kWXPixelFormat_ABGR, KX_FOURCC('A', 'B', 'G', 'R'));
KX_CONSTANT(uint32_t, kWXPixelFormat_L565, KX_FOURCC('L', '5', '6', '5')); /* 16-bit RGB, little-endian. */
KX_CONSTANT(uint32_t, kWXPixelFormat_L008, KX_FOURCC('L', '0', '0', '8')); /* One byte, 0 is black. */
KX_CONSTANT(uint32_t, kWXPixelFormat_b64a, KX_FOURCC('b', '6', '4', 'a')); /* 16-bit A R G B, big-endian. */
KX_CONSTANT(uint32_t, kWXPixelFormat_R10k, KX_FOURCC('R', '1', '0', 'k')); /* 10-bit RGB in 32 bits. */
KX_CONSTANT(uint32_t, kWXPixelFormat_2vuy, KX_FOURCC('2', 'v', 'u', 'y')); /* Bytes Cb Y0 Cr Y1. */
KX_CONSTANT(uint32_t, kWXPixelFormat_yuvs, KX_FOURCC('y', 'u', 'v', 's')); /* Bytes Y0 Cb Y1 Cr. */
KX_CONSTANT(uint32_t, kWXPixelFormat_yuvf, KX_FOURCC('y', 'u', 'v', 'f')); /* As yuvs, full range. */
KX_CONSTANT(uint32_t, kWXPixelFormat_yuvu, KX_FOURCC('y', 'u', 'v', 'u')); /* As yuvs, signed chroma. */
KX_CONSTANT(uint32_t, kWXPixelFormat_a2vy, KX_FOURCC('a', '2', 'v', 'y')); /* Planes 2vuy and alpha. */
KX_CONSTANT(uint32_t, kWXPixelFormat_v210, KX_FOURCC('v', '2', '1', '0')); /* 10-bit 4:2:2, 6 pixels in 16 bytes. */
KX_CONSTANT(uint32_t, kWXPixelFormat_v216, KX_FOURCC('v', '2', '1', '6')); /* 16-bit 4:2:2. */
KX_CONSTANT(uint32_t, kWXPixelFormat_420v, KX_FOURCC('4', '2', '0', 'v')); /* Planes Y and CbCr, video range. */
KX_CONSTANT(uint32_t, kWXPixelFormat_420f, KX_FOURCC('4', '2', '0', 'f')); /* Planes Y and CbCr, full range. */
KX_CONSTANT(uint32_t, kWXPixelFormat_422v, KX_FOURCC('4', '2', '2', 'v'));
KX_CONSTANT(uint32_t, kWXPixelFormat_422f, KX_FOURCC('4', '2', '2', 'f'));
KX_CONSTANT(uint32_t, kWXPixelFormat_444v, KX_FOURCC('4', '4', '4', 'v'));
KX_CONSTANT(uint32_t, kWXPixelFormat_444f, KX_FOURCC('4', '4', '4', 'f'));
KX_CONSTANT(uint32_t, kWXPixelFormat_y420, KX_FOURCC('y', '4', '2', '0')); /* Planes Y, Cb and Cr, video range. */
KX_CONSTANT(uint32_t, kWXPixelFormat_f420, KX_FOURCC('f', '4', '2', '0')); /* Planes Y, Cb and Cr, full range. */
KX_CONSTANT(uint32_t, kWXPixelFormat_v408, KX_FOURCC('v', '4', '0', '8')); /* Bytes Cb Y Cr A. */
KX_CONSTANT(uint32_t, kWXPixelFormat_y408, KX_FOURCC('y', '4', '0', '8')); /* Bytes A Y Cb Cr. */
KX_CONSTANT(uint32_t, kWXPixelFormat_r408, KX_FOURCC('r', '4', '0', '8')); /* As y408, black at Y 0. */
KX_CONSTANT(uint32_t, kWXPixelFormat_y416, KX_FOURCC('y', '4', '1', '6')); /* 16-bit A Y Cb Cr. */
KX_CONSTANT(uint32_t, kWXPixelFormat_r4fl, KX_FOURCC('r', '4', 'f', 'l')); /* Float A Y Cb Cr. */

/* A dictionary of the kWXPixelFormat keys, or null for an unknown format. */
KX_EXPORT BQDictionaryRef WXPixelFormatDescriptionCreateWithPixelFormatType(BQAllocatorRef allocator, uint32_t format);
/* Makes a format of up to four planes known. A format that is already known keeps its description. */
KX_EXPORT BQStatus WXPixelFormatDescriptionRegisterDescriptionWithPixelFormatType(BQDictionaryRef description,
                                                                                  uint32_t format);

/* ---- Attachments. ---- */

typedef uint32_t WXAttachmentMode;
KX_CONSTANT(WXAttachmentMode, kWXAttachmentMode_Private, 0);
KX_CONSTANT(WXAttachmentMode, kWXAttachmentMode_Propagate, 1); /* Passes to buffers made from this one. */

/* The value is lent until the attachment is replaced or removed. modeOut may be null. */
KX_EXPORT BQTypeRef WXBufferGetAttachment(WXBufferRef buffer, BQStringRef key, WXAttachmentMode* modeOut);
/* The attachments of one mode, or null when there are none; lent until the next change of any attachment. */
KX_EXPORT BQDictionaryRef WXBufferGetAttachments(WXBufferRef buffer, WXAttachmentMode mode);
KX_EXPORT BQStatus WXBufferSetAttachment(WXBufferRef buffer, BQStringRef key, BQTypeRef value, WXAttachmentMode mode);
KX_EXPORT void WXBufferRemoveAttachment(WXBufferRef buffer, BQStringRef key);
KX_EXPORT BQStatus WXBufferPropagateAttachments(WXBufferRef source, WXBufferRef destination);

/* The colour space that an ICC profile, or else colour primaries with a transfer function, describe; or null. */
KX_EXPORT LNColorSpaceRef WXImageBufferCreateColorSpaceFromAttachments(BQDictionaryRef attachments);

/* ---- Pixel buffers. Rows start at multiples of 16 bytes unless the attributes fix the bytes per row. ---- */

KX_CONSTANT(uint32_t, kWXPixelBufferLock_ReadOnly, 1);

KX_EXPORT BQTypeID WXPixelBufferGetTypeID(void);
/* The pixels start as zero bytes. Of the attributes, which may be null, the extended pixels and the exact bytes per
 * row count. */
KX_EXPORT BQStatus WXPixelBufferCreate(BQAllocatorRef allocator, int32_t width, int32_t height, uint32_t pixelFormat,
                                       BQDictionaryRef attributes, WXPixelBufferRef* bufferOut);
KX_EXPORT void WXPixelBufferRelease(WXPixelBufferRef buffer);

/* Pixels may be touched only between these two calls, which nest. */
KX_EXPORT BQStatus WXPixelBufferLockBaseAddress(WXPixelBufferRef buffer, uint32_t flags);
KX_EXPORT BQStatus WXPixelBufferUnlockBaseAddress(WXPixelBufferRef buffer, uint32_t flags);

KX_EXPORT uint32_t WXPixelBufferGetPixelFormatType(WXPixelBufferRef buffer);
KX_EXPORT int32_t WXPixelBufferGetWidth(WXPixelBufferRef buffer);
KX_EXPORT int32_t WXPixelBufferGetHeight(WXPixelBufferRef buffer);
/* The attributes that the buffer was made with, or null. */
KX_EXPORT BQDictionaryRef WXPixelBufferGetAttributes(WXPixelBufferRef buffer);
/* The columns and rows that the buffer holds around its picture. Any of the pointers may be null. */
KX_EXPORT void WXPixelBufferGetExtendedPixels(WXPixelBufferRef buffer, int32_t* leftOut, int32_t* rightOut,
                                              int32_t* topOut, int32_t* bottomOut);

/* A packed format counts as one plane; the two functions without a plane index answer for plane 0. */
KX_EXPORT bool WXPixelBufferIsPlanar(WXPixelBufferRef buffer);
KX_EXPORT int32_t WXPixelBufferGetPlaneCount(WXPixelBufferRef buffer);
KX_EXPORT void* WXPixelBufferGetBaseAddress(WXPixelBufferRef buffer);
KX_EXPORT int32_t WXPixelBufferGetBytesPerRow(WXPixelBufferRef buffer);
KX_EXPORT void* WXPixelBufferGetBaseAddressOfPlane(WXPixelBufferRef buffer, int32_t plane);
KX_EXPORT int32_t WXPixelBufferGetBytesPerRowOfPlane(WXPixelBufferRef buffer, int32_t plane);
KX_EXPORT int32_t WXPixelBufferGetWidthOfPlane(WXPixelBufferRef buffer, int32_t plane);
KX_EXPORT int32_t WXPixelBufferGetHeightOfPlane(WXPixelBufferRef buffer, int32_t plane);

/* True when the buffer has one of the listed formats, widths and heights, at least the extended pixels and the exact
 * bytes per row that the attributes ask for. Null attributes ask for nothing. */
KX_EXPORT bool WXPixelBufferIsCompatibleWithAttributes(WXPixelBufferRef buffer, BQDictionaryRef attributes);
/* One description that satisfies every dictionary of the array, or WXErrorInvalidAttributes when there is none. Lists
 * keep the order of the first dictionary that has one; for keys that put no demand on memory the first value wins. */
KX_EXPORT BQStatus WXPixelBufferCreateResolvedAttributesDictionary(BQAllocatorRef allocator, BQArrayRef attributesList,
                                                                   BQDictionaryRef* resolvedOut);

/* ---- Pools: the memory of a released buffer serves a later one, with its old pixels but without attachments. ---- */

KX_EXPORT BQTypeID WXPixelBufferPoolGetTypeID(void);
/* The buffer attributes must give a pixel format, a width and a height; of a list the first usable entry is taken. */
KX_EXPORT BQStatus WXPixelBufferPoolCreate(BQAllocatorRef allocator, BQDictionaryRef poolAttributes,
                                           BQDictionaryRef bufferAttributes, WXPixelBufferPoolRef* poolOut);
KX_EXPORT BQStatus WXPixelBufferPoolCreatePixelBuffer(BQAllocatorRef allocator, WXPixelBufferPoolRef pool,
                                                      WXPixelBufferRef* bufferOut);
KX_EXPORT BQDictionaryRef WXPixelBufferPoolGetAttributes(WXPixelBufferPoolRef pool);
KX_EXPORT BQDictionaryRef WXPixelBufferPoolGetPixelBufferAttributes(WXPixelBufferPoolRef pool);
/* Memory that lay unused for this long (one second at first; 0 for no limit) is freed when the pool is next used. */
KX_EXPORT BQStatus WXPixelBufferPoolSetMaxBufferAge(WXPixelBufferPoolRef pool, double seconds);

#endif
