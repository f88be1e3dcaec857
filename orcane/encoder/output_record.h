// What the encoder tells about a coded picture.

#pragma once

#include <cstdint>

namespace orcane {

struct OrcEncOutputRecord {
  uint8_t eventFlags = 0;  // Those of the requests since the last P picture; only a P picture carries them.
  uint8_t sliceType = 0;   // slice_type: 0 P, 1 B, 2 or 7 I.
  bool isIdr = false;
  bool isSync = false;         // The picture starts a group.
  bool isPartialSync = false;  // An ordinary I picture that is a reference but starts no group.
  bool isReference = false;
  bool earlierDisplayTimes = false;  // Pictures coded after this one may be shown before it.
  int8_t rateControlQp = 0;
  int8_t qp = 0;

  // Measures of the pre-analysis.
  uint16_t motionMeasure = 0;
  uint16_t temporalMeasure = 0;
  uint16_t spatialMeasure = 0;

  // As the input picture and its request gave them.
  uint32_t duration = 0;
  uint32_t presentationTime = 0;
  uint32_t frameNumber = 0;
  float frameRate = 0.0f;
  uint32_t bitRate = 0;

  uint32_t sizeInBits = 0;     // Of the slices as tagged chunks.
  uint32_t pictureNumber = 0;  // The picture order count.
  double psnr = 0.0;           // With statisticsMode.
  double lumaPsnr = 0.0;       // With lumaPsnr, while passes are planned.
  uint16_t skipPercent = 0;
  uint16_t intraPercent = 0;
};

}  // namespace orcane
