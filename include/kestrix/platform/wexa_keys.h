/* Wexa: the keys of attributes, pixel-format descriptions and attachments, and their values.
 * The text of each constant is its own name without the prefix and "Key", unless it is quoted beside it. */

#ifndef KESTRIX_PLATFORM_WEXA_KEYS_H
#define KESTRIX_PLATFORM_WEXA_KEYS_H

#include <kestrix/platform/brasq.h>

/* Pixel-buffer attributes. The first three are a number, or an array of numbers in order of preference. */
KX_EXPORT const BQStringRef kWXPixelBufferPixelFormatTypeKey;
KX_EXPORT const BQStringRef kWXPixelBufferWidthKey;
KX_EXPORT const BQStringRef kWXPixelBufferHeightKey;

/* Numbers: the least count of pixels around the picture, and the row step of the first plane. */
KX_EXPORT const BQStringRef kWXPixelBufferExtendedPixelsLeftKey;
KX_EXPORT const BQStringRef kWXPixelBufferExtendedPixelsRightKey;
KX_EXPORT const BQStringRef kWXPixelBufferExtendedPixelsTopKey;
KX_EXPORT const BQStringRef kWXPixelBufferExtendedPixelsBottomKey;
KX_EXPORT const BQStringRef kWXPixelBufferExactBytesPerRowKey;

/* Requests for shared surfaces, which every buffer meets. */
KX_EXPORT const BQStringRef kWXPixelBufferSharletPropertiesKey;          /* A dictionary. */
KX_EXPORT const BQStringRef kWXPixelBufferSharletFlimraCompatibilityKey; /* A boolean. */

/* Data: the pointer to the Direct3D 9 device that a hardware decoder is to use. */
KX_EXPORT const BQStringRef kWXPixelBufferDirect3DDevice;

/* Pool attribute, a number: so many buffers are kept however long they lie unused. */
KX_EXPORT const BQStringRef kWXPixelBufferPoolMinimumBufferCountKey;

/* Pixel-format descriptions. A planar format has an array of planes, each described by the keys below it. */
KX_EXPORT const BQStringRef kWXPixelFormatConstant;
KX_EXPORT const BQStringRef kWXPixelFormatPlanes;
KX_EXPORT const BQStringRef kWXPixelFormatBitsPerBlock;
KX_EXPORT const BQStringRef kWXPixelFormatBlockWidth;
KX_EXPORT const BQStringRef kWXPixelFormatBlockHeight;
KX_EXPORT const BQStringRef kWXPixelFormatHorizontalSubsampling;
KX_EXPORT const BQStringRef kWXPixelFormatVerticalSubsampling;
KX_EXPORT const BQStringRef kWXPixelFormatBlackBlock; /* Data of at most 16 bytes. */

/* Image attachments, also used as extensions of format descriptions.
 * The clean aperture is a dictionary of four numbers; the offsets are those of its centre from the picture's. */
KX_EXPORT const BQStringRef kWXImageBufferCleanApertureKey;
KX_EXPORT const BQStringRef kWXImageBufferCleanApertureWidthKey;
KX_EXPORT const BQStringRef kWXImageBufferCleanApertureHeightKey;
KX_EXPORT const BQStringRef kWXImageBufferCleanApertureHorizontalOffsetKey;
KX_EXPORT const BQStringRef kWXImageBufferCleanApertureVerticalOffsetKey;

/* A dictionary of two numbers. */
KX_EXPORT const BQStringRef kWXImageBufferPixelAspectRatioKey;
KX_EXPORT const BQStringRef kWXImageBufferPixelAspectRatioHorizontalSpacingKey;
KX_EXPORT const BQStringRef kWXImageBufferPixelAspectRatioVerticalSpacingKey;

KX_EXPORT const BQStringRef kWXImageBufferFieldCountKey;   /* 1 or 2. */
KX_EXPORT const BQStringRef kWXImageBufferGammaLevelKey;   /* A number. */
KX_EXPORT const BQStringRef kWXImageBufferICCProfileKey;   /* Data. */
KX_EXPORT const BQStringRef kWXImageBufferLNColorSpaceKey; /* An LNColorSpaceRef. */

KX_EXPORT const BQStringRef kWXImageBufferFieldDetailKey;
KX_EXPORT const BQStringRef kWXImageBufferFieldDetailTemporalTopFirst;
KX_EXPORT const BQStringRef kWXImageBufferFieldDetailTemporalBottomFirst;
KX_EXPORT const BQStringRef kWXImageBufferFieldDetailSpatialFirstLineEarly;
KX_EXPORT const BQStringRef kWXImageBufferFieldDetailSpatialFirstLineLate;

KX_EXPORT const BQStringRef kWXImageBufferColorPrimariesKey;
KX_EXPORT const BQStringRef kWXImageBufferColorPrimaries_ITU_R_709_2;
KX_EXPORT const BQStringRef kWXImageBufferColorPrimaries_EBU_3213;
KX_EXPORT const BQStringRef kWXImageBufferColorPrimaries_SMPTE_C;

KX_EXPORT const BQStringRef kWXImageBufferTransferFunctionKey;
KX_EXPORT const BQStringRef kWXImageBufferTransferFunction_ITU_R_709_2;
KX_EXPORT const BQStringRef kWXImageBufferTransferFunction_SMPTE_240M_1995;
KX_EXPORT const BQStringRef kWXImageBufferTransferFunction_UseGamma;

KX_EXPORT const BQStringRef kWXImageBufferYCbCrMatrixKey;
KX_EXPORT const BQStringRef kWXImageBufferYCbCrMatrix_ITU_R_709_2;
KX_EXPORT const BQStringRef kWXImageBufferYCbCrMatrix_ITU_R_601_4;
KX_EXPORT const BQStringRef kWXImageBufferYCbCrMatrix_SMPTE_240M_1995;

KX_EXPORT const BQStringRef kWXImageBufferChromaSubsamplingKey;
KX_EXPORT const BQStringRef kWXImageBufferChromaSubsampling_420;
KX_EXPORT const BQStringRef kWXImageBufferChromaSubsampling_422;

KX_EXPORT const BQStringRef kWXImageBufferChromaLocationTopFieldKey;
KX_EXPORT const BQStringRef kWXImageBufferChromaLocationBottomFieldKey;
KX_EXPORT const BQStringRef kWXImageBufferChromaLocation_Left;
KX_EXPORT const BQStringRef kWXImageBufferChromaLocation_Center;
KX_EXPORT const BQStringRef kWXImageBufferChromaLocation_TopLeft;
KX_EXPORT const BQStringRef kWXImageBufferChromaLocation_Top;
KX_EXPORT const BQStringRef kWXImageBufferChromaLocation_BottomLeft;
KX_EXPORT const BQStringRef kWXImageBufferChromaLocation_Bottom;
KX_EXPORT const BQStringRef kWXImageBufferChromaLocation_DV420;

#endif
