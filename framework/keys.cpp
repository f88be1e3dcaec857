// The constant strings of the sessions and the mediator.

#include <kestrix/compression_keys.h>
#include <kestrix/decompression_keys.h>
#include <kestrix/pixel_buffer_keys.h>
#include <kestrix/pixel_transfer_keys.h>

#include "platform/brasq/string.h"

// Gives the public string constants their text: specification and property keys, property values,
// frame options, sample attachments and notification names. Each definition pairs one symbol with
// one literal through KX_DEFINE_STRING, and there is no other logic. C++ code refers to the
// symbol, while a comparison by value, such as the BQEqual tests in framework/mediator.cpp, sees
// only the text. The two can therefore differ, and in several groups they do. The same text also
// stands under more than one symbol, so a text alone does not tell which group it came from.
KX_DEFINE_STRING(kKXVideoDecoderSpecification_EnableHardwareAcceleratedVideoDecoder,
                 "EnableHardwareAcceleratedVideoDecoder");
// Differs from the Enable key above only in its first word, and from the
// UsingHardwareAcceleratedVideoDecoder property further down likewise. The three texts must stay
// distinct, or a lookup by value would take one for another.
KX_DEFINE_STRING(kKXVideoDecoderSpecification_RequireHardwareAcceleratedVideoDecoder,
                 "RequireHardwareAcceleratedVideoDecoder");
// The text carries the prefix Decoder, which the symbol has only in its group name. It is the same
// text as kKXDecompressionPropertyKey_Usage, so the specification key and the session property
// compare equal by value.
KX_DEFINE_STRING(kKXVideoDecoderSpecification_Usage, "DecoderUsage");

KX_DEFINE_STRING(kKXDecompressionPropertyKey_NumberOfFramesBeingDecoded, "NumberOfFramesBeingDecoded");
// Nothing at compile time ties a text to its symbol. Swapping the Min and Max texts of these two
// definitions would still build and would silently exchange the two properties.
KX_DEFINE_STRING(kKXDecompressionPropertyKey_MinOutputPresentationTimeStampOfFramesBeingDecoded,
                 "MinOutputPresentationTimeStampOfFramesBeingDecoded");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_MaxOutputPresentationTimeStampOfFramesBeingDecoded,
                 "MaxOutputPresentationTimeStampOfFramesBeingDecoded");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_UsingSandboxedVideoDecoder, "UsingSandboxedVideoDecoder");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_PixelBufferPool, "PixelBufferPool");
// The compression group defines this same text again. The two symbols are interchangeable by
// value, so changing one text alone would split them.
KX_DEFINE_STRING(kKXDecompressionPropertyKey_PixelBufferPoolIsShared, "PixelBufferPoolIsShared");

KX_DEFINE_STRING(kKXDecompressionPropertyKey_OutputPoolRequestedMinimumBufferCount,
                 "OutputPoolRequestedMinimumBufferCount");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_MaxAgeForOutputPixelBufferPool, "MaxAgeForOutputPixelBufferPool");
// Also the text of the compression key of the same name, as are ClientPID and
// ThrottleForBackground below.
KX_DEFINE_STRING(kKXDecompressionPropertyKey_PixelTransferProperties, "PixelTransferProperties");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_ClientPID, "ClientPID");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_ThrottleForBackground, "ThrottleForBackground");

// Usage, PostProcessMode and the two FirstMb keys have a text that starts with Decoder, while
// their neighbours use the bare name. Code that builds the text from the symbol's tail would miss
// these four.
KX_DEFINE_STRING(kKXDecompressionPropertyKey_Usage, "DecoderUsage");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_PostProcessMode, "DecoderPostProcessMode");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_ThreadCount, "ThreadCount");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_FieldMode, "FieldMode");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_ReducedFrameDelivery, "ReducedFrameDelivery");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers, "SuggestedQualityOfServiceTiers");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_ContentHasInterframeDependencies, "ContentHasInterframeDependencies");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_UsingHardwareAcceleratedVideoDecoder,
                 "UsingHardwareAcceleratedVideoDecoder");
KX_DEFINE_STRING(kKXDecompressionPropertyKey_FirstMbInRefreshedSlices, "DecoderFirstMbInRefreshedSlices");
// The symbol says Skipped and the text says Skip. The encoder's counterpart among the frame
// options ends in SkipSlices in both places.
KX_DEFINE_STRING(kKXDecompressionPropertyKey_FirstMbInSkippedSlices, "DecoderFirstMbInSkipSlices");

