// The DXVA2 interfaces and their H.264 records.

#pragma once

#include "platform/direct3d/direct3d.h"

#ifdef _WIN32
#include <dxva.h>
#include <dxva2api.h>
#else
#include "codecs/dxva/dxva2_declarations.h"
#endif

#include <cstddef>

namespace kestrix::dxva {

static_assert(sizeof(DXVA_PicParams_H264) == 1040);
static_assert(sizeof(DXVA_Qmatrix_H264) == 224);
static_assert(sizeof(DXVA_Slice_H264_Short) == 10);
static_assert(sizeof(DXVA_Slice_H264_Long) == 864);

// The distance between the elements of a driver's array. The record ends in two 16-bit members, of which some MinGW
// headers make the first 32 bits wide.
inline constexpr size_t kDecoderConfigurationSize = 100;
static_assert(sizeof(DXVA2_ConfigPictureDecode) >= kDecoderConfigurationSize);

// Values of ConfigBitstreamRaw.
inline constexpr UINT kLongSliceFormat = 1;
inline constexpr UINT kShortSliceFormat = 2;

inline constexpr auto kFormatNV12 = static_cast<D3DFORMAT>('N' | 'V' << 8 | '1' << 16 | '2' << 24);

// Spelt out, so that no import library is needed for them.
inline constexpr GUID DXVA2_ModeH264_E{0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
inline constexpr GUID kModeH264Alternate{0x604f8e68, 0x4951, 0x4c54, {0x88, 0xfe, 0xab, 0xd2, 0x5c, 0x15, 0xb3, 0xd6}};
inline constexpr GUID DXVA_NoEncrypt{0x1b81bed0, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
inline constexpr GUID kDecoderService{0xfc51a551, 0xd5e7, 0x11d9, {0xaf, 0x55, 0x00, 0x05, 0x4e, 0x43, 0xff, 0x02}};
inline constexpr GUID kProcessorService{0xfc51a552, 0xd5e7, 0x11d9, {0xaf, 0x55, 0x00, 0x05, 0x4e, 0x43, 0xff, 0x02}};
inline constexpr GUID DXVA2_VideoProcProgressiveDevice{
    0x5a54a0c9, 0xc7ec, 0x4bd9, {0x8e, 0xde, 0xf3, 0xc7, 0x5d, 0xc4, 0x39, 0x3b}};

}  // namespace kestrix::dxva
