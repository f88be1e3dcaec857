/*
 * Predicts intra blocks from neighbouring samples in portable C++. For 4x4 and 8x8 blocks a gather
 * step first lays the neighbours out in an OrcIntraEdge, and the directional predictors then read
 * only that edge, so it must be filled before they run. The 16x16 and chroma predictors read the
 * picture directly. LumaDc and ChromaDc sit in the intra namespace because the SSE2 table uses
 * them too.
 */
#include "orcane/common/dsp/intra_prediction.h"

#include "orcane/common/dsp/intra_shared.h"

namespace orcane {
namespace intra {

void LumaDc(Block<uint8_t> dst, Block<const uint8_t> at, unsigned avail) {
  // The left column counts only if both of its halves are available.
  const bool left = OrcHasAll(avail, kOrcAvailLeft), top = avail & kOrcAvailTop;
  const int dc = DcValue<16>(left ? Sum<16>(&at(-1, 0), at.stride) : 0, top ? Sum<16>(at.Row(-1), 1) : 0, left, top);
  for (int y = 0; y < 16; ++y) std::memset(dst.Row(y), dc, 16);
}

// The block at the upper right prefers the row above it, the one at the lower left the column beside it (8.3.4.1-3).
void ChromaDc(Block<uint8_t> dst, Block<const uint8_t> at, unsigned avail) {
  const bool top = avail & kOrcAvailTop;
  for (int y = 0; y < 2; ++y) {
    // Each row of 4x4 blocks depends on its own half of the left column, so one may have left
    // samples while the other has none.
    const bool left = avail & (y == 0 ? kOrcAvailUpperLeft : kOrcAvailLowerLeft);
    uint16_t row[8] = {};
    for (int c = 0; c < 2; ++c) {
      const int sumLeft = left ? Sum<4>(&at(c - 2, 4 * y), at.stride) : 0;
      for (int x = 0; x < 2; ++x) {
        const int sumTop = top ? Sum<4>(&at(8 * x + c, -1), 2) : 0;
        // With everything available, blocks (0, 0) and (1, 1) use both sums, (1, 0) only the top
        // and (0, 1) only the left. A preferred side that is missing gives way to the other.
        const int dc = DcValue<4>(sumLeft, sumTop, left && !(x > y && top), top && !(y > x && left));
        // Cb goes into the low byte and Cr into the high one, which is their memory order on a
        // little-endian machine.
        for (int i = 0; i < 4; ++i) row[4 * x + i] |= static_cast<uint16_t>(dc << 8 * c);
      }
    }
    RepeatRow<16>(dst.At(0, 4 * y), 4, row);
  }
}

}  // namespace intra

namespace {

using namespace intra;

constexpr int kCorner = OrcIntraEdge::kCorner;

constexpr uint8_t Smooth(int a, int b, int c) { return static_cast<uint8_t>((a + 2 * b + c + 2) >> 2); }

// Lets the filters run past both ends without special cases. In a 4x4 block, horizontal-up at x =
// 3, y = 1 reads corner[-5], a copy of corner[-4], and so weights the last left sample by three.
template <int N>
void RepeatEnds(uint8_t* corner) {
  std::fill(corner - kCorner, corner - N, corner[-N]);
  corner[2 * N + 1] = corner[2 * N];
}

template <int N>
void Gather(OrcIntraEdge& edge, Block<const uint8_t> at, unsigned avail) {
  uint8_t* corner = &edge.samples[kCorner];
  edge.avail = avail;
  *corner = avail & kOrcAvailTopLeft ? at(-1, -1) : kMissingSample;
  for (int i = 0; i < N; ++i) {
    corner[-1 - i] = avail & kOrcAvailLeft ? at(-1, i) : kMissingSample;
    corner[1 + i] = avail & kOrcAvailTop ? at(i, -1) : kMissingSample;
  }
  // Relies on the loop above: corner[N] is the last top sample, or 128 if the top is missing too.
  for (int i = N; i < 2 * N; ++i) corner[1 + i] = avail & kOrcAvailTopRight ? at(i, -1) : corner[N];
  RepeatEnds<N>(corner);
}

// Filters from a separate raw edge, because each result needs unfiltered neighbours on both sides.
void GatherFiltered(OrcIntraEdge& edge, Block<const uint8_t> at, unsigned avail) {
  OrcIntraEdge raw;
  Gather<8>(raw, at, avail);
  const uint8_t* p = &raw.samples[kCorner];
  uint8_t* filtered = &edge.samples[kCorner];
  edge.avail = avail;
  for (int i = -8; i <= 16; ++i) filtered[i] = Smooth(p[i - 1], p[i], p[i + 1]);
  // The raw corner is only the filler 128 here, so the samples beside it are filtered again with
  // themselves in its place.
  if (!(avail & kOrcAvailTopLeft)) {
    filtered[-1] = Smooth(p[-2], p[-1], p[-1]);
    filtered[1] = Smooth(p[1], p[1], p[2]);
  }
  // The repeated ends must copy the filtered end samples, not the raw ones.
  RepeatEnds<8>(filtered);
}

// One sample of a directional mode, from the edge's corner.
template <OrcIntraMode kMode>
uint8_t DirectionalSample(const uint8_t* p, int x, int y) {
  // Indices count from the corner: negative ones go down the left side, positive ones along the
  // top.
  const auto around = [p](int i) { return Smooth(p[i - 1], p[i], p[i + 1]); };
  const auto between = [p](int i) { return static_cast<uint8_t>((p[i] + p[i + 1] + 1) >> 1); };
  switch (kMode) {
    case kOrcIntraDiagonalDownLeft:
      return around(x + y + 2);
    case kOrcIntraDiagonalDownRight:
      return around(x - y);
    case kOrcIntraVerticalRight:
      // These samples project onto the left column: x = 0, y = 3 is centred on index -2, the
      // second left sample.
      if (2 * x < y) return around(2 * x - y + 1);
      return y & 1 ? around(x - y / 2) : between(x - y / 2);
    case kOrcIntraHorizontalDown:
      // The mirror image of vertical-right, with the row's tail taken from the top samples.
      if (2 * y < x) return around(x - 2 * y - 1);
      return x & 1 ? around(x / 2 - y) : between(x / 2 - y - 1);
    case kOrcIntraVerticalLeft:
      return y & 1 ? around(x + y / 2 + 2) : between(x + y / 2 + 1);
    default:
      return x & 1 ? around(-2 - y - x / 2) : between(-2 - y - x / 2);
  }
}

template <int N, OrcIntraMode kMode>
void Directional(Block<uint8_t> dst, const OrcIntraEdge& edge) {
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) dst(x, y) = DirectionalSample<kMode>(&edge.samples[kCorner], x, y);
}

// Ignores availability, so the caller must have checked that the left, top and corner samples
// exist. With kSize 8 it fits one plane for each of the two interleaved components.
template <int kSize>
void MbPlane(Block<uint8_t> dst, Block<const uint8_t> at, unsigned) {
  constexpr int kComponents = 16 / kSize;
  for (int c = 0; c < kComponents; ++c) {
    const Plane plane = FitPlane<kSize>(at.At(c, 0));
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        dst(kComponents * x + c, y) = ClipPixel((plane.origin + plane.b * x + plane.c * y) >> 5);
  }
}

}  // namespace