// This is the key; the four constants after it are values. Their symbols start with
// kKXDecompressionProperty_ instead of kKXDecompressionPropertyKey_, which is how the two roles
// are told apart in code.
KX_DEFINE_STRING(kKXDecompressionPropertyKey_OnlyTheseFrames, "OnlyTheseFrames");
KX_DEFINE_STRING(kKXDecompressionProperty_OnlyTheseFrames_AllFrames, "AllFrames");
KX_DEFINE_STRING(kKXDecompressionProperty_OnlyTheseFrames_NonDroppableFrames, "NonDroppableFrames");
KX_DEFINE_STRING(kKXDecompressionProperty_OnlyTheseFrames_IFrames, "IFrames");
KX_DEFINE_STRING(kKXDecompressionProperty_OnlyTheseFrames_KeyFrames, "KeyFrames");

// The name of a notification, not of a property, although its text has the same form as the
// property texts.
KX_DEFINE_STRING(kKXDecompressionSessionNotification_FrameDecodeCompleted, "FrameDecodeCompleted");

// Mirrors the decoder specification with Encoder as the last word. That word is all that separates
// the two pairs by value, so it cannot be shortened away.
KX_DEFINE_STRING(kKXVideoEncoderSpecification_EnableHardwareAcceleratedVideoEncoder,
                 "EnableHardwareAcceleratedVideoEncoder");
KX_DEFINE_STRING(kKXVideoEncoderSpecification_RequireHardwareAcceleratedVideoEncoder,
                 "RequireHardwareAcceleratedVideoEncoder");

KX_DEFINE_STRING(kKXCompressionPropertyKey_NumberOfPendingFrames, "NumberOfPendingFrames");
KX_DEFINE_STRING(kKXCompressionPropertyKey_PixelBufferPoolIsShared, "PixelBufferPoolIsShared");
KX_DEFINE_STRING(kKXCompressionPropertyKey_VideoEncoderPixelBufferAttributes, "VideoEncoderPixelBufferAttributes");

// The text equals that of the decompression key, so a dictionary stored under either symbol is
// found under the other.
KX_DEFINE_STRING(kKXCompressionPropertyKey_PixelTransferProperties, "PixelTransferProperties");
KX_DEFINE_STRING(kKXCompressionPropertyKey_RukThreadPriority, "RukThreadPriority");
KX_DEFINE_STRING(kKXCompressionPropertyKey_ClientPID, "ClientPID");

// Uses the bare text, unlike the pixel transfer key for the destination, whose text is
// DestinationPixelAspectRatio. CleanAperture has the same kind of counterpart. A value stored
// under one of them is not found under the other.
KX_DEFINE_STRING(kKXCompressionPropertyKey_PixelAspectRatio, "PixelAspectRatio");
KX_DEFINE_STRING(kKXCompressionPropertyKey_CleanAperture, "CleanAperture");
KX_DEFINE_STRING(kKXCompressionPropertyKey_FieldCount, "FieldCount");
KX_DEFINE_STRING(kKXCompressionPropertyKey_FieldDetail, "FieldDetail");
KX_DEFINE_STRING(kKXCompressionPropertyKey_ColorPrimaries, "ColorPrimaries");
KX_DEFINE_STRING(kKXCompressionPropertyKey_TransferFunction, "TransferFunction");
// The colour check in framework/pools.cpp reads gamma and matrix through the kWXImageBuffer keys
// of the buffer attributes, not through this key or the YCbCrMatrix key below.
KX_DEFINE_STRING(kKXCompressionPropertyKey_GammaLevel, "GammaLevel");
KX_DEFINE_STRING(kKXCompressionPropertyKey_YCbCrMatrix, "YCbCrMatrix");
KX_DEFINE_STRING(kKXCompressionPropertyKey_ICCProfile, "ICCProfile");

// AverageBitRate and AverageDataRate are two separate keys. Setting one does not make a value
// appear under the other by way of its text.
KX_DEFINE_STRING(kKXCompressionPropertyKey_AverageBitRate, "AverageBitRate");
KX_DEFINE_STRING(kKXCompressionPropertyKey_AverageDataRate, "AverageDataRate");
KX_DEFINE_STRING(kKXCompressionPropertyKey_ConvergenceDurationForAverageDataRate,
                 "ConvergenceDurationForAverageDataRate");
