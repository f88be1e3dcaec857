/*
 * Keeps parsed parameter sets for lookup by id. A unit is parsed into a local and stored once the
 * parse has succeeded, so a failure leaves the old sets intact. SPSs lie packed in order of
 * arrival and are searched; PPSs are indexed by id.
 */
#include "orcane/decoder/syntax/param_set_store.h"

#include "orcane/decoder/syntax/param_set_parser.h"

namespace orcane {

OrcStatus OrcParamSetStore::OrcDecHandleSpsNal(std::span<const uint8_t> unit) {
  OrcSps sps;
  ORC_TRY(OrcParseSps(unit, sps));
  const OrcSps* stored = OrcParseFindSps(sps.seq_parameter_set_id);
  if (stored &&
      (stored->PicWidthInMbs() != sps.PicWidthInMbs() || stored->PicHeightInMapUnits() != sps.PicHeightInMapUnits())) {
    return OrcErrBadData;
  }
  Put(sps);
  return OrcOk;
}

OrcStatus OrcParamSetStore::OrcDecHandlePpsNal(std::span<const uint8_t> unit) {
  OrcPps pps;
  ORC_TRY(OrcParsePps(unit, *this, pps));
  pps_[pps.pic_parameter_set_id] = pps;
  return OrcOk;
}

const OrcSps* OrcParamSetStore::OrcParseFindSps(int id) const {
  for (const OrcSps& sps : SequenceSets()) {
    if (sps.seq_parameter_set_id == id) return &sps;
  }
  return nullptr;
}

void OrcParamSetStore::Adopt(const OrcParamSetStore& other) {
  for (const OrcSps& sps : other.SequenceSets()) Put(sps);
  for (const std::optional<OrcPps>& pps : other.pps_) {
    if (pps) pps_[pps->pic_parameter_set_id] = pps;
  }
}

// There is a place for every id.
void OrcParamSetStore::Put(const OrcSps& sps) {
  const OrcSps* stored = OrcParseFindSps(sps.seq_parameter_set_id);
  // A known id reuses its slot, found by pointer distance; a new one is appended, which keeps ids
  // unique.
  sps_[stored ? static_cast<size_t>(stored - sps_.data()) : spsCount_++] = sps;
}

}  // namespace orcane
