// For systems without DXVA2: the names that the decoder uses of it. Only the H.264 records and the buffer descriptors
// have their true layout.

#pragma once

#include "platform/direct3d/declarations.h"

// ---- What is sent for each picture. ----

#pragma pack(push, 1)

struct DXVA_PicEntry_H264 {
  // One byte, with the index in the low seven bits and the flag on top: index 5 with the flag set
  // is 0x85.
  uint8_t Index7Bits : 7, AssociatedFlag : 1;
};

// The members add up to 1040 bytes, which dxva2.h asserts. The driver reads this record by
// position, so no member may be added, moved or resized.
struct DXVA_PicParams_H264 {
  uint16_t wFrameWidthInMbsMinus1, wFrameHeightInMbsMinus1;
  DXVA_PicEntry_H264 CurrPic;
  uint8_t num_ref_frames;
  // These four lines fill one 16-bit unit, four bits each, from the lowest bit up.
  // chroma_format_idc thus sits in bits 4 and 5, and frame_mbs_only_flag is bit 12, or 0x1000.
  uint16_t field_pic_flag : 1, MbaffFrameFlag : 1, residual_colour_transform_flag : 1, sp_for_switch_flag : 1;
  uint16_t chroma_format_idc : 2, RefPicFlag : 1, constrained_intra_pred_flag : 1;
  uint16_t weighted_pred_flag : 1, weighted_bipred_idc : 2, MbsConsecutiveFlag : 1;
  uint16_t frame_mbs_only_flag : 1, transform_8x8_mode_flag : 1, MinLumaBipredSize8x8Flag : 1, IntraPicFlag : 1;
  uint8_t bit_depth_luma_minus8, bit_depth_chroma_minus8;
  uint16_t Reserved16Bits;
  uint32_t StatusReportFeedbackNumber;
  DXVA_PicEntry_H264 RefFrameList[16];
  int32_t CurrFieldOrderCnt[2], FieldOrderCntList[16][2];
  int8_t pic_init_qs_minus26, chroma_qp_index_offset, second_chroma_qp_index_offset;
  uint8_t ContinuationFlag;
  int8_t pic_init_qp_minus26;
  uint8_t num_ref_idx_l0_active_minus1, num_ref_idx_l1_active_minus1, Reserved8BitsA;
  // Runs parallel to RefFrameList and FieldOrderCntList: the same index means the same reference
  // frame.
  uint16_t FrameNumList[16];
  // Two bits for each entry of RefFrameList, one per field; entry 3 has bits 6 and 7, or 0xc0.
  // NonExistingFrameFlags has one bit per entry.
  uint32_t UsedForReferenceFlags;
  uint16_t NonExistingFrameFlags, frame_num;
  uint8_t log2_max_frame_num_minus4, pic_order_cnt_type, log2_max_pic_order_cnt_lsb_minus4;
  uint8_t delta_pic_order_always_zero_flag, direct_8x8_inference_flag, entropy_coding_mode_flag;
  uint8_t pic_order_present_flag, num_slice_groups_minus1, slice_group_map_type;
  uint8_t deblocking_filter_control_present_flag, redundant_pic_cnt_present_flag, Reserved8BitsB;
  uint16_t slice_group_change_rate_minus1;
  uint8_t SliceGroupMap[810];
};

struct DXVA_Qmatrix_H264 {
  // 6 * 16 + 2 * 64 = 224 bytes. Two 8x8 lists are enough without 4:4:4 chroma.
  uint8_t bScalingLists4x4[6][16], bScalingLists8x8[2][64];
};

// Packing makes this 10 bytes; with natural alignment it would be 12, and every slice after the
// first in an array would be misread.
struct DXVA_Slice_H264_Short {
  uint32_t BSNALunitDataLocation, SliceBytesInBuffer;
  uint16_t wBadSliceChopping;
};

