/* The keys of decompression sessions.
 * The text of each constant is its own name without the prefix, unless it is quoted beside it. */

#ifndef KESTRIX_DECOMPRESSION_KEYS_H
#define KESTRIX_DECOMPRESSION_KEYS_H

#include <kestrix/platform/brasq.h>

/* Entries of a decoder specification. Requiring hardware implies enabling it. */
KX_EXPORT const BQStringRef kKXVideoDecoderSpecification_EnableHardwareAcceleratedVideoDecoder;
KX_EXPORT const BQStringRef kKXVideoDecoderSpecification_RequireHardwareAcceleratedVideoDecoder;
KX_EXPORT const BQStringRef kKXVideoDecoderSpecification_Usage; /* "DecoderUsage" */

/* Read-only properties of the session. The two time stamps are in their dictionary form. */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_NumberOfFramesBeingDecoded;
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_MinOutputPresentationTimeStampOfFramesBeingDecoded;
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_MaxOutputPresentationTimeStampOfFramesBeingDecoded;
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_UsingSandboxedVideoDecoder;
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_PixelBufferPool;
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_PixelBufferPoolIsShared;

/* Properties of the session that can be set. */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_OutputPoolRequestedMinimumBufferCount;
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_MaxAgeForOutputPixelBufferPool; /* Seconds. Not readable. */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_PixelTransferProperties; /* A dictionary for conversions. */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_ClientPID;
/* Lowers the conversion thread's priority. */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_ThrottleForBackground;

/* Properties of decoders. Each decoder lists those that it supports. */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_Usage;           /* "DecoderUsage" */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_PostProcessMode; /* "DecoderPostProcessMode" */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_ThreadCount;     /* Counts only before the first frame. */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_FieldMode;       /* "BothFields" or "DeinterlaceFields". */
/* The share of frames to decode, 0 to 1. */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_ReducedFrameDelivery;
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers;
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_ContentHasInterframeDependencies;
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_UsingHardwareAcceleratedVideoDecoder;
/* "DecoderFirstMbInRefreshedSlices" */
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_FirstMbInRefreshedSlices;
KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_FirstMbInSkippedSlices; /* "DecoderFirstMbInSkipSlices" */

KX_EXPORT const BQStringRef kKXDecompressionPropertyKey_OnlyTheseFrames;
KX_EXPORT const BQStringRef kKXDecompressionProperty_OnlyTheseFrames_AllFrames;
KX_EXPORT const BQStringRef kKXDecompressionProperty_OnlyTheseFrames_NonDroppableFrames;
KX_EXPORT const BQStringRef kKXDecompressionProperty_OnlyTheseFrames_IFrames;
KX_EXPORT const BQStringRef kKXDecompressionProperty_OnlyTheseFrames_KeyFrames;

/* Posted for the session after each callback. */
KX_EXPORT const BQStringRef kKXDecompressionSessionNotification_FrameDecodeCompleted;

#endif
