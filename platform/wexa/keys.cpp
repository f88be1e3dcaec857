// The constant strings of Wexa.

#include <kestrix/platform/wexa_keys.h>

#include "platform/brasq/string.h"

KX_DEFINE_STRING(kWXPixelBufferPixelFormatTypeKey, "PixelFormatType");
KX_DEFINE_STRING(kWXPixelBufferWidthKey, "Width");
KX_DEFINE_STRING(kWXPixelBufferHeightKey, "Height");

KX_DEFINE_STRING(kWXPixelBufferExtendedPixelsLeftKey, "ExtendedPixelsLeft");
KX_DEFINE_STRING(kWXPixelBufferExtendedPixelsRightKey, "ExtendedPixelsRight");
KX_DEFINE_STRING(kWXPixelBufferExtendedPixelsTopKey, "ExtendedPixelsTop");
KX_DEFINE_STRING(kWXPixelBufferExtendedPixelsBottomKey, "ExtendedPixelsBottom");
KX_DEFINE_STRING(kWXPixelBufferExactBytesPerRowKey, "ExactBytesPerRow");

KX_DEFINE_STRING(kWXPixelBufferSharletPropertiesKey, "SharletProperties");
KX_DEFINE_STRING(kWXPixelBufferSharletFlimraCompatibilityKey, "SharletFlimraCompatibility");

KX_DEFINE_STRING(kWXPixelBufferDirect3DDevice, "Direct3DDevice");

KX_DEFINE_STRING(kWXPixelBufferPoolMinimumBufferCountKey, "MinimumBufferCount");

KX_DEFINE_STRING(kWXPixelFormatConstant, "Constant");
KX_DEFINE_STRING(kWXPixelFormatPlanes, "Planes");
KX_DEFINE_STRING(kWXPixelFormatBitsPerBlock, "BitsPerBlock");
KX_DEFINE_STRING(kWXPixelFormatBlockWidth, "BlockWidth");
KX_DEFINE_STRING(kWXPixelFormatBlockHeight, "BlockHeight");
KX_DEFINE_STRING(kWXPixelFormatHorizontalSubsampling, "HorizontalSubsampling");
KX_DEFINE_STRING(kWXPixelFormatVerticalSubsampling, "VerticalSubsampling");
KX_DEFINE_STRING(kWXPixelFormatBlackBlock, "BlackBlock");

KX_DEFINE_STRING(kWXImageBufferCleanApertureKey, "CleanAperture");
KX_DEFINE_STRING(kWXImageBufferCleanApertureWidthKey, "CleanApertureWidth");
KX_DEFINE_STRING(kWXImageBufferCleanApertureHeightKey, "CleanApertureHeight");
KX_DEFINE_STRING(kWXImageBufferCleanApertureHorizontalOffsetKey, "CleanApertureHorizontalOffset");
KX_DEFINE_STRING(kWXImageBufferCleanApertureVerticalOffsetKey, "CleanApertureVerticalOffset");

KX_DEFINE_STRING(kWXImageBufferPixelAspectRatioKey, "PixelAspectRatio");
KX_DEFINE_STRING(kWXImageBufferPixelAspectRatioHorizontalSpacingKey, "PixelAspectRatioHorizontalSpacing");
KX_DEFINE_STRING(kWXImageBufferPixelAspectRatioVerticalSpacingKey, "PixelAspectRatioVerticalSpacing");

KX_DEFINE_STRING(kWXImageBufferFieldCountKey, "FieldCount");
KX_DEFINE_STRING(kWXImageBufferGammaLevelKey, "GammaLevel");
KX_DEFINE_STRING(kWXImageBufferICCProfileKey, "ICCProfile");
KX_DEFINE_STRING(kWXImageBufferLNColorSpaceKey, "LNColorSpace");

KX_DEFINE_STRING(kWXImageBufferFieldDetailKey, "FieldDetail");
KX_DEFINE_STRING(kWXImageBufferFieldDetailTemporalTopFirst, "TemporalTopFirst");
KX_DEFINE_STRING(kWXImageBufferFieldDetailTemporalBottomFirst, "TemporalBottomFirst");
KX_DEFINE_STRING(kWXImageBufferFieldDetailSpatialFirstLineEarly, "SpatialFirstLineEarly");
KX_DEFINE_STRING(kWXImageBufferFieldDetailSpatialFirstLineLate, "SpatialFirstLineLate");

KX_DEFINE_STRING(kWXImageBufferColorPrimariesKey, "ColorPrimaries");
KX_DEFINE_STRING(kWXImageBufferColorPrimaries_ITU_R_709_2, "ITU_R_709_2");
KX_DEFINE_STRING(kWXImageBufferColorPrimaries_EBU_3213, "EBU_3213");
KX_DEFINE_STRING(kWXImageBufferColorPrimaries_SMPTE_C, "SMPTE_C");

KX_DEFINE_STRING(kWXImageBufferTransferFunctionKey, "TransferFunction");
KX_DEFINE_STRING(kWXImageBufferTransferFunction_ITU_R_709_2, "ITU_R_709_2");
KX_DEFINE_STRING(kWXImageBufferTransferFunction_SMPTE_240M_1995, "SMPTE_240M_1995");
KX_DEFINE_STRING(kWXImageBufferTransferFunction_UseGamma, "UseGamma");

KX_DEFINE_STRING(kWXImageBufferYCbCrMatrixKey, "YCbCrMatrix");
KX_DEFINE_STRING(kWXImageBufferYCbCrMatrix_ITU_R_709_2, "ITU_R_709_2");
KX_DEFINE_STRING(kWXImageBufferYCbCrMatrix_ITU_R_601_4, "ITU_R_601_4");
KX_DEFINE_STRING(kWXImageBufferYCbCrMatrix_SMPTE_240M_1995, "SMPTE_240M_1995");

KX_DEFINE_STRING(kWXImageBufferChromaSubsamplingKey, "ChromaSubsampling");
KX_DEFINE_STRING(kWXImageBufferChromaSubsampling_420, "420");
KX_DEFINE_STRING(kWXImageBufferChromaSubsampling_422, "422");

KX_DEFINE_STRING(kWXImageBufferChromaLocationTopFieldKey, "ChromaLocationTopField");
KX_DEFINE_STRING(kWXImageBufferChromaLocationBottomFieldKey, "ChromaLocationBottomField");
KX_DEFINE_STRING(kWXImageBufferChromaLocation_Left, "Left");
KX_DEFINE_STRING(kWXImageBufferChromaLocation_Center, "Center");
KX_DEFINE_STRING(kWXImageBufferChromaLocation_TopLeft, "TopLeft");
KX_DEFINE_STRING(kWXImageBufferChromaLocation_Top, "Top");
KX_DEFINE_STRING(kWXImageBufferChromaLocation_BottomLeft, "BottomLeft");
KX_DEFINE_STRING(kWXImageBufferChromaLocation_Bottom, "Bottom");
KX_DEFINE_STRING(kWXImageBufferChromaLocation_DV420, "DV420");
