// The constant strings of Zendra.

#include <kestrix/platform/zendra_keys.h>

#include "platform/brasq/string.h"

// Each text in this list repeats the part of its constant's name after the underscore:
// kZDFormatDescriptionExtension_Depth is "Depth". Entries are looked up by these strings, so
// changing a text breaks the match with dictionaries that were filled under the old one.
KX_DEFINE_STRING(kZDFormatDescriptionExtension_SampleDescriptionExtensionAtoms, "SampleDescriptionExtensionAtoms");
KX_DEFINE_STRING(kZDFormatDescriptionExtension_FormatName, "FormatName");
KX_DEFINE_STRING(kZDFormatDescriptionExtension_Depth, "Depth");
KX_DEFINE_STRING(kZDFormatDescriptionExtension_FullRangeVideo, "FullRangeVideo");
KX_DEFINE_STRING(kZDFormatDescriptionExtension_ICCProfile, "ICCProfile");

KX_DEFINE_STRING(kZDFormatDescriptionKey_CleanApertureWidthRational, "CleanApertureWidthRational");
KX_DEFINE_STRING(kZDFormatDescriptionKey_CleanApertureHeightRational, "CleanApertureHeightRational");
KX_DEFINE_STRING(kZDFormatDescriptionKey_CleanApertureHorizontalOffsetRational,
                 "CleanApertureHorizontalOffsetRational");
KX_DEFINE_STRING(kZDFormatDescriptionKey_CleanApertureVerticalOffsetRational, "CleanApertureVerticalOffsetRational");

KX_DEFINE_STRING(kZDFormatDescriptionColorPrimaries_P22, "P22");

// These keys belong in the dictionaries of ZDSampleBufferGetSampleAttachmentsArray, which holds
// one for each sample.
KX_DEFINE_STRING(kZDSampleAttachmentKey_NotSync, "NotSync");
KX_DEFINE_STRING(kZDSampleAttachmentKey_PartialSync, "PartialSync");
KX_DEFINE_STRING(kZDSampleAttachmentKey_DependsOnOthers, "DependsOnOthers");
KX_DEFINE_STRING(kZDSampleAttachmentKey_IsDependedOnByOthers, "IsDependedOnByOthers");
KX_DEFINE_STRING(kZDSampleAttachmentKey_EarlierDisplayTimesAllowed, "EarlierDisplayTimesAllowed");
KX_DEFINE_STRING(kZDSampleAttachmentKey_DoNotDisplay, "DoNotDisplay");

// Unlike the keys above, this one applies to a buffer as a whole, the level at which
// ZDSampleBufferSetAttachment stores its values.
KX_DEFINE_STRING(kZDSampleBufferAttachmentKey_ResetDecoderBeforeDecoding, "ResetDecoderBeforeDecoding");
