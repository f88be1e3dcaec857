/* The keys of pixel transfer and image rotation sessions.
 * The text of each constant is its own name without the prefix, unless it is quoted beside it. */

#ifndef KESTRIX_PIXEL_TRANSFER_KEYS_H
#define KESTRIX_PIXEL_TRANSFER_KEYS_H

#include <kestrix/platform/brasq.h>

/* Properties of pixel transfer sessions. */
KX_EXPORT const BQStringRef kKXPixelTransferPropertyKey_ScalingMode;
KX_EXPORT const BQStringRef kKXScalingMode_Normal; /* Stretches the whole picture. */
KX_EXPORT const BQStringRef kKXScalingMode_CropSourceToCleanAperture;
KX_EXPORT const BQStringRef kKXScalingMode_Letterbox; /* Keeps the aspect and adds black bars. */
KX_EXPORT const BQStringRef kKXScalingMode_Trim;      /* Keeps the aspect and cuts off. */

KX_EXPORT const BQStringRef kKXPixelTransferPropertyKey_DownsamplingMode;
KX_EXPORT const BQStringRef kKXDownsamplingMode_Decimate;
KX_EXPORT const BQStringRef kKXDownsamplingMode_Average;

/* Dictionaries like the image attachments of the same names. */
KX_EXPORT const BQStringRef kKXPixelTransferPropertyKey_DestinationCleanAperture;
KX_EXPORT const BQStringRef kKXPixelTransferPropertyKey_DestinationPixelAspectRatio;

/* Boolean properties of image rotation sessions. Only the flips can be set; the last key is not supported. */
KX_EXPORT const BQStringRef kKXImageRotationPropertyKey_FlipHorizontalOrientation;
KX_EXPORT const BQStringRef kKXImageRotationPropertyKey_FlipVerticalOrientation;
KX_EXPORT const BQStringRef kKXImageRotationPropertyKey_ScalingSupported;
KX_EXPORT const BQStringRef kKXImageRotationPropertyKey_NonIntegralSourceBoundingOriginSupported;
KX_EXPORT const BQStringRef kKXImageRotationPropertyKey_EnableHighSpeedTransfer; /* "RotationEnableHighSpeedTransfer" */

#endif
