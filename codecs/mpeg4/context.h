// Everything that the MPEG-4 core keeps from one sample to the next. All of it but the copy of the sample is sized at
// creation, whatever size the stream's own headers give.

#pragma once

#include <vector>

#include "codecs/mpeg4/global_motion.h"
#include "codecs/mpeg4/headers.h"
#include "codecs/mpeg4/intra_prediction.h"
#include "codecs/mpeg4/motion_field.h"
#include "codecs/mpeg4/output.h"
#include "codecs/mpeg4/quantisation.h"

namespace kestrix::mpeg4 {

struct MPEG4MbGeometry {
  MPEG4MbGeometry(int width, int height)
      : width(width),
        height(height),
        mbWidth((width + kMbSize - 1) / kMbSize),
        mbHeight((height + kMbSize - 1) / kMbSize),
        mbCount(mbWidth * mbHeight) {}

  int width;
  int height;
  int mbWidth;
  int mbHeight;
  int mbCount;
};

struct MPEG4CoreOptions {
  bool postFilterRequested = true;
};

struct MPEG4DecoderContext {
  MPEG4DecoderContext(int width, int height, MPEG4CoreOptions options);
  MPEG4DecoderContext(const MPEG4DecoderContext&) = delete;
  MPEG4DecoderContext& operator=(const MPEG4DecoderContext&) = delete;

  // A frame that is not the current one, the output, or the post-filter's memory.
  MPEG4Frame& SpareFrame();

  const MPEG4MbGeometry mbGeometry;
  const MPEG4CoreOptions postFilterSwitches;
  const Kernels* kernels = &kKernels_SSE2;
  bool configured = false;

  std::vector<uint8_t> sampleCopy;
  MPEG4BitReader bitReader;
  MPEG4VopHeader vopHeader{};
  QuantMatrix intraQuantMatrix{};  // No accepted layer loads them.
  QuantMatrix interQuantMatrix{};
  MPEG4GMCParams gmcParams{};

  // The roles below point into these. Roles that want the same picture share a frame, which saves copying it.
  std::vector<MPEG4Frame> frames;
  MPEG4Frame* currentFrame;     // Being decoded, or decoded last; never filtered.
  MPEG4Frame* referenceFrame;   // The one before, while a VOP is being decoded.
  MPEG4Frame* outputFrame;      // What the last good sample shows.
  MPEG4Frame* postFilterFrame;  // Each block as it looked when it was last filtered.

  MPEG4PredictorStore predStore;
  MotionField motionField;
  std::vector<MPEG4PartitionRecord> partitionRecords;

  // What the last VOP tells the post-filter. The map has 1 for each macroblock that was not coded or was concealed.
  std::vector<uint8_t> skipMap;
  uint32_t skippedMBCount = 0;
  uint32_t qpSum = 0;
  int averageQP = 0;

  OutputTables outputTables{};
};

}  // namespace kestrix::mpeg4
