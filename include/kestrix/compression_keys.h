/* The keys of compression sessions.
 * The text of each constant is its own name without the prefix, unless it is quoted beside it. */

#ifndef KESTRIX_COMPRESSION_KEYS_H
#define KESTRIX_COMPRESSION_KEYS_H

#include <kestrix/platform/brasq.h>

/* Entries of an encoder specification. Requiring hardware implies enabling it. */
KX_EXPORT const BQStringRef kKXVideoEncoderSpecification_EnableHardwareAcceleratedVideoEncoder;
KX_EXPORT const BQStringRef kKXVideoEncoderSpecification_RequireHardwareAcceleratedVideoEncoder;

/* Read-only properties of the session. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_NumberOfPendingFrames;
/* Belongs to the read-only group: a client can ask for it but not set it. Its text is
   "PixelBufferPoolIsShared", by the rule at the top of the header. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_PixelBufferPoolIsShared;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_VideoEncoderPixelBufferAttributes;

/* Properties of the session that can be set. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_PixelTransferProperties; /* A dictionary for conversions. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_RukThreadPriority;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_ClientPID;

/* The description of the pictures, with the values of the image attachments of the same names. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_PixelAspectRatio;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_CleanAperture;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_FieldCount;
/* Goes with FieldCount. It describes how the fields of an interlaced picture are arranged, so it
   says nothing useful about a picture with a single field. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_FieldDetail;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_ColorPrimaries;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_TransferFunction;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_GammaLevel;
/* Has to name the matrix with which the pixels were really made, or a player shows shifted
   colours. Pure red has a luma of 0.299 with the BT.601 weights but 0.2126 with those of BT.709. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_YCbCrMatrix;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_ICCProfile;

/* Properties of encoders; each encoder lists those that it supports. Rate and duration: */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_AverageBitRate;  /* Bits per second. */
/* The same kind of target as AverageBitRate in another unit, so a value must not be copied from
   one to the other: 8,000,000 bits per second are 1,000,000 bytes per second. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_AverageDataRate; /* Bytes per second. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_ConvergenceDurationForAverageDataRate;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_DataRateLimits;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_Quality;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_FrameLevelRateControl;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_SourceFrameCount;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_ExpectedFrameRate;
/* Tied to the frame rate and the frame count, so a client that gives several of them should keep
   them consistent: 10 seconds at 30 frames per second are 300 frames. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_ExpectedDuration;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_AverageNonDroppableFrameRate;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_MoreFramesBeforeStart;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_MoreFramesAfterEnd;

/* The prefix lacks the "Key" of its neighbours, so a search for the usual prefix misses this
   constant. H.264 parameters for 8-bit video run from 0 to 51, and the quantizer step doubles
   every 6: 32 quantizes twice as coarsely as 26. A minimum therefore limits how fine the
   quantization gets, not how coarse. */
KX_EXPORT const BQStringRef kKXCompressionProperty_SoftMinH264QuantizationParameter;

/* The structure of the stream: */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_MaxKeyFrameInterval;         /* Frames. */
/* The limit in time, beside the one in frames. They agree only at one frame rate: 2 seconds are 60
   frames at 30 per second but 48 at 24. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_MaxKeyFrameIntervalDuration; /* Seconds. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_AllowTemporalCompression;
/* Reordering costs delay. If frame 1 is a B frame between 0 and 2, the coding order is 0, 2, 1, so
   frame 1 has to wait until frame 2 has arrived. Consider it together with MaxFrameDelayCount. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_AllowFrameReordering;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_MaxFrameDelayCount;
/* One value carries both the profile and the level, and the values listed below cover H.264,
   MPEG-4 and H.263. Choose one that belongs to the codec type of the session. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_ProfileLevel;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_H264EntropyMode;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_NumberOfSlices;
/* Limits the size of a slice where NumberOfSlices gives a count, and the two can conflict: a
   picture of 30,000 bytes with at most 1,200 per slice needs at least 25 slices. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_MaxH264SliceBytes;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_Depth;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_AspectRatio16x9;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_ProgressiveScan;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_VideoResolutionAdaptation;
/* The text is shorter than the name, so a key spelled after the name does not match. Use the
   constant instead of a literal. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_UnequalErrorProtection; /* "UnequalProtection" */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_EncodeRawIfPresent;

/* The way the encoder works: */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_Usage; /* "EncoderUsage" Also an entry of a specification. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_RealTime;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_NumberOfParallelCores;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_Priority;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_ThrottleForBackground;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_InputQueueMaxCount;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_NegotiationDetails;
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_EncoderState;
/* A property, unlike the two specification entries at the top that enable or require hardware, so
   the keys are not interchangeable. As with the rest of this group, it is there only if the
   encoder lists it. */
KX_EXPORT const BQStringRef kKXCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder;

/* Values of H264EntropyMode. */
KX_EXPORT const BQStringRef kKXH264EntropyMode_CAVLC;
/* The Baseline and Extended profiles of H.264 do not allow CABAC, so this value does not fit a
   ProfileLevel of either; Main and High allow both modes. */
KX_EXPORT const BQStringRef kKXH264EntropyMode_CABAC;