// Entries are positional and must follow the mode enums. Chroma starts with DC, whereas 16x16
// starts with vertical.
constinit const OrcIntraKernels kOrcIntraKernelsPortable = {
    Gather<4>,
    GatherFiltered,
    {Vertical<4>, Horizontal<4>, Dc<4>, Directional<4, kOrcIntraDiagonalDownLeft>,
     Directional<4, kOrcIntraDiagonalDownRight>, Directional<4, kOrcIntraVerticalRight>,
     Directional<4, kOrcIntraHorizontalDown>, Directional<4, kOrcIntraVerticalLeft>,
     Directional<4, kOrcIntraHorizontalUp>},
    {Vertical<8>, Horizontal<8>, Dc<8>, Directional<8, kOrcIntraDiagonalDownLeft>,
     Directional<8, kOrcIntraDiagonalDownRight>, Directional<8, kOrcIntraVerticalRight>,
     Directional<8, kOrcIntraHorizontalDown>, Directional<8, kOrcIntraVerticalLeft>,
     Directional<8, kOrcIntraHorizontalUp>},
    {MbVertical<16>, MbHorizontal<uint8_t>, LumaDc, MbPlane<16>},
    {ChromaDc, MbHorizontal<uint16_t>, MbVertical<8>, MbPlane<8>}};

}  // namespace orcane
