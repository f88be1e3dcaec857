// An input picture as the pre-analysis knows it. The encoder's picture adds what coding needs.
#pragma once

#include <cstdint>

#include "orcane/common/picture.h"
#include "orcane/encoder/preanalysis/analysis_map.h"
#include "orcane/encoder/preanalysis/filters/flatness_maps.h"
#include "orcane/encoder/preanalysis/frame_type.h"
#include "orcane/encoder/preanalysis/mb_stats.h"
#include "orcane/encoder/preanalysis/mb_texture.h"

namespace orcane {

// What the frame entry says of a picture before it submits it.
struct OrcPictureInput {
  uint32_t displayOdrIdx = 0;  // Counts the submitted pictures from 0.
  uint32_t timeValue = 0;      // In units of 1 / timeScale seconds.
  uint32_t timeScale = 0;
  uint32_t bitRate = 0;
  float frameRate = 0;
  bool forceKeyFrame = false;
  bool forceAnchor = false;    // It must be a reference picture that waits for no later one.
  bool interlaced = false;     // It is a field.
  bool fSkipEncoding = false;  // A plan has it coded already, so its samples were not read.
};

// What the pre-analysis decides.
struct OrcPictureVerdict : OrcPicCodingType {
  uint32_t idrDistance = 0;  // Pictures since the last IDR picture, in display order.
  bool sceneChange = false;
  uint8_t activityLevel = 0;
  float prevCorrelation_ = 0;  // With the previous input picture.
};

struct OrcAnalysedPicture : OrcPicture, OrcPictureInput, OrcPictureVerdict {
  [[nodiscard]] OrcStatus OrcPicCreate(int width, int height) override;
  void OrcPicResetState() override;

  // Also sets the slice type and the IDR flag of the base record.
  void ApplyCodingType(const OrcPicCodingType& type);

  OrcPreMbStats preMbStats;
  OrcMbTexture mbTexture;
  OrcMbAnalysisMap mbAnalysisMap;
  OrcPreMbMapSet mbMapSet;
};

}  // namespace orcane
