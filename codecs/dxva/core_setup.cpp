// Which streams and cards are accepted, and the DXVA2 objects made for them.

#include <kestrix/platform/zendra_object.h>

#include <algorithm>
#include <cstring>

#include "codecs/dxva/core.h"
#include "codecs/dxva/system_calls.h"

namespace kestrix::dxva {
namespace {

// The values are PCI vendor IDs, as Direct3D reports them in VendorId. A failed query yields
// kVendorUnknown, which createVideoDecoder refuses like a vendor not listed here.
enum Vendor : DWORD { kVendorUnknown = 0, kVendorAmd = 0x1002, kVendorIntel = 0x8086, kVendorNvidia = 0x10de };

constexpr uint32_t kMbSize = 16;
// In H.264 level_idc is ten times the level, so this is level 4.2.
constexpr uint32_t kMaxLevel = 42;
constexpr LONG kMinVisibleSamples = 640 * 480;  // smaller pictures are not worth the card
constexpr uint64_t kMaxSideInMbs = 512;
constexpr uint64_t kMaxSizeInMbs = 65536;  // slice control has 16 bits for an address

// Nothing for a picture that is too large or is cropped away. The offsets are those of 4:2:0 frames.
std::optional<RECT> CroppingWindow(const AVC_SPS& sps) {
  // A side of 512 macroblocks is 8192 samples. The area needs its own test: 512 by 128 is exactly
  // 65536 and passes, its last macroblock having address 65535, while 512 by 512 does not.
  if (std::max(sps.PicWidthInMbs(), sps.PicHeightInMapUnits()) > kMaxSideInMbs) return std::nullopt;
  if (sps.PicSizeInMapUnits() > kMaxSizeInMbs) return std::nullopt;
  // Offsets count pairs of samples and come from the stream, so they are widened before doubling.
  // For 1080 lines, 68 macroblock rows give 1088, and a bottom offset of 4 leaves 1088 - 8 = 1080.
  const int64_t left = 2 * int64_t{sps.frame_crop_left_offset};
  const int64_t top = 2 * int64_t{sps.frame_crop_top_offset};
  const int64_t right = static_cast<int64_t>(kMbSize * sps.PicWidthInMbs()) - 2 * int64_t{sps.frame_crop_right_offset};
  const int64_t bottom =
      static_cast<int64_t>(kMbSize * sps.PicHeightInMapUnits()) - 2 * int64_t{sps.frame_crop_bottom_offset};
  if (left >= right || top >= bottom) return std::nullopt;
  return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
}

DWORD VendorOf(IDirect3DDevice9& device) {
  D3DDEVICE_CREATION_PARAMETERS creation{};
  ComRef<IDirect3D9> direct3D;
  D3DADAPTER_IDENTIFIER9 adapter{};
  const bool known = Succeeded(device.GetCreationParameters(&creation)) &&
                     Succeeded(device.GetDirect3D(direct3D.Out())) &&
                     Succeeded(direct3D->GetAdapterIdentifier(creation.AdapterOrdinal, 0, &adapter));
  return known ? adapter.VendorId : kVendorUnknown;
}

std::vector<DXVA2_ConfigPictureDecode> ConfigurationsOf(IDirectXVideoDecoderService& service, const GUID& mode,
                                                        const DXVA2_VideoDesc& video) {
  TaskMemory<DXVA2_ConfigPictureDecode> offered;
  const HRESULT result = service.GetDecoderConfigurations(mode, &video, nullptr, &offered.count, &offered.data);
  if (!Succeeded(result) || !offered.data) return {};

  std::vector<DXVA2_ConfigPictureDecode> configurations(offered.count);
  const auto* bytes = reinterpret_cast<const std::byte*>(offered.data);
  for (size_t i = 0; i < configurations.size(); ++i) {
    // Steps by the driver's 100 bytes, so the third record is read at byte 200 even where sizeof
    // is larger and plain indexing would drift. What the copy does not cover stays zero from the
    // vector.
    std::memcpy(&configurations[i], bytes + i * kDecoderConfigurationSize, kDecoderConfigurationSize);
  }
  return configurations;
}

// The short slice format is preferred, since it leaves the reference lists to the card.
DXVA2_ConfigPictureDecode* ChooseConfiguration(std::span<DXVA2_ConfigPictureDecode> configurations) {
  // The format is the outer loop, so a short format listed last still wins over a long one listed
  // first. The result points into the caller's vector and is good only while that is unchanged.
  for (const UINT format : {kShortSliceFormat, kLongSliceFormat}) {
    for (DXVA2_ConfigPictureDecode& candidate : configurations) {
      if (candidate.ConfigBitstreamRaw == format && candidate.guidConfigBitstreamEncryption == DXVA_NoEncrypt) {
        return &candidate;
      }
    }
  }
  return nullptr;
}

}  // namespace

KXStatus Fail(KXStatus status) {
  RukSignalErrorAt(KXErrorParameter);
  return status;
}

KXStatus AVC_DXVA::initialize(const ParameterSets& sets) {
  // The order is fixed: the checks and the creation read what parsing has put in sps_, pps_ and
  // window_, and createDecoderDevice has a fixed array that relies on the limit isStreamSupported
  // sets for num_ref_frames.
  if (!parseParameterSets(sets) || !isStreamSupported() || !createVideoDecoder()) {
    return Fail(KXErrorVideoDecoderUnsupportedDataFormat);
  }
  slices_.reserve(kMaxSlices);
  return KXSuccess;
}

bool AVC_DXVA::parseParameterSets(const ParameterSets& sets) {
  std::vector<uint8_t> scratch;
  const auto open = [&](std::span<const uint8_t> unit) {
    // The sets arrive without a start code, so one is put in front. scratch belongs to the whole
    // method, so the bytes outlast the lambda and are still there for the parse call.
    scratch.resize(kStartCode.size() + unit.size());
    std::copy(unit.begin(), unit.end(), std::copy(kStartCode.begin(), kStartCode.end(), scratch.begin()));
    reader_.setBuffer(scratch);
    AVC_NALHeader nal;
    return reader_.readNalUnitHeader(nal);
  };
  if (!open(sets.sps) || !reader_.parseSeqParameterSet(sps_)) return false;
  if (!open(sets.pps) || !reader_.parsePicParameterSet(pps_)) return false;
  // No window becomes an empty RECT. Its area of 0 is below kMinVisibleSamples, so
  // isStreamSupported turns the stream down.
  window_ = CroppingWindow(sps_).value_or(RECT{});
  rlm_.emplace(sps_.num_ref_frames);
  return true;
}

bool AVC_DXVA::isStreamSupported() const {
  const bool commonProfile = sps_.profile_idc == kBaseline || sps_.profile_idc == kMain || sps_.profile_idc == kHigh;
  const bool withinLimits = sps_.level_idc <= kMaxLevel && sps_.num_ref_frames <= kMaxAcceptedRefFrames;
  // With frames only, a map unit is one macroblock high, which is why PicHeightInMapUnits serves
  // as the height in macroblocks.
  const bool plainFrames = sps_.frame_mbs_only_flag && !sps_.gaps_in_frame_num_value_allowed_flag;
  const bool fitsNv12 = sps_.chroma_format_idc == 1 && sps_.bit_depth_luma_minus8 == 0 &&
                        sps_.bit_depth_chroma_minus8 == 0 && !sps_.vui.video_full_range_flag;
  const bool flatQuantization = !sps_.qpprime_y_zero_transform_bypass_flag && !sps_.seq_scaling_matrix_present_flag &&
                                !pps_.pic_scaling_matrix_present_flag;
  const bool plainSlices = pps_.num_slice_groups_minus1 == 0 && !pps_.redundant_pic_cnt_present_flag &&
                           !pps_.weighted_pred_flag && pps_.weighted_bipred_idc == 0;
  // At most 65536 macroblocks of 256 samples give 16777216, so the product fits a LONG. 640 by 480
  // just passes; 640 by 360 is 230400 and fails.
  const bool largeEnough = (window_.right - window_.left) * (window_.bottom - window_.top) >= kMinVisibleSamples;
  return commonProfile && withinLimits && plainFrames && fitsNv12 && flatQuantization && plainSlices && largeEnough;
}

bool AVC_DXVA::createVideoDecoder() {
  const DWORD vendor = VendorOf(device_);
  if (vendor != kVendorAmd && vendor != kVendorIntel && vendor != kVendorNvidia) return false;

  DXVA2_VideoDesc video{};
  video.SampleWidth = static_cast<UINT>(kMbSize * sps_.PicWidthInMbs());
  video.SampleHeight = static_cast<UINT>(kMbSize * sps_.PicHeightInMapUnits());
  video.Format = kFormatNV12;
  if (!createDecoderDevice(video)) return false;
  // On an AMD card videoProcessor_ is left uncreated.
  if (vendor != kVendorAmd && !videoProcessor_.Create(device_, video, window_)) return false;
  return fence_.Create(device_);
}

bool AVC_DXVA::createDecoderDevice(const DXVA2_VideoDesc& video) {
  const auto service = CreateVideoService<IDirectXVideoDecoderService>(device_, kDecoderService);
  if (!service) return false;

  const UINT surfaceCount = sps_.num_ref_frames + kSpareSurfaces;
  surfaces_.resize(surfaceCount);
  std::array<IDirect3DSurface9*, kMaxSurfaces> created{};
  // The count passed is of back buffers, which come on top of the first surface; hence the minus
  // one.
  if (!Succeeded(service->CreateSurface(video.SampleWidth, video.SampleHeight, surfaceCount - 1, kFormatNV12,
                                        D3DPOOL_DEFAULT, 0, DXVA2_VideoDecoderRenderTarget, created.data(), nullptr))) {
    return false;
  }
  // surfaces_ takes over the references, and created keeps plain pointers in the same order. That
  // order matters, since DXVA names a surface by its index in the array given to
  // CreateVideoDecoder.
  for (UINT i = 0; i < surfaceCount; ++i) *surfaces_[i].surface.Out() = created[i];

  std::vector<DXVA2_ConfigPictureDecode> configurations = ConfigurationsOf(*service, DXVA2_ModeH264_E, video);
  // The other GUID is tried only if the first mode gave no configurations, be it through a failed
  // call. Configurations that are offered but unusable end in failure, with no second try.
  usingAlternateGuid_ = configurations.empty();
  if (usingAlternateGuid_) configurations = ConfigurationsOf(*service, kModeH264Alternate, video);
  DXVA2_ConfigPictureDecode* configuration = ChooseConfiguration(configurations);
  if (!configuration) return false;
  shortSliceFormat_ = configuration->ConfigBitstreamRaw == kShortSliceFormat;

  const GUID& mode = usingAlternateGuid_ ? kModeH264Alternate : DXVA2_ModeH264_E;
  return Succeeded(
             service->CreateVideoDecoder(mode, &video, configuration, created.data(), surfaceCount, decoder_.Out())) &&
         decoder_;
}

}  // namespace kestrix::dxva