// Starts with the members of the short record at the same offsets, and comes to 864 bytes.
struct DXVA_Slice_H264_Long {
  uint32_t BSNALunitDataLocation, SliceBytesInBuffer;
  uint16_t wBadSliceChopping, first_mb_in_slice, NumMbsForSlice, BitOffsetToSliceData;
  uint8_t slice_type, luma_log2_weight_denom, chroma_log2_weight_denom;
  uint8_t num_ref_idx_l0_active_minus1, num_ref_idx_l1_active_minus1;
  int8_t slice_alpha_c0_offset_div2, slice_beta_offset_div2;
  uint8_t Reserved8Bits;
  DXVA_PicEntry_H264 RefPicList[2][32];
  // Indexed by list, entry, colour component, and then weight or offset; 2 * 32 * 3 * 2 values of
  // two bytes make 768 of the 864 bytes.
  int16_t Weights[2][32][3][2];
  int8_t slice_qs_delta, slice_qp_delta;
  uint8_t redundant_pic_cnt, direct_spatial_mv_pred_flag, cabac_init_idc, disable_deblocking_filter_idc;
  uint16_t slice_id;
};

#pragma pack(pop)

// ---- Formats. ----

enum {
  DXVA2_SampleProgressiveFrame = 2,
  DXVA2_VideoChromaSubsampling_MPEG2 = 5,
  DXVA2_NominalRange_0_255 = 1,
  DXVA2_NominalRange_16_235 = 2,
  DXVA2_VideoLighting_dim = 3,
  DXVA2_VideoPrimaries_BT709 = 2,
  DXVA2_VideoTransFunc_10 = 1,
};

enum DXVA2_VideoTransferMatrix { DXVA2_VideoTransferMatrix_BT709 = 1, DXVA2_VideoTransferMatrix_BT601 };

struct DXVA2_ExtendedFormat {
  // The widths 8 + 4 + 3 + 3 + 4 + 5 + 5 add up to 32 bits, so the whole format fits one UINT.
  UINT SampleFormat : 8, VideoChromaSubsampling : 4, NominalRange : 3, VideoTransferMatrix : 3;
  UINT VideoLighting : 4, VideoPrimaries : 5, VideoTransferFunction : 5;
};

struct DXVA2_VideoDesc {
  UINT SampleWidth, SampleHeight;
  DXVA2_ExtendedFormat SampleFormat;
  D3DFORMAT Format;
};

// ---- Decoding. ----

enum { DXVA2_VideoDecoderRenderTarget };

enum {
  DXVA2_PictureParametersBufferType = 0,
  DXVA2_InverseQuantizationMatrixBufferType = 4,
  DXVA2_SliceControlBufferType = 5,
  // Date is the spelling of the Windows headers, and has to stay for the code to build with both.
  DXVA2_BitStreamDateBufferType = 6,
};

// Three GUIDs and thirteen UINTs make exactly the 100 bytes of kDecoderConfigurationSize.
// ChooseConfiguration reads only the first GUID and ConfigBitstreamRaw; the arrays fill the places
// of the other settings.
struct DXVA2_ConfigPictureDecode {
  GUID guidConfigBitstreamEncryption, otherEncryption[2];
  UINT ConfigBitstreamRaw, otherSettings[12];
};

// DataSize is the size of the data, not the capacity of the buffer. FrameSubmission sets only it
// and the type, and leaves the rest zero.
struct DXVA2_DecodeBufferDesc {
  DWORD CompressedBufferType;
  UINT BufferIndex, DataOffset, DataSize, FirstMBaddress, NumMBsInBuffer, Width, Height, Stride, ReservedBits;
  void* pvPVPState;
};

struct DXVA2_DecodeExecuteParams {
  UINT NumCompBuffers;
  DXVA2_DecodeBufferDesc* pCompressedBuffers;
  void* pExtensionData;
};

// Has only the calls that are used, in an order of its own, so an object made by Windows cannot be
// called through it.
struct IDirectXVideoDecoder : IUnknown {
  virtual HRESULT BeginFrame(IDirect3DSurface9* target, void* protection) = 0;
  virtual HRESULT GetBuffer(UINT type, void** dataOut, UINT* sizeOut) = 0;
  virtual HRESULT ReleaseBuffer(UINT type) = 0;
  virtual HRESULT Execute(const DXVA2_DecodeExecuteParams* buffers) = 0;
  virtual HRESULT EndFrame(HANDLE* completion) = 0;
};