KX_DEFINE_STRING(kKXCompressionPropertyKey_DataRateLimits, "DataRateLimits");
KX_DEFINE_STRING(kKXCompressionPropertyKey_Quality, "Quality");
KX_DEFINE_STRING(kKXCompressionPropertyKey_FrameLevelRateControl, "FrameLevelRateControl");
KX_DEFINE_STRING(kKXCompressionPropertyKey_SourceFrameCount, "SourceFrameCount");
KX_DEFINE_STRING(kKXCompressionPropertyKey_ExpectedFrameRate, "ExpectedFrameRate");
KX_DEFINE_STRING(kKXCompressionPropertyKey_ExpectedDuration, "ExpectedDuration");
KX_DEFINE_STRING(kKXCompressionPropertyKey_AverageNonDroppableFrameRate, "AverageNonDroppableFrameRate");
KX_DEFINE_STRING(kKXCompressionPropertyKey_MoreFramesBeforeStart, "MoreFramesBeforeStart");
KX_DEFINE_STRING(kKXCompressionPropertyKey_MoreFramesAfterEnd, "MoreFramesAfterEnd");

// The symbol lacks the word Key that its neighbours have, though it stands among the property
// keys. In H.264 a lower quantization parameter means finer quantization and more bits, so a
// minimum limits how finely a picture is coded.
KX_DEFINE_STRING(kKXCompressionProperty_SoftMinH264QuantizationParameter, "SoftMinH264QuantizationParameter");

// This text is a prefix of the one below, so keys have to be compared as whole strings. A prefix
// test for MaxKeyFrameInterval would also accept MaxKeyFrameIntervalDuration.
KX_DEFINE_STRING(kKXCompressionPropertyKey_MaxKeyFrameInterval, "MaxKeyFrameInterval");
KX_DEFINE_STRING(kKXCompressionPropertyKey_MaxKeyFrameIntervalDuration, "MaxKeyFrameIntervalDuration");
KX_DEFINE_STRING(kKXCompressionPropertyKey_AllowTemporalCompression, "AllowTemporalCompression");
// Reordering is what B-frames need: a frame is coded after a later one that it refers to, so
// decode order and presentation order differ.
KX_DEFINE_STRING(kKXCompressionPropertyKey_AllowFrameReordering, "AllowFrameReordering");
KX_DEFINE_STRING(kKXCompressionPropertyKey_MaxFrameDelayCount, "MaxFrameDelayCount");
// The key whose name matches the kKXProfileLevel_ constants below; those are texts of their own
// and do not contain this one.
KX_DEFINE_STRING(kKXCompressionPropertyKey_ProfileLevel, "ProfileLevel");
KX_DEFINE_STRING(kKXCompressionPropertyKey_H264EntropyMode, "H264EntropyMode");
KX_DEFINE_STRING(kKXCompressionPropertyKey_NumberOfSlices, "NumberOfSlices");
KX_DEFINE_STRING(kKXCompressionPropertyKey_MaxH264SliceBytes, "MaxH264SliceBytes");
KX_DEFINE_STRING(kKXCompressionPropertyKey_Depth, "Depth");
KX_DEFINE_STRING(kKXCompressionPropertyKey_AspectRatio16x9, "AspectRatio16x9");
KX_DEFINE_STRING(kKXCompressionPropertyKey_ProgressiveScan, "ProgressiveScan");
KX_DEFINE_STRING(kKXCompressionPropertyKey_VideoResolutionAdaptation, "VideoResolutionAdaptation");
// The text leaves out the word Error. Searching for the symbol's tail as a string finds nothing.
KX_DEFINE_STRING(kKXCompressionPropertyKey_UnequalErrorProtection, "UnequalProtection");
KX_DEFINE_STRING(kKXCompressionPropertyKey_EncodeRawIfPresent, "EncodeRawIfPresent");

// The text is EncoderUsage where the decoding side has DecoderUsage, so the two Usage keys stay
// distinct by value, unlike ClientPID and ThrottleForBackground, which both sides share.
KX_DEFINE_STRING(kKXCompressionPropertyKey_Usage, "EncoderUsage");
KX_DEFINE_STRING(kKXCompressionPropertyKey_RealTime, "RealTime");
KX_DEFINE_STRING(kKXCompressionPropertyKey_NumberOfParallelCores, "NumberOfParallelCores");
KX_DEFINE_STRING(kKXCompressionPropertyKey_Priority, "Priority");
KX_DEFINE_STRING(kKXCompressionPropertyKey_ThrottleForBackground, "ThrottleForBackground");
KX_DEFINE_STRING(kKXCompressionPropertyKey_InputQueueMaxCount, "InputQueueMaxCount");
KX_DEFINE_STRING(kKXCompressionPropertyKey_NegotiationDetails, "NegotiationDetails");
KX_DEFINE_STRING(kKXCompressionPropertyKey_EncoderState, "EncoderState");
KX_DEFINE_STRING(kKXCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder,
                 "UsingHardwareAcceleratedVideoEncoder");

