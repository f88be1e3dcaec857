#include "codecs/mpeg4/post_filter.h"

namespace kestrix::mpeg4 {
namespace {

constexpr int kWeakestFilteredQuant = 4;
constexpr uint32_t kFewSkippedShare = 20;  // Up to one macroblock in so many, skipped ones get no special treatment.

// Neighbouring edges overlap, so the result depends on this order and on the raster order of the blocks.
void DeblockBlock(const MPEG4DecoderContext& context, Area block) {
  context.kernels->deblockTopEdge(block, context.averageQP);
  context.kernels->deblockLeftEdge(block, context.averageQP);
}

void MPEG4Core_DeblockPlane(const MPEG4DecoderContext& context, MPEG4Plane& plane) {
  for (int y = kBlockSize; y < plane.height; y += kBlockSize)
    for (int x = kBlockSize; x < plane.width; x += kBlockSize) DeblockBlock(context, plane.At(x, y));
}

// `shown` gets each coded block before the edges of later blocks correct it.
void MPEG4Core_DeblockPlaneSkipping(const MPEG4DecoderContext& context, PlaneIndex index, MPEG4Plane& plane,
                                    MPEG4Plane& shown) {
  if (plane.height <= kBlockSize) return;
  const int mbSizeLog2 = index == kY ? 4 : 3;
  for (int y = kBlockSize; y < plane.height; y += kBlockSize) {
    const uint8_t* skipped = &context.skipMap[(y >> mbSizeLog2) * context.mbGeometry.mbWidth];
    CopySquare<kBlockSize>(shown, plane, 0, y);
    for (int x = kBlockSize; x < plane.width; x += kBlockSize) {
      if (skipped[x >> mbSizeLog2]) {
        CopySquare<kBlockSize>(plane, shown, x, y);
      } else {
        DeblockBlock(context, plane.At(x, y));
        CopySquare<kBlockSize>(shown, plane, x, y);
      }
    }
  }
  std::copy_n(plane.Sample(0, 0), kBlockSize * plane.stride, shown.At(0, 0).data);
}

}  // namespace

void MPEG4Core_PostFilter(MPEG4DecoderContext& context) {
  if (context.averageQP < kWeakestFilteredQuant) {
    context.outputFrame = context.postFilterFrame = context.currentFrame;
    return;
  }
  // postFilterFrame is the current frame only while averageQP is low, so what follows never writes to a reference.
  MPEG4Frame& frame = context.SpareFrame();
  frame = *context.currentFrame;
  context.outputFrame = &frame;
  if (context.skippedMBCount <= context.mbGeometry.mbCount / kFewSkippedShare) {
    for (MPEG4Plane& plane : frame.planes) MPEG4Core_DeblockPlane(context, plane);
    context.postFilterFrame = &frame;
  } else {
    for (const PlaneIndex index : {kY, kCb, kCr})
      MPEG4Core_DeblockPlaneSkipping(context, index, frame.planes[index], context.postFilterFrame->planes[index]);
  }
}

}  // namespace kestrix::mpeg4
