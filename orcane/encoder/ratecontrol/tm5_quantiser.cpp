/*
 * Turns quantiser scales into QPs and measures the picture statistics which the TM5 rules work
 * from. OrcRcTm5PicMeasures sums activity and 4x4 variance over the macroblocks and leaves the
 * means in the controller's picture record. The texture classes are looked up from that record, so
 * it has to run before OrcRcTm5ModelQp and OrcRcTm5RateClasses. The activity sum also stays in the
 * controller as the reference for the next picture.
 */
#include "orcane/encoder/ratecontrol/tm5_quantiser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "orcane/common/planes.h"
#include "orcane/encoder/preanalysis/mb_stats.h"
#include "orcane/encoder/preanalysis/measure_kernels.h"
#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

// Close to 0.25 x 2^(QP / 6).
constexpr std::array<double, 52> kQscaleByQp = {
    0.25,  0.281, 0.315, 0.353, 0.396, 0.446, 0.5,   0.561, 0.63,  0.707, 0.794, 0.891,  1.0,
    1.12,  1.26,  1.41,  1.59,  1.78,  2.0,   2.25,  2.52,  2.82,  3.18,  3.56,  4.0,    4.49,
    5.04,  5.65,  6.35,  7.13,  8.0,   8.98,  10.08, 11.31, 12.7,  14.25, 16.0,  17.96,  20.16,
    22.63, 25.39, 28.51, 32.0,  35.92, 40.31, 45.25, 50.8,  57.02, 64.0,  71.83, 80.635, 90.51};

constexpr int kMaxQpStep = 2;
constexpr int kQpSpan = 30;      // Of the QPs that the search gives,
constexpr int kWideQpSpan = 39;  // and where it has to follow the network.

// At a statistic level, an I picture of CIF size takes about A + B / QP bits.
struct TextureClass {
  float level;
  double A;
  double B;
};

// The index of an entry is the texture class, and half of it, 0..8, is the column in kBIncrement.
constexpr std::array<TextureClass, 18> kTextureClasses = {{
    {1, -68134.59213, 3313453.21342},
    {2, -87003.98467, 3993567.19336},
    {4.5, -106202.60465, 4565785.16255},
    {8.5, -125401.22463, 5138003.13174},
    {12.5, -133506.2362, 5715464.15501},
    {17, -141558.73699, 6104194.66665},
    {22, -149611.24778, 6492925.17829},
    {28, -151588.19751, 6678722.16635},
    {34, -220858.39744, 9084900.80067},
    {41, -293963.81117, 11517856.77655},
    {50, -254808.46319, 10611605.70466},
    {60, -215653.11522, 9705354.63278},
    {71, -207487.50918, 9777071.15962},
    {84, -199321.90315, 9848787.68646},
    {100, -191155.48428, 9920504.2133},
    {120, -182989.06541, 9992220.74014},
    {145, -178235.75132, 10623397.89991},
    {177, -169521.36854, 11435042.39299},
}};

constexpr double kLowestBitsPerPixel = 0.01052;  // Ends rate class 0; each class has twice as many.
constexpr int kLastRateClass = 8;

// Rows go by rate class and columns by halved texture class. The increment shrinks as the rate
// grows and rises with texture.
constexpr uint8_t kBIncrement[9][9] = {
    {2, 2, 2, 3, 3, 3, 4, 4, 4},  //
    {1, 2, 2, 2, 3, 3, 3, 4, 4},  //
    {1, 1, 2, 2, 2, 3, 3, 3, 4},  //
    {1, 1, 1, 2, 2, 2, 3, 3, 3},  //
    {1, 1, 1, 1, 2, 2, 2, 3, 3},  //
    {0, 1, 1, 1, 2, 2, 2, 2, 3},  //
    {0, 0, 1, 1, 1, 2, 2, 2, 2},  //
    {0, 0, 0, 1, 1, 1, 2, 2, 2},  //
    {0, 0, 0, 0, 1, 1, 1, 2, 2},
};

