// The decoding engine of the software device. It knows a stream only from what DXVA2 submits, decodes it with Orcane,
// and holds all that the submission claims about references, order counts and slice headers against Orcane's findings.

#pragma once

#include <map>
#include <stdexcept>
#include <vector>

#include "codecs/dxva/dxva2.h"
#include "orcane/api/decoder.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/decoder/pictures/poc.h"

namespace orcane {
struct OrcPicture;
struct OrcSliceJob;
struct OrcParsedSlice;
}  // namespace orcane

namespace kestrix::test {

struct AuditFailure : std::runtime_error {
  using runtime_error::runtime_error;
};

#define KX_AUDIT(condition) ((condition) ? void() : throw ::kestrix::test::AuditFailure(#condition))

struct Submission {
  DXVA_PicParams_H264 picture;
  DXVA_Qmatrix_H264 matrix;
  std::span<const uint8_t> bitstream;
  std::vector<DXVA_Slice_H264_Long> slices;  // in the short format only the first three members are filled
};

// The slices as a sample with 4-byte lengths. Throws AuditFailure unless they tile the bitstream up to its padding.
std::vector<uint8_t> CutSlices(const Submission& submission);

class AuditingDecoder {
 public:
  struct Mode {
    bool longFormat;
    bool listsHoldSurfaces;
  };

  // The picture parameters lack the offsets of pic_order_cnt_type 1, so the test supplies an SPS that has them.
  AuditingDecoder(Mode mode, const orcane::OrcSps& orderCountOffsets) : mode_(mode), offsets_(orderCountOffsets) {}

  // Gives the coded frame as NV12. Throws AuditFailure.
  std::vector<uint8_t> Decode(const Submission& submission);

 private:
  void Open(const DXVA_PicParams_H264& picture, std::span<const uint8_t> sample);
  void AuditReferences(const DXVA_PicParams_H264& picture) const;
  void AuditPicture(const DXVA_PicParams_H264& picture);
  void AuditLists(const DXVA_PicParams_H264& picture, const DXVA_Slice_H264_Long& control,
                  const orcane::OrcSliceJob& job) const;

  const Mode mode_;
  const orcane::OrcSps offsets_;
  orcane::OrcDecoderPtr decoder_;
  orcane::OrcPocState pocState_;
  std::map<const orcane::OrcPicture*, int> surfaceOf_;
};

}  // namespace kestrix::test
