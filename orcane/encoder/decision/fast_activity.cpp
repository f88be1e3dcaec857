/*
 * Averages texture and zero-motion SAD over six macroblocks, read from the picture's
 * per-macroblock maps. Stillness and Score turn those means into the numbers from which the fast
 * path sets its refresh quantiser, its skip bias and the head start of inter over intra.
 */
#include "orcane/encoder/decision/fast_activity.h"

namespace orcane {
namespace {

constexpr auto kStillnessRamp = [] {
  // Three straight pieces that join: 64 falls to 32 at index 128, to 16 at 256 and to 0 at 511.
  std::array<uint8_t, kStillSadLimit> ramp{};
  for (int k = 0; k < 128; ++k) ramp[k] = static_cast<uint8_t>(64 - ((64 + 32 * k) >> 7));
  for (int k = 0; k < 128; ++k) ramp[128 + k] = static_cast<uint8_t>(32 - ((64 + 16 * k) >> 7));
  for (int k = 0; k < 256; ++k) ramp[256 + k] = static_cast<uint8_t>(16 - ((128 + 16 * k) >> 8));
  return ramp;
}();

}  // namespace

int OrcMdActivity::Stillness() const { return zeroSadMean < kStillSadLimit ? kStillnessRamp[zeroSadMean] : 0; }

int OrcMdActivity::Score() const { return (textureMean < kOrcSmoothTextureLimit ? textureMean : 0) + Stillness(); }

OrcMdActivity OrcMdFastActivity(const OrcMbEncContext& ctx) {
  const OrcEncoderPicture& picture = *ctx.slice.picture;
  const OrcMeMb& mb = ctx.mb;
  OrcMdActivity sum;
  // The macroblock itself stands in for a neighbour outside the picture, and for the picture's very first.
  const auto add = [&](bool inside, int address) {
    if (!inside || address <= 0) address = mb.address;
    sum.textureMean += OrcMbTextureMean(picture.mbTexture, address);
    sum.zeroSadMean += picture.mbAnalysisMap.flags[address].zeroSad;
  };
  const int above = mb.address - ctx.search.mbWidth;
  add(true, mb.address);
  add(mb.mbX > 0, mb.address - 1);
  add(mb.mbX > 1, mb.address - 2);
  add(mb.mbX > 0, above - 1);
  add(true, above);
  add(mb.mbX + 1 < ctx.search.mbWidth, above + 1);
  return {sum.textureMean / 6, sum.zeroSadMean / 6};
}

}  // namespace orcane