/* Values of ProfileLevel. */
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_1_3;
/* The digits are the level with its point replaced: 3_0 is level 3.0. Not every profile has every
   level here, so a name put together from a profile and a level may not exist: 1_3 is present for
   Baseline only. */
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_3_0;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_3_1;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_3_2;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_4_0;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_4_1;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_4_2;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_5_0;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_5_1;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_5_2;
/* Names a profile without fixing a level. The four H.264 profiles each have such a value; the
   MPEG-4 and H.263 ones below do not. */
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Baseline_AutoLevel;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Main_3_0;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Main_3_1;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Main_3_2;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Main_4_0;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Main_4_1;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Main_4_2;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Main_5_0;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Main_5_1;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Main_5_2;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Main_AutoLevel;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Extended_5_0;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_Extended_AutoLevel;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_High_3_0;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_High_3_1;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_High_3_2;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_High_4_0;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_High_4_1;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_High_4_2;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_High_5_0;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_High_5_1;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_High_5_2;
KX_EXPORT const BQStringRef kKXProfileLevel_H264_High_AutoLevel;
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_Simple_L0;
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_Simple_L1;
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_Simple_L2;
/* The leading underscore is part of the text, so "MP4V_Simple_L3" is a different string and does
   not compare equal. The other MP4V values follow the usual rule. */
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_Simple_L3; /* "_MP4V_Simple_L3" */
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_Main_L2;
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_Main_L3;
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_Main_L4;
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_AdvancedSimple_L0;
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_AdvancedSimple_L1;
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_AdvancedSimple_L2;
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_AdvancedSimple_L3;
KX_EXPORT const BQStringRef kKXProfileLevel_MP4V_AdvancedSimple_L4;
KX_EXPORT const BQStringRef kKXProfileLevel_H263_Profile0_Level10;
/* H.263 numbers its levels in whole tens and fives, so this is level 45, not 4.5 as the H.264
   spelling might suggest. */
KX_EXPORT const BQStringRef kKXProfileLevel_H263_Profile0_Level45;
KX_EXPORT const BQStringRef kKXProfileLevel_H263_Profile3_Level45;

/* Options of one frame, which the session passes to the encoder. */
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_ForceKeyFrame; /* "EncoderForceKeyframe" */
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_MovedRects;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_DirtyRects;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_RepeatedFrame;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_FirstMbInRecvSlices;      /* "EncoderFirstMbInRecvSlices" */
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_FirstMbInSkipSlices;      /* "EncoderFirstMbInSkipSlices" */
/* Name and text differ twice: the text starts with "Encoder" and shortens "Duplicate" to "Dupe". */
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_FirstMbInDuplicateSlices; /* "EncoderFirstMbInDupeSlices" */
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_LimitFrameSize;           /* "EncoderLimitFrameSize" */
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_NumBitsInTransmissionBuffer;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_InstantTransmissionBitRate;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_AverageTransmissionBitRate;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_AverageTransmissionBitRateWindowSize;
/* The counterpart of the sample attachment RequireAcknowledgementToken below. Since the library's
   own encoders do not attach that one, their samples supply no tokens to return here. */
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_AcknowledgedTokens;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_ForceRefresh;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_AdaptiveResolution;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_PacketErrorRate;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_AverageBurstyErrorLength;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_RoundTripDelay;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_FECNumBitsAdded;
/* Counted in bits, as is FECNumBitsAdded: a packet header of 40 bytes adds 320. */
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_PacketHeaderBitsAdded;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_PadFrameToMinimumSize;
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_AutoExposureState;
/* Not the key for source buffers: their attachment at the end of the header has the text
   "KXImageBufferVisibleRectangle", while this option is "VisibleRectangle". */
KX_EXPORT const BQStringRef kKXEncodeFrameOptionKey_VisibleRectangle;

/* Attachments that an encoder may give its samples; the library's own encoders do not. */
KX_EXPORT const BQStringRef kKXSampleAttachmentKey_RequireAcknowledgementToken;
KX_EXPORT const BQStringRef kKXSampleAttachmentKey_ReferenceWasRefreshed;
KX_EXPORT const BQStringRef kKXSampleAttachmentKey_FECGroupID;
KX_EXPORT const BQStringRef kKXSampleAttachmentKey_FECLastFrameInGroup;
KX_EXPORT const BQStringRef kKXSampleAttachmentKey_FECLevelOfProtection;
/* Counted in bytes, unlike the frame options above that count bits: 100 bytes of padding are 800
   bits. */
KX_EXPORT const BQStringRef kKXSampleAttachmentKey_PadByteCount;
KX_EXPORT const BQStringRef kKXSampleAttachmentKey_EncoderRetryCount;
KX_EXPORT const BQStringRef kKXSampleAttachmentKey_QualityMetrics;

/* The separate prefix marks the keys that belong inside the value of QualityMetrics, not beside it
   among the attachments of the sample. */
KX_EXPORT const BQStringRef kKXSampleAttachmentQualityMetricsKey_RecommendedFrameRate;
KX_EXPORT const BQStringRef kKXSampleAttachmentQualityMetricsKey_EncodingFrameRate;
KX_EXPORT const BQStringRef kKXSampleAttachmentQualityMetricsKey_AverageQp;

/* An attachment of source buffers. */
KX_EXPORT const BQStringRef kKXImageBufferVisibleRectangleKey; /* "KXImageBufferVisibleRectangle" */

#endif
