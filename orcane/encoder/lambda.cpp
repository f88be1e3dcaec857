/*
 * Builds both rows of the weight table at compile time, so that the mode decision pays only for a
 * clipped index, and takes the motion search's weight from the square root of the lambda it is
 * given.
 */
#include "orcane/encoder/lambda.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

using LambdaTable = std::array<double, kOrcRcMaxQp + 1>;

constexpr LambdaTable MakeTable(bool thrifty) {
  constexpr double kCubeRootsOfTwo[] = {1.0, 1.2599210498948732, 1.5874010519681994};
  constexpr float kScale = 0.68f;
  LambdaTable table{};
  for (int qp = 0; qp <= kOrcRcMaxQp; ++qp) {
    const double power = kCubeRootsOfTwo[qp % 3] * (1 << qp / 3) / 16;  // 2 ^ ((qp - 12) / 3)
    // The thrifty row doubles the weight up to QP 24 and quadruples it from QP 36; between them it
    // climbs, as at QP 30 with (30 - 12) / 6 = 3.
    const double factor = thrifty ? std::clamp(OrcRcRound1024((qp - 12) / 6.0), 2.0, 4.0) : 1.0;
    table[qp] = OrcRcRound1024(factor * (OrcRcRound1024(power) * kScale));
  }
  return table;
}

constexpr LambdaTable kLambda[] = {MakeTable(false), MakeTable(true)};

}  // namespace

double OrcMdLambda(int qp, int count, bool nonReference) { return kLambda[nonReference && count > 0][OrcQpClip(qp)]; }

uint32_t OrcMeLambda(double lambda) { return static_cast<uint32_t>(OrcRcRound1024(std::sqrt(lambda) * 65536) + 0.5); }

}  // namespace orcane