// The index in first..last with the least distance; the last of equals.
template <class Distance>
int Nearest(int first, int last, Distance distance) {
  int best = first;
  for (int i = first + 1; i <= last; ++i) {
    // On a tie the later index wins, which in the QP search means the coarser quantiser.
    if (std::abs(distance(i)) <= std::abs(distance(best))) best = i;
  }
  return best;
}

// The variances of one macroblock's blocks in raster order, from which TM5 takes its activity.
struct OrcRcTm5MbMeasure {
  // Points into the picture's statistics, which must outlive the measure.
  std::span<const uint32_t, 4> var8x8;
  std::array<uint32_t, 16> var4x4;
};

// The 8x8 variances are those that the pre-analysis measured.
OrcRcTm5MbMeasure OrcRcMbMeasure(const OrcPreKernels& kernels, const OrcRcPicture& picture, int mb) {
  const OrcPreMbStats& stats = *picture.stats;
  // Macroblocks are numbered in raster order: with 22 columns, number 25 is column 3 of row 1,
  // whose samples start at (48, 16).
  return {.var8x8 = std::span<const uint32_t, 4>(&stats.blkVar8x8_[4 * mb], 4),
          .var4x4 = kernels.variances4x4(picture.luma.At(mb % stats.mbCols_ * kMbSize, mb / stats.mbCols_ * kMbSize))};
}

// The activity and the smallest 4x4 variance of one macroblock.
OrcRcTm5ActivitySums OrcRcTm5MbActivity(const OrcPreKernels& kernels, const OrcRcPicture& picture, int mb) {
  const OrcRcTm5MbMeasure measure = OrcRcMbMeasure(kernels, picture, mb);
  // The 1 keeps the activity of a flat macroblock above 0, and with it the divisor of the
  // normalised activity.
  return {.activity = *std::min_element(measure.var8x8.begin(), measure.var8x8.end()) + 1.0,
          .minVar4x4 = static_cast<double>(*std::min_element(measure.var4x4.begin(), measure.var4x4.end() - 1))};
}

}  // namespace

double OrcRcTm5Qscale(int qp) { return kQscaleByQp[OrcQpClip(qp)]; }

int OrcRcTm5QpFromQr(const OrcRcTm5Params& params, OrcRcPictureKind kind, double Mq, int prevcodqp) {
  // The usual range is 18..48. Rollover with scene hints lowers its floor, and rate tracking on
  // top of that widens it.
  const int lowest = params.rollover && params.sceneHints ? kOrcRcMinQp : 18;
  const int highest = lowest + (params.rateTracking && lowest == kOrcRcMinQp ? kWideQpSpan : kQpSpan);
  Mq = std::clamp(Mq, kQscaleByQp[lowest], kQscaleByQp[highest]);
  // A scale of 8.4 lies between 8.0 at QP 30 and 8.98 at QP 31, and gives 30. If the last QP was
  // 26, the step limit below then cuts this to 28.
  int qp = Nearest(lowest, highest, [Mq](int i) { return static_cast<float>(OrcRcRound1024(Mq - kQscaleByQp[i])); });
  if (kind == OrcRcPictureKind::kB) qp = std::min(qp, lowest + kQpSpan);
  if (std::abs(qp - prevcodqp) <= kMaxQpStep) return qp;

  // The last QP may lie outside the range and would pull the result after it, so the lower bound
  // is applied again after the step limit. The upper one follows only without rate tracking.
  qp = std::max(std::clamp(qp, prevcodqp - kMaxQpStep, prevcodqp + kMaxQpStep), lowest);
  return params.rateTracking ? qp : std::min(qp, lowest + kQpSpan);
}