// The two entropy coders of H.264. The Baseline and Extended profiles permit CAVLC only, so CABAC
// goes with Main or High.
KX_DEFINE_STRING(kKXH264EntropyMode_CAVLC, "CAVLC");
KX_DEFINE_STRING(kKXH264EntropyMode_CABAC, "CABAC");

// The two numbers at the end are the level with its dot replaced by an underscore: 1_3 is level
// 1.3 and 5_2 is level 5.2. After 1.3 the Baseline list goes on at 3.0, so a level between them
// has no constant here.
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_1_3, "H264_Baseline_1_3");
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_3_0, "H264_Baseline_3_0");
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_3_1, "H264_Baseline_3_1");
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_3_2, "H264_Baseline_3_2");
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_4_0, "H264_Baseline_4_0");
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_4_1, "H264_Baseline_4_1");
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_4_2, "H264_Baseline_4_2");
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_5_0, "H264_Baseline_5_0");
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_5_1, "H264_Baseline_5_1");
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_5_2, "H264_Baseline_5_2");
// AutoLevel takes the place of the two numbers. Code that splits a level out of the text has to
// handle this form as well, in all four H.264 profiles.
KX_DEFINE_STRING(kKXProfileLevel_H264_Baseline_AutoLevel, "H264_Baseline_AutoLevel");
KX_DEFINE_STRING(kKXProfileLevel_H264_Main_3_0, "H264_Main_3_0");
KX_DEFINE_STRING(kKXProfileLevel_H264_Main_3_1, "H264_Main_3_1");
KX_DEFINE_STRING(kKXProfileLevel_H264_Main_3_2, "H264_Main_3_2");
KX_DEFINE_STRING(kKXProfileLevel_H264_Main_4_0, "H264_Main_4_0");
KX_DEFINE_STRING(kKXProfileLevel_H264_Main_4_1, "H264_Main_4_1");
KX_DEFINE_STRING(kKXProfileLevel_H264_Main_4_2, "H264_Main_4_2");
KX_DEFINE_STRING(kKXProfileLevel_H264_Main_5_0, "H264_Main_5_0");
KX_DEFINE_STRING(kKXProfileLevel_H264_Main_5_1, "H264_Main_5_1");
KX_DEFINE_STRING(kKXProfileLevel_H264_Main_5_2, "H264_Main_5_2");
KX_DEFINE_STRING(kKXProfileLevel_H264_Main_AutoLevel, "H264_Main_AutoLevel");
// Extended has a single fixed level, so code that pairs each Main or High level with an Extended
// one would find no constant for the others.
KX_DEFINE_STRING(kKXProfileLevel_H264_Extended_5_0, "H264_Extended_5_0");
KX_DEFINE_STRING(kKXProfileLevel_H264_Extended_AutoLevel, "H264_Extended_AutoLevel");
KX_DEFINE_STRING(kKXProfileLevel_H264_High_3_0, "H264_High_3_0");
KX_DEFINE_STRING(kKXProfileLevel_H264_High_3_1, "H264_High_3_1");
KX_DEFINE_STRING(kKXProfileLevel_H264_High_3_2, "H264_High_3_2");
KX_DEFINE_STRING(kKXProfileLevel_H264_High_4_0, "H264_High_4_0");
KX_DEFINE_STRING(kKXProfileLevel_H264_High_4_1, "H264_High_4_1");
KX_DEFINE_STRING(kKXProfileLevel_H264_High_4_2, "H264_High_4_2");
KX_DEFINE_STRING(kKXProfileLevel_H264_High_5_0, "H264_High_5_0");
KX_DEFINE_STRING(kKXProfileLevel_H264_High_5_1, "H264_High_5_1");
KX_DEFINE_STRING(kKXProfileLevel_H264_High_5_2, "H264_High_5_2");
KX_DEFINE_STRING(kKXProfileLevel_H264_High_AutoLevel, "H264_High_AutoLevel");
// MPEG-4 Visual levels are single numbers after an L, so the split into major and minor that suits
// the H.264 texts does not apply.
KX_DEFINE_STRING(kKXProfileLevel_MP4V_Simple_L0, "MP4V_Simple_L0");
KX_DEFINE_STRING(kKXProfileLevel_MP4V_Simple_L1, "MP4V_Simple_L1");
KX_DEFINE_STRING(kKXProfileLevel_MP4V_Simple_L2, "MP4V_Simple_L2");
KX_DEFINE_STRING(kKXProfileLevel_MP4V_Simple_L3, "_MP4V_Simple_L3");
// The Main profile begins at L2 here, while Simple and AdvancedSimple begin at L0.
KX_DEFINE_STRING(kKXProfileLevel_MP4V_Main_L2, "MP4V_Main_L2");
KX_DEFINE_STRING(kKXProfileLevel_MP4V_Main_L3, "MP4V_Main_L3");
KX_DEFINE_STRING(kKXProfileLevel_MP4V_Main_L4, "MP4V_Main_L4");
KX_DEFINE_STRING(kKXProfileLevel_MP4V_AdvancedSimple_L0, "MP4V_AdvancedSimple_L0");
KX_DEFINE_STRING(kKXProfileLevel_MP4V_AdvancedSimple_L1, "MP4V_AdvancedSimple_L1");
KX_DEFINE_STRING(kKXProfileLevel_MP4V_AdvancedSimple_L2, "MP4V_AdvancedSimple_L2");
KX_DEFINE_STRING(kKXProfileLevel_MP4V_AdvancedSimple_L3, "MP4V_AdvancedSimple_L3");
KX_DEFINE_STRING(kKXProfileLevel_MP4V_AdvancedSimple_L4, "MP4V_AdvancedSimple_L4");
// H.263 levels are whole numbers without a dot: Level45 is level 45, not 4.5.
KX_DEFINE_STRING(kKXProfileLevel_H263_Profile0_Level10, "H263_Profile0_Level10");
KX_DEFINE_STRING(kKXProfileLevel_H263_Profile0_Level45, "H263_Profile0_Level45");
KX_DEFINE_STRING(kKXProfileLevel_H263_Profile3_Level45, "H263_Profile3_Level45");

