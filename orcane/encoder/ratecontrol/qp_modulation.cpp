/*
 * Moves a picture through a fixed ladder of QP rises and motion-search restrictions while its
 * decoding cost is above a limit. OrcRcQpModNextMode picks the rung from the mode held in the
 * state, and OrcRcQpModulate enters it and returns the QP for the next attempt. baseQp_ must be
 * set beforehand, since most rungs count from it.
 */
#include "orcane/encoder/ratecontrol/qp_modulation.h"

#include <algorithm>
#include <array>

#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

enum class From { kBaseQp, kLastAttempt };

struct Mode {
  From from;
  int qpStep;
  OrcRcQpModRestrictions restrictions;
};

constexpr OrcRcQpModRestrictions kNone;
constexpr OrcRcQpModRestrictions kSlight = {.penaliseDiagonal_ = true, .diagonalFactor_ = 1.02f};
constexpr OrcRcQpModRestrictions kMild = {.penaliseDiagonal_ = true, .diagonalFactor_ = 1.05f};
constexpr OrcRcQpModRestrictions kFirm = {.penaliseDiagonal_ = true, .diagonalFactor_ = 1.1f, .no8x8_ = true};
constexpr OrcRcQpModRestrictions kStrong = {.scaleFullPel_ = true,
                                            .fullPelFactor_ = 0.95f,
                                            .penaliseDiagonal_ = true,
                                            .diagonalFactor_ = 1.15f,
                                            .no8x8_ = true};
constexpr OrcRcQpModRestrictions kAll = {.scaleFullPel_ = true,
                                         .penaliseDiagonal_ = true,
                                         .no8x8_ = true,
                                         .fullPelOnly_ = true,
                                         .mb16x16Only_ = true,
                                         .rejectDiagonal_ = true};

// The index is the mode number, so reordering changes the sequence of attempts. From a base QP of
// 30, modes 3, 4 and 5 give 33, 34 and 30 again.
constexpr std::array<Mode, 16> kModes = {{
    {From::kBaseQp, 0, kNone},
    {From::kBaseQp, 1, kNone},
    {From::kBaseQp, 2, kNone},
    {From::kBaseQp, 3, kNone},
    {From::kLastAttempt, 1, kNone},
    {From::kBaseQp, 0, kSlight},
    {From::kBaseQp, 0, kMild},
    {From::kBaseQp, 0, kFirm},
    {From::kBaseQp, 0, kStrong},
    {From::kBaseQp, 2, kSlight},
    {From::kBaseQp, 2, kMild},
    {From::kBaseQp, 3, kFirm},
    {From::kBaseQp, 3, kStrong},
    {From::kBaseQp, 3, kAll},
    {From::kBaseQp, 4, kAll},
    {From::kLastAttempt, 1, kAll},
}};
constexpr int kLastMode = kModes.size() - 1;

// An I picture has no motion to restrict, so it only climbs in QP.
constexpr uint8_t kIntraMode = 4;

}  // namespace

void OrcRcQpModReset(OrcRcQpModState& state) {
  const int baseQp = state.baseQp_;
  state = {};
  state.baseQp_ = baseQp;
}

int OrcRcQpModulate(OrcRcQpModState& state, uint8_t mode, int qp) {
  // This clears source_ too, so a source has to be set after mode 0 is entered.
  if (mode == 0) OrcRcQpModReset(state);
  state.mode_ = std::min<uint8_t>(mode, kLastMode);
  const Mode& entered = kModes[state.mode_];
  // Assigns the base part alone and replaces the old set whole: going from mode 8 to 9 lifts
  // no8x8_.
  static_cast<OrcRcQpModRestrictions&>(state) = entered.restrictions;
  state.costWeight_ = 0.0;
  state.active_ = true;
  return OrcQpClip((entered.from == From::kBaseQp ? state.baseQp_ : qp) + entered.qpStep);
}

std::optional<uint8_t> OrcRcQpModNextMode(const OrcRcQpModState& state, uint32_t cost, uint32_t limit, bool intra) {
  if (cost <= limit) return std::nullopt;
  return intra ? kIntraMode : static_cast<uint8_t>(std::min(state.mode_ + 1, kLastMode));
}

}  // namespace orcane
