/*
 * Runs the intra mode decisions on a painted macroblock and checks the chosen modes, costs and
 * reconstruction. A scene supplies the picture, the source copied from it and the neighbour
 * records, and its site ties them together for the decision functions. The drivers for 4x4 and 8x8
 * blocks are wrapped in one signature so that the same checks run over them all. Their results go
 * to a separate output, which lets a test replay the chosen modes in the picture afterwards and
 * compare.
 */
#include "orcane/encoder/decision/intra_decision.h"

#include "orcane/encoder/distortion/block_costs.h"
#include "tests/orcane/encoder/sample_fixtures.h"

namespace orcane {
namespace {

// In order: the cost of one unit of mode syntax, the cost charged up front for the macroblock, and
// the limit above which the search gives up.
constexpr OrcIntraFastCosts kNoLimit = {4, 100, kNoCost};

// The middle macroblock of a picture of 3 x 2, painted by `paint(x, y)` in bytes from its own corner.
struct IntraScene {
  template <class Paint>
  explicit IntraScene(Paint paint) {
    EXPECT_EQ(planes.OrcPicPlanesCreate(48, 32), OrcOk);
    const OrcPlaneView mb = planes.Frame().Macroblock(1, 1);
    for (int y = -8; y < 16; ++y)
      for (int x = -16; x < 32; ++x) {
        mb.luma(x, y) = static_cast<uint8_t>(paint(x, y));
        if (y < 8) mb.chroma(x, y) = mb.luma(x, y);
      }
    // The source is taken from the painted picture, so with matching neighbours a fitting mode
    // predicts it exactly.
    OrcPicCopy({{source.luma, 16}, {source.chroma, 16}, 16, 16}, mb);
    // A 16x16 intra neighbour has no 4x4 or 8x8 mode of its own, so it counts as DC when a block's
    // mode is predicted from it.
    neighbour.mbTypeInClass = OrcIntra16x16Type(0, 0, 0);
    context.mbA = context.mbB = context.mbC = context.mbD = &neighbour;
    // The site points into this object, so a scene must stay where it was built; a copy would
    // still refer to the first one's source and context.
    site = {&source, mb.luma, mb.chroma, &context};
  }

