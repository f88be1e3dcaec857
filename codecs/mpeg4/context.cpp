/*
 * Allocates the decoder's state by the macroblock counts of the picture, and hands out frames to
 * the roles that point to them.
 */
#include "codecs/mpeg4/context.h"

namespace kestrix::mpeg4 {

MPEG4DecoderContext::MPEG4DecoderContext(int width, int height, MPEG4CoreOptions options)
    : mbGeometry(width, height),
      postFilterSwitches(options),
      predStore(mbGeometry.mbWidth),
      motionField(mbGeometry.mbWidth, mbGeometry.mbHeight),
      partitionRecords(mbGeometry.mbCount),
      skipMap(mbGeometry.mbCount) {
  constexpr size_t kFrames = 4;  // One more than SpareFrame can rule out.
  while (frames.size() < kFrames) frames.emplace_back(mbGeometry.mbWidth, mbGeometry.mbHeight);
  // Taken only when the vector has its final length, since growing could move the frames.
  currentFrame = referenceFrame = outputFrame = postFilterFrame = &frames.front();
}

MPEG4Frame& MPEG4DecoderContext::SpareFrame() {
  // The reference is not ruled out here, so a caller that needs it kept must ask while that frame
  // is still the current one too.
  return *std::find_if(frames.begin(), frames.end(), [this](const MPEG4Frame& frame) {
    return &frame != currentFrame && &frame != outputFrame && &frame != postFilterFrame;
  });
}

}  // namespace kestrix::mpeg4
