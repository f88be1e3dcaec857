/*
 * Builds small pictures from luma functions and runs the macroblock encoder over them as one
 * slice, handing back what it decided. References go in first through AddReference, because the
 * filled lists set both the slice type and the header's active counts. Encode then ties the shared
 * settings, headers and lists to a slice. Each macroblock is encoded, shown to afterMb, written
 * and copied in address order. The bitstream itself is dropped when Encode returns.
 */
#include "tests/orcane/encoder/slice_bench.h"

#include <cmath>

#include "orcane/encoder/bitstream/mb_writer.h"
#include "orcane/encoder/preanalysis/lookahead_motion.h"

namespace orcane {

double Landscape(double x, double y) {
  return 128 + 40 * std::sin(0.11 * x + 0.03 * y) + 35 * std::cos(0.13 * y - 0.02 * x) +
         22 * std::sin(0.23 * x + 0.17 * y + 1) + 18 * std::cos(0.19 * x - 0.27 * y);
}

double Scatter(double x, double y) { return std::fmod(std::abs(std::sin(12.9898 * x + 78.233 * y)) * 43758.5453, 256); }
double OtherLandscape(double x, double y) { return Landscape(y + 300, x + 500); }

// Vectors are in quarter samples: {-13, 7} reads the scene 3.25 samples to the left and 1.75 down.
// The closure holds a copy of `scene`, so the result may outlive its argument.
Scene Moved(const Scene& scene, OrcMv mv) {
  return [=](double x, double y) { return scene(x + mv.x / 4.0, y + mv.y / 4.0); };
}

SliceBench::SliceBench() {
  settings.width = kMbSize * kMbWidth;
  settings.height = settings.codedHeight = kMbSize * kMbHeight;
  settings.fastMbPath = true;
  settings.maxVerticalMv = 255;
  settings.direct8x8Inference = sps.direct_8x8_inference_flag = true;
  sps.profile_idc = 100;
  header.direct_spatial_mv_pred_flag = true;
}

OrcEncoderPicture& SliceBench::AddPicture(const Scene& scene, int poc) {
  // Each picture has a heap allocation of its own, so references returned earlier, and the
  // pointers in `refs`, stay valid when the vector grows.
  OrcEncoderPicture& picture = *pictures_.emplace_back(std::make_unique<OrcEncoderPicture>());
  EXPECT_EQ(picture.OrcPicCreate(settings.width, settings.height), OrcOk);
  picture.id = static_cast<uint8_t>(pictures_.size());
  picture.poc = picture.topPoc = picture.bottomPoc = poc;
  picture.motion.BeginFrame();
  OrcPicFillGrey(picture.planes.Frame());
  for (int y = 0; y < settings.height; ++y)
    for (int x = 0; x < settings.width; ++x) picture.planes.luma(x, y) = ClipPixel(std::lround(scene(x, y)));
  std::ranges::fill(picture.preMbStats.blkVar8x8_, 100);
  for (int address = 0; address < kMbCount; ++address) {
    OrcMbTextureSetDefault(picture.mbTexture, address);
    picture.mbAnalysisMap.flags[address].zeroSad = 4096;
  }
  return picture;
}

OrcEncoderPicture& SliceBench::AddReference(int list, const Scene& scene, int poc) {
  OrcEncoderPicture& picture = AddPicture(scene, poc);
  EXPECT_EQ(OrcSubpelRefPrepare(picture.refPlanes), OrcOk);
  // The count is read before the next line raises it, which gives the minus-one form: 0 for the
  // first reference, 1 for the second.
  header.num_ref_idx_active_minus1[list] = refs.count[list];
  refs.list[list][refs.count[list]++] = {&picture};
  return picture;
}

std::vector<DecidedMb> SliceBench::Encode(OrcEncoderPicture& picture, int qp) {
  header.slice_type = refs.count[1] ? kSliceB : refs.count[0] ? kSliceP : kSliceI;
  header.sliceQp = qp;
  pps.transform_8x8_mode_flag = settings.transform8x8;
  sps.chroma_format_idc = settings.monochrome ? 0 : 1;

  if (!settings.fastMbPath && lookAhead && refs.count[0] > 0) {
    OrcMeLookaheadPass pass = {.picture = &picture, .lambda = 1 << 16, .simd = settings.simd};
    for (int list = 0; list < 2 && refs.count[list] > 0; ++list) pass.ref[list] = &refs.Picture(list, 0)->planes;
    OrcMeLookaheadRows(pass, 0, kMbCount, picture.mbAnalysisMap);
  }

  std::vector<uint8_t> bytes(kMbCount * kOrcMaxMbBytes);
  OrcBitWriter bitWriter;
  OrcBitsWriterInit(bytes.data(), bitWriter);
  OrcMbWriter writer;
  EXPECT_EQ(writer.Allocate(kMbWidth), OrcOk);
  writer.BeginSlice(sps, pps, header, bitWriter);

  slice.picture = &picture;
  slice.refs = &refs;
  slice.sps = &sps;
  slice.pps = &pps;
  slice.header = &header;
  slice.writer = &writer;
  slice.endMb = kMbCount;
  const auto ctx = std::make_unique<OrcMbEncContext>();
  EXPECT_EQ(settings.fastMbPath ? OrcMdThreadInitFast(*ctx, settings) : OrcMdThreadInit(*ctx, settings), OrcOk);
  EXPECT_EQ(OrcMdSliceInit(*ctx, slice), OrcOk);

  std::vector<DecidedMb> mbs;
  for (int address = 0; address < kMbCount; ++address) {
    // The first macroblock follows the slice's QP, each later one the QP its predecessor was coded
    // with, since H.264 codes the QP as a difference from the previous macroblock.
    const OrcMbSyntax& coded = OrcMdEncodeMb(*ctx, address, qp, mbs.empty() ? qp : mbs.back().coded.qp);
    if (afterMb) afterMb(*ctx);
    OrcMbBits bits;
    EXPECT_EQ(writer.Write(coded, bits), OrcOk);
    mbs.push_back({address % kMbWidth, address / kMbWidth, coded, picture.motion.Frame().data[address]});
  }
  return mbs;
}

std::vector<DecidedMb> SliceBench::Interior(std::vector<DecidedMb> mbs) {
  // x % 5 is 0 at columns 0 and 5, and likewise for the rows, so the inner 4x4 of the 36
  // macroblocks remain.
  std::erase_if(mbs, [](const DecidedMb& mb) { return mb.x % (kMbWidth - 1) == 0 || mb.y % (kMbHeight - 1) == 0; });
  return mbs;
}

}  // namespace orcane