struct IDirectXVideoDecoderService : IUnknown {
  // backBuffers does not count the first surface, so surfacesOut needs room for backBuffers + 1.
  virtual HRESULT CreateSurface(UINT width, UINT height, UINT backBuffers, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                                DWORD purpose, IDirect3DSurface9** surfacesOut, HANDLE* shared) = 0;
  virtual HRESULT GetDecoderConfigurations(const GUID& mode, const DXVA2_VideoDesc* video, IUnknown* reserved,
                                           UINT* countOut, DXVA2_ConfigPictureDecode** configurationsOut) = 0;
  virtual HRESULT CreateVideoDecoder(const GUID& mode, const DXVA2_VideoDesc* video,
                                     DXVA2_ConfigPictureDecode* configuration, IDirect3DSurface9** surfaces,
                                     UINT surfaceCount, IDirectXVideoDecoder** decoderOut) = 0;
};

// ---- Conversion to RGB. ----

enum {
  DXVA2_ProcAmp_Brightness = 1,
  DXVA2_ProcAmp_Contrast = 2,
  DXVA2_ProcAmp_Hue = 4,
  DXVA2_ProcAmp_Saturation = 8,
};

enum {
  // Unlike the ProcAmp values, these are property numbers, not bits. They go up in threes because
  // DXVA2 numbers a threshold and a radius after each level.
  DXVA2_NoiseFilterLumaLevel = 1,
  DXVA2_NoiseFilterChromaLevel = 4,
  DXVA2_DetailFilterLumaLevel = 7,
  DXVA2_DetailFilterChromaLevel = 10,
};

enum { DXVA2_VideoProcess_NoiseFilter = 0x400, DXVA2_VideoProcess_DetailFilter = 0x800 };

// A 16.16 fixed-point number: 1.0 is 65536 and 0.5 is 32768.
struct DXVA2_Fixed32 {
  LONG ll;
};

struct DXVA2_ValueRange {
  DXVA2_Fixed32 DefaultValue;
};

struct DXVA2_ProcAmpValues {
  DXVA2_Fixed32 Brightness, Contrast, Hue, Saturation;
};

struct DXVA2_FilterValues {
  DXVA2_Fixed32 Level, Threshold, Radius;
};

struct DXVA2_VideoProcessorCaps {
  UINT ProcAmpControlCaps, VideoProcessorOperations;
};

struct DXVA2_VideoProcessBltParams {
  RECT TargetRect;
  struct {
    uint16_t Alpha;
  } BackgroundColor;
  DXVA2_ExtendedFormat DestFormat;
  DXVA2_ProcAmpValues ProcAmpValues;
  DXVA2_Fixed32 Alpha;
  DXVA2_FilterValues NoiseFilterLuma, NoiseFilterChroma, DetailFilterLuma, DetailFilterChroma;
};

struct DXVA2_VideoSample {
  DXVA2_ExtendedFormat SampleFormat;
  IDirect3DSurface9* SrcSurface;
  RECT SrcRect, DstRect;
  DXVA2_Fixed32 PlanarAlpha;
};

struct IDirectXVideoProcessor : IUnknown {
  virtual HRESULT GetVideoProcessorCaps(DXVA2_VideoProcessorCaps* capsOut) = 0;
  virtual HRESULT GetProcAmpRange(UINT control, DXVA2_ValueRange* rangeOut) = 0;
  virtual HRESULT GetFilterPropertyRange(UINT property, DXVA2_ValueRange* rangeOut) = 0;
  virtual HRESULT VideoProcessBlt(IDirect3DSurface9* target, const DXVA2_VideoProcessBltParams* parameters,
                                  const DXVA2_VideoSample* samples, UINT sampleCount, HANDLE* completion) = 0;
};

struct IDirectXVideoProcessorService : IUnknown {
  virtual HRESULT GetVideoProcessorRenderTargets(const GUID& processor, const DXVA2_VideoDesc* video, UINT* countOut,
                                                 D3DFORMAT** formatsOut) = 0;
  virtual HRESULT CreateVideoProcessor(const GUID& processor, const DXVA2_VideoDesc* video, D3DFORMAT targetFormat,
                                       UINT subStreams, IDirectXVideoProcessor** processorOut) = 0;
};
