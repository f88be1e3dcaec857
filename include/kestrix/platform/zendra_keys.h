/* Zendra: the keys of format descriptions and samples.
 * The text of each constant is its own name without the prefix, unless it is quoted beside it. */

#ifndef KESTRIX_PLATFORM_ZENDRA_KEYS_H
#define KESTRIX_PLATFORM_ZENDRA_KEYS_H

#include <kestrix/platform/brasq.h>

/* Extensions of format descriptions, beside the image attachments of wexa_keys.h. */
/* Maps an atom name to data or to an array of data. */
KX_EXPORT const BQStringRef kZDFormatDescriptionExtension_SampleDescriptionExtensionAtoms;
KX_EXPORT const BQStringRef kZDFormatDescriptionExtension_FormatName;     /* A string. */
KX_EXPORT const BQStringRef kZDFormatDescriptionExtension_Depth;          /* A number. */
KX_EXPORT const BQStringRef kZDFormatDescriptionExtension_FullRangeVideo; /* A boolean. */
KX_EXPORT const BQStringRef kZDFormatDescriptionExtension_ICCProfile;     /* Data. */

/* Exact entries of a clean aperture: arrays of a numerator and a denominator. */
KX_EXPORT const BQStringRef kZDFormatDescriptionKey_CleanApertureWidthRational;
KX_EXPORT const BQStringRef kZDFormatDescriptionKey_CleanApertureHeightRational;
KX_EXPORT const BQStringRef kZDFormatDescriptionKey_CleanApertureHorizontalOffsetRational;
KX_EXPORT const BQStringRef kZDFormatDescriptionKey_CleanApertureVerticalOffsetRational;

KX_EXPORT const BQStringRef kZDFormatDescriptionColorPrimaries_P22;

/* Booleans attached to one sample. A sample without NotSync is a sync sample. */
KX_EXPORT const BQStringRef kZDSampleAttachmentKey_NotSync;
KX_EXPORT const BQStringRef kZDSampleAttachmentKey_PartialSync;
KX_EXPORT const BQStringRef kZDSampleAttachmentKey_DependsOnOthers;
KX_EXPORT const BQStringRef kZDSampleAttachmentKey_IsDependedOnByOthers;
KX_EXPORT const BQStringRef kZDSampleAttachmentKey_EarlierDisplayTimesAllowed;
KX_EXPORT const BQStringRef kZDSampleAttachmentKey_DoNotDisplay;

/* A boolean attached to a sample buffer. */
KX_EXPORT const BQStringRef kZDSampleBufferAttachmentKey_ResetDecoderBeforeDecoding;

#endif