  OrcPicturePlanes planes;
  OrcMbPixels source;
  OrcMbRecord neighbour;
  OrcMbContext context;
  OrcIntraSite site;
};

// An uneven pattern with values from 40 to 196, so it fits a byte even with noise of up to 19
// added. Squaring makes negative positions valid: 1 and -1 both give 40 + 12 x 7 = 124.
int Stripes(int position) { return 40 + 12 * (position * position * 7 % 15); }

using Driver = std::function<void(const OrcIntraSite&, const OrcQuantSettings&, OrcIntraNxN&)>;
struct Family {
  int size;
  Driver decide;
};

// Stands in for the rate-distortion choice of the 4x4 search by ignoring rate; on a tie the
// earliest trial wins.
size_t LeastDistortion(int, int, std::span<const OrcMdIntra4x4Slot> trials) {
  return std::ranges::min_element(trials, {}, &OrcMdIntra4x4Slot::distortion) - trials.begin();
}

const Family kFamilies[] = {
    {4, [](auto& site, auto& quant, auto& out) { OrcMdIntra4x4MbFast(site, quant, kNoLimit, out); }},
    {8, [](auto& site, auto& quant, auto& out) { OrcMdIntra8x8MbFast(site, quant, kNoLimit, out); }},
    {4, [](auto& site, auto& quant, auto& out) { OrcMdIntra4x4Mb(site, quant, 10, {}, out); }},
    {8, [](auto& site, auto& quant, auto& out) { OrcMdIntra8x8Mb(site, quant, 10, {}, out); }},
    {4, [](auto& site, auto& quant, auto& out) { OrcMdIntra4x4MbRd(site, quant, LeastDistortion, out); }},
    {8, [](auto& site, auto& quant, auto& out) { OrcMdIntra8x8MbRd(site, quant, 10, out); }}};

TEST(IntraDecision, EveryFamilyFollowsTheDirectionOfStripes) {
  const IntraScene vertical([](int x, int) { return Stripes(x); });
  const IntraScene horizontal([](int, int y) { return Stripes(y); });
  for (const Family& family : kFamilies) {
    OrcIntraNxN out;
    family.decide(vertical.site, {20}, out);
    // There are sixteen entries for either size, so an 8x8 decision must write its mode to all
    // four 4x4 positions it covers.
    EXPECT_EQ(std::ranges::count(out.modes, kOrcIntraVertical), 16);
    family.decide(horizontal.site, {20}, out);
    EXPECT_EQ(std::ranges::count(out.modes, kOrcIntraHorizontal), 16);
    // The first block sees just the 16x16 neighbours and gets DC. The last has horizontal blocks
    // to its left and above, and the smaller of those two modes is horizontal.
    EXPECT_EQ(out.predictedModes[0], kOrcIntraDc);
    EXPECT_EQ(out.predictedModes[15], kOrcIntraHorizontal);
  }
}

// Goes through the chosen modes in the picture itself, as a decoder does.
void ExpectReproducible(IntraScene& scene, int size, const OrcQuantSettings& quant, const OrcIntraNxN& out) {
  const OrcIntraKernels& kernels = kOrcIntraKernelsPortable;
  const Block<uint8_t> mb = scene.planes.Frame().Macroblock(1, 1).luma;
  // Blocks go in coding order, 8x8 ones advancing by four indices. Each is predicted and
  // reconstructed in the picture before the next, which may use it as a neighbour. This overwrites
  // the painted macroblock, so the decisions must have run before.
  for (int block = 0; block < 16; block += size * size / 16) {
    const int x = 4 * OrcBlockX(block), y = 4 * OrcBlockY(block);
    const unsigned avail = OrcIntraBlockAvail(scene.site.Avail(), x / 4, y / 4, size / 4);
    ASSERT_TRUE(OrcIntra4x4ModeAvailable(out.modes[block], avail));
    OrcIntraEdge edge;
    (size == 4 ? kernels.OrcIntraGatherNeighbours4x4 : kernels.OrcIntraGatherNeighbours8x8)(edge, mb.At(x, y), avail);
    (size == 4 ? kernels.OrcIntraPred4x4 : kernels.OrcIntraPred8x8)[out.modes[block]](mb.At(x, y), edge);
    alignas(16) int16_t levels[64];
    const auto code = size == 4 ? OrcXformQuantRecon4x4Block : OrcXformQuantRecon8x8;
    const bool coded = code(&MbBlock(scene.source.luma)(x, y), mb.At(x, y), quant, levels, nullptr);
    EXPECT_EQ(out.levels.coded >> block & 1, coded);
    EXPECT_TRUE(std::equal(levels, levels + size * size, out.levels.block + 16 * block));
  }
  EXPECT_EQ(kMeKernelsPortable.shape[kShape16x16].sad(out.pixels.luma, mb), 0u);
}

TEST(IntraDecision, UsesOnlyAvailableNeighboursAndReconstructsFromItsOwnBlocks) {
  std::mt19937 random(17);
  const OrcMbRecord inter = {.mbClass = OrcMbClass::kP};
  for (int missing = 0; missing < 16; ++missing)
    for (const Family& family : kFamilies) {
      IntraScene scene([&](int x, int y) { return Stripes((x + missing % 3 * y) / 2) + random() % 20; });
      scene.site.constrainedIntraPred = true;
      int bit = 0;
      for (auto* mb : {&scene.context.mbA, &scene.context.mbB, &scene.context.mbC, &scene.context.mbD})
        if (missing >> bit++ & 1) *mb = missing % 3 ? &kOrcUnavailableMb : &inter;

      OrcIntraNxN portable, out;
      family.decide(scene.site, {.qp = 34, .simd = OrcSimd::kPortable}, portable);
      family.decide(scene.site, {.qp = 34, .simd = OrcSimd::kSse2}, out);
      EXPECT_EQ(out.modes, portable.modes);
      ExpectReproducible(scene, family.size, {34}, out);
    }
}

TEST(IntraDecision, ChargesTheModeSyntaxAndStopsOnlyAboveTheLimit) {
  const IntraScene flat([](int, int) { return 90; });
  OrcIntraNxN out;
  // Every block takes its predicted mode and has nothing to code.
  EXPECT_EQ(OrcMdIntra4x4MbFast(flat.site, {30}, {4, 100, 164}, out), 100u + 16 * 4);
  // The cost of 164 is accepted at a limit of 164 and abandoned at 163, so reaching the limit is
  // still allowed.
  EXPECT_EQ(OrcMdIntra4x4MbFast(flat.site, {30}, {4, 100, 163}, out), kIntraAbandoned);
  EXPECT_EQ(OrcMdIntra8x8MbFast(flat.site, {30}, {4, 100, 116}, out), 100u + 4 * 4);
  EXPECT_EQ(out.levels.pattern, 0);
  // Two bits for each of 16 blocks at lambda 10 cost 320, which equals the limit, so the search
  // runs to the end.
  EXPECT_EQ(OrcMdIntra4x4Mb(flat.site, {30}, 10, {.cost = 320}, out).bits, 16u * 2);
  EXPECT_EQ(OrcMdIntra8x8Mb(flat.site, {30}, 10, {}, out).cost, 4u * 8 * 10);
  // Each 8x8 block costs 80. After the first the sum equals the limit and the search goes on;
  // after the second it is 160 and the search stops, returning that partial sum.
  EXPECT_EQ(OrcMdIntra8x8Mb(flat.site, {30}, 10, {.cost = 80}, out).cost, 2u * 8 * 10);
  // Eight bits at a 16.16 lambda above 8192 overflow 32 bits; QP 51 in a picture that is no reference gives 22,000.
  EXPECT_EQ(OrcMdIntra8x8Mb(flat.site, {30}, 20000, {}, out).cost, 4u * 8 * 20000);

  const IntraScene striped([](int x, int y) { return Stripes(x + y); });
  const uint32_t total = OrcMdIntra4x4MbFast(striped.site, {30}, kNoLimit, out);
  EXPECT_EQ(OrcMdIntra4x4MbFast(striped.site, {30}, {4, 100, total}, out), total);
  EXPECT_EQ(OrcMdIntra4x4MbFast(striped.site, {30}, {4, 100, total - 1}, out), kIntraAbandoned);
}

// The estimates measure the coded residual against its reconstruction before the clipping. Below and right of 197 a
// source of 255 leaves 58 in every sample of the first block, whatever its mode. At QP 36 in an intra slice its DC
// level is (16 x 58 x 13107 + 2^21 / 3) >> 21 = 6, which a decoder makes ((6 x 160 << 6 >> 4) + 32) >> 6 = 60 in each
// sample (H.264 8.5.12): 197 + 60 clips to the source, yet the estimate counts 16 x (58 - 60)^2 = 64. Every later
// block predicts the 255 beside it exactly.
TEST(IntraDecision, TheEstimateMeasuresTheResidualBeforeClipping) {
  const IntraScene scene([](int x, int y) { return x < 0 || y < 0 ? 197 : 255; });
  for (OrcSimd simd : kBothSimdLevels) {
    OrcIntraNxN out;
    EXPECT_EQ(OrcMdIntra4x4Mb(scene.site, {.qp = 36, .intraSlice = true, .simd = simd}, 10, {}, out).distortion, 64u);
    EXPECT_EQ(out.pixels.luma[0], 255);
  }
}

TEST(IntraDecision, WholeBlockModesLeaveTheWinnersPrediction) {
  // The ramp of the third case stays between 36 and 222, so no sample wraps. On the flat fourth
  // case the candidates predict equally well and mode 0 wins, which is vertical for 16x16 luma but
  // DC for chroma.
  const struct {
    int (*paint)(int, int);
    int lumaMode, chromaMode;
  } cases[] = {{[](int x, int) { return Stripes(x); }, kOrc16x16Vertical, kOrcChromaPredVertical},
               {[](int, int y) { return Stripes(y); }, kOrc16x16Horizontal, kOrcChromaPredHorizontal},
               {[](int x, int y) { return 100 + 2 * x + 4 * y; }, kOrc16x16Plane, kOrcChromaPredPlane},
               {[](int, int) { return 7; }, kOrc16x16Vertical, kOrcChromaPredDc}};
  for (OrcSimd simd : kBothSimdLevels)
    for (const auto& test : cases) {
      IntraScene scene(test.paint);
      OrcMbPixels chosen, predicted;
      EXPECT_EQ(OrcIntra16x16ModeBySatd(scene.site, 5, simd, chosen).mode, test.lumaMode);
      EXPECT_EQ(OrcIntraChromaModeBySad(scene.site, simd, chosen).mode, test.chromaMode);
      EXPECT_EQ(OrcIntraChromaModeBySatd(scene.site, 5, simd, chosen).mode, test.chromaMode);
      EXPECT_EQ(OrcIntraPred16x16Mb(scene.site, test.lumaMode, simd, predicted), OrcOk);
      EXPECT_EQ(OrcIntraPredChromaMb(scene.site, test.chromaMode, simd, predicted), OrcOk);
      // A 16x16 mode number of 4 does not exist. The comparison that follows also shows that the
      // refused call left the earlier prediction intact.
      EXPECT_EQ(OrcIntraPred16x16Mb(scene.site, 4, simd, predicted), OrcErrBadData);
      EXPECT_TRUE(chosen == predicted);

      // The site refers to this context, so clearing it removes all the neighbours. DC is then the
      // one mode left, and it predicts 128.
      scene.context = {};
      EXPECT_EQ(OrcIntra16x16ModeBySatd(scene.site, 5, simd, chosen).mode, kOrc16x16Dc);
      EXPECT_EQ(OrcIntraChromaModeBySatd(scene.site, 5, simd, chosen).mode, kOrcChromaPredDc);
      EXPECT_TRUE(chosen == FlatMb(128));
    }
}

}  // namespace
}  // namespace orcane
