// A picture as the rate controllers see it.
#pragma once

#include <cstdint>

#include "orcane/common/block.h"

namespace orcane {

struct OrcPreMbStats;

enum class OrcRcPictureKind : uint8_t { kI, kP, kB };

struct OrcRcPicture {
  uint32_t displayOdrIdx = 0;
  OrcRcPictureKind kind = OrcRcPictureKind::kI;
  bool isReference = true;
  bool interlaced = false;
  bool sceneChange = false;
  bool pendingSceneChange = false;  // That of a picture which is shown before this one but waits to be coded.
  uint32_t bitRate = 0;
  float frameRate = 0;  // Not above 0: that of the settings.
  int qp = 0;           // Known for references, and once the picture is coded.

  // The TM5 controllers measure the source samples.
  Block<const uint8_t> luma;
  const OrcPreMbStats* stats = nullptr;

  // A P picture stands in for the scene change of the picture that waits for it.
  bool StartsScene() const { return sceneChange || (kind == OrcRcPictureKind::kP && pendingSceneChange); }
};

}  // namespace orcane
