// A picture's way from its sample, through the card, into the caller's surface.

#include <algorithm>
#include <cstring>

#include "codecs/dxva/core.h"
#include "platform/cxx/barrier.h"

namespace kestrix::dxva {
namespace {

constexpr uint64_t kBitstreamAlignment = 128;
constexpr uint32_t kBitsBeforeSliceHeader = 8 * (kStartCode.size() + 1);
constexpr uint32_t kMatrixCoefficientsBt709 = 1;  // H.264 Table E-5

// A start code takes the place of each length, so the slices never need more room than their sample.
static_assert(kStartCode.size() == kNalLengthSize);

KXStatus Malfunction() { return Fail(KXErrorVideoDecoderMalfunction); }

// Takes a NAL unit and its length off the front of the sample; nothing when either runs past the end.
std::optional<std::span<const uint8_t>> TakeNalUnit(std::span<const uint8_t>& sample) {
  if (sample.size() < kNalLengthSize) return std::nullopt;
  size_t length = 0;
  for (const uint8_t byte : sample.first(kNalLengthSize)) length = length << 8 | byte;
  if (length > sample.size() - kNalLengthSize) return std::nullopt;
  const std::span<const uint8_t> unit = sample.subspan(kNalLengthSize, length);
  sample = sample.subspan(kNalLengthSize + length);
  return unit;
}

DXVA2_VideoTransferMatrix TransferMatrix(YCbCrMatrix described, const AVC_SPS& sps) {
  const bool isBt709 = described == YCbCrMatrix::kUnspecified ? sps.vui.matrix_coefficients == kMatrixCoefficientsBt709
                                                              : described == YCbCrMatrix::kBt709;
  return isBt709 ? DXVA2_VideoTransferMatrix_BT709 : DXVA2_VideoTransferMatrix_BT601;
}

}  // namespace

KXStatus AVC_DXVA::decodePicture(std::span<const uint8_t> sample, const OutputRequest& output) {
  const std::optional<int32_t> surfaceIndex = takeSurface();
  if (!surfaceIndex) return Malfunction();
  KX_RETURN_IF_FAILED(submitPicture(sample, *surfaceIndex));
  if (slices_.front().nal.IsReference() && !markReference(*surfaceIndex)) return Malfunction();
  return outputPicture(*surfaces_[*surfaceIndex].surface, output);
}

// The free surface that has rested longest is the least likely to be still in use by the card.
std::optional<int32_t> AVC_DXVA::takeSurface() {
  const auto chosen = std::min_element(surfaces_.begin(), surfaces_.end(), [](const auto& a, const auto& b) {
    return std::pair(a.holdsReference, a.lastTaken) < std::pair(b.holdsReference, b.lastTaken);
  });
  if (chosen->holdsReference) return std::nullopt;
  chosen->lastTaken = ++frameCounter_;
  return static_cast<int32_t>(chosen - surfaces_.begin());
}

KXStatus AVC_DXVA::submitPicture(std::span<const uint8_t> sample, int32_t surfaceIndex) {
  FrameSubmission frame(*decoder_);
  if (!frame.Begin(*surfaces_[surfaceIndex].surface)) return Malfunction();
  const uint64_t paddedSize = (sample.size() + kBitstreamAlignment - 1) / kBitstreamAlignment * kBitstreamAlignment;
  const std::span<uint8_t> bitstream = frame.getDecodeBuffer(DXVA2_BitStreamDateBufferType, paddedSize);
  if (bitstream.empty()) return Malfunction();
  KX_RETURN_IF_FAILED(copySlices(sample, bitstream));
  if (!frame.ReleaseBuffer()) return Malfunction();

  const AVC_Slice& first = slices_.front();
  if (first.nal.IsReference() && !rlm_->findFreeBuffer(surfaceIndex)) return Malfunction();
  rlm_->computePicNums(sps_, first.header);
  const SubmittedPicture picture{
      sps_, pps_, slices_, surfaceIndex, rlm_->decodePicOrderCnt(sps_, first), rlm_->references()};
  const bool decoded = frame.Submit(DXVA2_PictureParametersBufferType, fillPictureParameters(picture)) &&
                       frame.Submit(DXVA2_InverseQuantizationMatrixBufferType, FlatQuantizationMatrix()) &&
                       submitSliceControl(frame, picture) && frame.Execute();
  return decoded ? KXSuccess : Malfunction();
}

// Fills the bitstream buffer with the sample's slices, each behind a start code, and then with zeros.
KXStatus AVC_DXVA::copySlices(std::span<const uint8_t> sample, std::span<uint8_t> bitstream) {
  slices_.clear();
  size_t used = 0;
  while (!sample.empty()) {
    const std::optional<std::span<const uint8_t>> unit = TakeNalUnit(sample);
    if (!unit) return Malfunction();
    const std::span<uint8_t> copy = bitstream.subspan(used, kStartCode.size() + unit->size());
    std::copy(unit->begin(), unit->end(), std::copy(kStartCode.begin(), kStartCode.end(), copy.begin()));

    reader_.setBuffer(copy);
    AVC_NALHeader nal;
    if (!reader_.readNalUnitHeader(nal)) return Malfunction();
    if (!nal.IsSlice()) continue;
    KX_RETURN_IF_FAILED(takeSlice(nal, used, copy.size()));
    used += copy.size();
  }
  std::fill(bitstream.begin() + used, bitstream.end(), 0);
  return slices_.empty() ? Malfunction() : KXSuccess;
}

// The reader stands after the NAL unit header.
KXStatus AVC_DXVA::takeSlice(const AVC_NALHeader& nal, size_t offset, size_t size) {
  seenIdr_ |= nal.IsIdr();
  if (!seenIdr_) return KXErrorVideoDecoderBadData;
  if (slices_.size() == kMaxSlices) return Malfunction();

  SubmittedSlice& slice = slices_.emplace_back();
  slice.nal = nal;
  if (!reader_.parseSliceHeader(slice, slices_.size() > 1 ? &slices_.front() : nullptr)) return Malfunction();
  slice.dataLocation = static_cast<uint32_t>(offset + 1);
  slice.dataSize = static_cast<uint32_t>(size - 1);
  slice.headerBits = static_cast<uint16_t>(reader_.getBitsRead() - kBitsBeforeSliceHeader);
  return KXSuccess;
}

bool AVC_DXVA::submitSliceControl(FrameSubmission& frame, const SubmittedPicture& picture) const {
  const size_t recordSize = shortSliceFormat_ ? sizeof(DXVA_Slice_H264_Short) : sizeof(DXVA_Slice_H264_Long);
  std::span<uint8_t> buffer = frame.getDecodeBuffer(DXVA2_SliceControlBufferType, recordSize * picture.slices.size());
  if (buffer.empty()) return false;
  const auto append = [&buffer](const auto& record) {
    std::memcpy(buffer.data(), &record, sizeof record);
    buffer = buffer.subspan(sizeof record);
  };
  for (const SubmittedSlice& slice : picture.slices) {
    if (shortSliceFormat_) {
      append(ShortSliceControl(slice));
    } else if (const auto record = LongSliceControl(picture, slice, usingAlternateGuid_)) {
      append(*record);
    } else {
      return false;
    }
  }
  return frame.ReleaseBuffer();
}

bool AVC_DXVA::markReference(int32_t surfaceIndex) {
  surfaces_[surfaceIndex].holdsReference = true;
  SurfaceSet released;
  if (!rlm_->storeCurrentPicture() || !rlm_->addNewReferenceEntry(slices_.front(), released)) return false;
  for (size_t i = 0; i < surfaces_.size(); ++i) surfaces_[i].holdsReference &= !released[i];
  return true;
}

KXStatus AVC_DXVA::outputPicture(IDirect3DSurface9& decoded, const OutputRequest& output) {
  if (output.asynchronous && !fence_.WaitForLast()) return Fail(KXErrorParameter);
  D3DSURFACE_DESC size;
  if (!Succeeded(output.surface.GetDesc(&size))) return Malfunction();

  const bool converted =
      videoProcessor_ ? videoProcessor_.Convert(decoded, TransferMatrix(output.matrix, sps_), output.surface, size)
                      : Succeeded(device_.StretchRect(&decoded, &window_, &output.surface, nullptr, D3DTEXF_NONE));
  if (!converted) return Fail(KXErrorParameter);
  const bool fenced =
      output.asynchronous ? fence_.PlaceAfter(device_, output.surface) : fence_.WaitFor(device_, output.surface);
  return fenced ? KXSuccess : Fail(KXErrorParameter);
}

}  // namespace kestrix::dxva