// Text and symbol differ twice: the text begins with Encoder, and it spells Keyframe with a small
// f. A comparison that respects case fails for EncoderForceKeyFrame.
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_ForceKeyFrame, "EncoderForceKeyframe");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_MovedRects, "MovedRects");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_DirtyRects, "DirtyRects");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_RepeatedFrame, "RepeatedFrame");
// The three FirstMb options and LimitFrameSize have Encoder in front of their text, which keeps
// the first three apart from the decoder's FirstMb properties.
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_FirstMbInRecvSlices, "EncoderFirstMbInRecvSlices");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_FirstMbInSkipSlices, "EncoderFirstMbInSkipSlices");
// The text shortens Duplicate to Dupe, so it cannot be derived from the symbol.
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_FirstMbInDuplicateSlices, "EncoderFirstMbInDupeSlices");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_LimitFrameSize, "EncoderLimitFrameSize");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_NumBitsInTransmissionBuffer, "NumBitsInTransmissionBuffer");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_InstantTransmissionBitRate, "InstantTransmissionBitRate");
// A prefix of the WindowSize text below, so here too only a comparison of the whole string tells
// the keys apart.
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_AverageTransmissionBitRate, "AverageTransmissionBitRate");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_AverageTransmissionBitRateWindowSize, "AverageTransmissionBitRateWindowSize");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_AcknowledgedTokens, "AcknowledgedTokens");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_ForceRefresh, "ForceRefresh");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_AdaptiveResolution, "AdaptiveResolution");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_PacketErrorRate, "PacketErrorRate");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_AverageBurstyErrorLength, "AverageBurstyErrorLength");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_RoundTripDelay, "RoundTripDelay");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_FECNumBitsAdded, "FECNumBitsAdded");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_PacketHeaderBitsAdded, "PacketHeaderBitsAdded");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_PadFrameToMinimumSize, "PadFrameToMinimumSize");
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_AutoExposureState, "AutoExposureState");
// Not the same text as kKXImageBufferVisibleRectangleKey below. A rectangle given as a frame
// option and one attached to an image buffer need their own keys.
KX_DEFINE_STRING(kKXEncodeFrameOptionKey_VisibleRectangle, "VisibleRectangle");

