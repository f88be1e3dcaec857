// The records of the TM5 controllers. Short names are those of Test Model 5.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/encoder/ratecontrol/rate_picture.h"
#include "orcane/os/cpu.h"

namespace orcane {

enum class OrcRcTm5Variant { kA, kB };

struct OrcRcTm5Params {
  OrcRcTm5Variant variant = OrcRcTm5Variant::kA;
  int width = 0;  // Whole macroblocks.
  int height = 0;
  uint32_t bitRate = 0;
  float frameRate = 0;
  int64_t gopLength = 1;  // N.
  int M = 1;              // From one anchor to the next.
  bool continuous = false;
  bool rollover = false;    // What a group spends beyond or below its budget is carried over.
  bool sceneHints = false;  // QP steps are limited around scene changes.

  bool rateTracking = false;  // Controller B: the rates follow those of each picture.

  bool intraOffset = false;  // Controller A, as are the next three.
  bool useModel = false;
  uint32_t bufFrames = 0;
  float qpCapFactor = 0;

  OrcSimd simd = OrcSimd::kPortable;  // Of the activity measures.

  bool IsB() const { return variant == OrcRcTm5Variant::kB; }
};

// The picture in hand.
struct OrcRcTm5PicInfo {
  OrcRcPictureKind kind = OrcRcPictureKind::kI;
  bool sceneChange = false;
  double bitRate = 0;
  double frameRate = 0;
  double picnormact = 0;     // The mean normalised activity of its macroblocks.
  double meanMinVar4x4 = 0;  // The mean of each macroblock's smallest 4x4 variance.
  int motionDq = 0;          // What a change of motion adds to the quantiser of a P picture.
  int qp = 30;
};

// What TM5 keeps for each kind of picture.
struct OrcRcTm5KindState {
  double X = 0;        // Complexity: bits x quantiser.
  int64_t T = 0;       // The target in bits.
  int64_t S = 0;       // The size of the last picture.
  double d = 0;        // The fullness of the virtual buffer.
  int prevcodqp = 0;   // The QP of the last picture.
  bool seen = false;   // One has been planned.
  uint32_t count = 0;  // Pictures coded.

  double Excess() const { return static_cast<double>(S) - static_cast<double>(T); }
};

struct OrcRcTm5Gop {
  double R = 0;    // Bits left,
  int64_t Np = 0;  // and the P and B pictures left to spend them.
  int64_t Nb = 0;
  int64_t framesInGop = 0;
  int64_t gopAllocation = 0;  // R at its start.
  int64_t perFrameBudget = 0;
  int64_t periodLength = 30;  // By which a continuous stream's group is extended.
  double Kb = 0;
  double bitRateInUse = 0;
  double frameRateInUse = 0;
  bool rateChanged = false;

  double BitsPerFrame() const { return bitRateInUse / frameRateInUse; }
};

struct OrcRcTm5StateA {
  double di0 = 0;  // Where an empty virtual buffer of I pictures starts again.
  double bitReservoir = 0;
  std::array<float, 4> fitBits{};  // The sizes that go with fitInvQp.
  int lastPicQp = 0;

  // Continuous mode. Levels are kilobits spent beyond the targets and beyond the rate, 0..100.
  float levelTarget = 0;
  float levelRate = 0;
  float bufKbits = 0;
  double lastTp = 0;
};

// The reference quantiser that both controllers start from.
inline constexpr double kOrcRcTm5StartQr = 10;

struct OrcRcTm5StateB {
  double lastIQr = kOrcRcTm5StartQr;
  double lastPQr = kOrcRcTm5StartQr;
  double avgqp = 0;          // Of P pictures.
  int64_t diffFileSize = 0;  // Bits spent beyond the rate.
  bool iCoded = true;        // No P picture has followed the last intra picture yet.
};

// What TM5 carries from one picture to the next: for each kind of picture, for each controller, and for both.
struct OrcRcTm5State {
  OrcRcTm5KindState I, P, B;
  OrcRcTm5StateA a;
  OrcRcTm5StateB b;

  double r = 0;  // The reaction parameter.
  int64_t minTarget = 0;
  double actSum = 0;   // The activity of the last picture.
  double mbScale = 0;  // The picture's size over that of CIF.
  bool firstPicture = true;
  int lastIQp = 0;
  int lastPQp = 0;
  std::array<float, 4> fitInvQp = {1, 1, 1, 1};  // 1 / QP of the last P pictures, oldest first.
  int64_t motionAvg = -1;
  int64_t bitsPerFrameAvg = 0;   // Of recent P and B pictures.
  uint32_t sceneLimitCount = 0;  // P and B pictures since the last scene change.

  OrcRcTm5KindState& Of(OrcRcPictureKind kind) {
    return kind == OrcRcPictureKind::kI ? I : kind == OrcRcPictureKind::kP ? P : B;
  }
};

// A controller: the parameters it was set up with, the picture in hand and the group that it belongs to.
struct OrcRcTm5 : OrcRcTm5State {
  OrcRcTm5Params params;
  OrcRcTm5PicInfo picture;
  OrcRcTm5Gop gop;
};

}  // namespace orcane