int OrcRcTm5ClipQpStep(int origQp, int refQp, float ratio) {
  // A reference QP of 0 means that there is nothing to hold to. Otherwise the allowed change is
  // truncated: 30 at a ratio of 0.25 allows 7, so 23..37.
  if (refQp == 0) return origQp;
  const int maxDelta = static_cast<int>(static_cast<float>(refQp) * ratio);
  return std::clamp(origQp, refQp - maxDelta, refQp + maxDelta);
}

int OrcRcTm5StatClass(double meanMinVar4x4, double motion) {
  // Moving flat areas are classed as if they had more texture: a mean of 6 belongs to entry 2, but
  // with a motion of 6 it counts as 22 and gets entry 6.
  const bool movingAndFlat = motion > 5.25 && meanMinVar4x4 < 12;
  const auto value = static_cast<float>(meanMinVar4x4 + (movingAndFlat ? 16 : 0));
  return Nearest(0, kTextureClasses.size() - 1, [value](int i) { return value - kTextureClasses[i].level; });
}

OrcRcTm5Classes OrcRcTm5RateClasses(const OrcRcTm5& controller) {
  const OrcRcTm5Params& params = controller.params;
  const double bitsPerFrame =
      params.IsB() || params.continuous ? controller.gop.BitsPerFrame() : params.bitRate / double{params.frameRate};
  const double bitsPerPixel = bitsPerFrame / (params.width * params.height);
  // Counts how many doubling bounds are exceeded. At 40000 bits per CIF picture, 0.395 bits per
  // pixel is above the sixth bound, 0.337, but not the seventh, 0.673, so the class is 6.
  int rate = 0;
  while (rate < kLastRateClass && bitsPerPixel > kLowestBitsPerPixel * (1 << rate)) ++rate;
  return {rate, OrcRcTm5StatClass(controller.picture.meanMinVar4x4) / 2};
}

int OrcRcTm5ModelQp(const OrcRcTm5& controller) {
  const TextureClass& model = kTextureClasses[OrcRcTm5StatClass(controller.picture.meanMinVar4x4)];
  const double cifBits = OrcRcRound1024(static_cast<double>(controller.I.T) / controller.mbScale);
  return OrcRcTruncate<int>(static_cast<float>(model.B / (cifBits - model.A)) + 0.75);
}

int OrcRcTm5BIncrement(OrcRcTm5Classes classes) { return kBIncrement[classes.rate][classes.texture]; }

// Returns plain sums instead of means, so that results of separate ranges can be added up.
OrcRcTm5ActivitySums OrcRcTm5PicMeasuresRange(const OrcRcPicture& picture, int first, int end, double lastMean,
                                              OrcSimd simd) {
  const OrcPreKernels& kernels = OrcPreKernelsFor(simd);
  OrcRcTm5ActivitySums sums;
  for (int mb = first; mb < end; ++mb) {
    const OrcRcTm5ActivitySums one = OrcRcTm5MbActivity(kernels, picture, mb);
    sums.activity += one.activity;
    // Lies between 0.5 and 2, and is 1 at the last picture's mean. An activity of 1200 against a
    // mean of 400 gives 2800 / 2000 = 1.4.
    sums.normalised += (2 * one.activity + lastMean) / (one.activity + 2 * lastMean);
    sums.minVar4x4 += one.minVar4x4;
  }
  return sums;
}

void OrcRcTm5PicMeasures(OrcRcTm5& controller, const OrcRcPicture& picture) {
  const int count = picture.stats->numMbs_;
  // At this point actSum still belongs to the previous picture; it may be replaced only after the
  // sums are taken. The statistics must cover at least one macroblock.
  const OrcRcTm5ActivitySums sums =
      OrcRcTm5PicMeasuresRange(picture, 0, count, OrcRcRound1024(controller.actSum / count), controller.params.simd);
  controller.actSum = sums.activity;
  controller.picture.picnormact = OrcRcRound1024(sums.normalised / count);
  controller.picture.meanMinVar4x4 = OrcRcRound1024(sums.minVar4x4 / count);
}

}  // namespace orcane