KX_DEFINE_STRING(kKXSampleAttachmentKey_RequireAcknowledgementToken, "RequireAcknowledgementToken");
KX_DEFINE_STRING(kKXSampleAttachmentKey_ReferenceWasRefreshed, "ReferenceWasRefreshed");
KX_DEFINE_STRING(kKXSampleAttachmentKey_FECGroupID, "FECGroupID");
KX_DEFINE_STRING(kKXSampleAttachmentKey_FECLastFrameInGroup, "FECLastFrameInGroup");
KX_DEFINE_STRING(kKXSampleAttachmentKey_FECLevelOfProtection, "FECLevelOfProtection");
KX_DEFINE_STRING(kKXSampleAttachmentKey_PadByteCount, "PadByteCount");
KX_DEFINE_STRING(kKXSampleAttachmentKey_EncoderRetryCount, "EncoderRetryCount");
KX_DEFINE_STRING(kKXSampleAttachmentKey_QualityMetrics, "QualityMetrics");

// These symbols have a prefix of their own, named after the QualityMetrics attachment above, which
// keeps them apart from the attachment keys themselves.
KX_DEFINE_STRING(kKXSampleAttachmentQualityMetricsKey_RecommendedFrameRate, "RecommendedFrameRate");
KX_DEFINE_STRING(kKXSampleAttachmentQualityMetricsKey_EncodingFrameRate, "EncodingFrameRate");
KX_DEFINE_STRING(kKXSampleAttachmentQualityMetricsKey_AverageQp, "AverageQp");

// The only text here that keeps the KX prefix; just the leading k and the closing Key of the
// symbol are gone.
KX_DEFINE_STRING(kKXImageBufferVisibleRectangleKey, "KXImageBufferVisibleRectangle");

// A key followed by its values, as with DownsamplingMode below. The values are short common words
// such as Normal and Trim, which have a meaning only together with the key.
KX_DEFINE_STRING(kKXPixelTransferPropertyKey_ScalingMode, "ScalingMode");
KX_DEFINE_STRING(kKXScalingMode_Normal, "Normal");
KX_DEFINE_STRING(kKXScalingMode_CropSourceToCleanAperture, "CropSourceToCleanAperture");
KX_DEFINE_STRING(kKXScalingMode_Letterbox, "Letterbox");
KX_DEFINE_STRING(kKXScalingMode_Trim, "Trim");

KX_DEFINE_STRING(kKXPixelTransferPropertyKey_DownsamplingMode, "DownsamplingMode");
KX_DEFINE_STRING(kKXDownsamplingMode_Decimate, "Decimate");
KX_DEFINE_STRING(kKXDownsamplingMode_Average, "Average");

KX_DEFINE_STRING(kKXPixelTransferPropertyKey_DestinationCleanAperture, "DestinationCleanAperture");
KX_DEFINE_STRING(kKXPixelTransferPropertyKey_DestinationPixelAspectRatio, "DestinationPixelAspectRatio");

KX_DEFINE_STRING(kKXImageRotationPropertyKey_FlipHorizontalOrientation, "FlipHorizontalOrientation");
KX_DEFINE_STRING(kKXImageRotationPropertyKey_FlipVerticalOrientation, "FlipVerticalOrientation");
KX_DEFINE_STRING(kKXImageRotationPropertyKey_ScalingSupported, "ScalingSupported");
KX_DEFINE_STRING(kKXImageRotationPropertyKey_NonIntegralSourceBoundingOriginSupported,
                 "NonIntegralSourceBoundingOriginSupported");
// The text has Rotation in front, unlike the other rotation properties, so the symbol's tail alone
// does not match.
KX_DEFINE_STRING(kKXImageRotationPropertyKey_EnableHighSpeedTransfer, "RotationEnableHighSpeedTransfer");

// Can be read and set on the mediator, whereas MediatedPixelBufferAttributes below is computed
// when it is read, and setting it gives KXErrorPropertyNotSupported.
KX_DEFINE_STRING(kKXPixelBufferAttributesMediatorProperty_LayersAreSuppressed, "LayersAreSuppressed");
KX_DEFINE_STRING(kKXPixelBufferAttributesMediatorProperty_MediatedPixelBufferAttributes,
                 "MediatedPixelBufferAttributes");

// Begins with the whole text of the property above. The mediator posts it after a stakeholder's
// request or a layer has been set, added or removed, without comparing the old and new results.
KX_DEFINE_STRING(kKXPixelBufferAttributesMediatorNotification_MediatedPixelBufferAttributesChanged,
                 "MediatedPixelBufferAttributesChanged");
