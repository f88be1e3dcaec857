// The decoding engine of the software device. It knows the stream from its "avcC" record and from what DXVA2 submits,
// decodes it with Orcane, and holds every record of the submission against what the stream and the DXVA2 definitions of
// the H.264 records ask there: parameters, references, order counts, matrices and slice control.

#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <vector>

#include "codecs/dxva/dxva2.h"
#include "orcane/api/decoder.h"
#include "orcane/decoder/pictures/poc.h"

namespace orcane {
struct OrcPicture;
struct OrcSliceJob;
struct OrcParsedSlice;
struct OrcCodedPicture;
}  // namespace orcane

namespace kestrix::test {

struct AuditFailure : std::runtime_error {
  using runtime_error::runtime_error;
};

#define KX_AUDIT(condition) ((condition) ? void() : throw ::kestrix::test::AuditFailure(#condition))

struct Submission {
  std::span<const DXVA2_DecodeBufferDesc> descriptors;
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

  AuditingDecoder(Mode mode, std::span<const uint8_t> record) : mode_(mode), record_(record.begin(), record.end()) {}

  // Gives the coded frame as NV12. Throws AuditFailure.
  std::vector<uint8_t> Decode(const Submission& submission);

 private:
  void Open();
  void AuditReferences(const DXVA_PicParams_H264& picture) const;
  void AuditPicture(const DXVA_PicParams_H264& picture);
  void AuditLists(const DXVA_PicParams_H264& picture, const DXVA_Slice_H264_Long& control,
                  const orcane::OrcSliceJob& job) const;

  const Mode mode_;
  const std::vector<uint8_t> record_;
  orcane::OrcDecoderPtr decoder_;
  orcane::OrcPocState pocState_;
  std::map<const orcane::OrcPicture*, int> surfaceOf_;
};

}  // namespace kestrix::test
