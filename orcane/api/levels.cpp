/*
 * Matches the encoder's settings with the rows of the level table, and adapts the coding tools to
 * the level that is signalled. Demand turns the settings into one test for each kind of limit, and
 * FirstRow walks up the table until a combination of them passes. Selecting and checking work on
 * levelIdc, the level asked for, and can fail. Deriving writes the signalled profile, level and
 * constraint flags and falls back to the top level instead of failing. OrcApiConformToLevel reads
 * those derived fields, so it has to run after OrcApiDeriveSpsLevel.
 */
#include "orcane/api/levels.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "orcane/encoder/bitstream/header_writers.h"
#include "orcane/encoder/slice_layout.h"

namespace orcane {
namespace {

// What a stream asks of a level.
class Demand {
 public:
  // Keeps a reference to the settings, which must outlive this object. The macroblock counts and
  // the bit rate are fixed here, while frame rate, slice count and profile are read at each test.
  // cpbBitRate takes precedence when it is set.
  explicit Demand(const OrcEncoderSettings& settings)
      : settings_(settings),
        mbWidth_(OrcMbCountFromPixels(settings.width)),
        mbHeight_(OrcMbCountFromPixels(settings.height)),
        bitRate_(settings.cpbBitRate != 0 ? settings.cpbBitRate : settings.bitRate) {}

  // For 1280x720 this is 80 * 45 = 3600 macroblocks.
  double FrameMbs() const { return mbWidth_ * mbHeight_; }
  uint32_t BitRate() const { return bitRate_; }

  bool AreaFits(const OrcLevelLimits& level) const { return FrameMbs() <= level.maxFs; }

  // Besides the area, H.264 limits each side: a maxFs of 3600 gives sqrt(28800), about 169.7, so a
  // frame 170 macroblocks wide fails however low it is.
  bool FrameFits(const OrcLevelLimits& level) const {
    return AreaFits(level) && std::max(mbWidth_, mbHeight_) <= std::sqrt(8.0 * level.maxFs);
  }

  // The buffer in bits is the rate times its length in seconds: 2,000,000 bit/s over 1.5 s ask for
  // 3,000,000. An unknown rate of 0 passes both tests.
  bool BitsFit(const OrcLevelLimits& level) const {
    return bitRate_ <= OrcLevelMaxBitRate(level) &&
           std::trunc(bitRate_ * settings_.cpbSeconds) <= OrcLevelMaxCpbBits(level);
  }

  // The level's range is exclusive, so a maxVmvR of 512 admits 511 at most, the same bound that
  // ConformMotion sets.
  bool MotionFits(const OrcLevelLimits& level) const {
    return level.level_idc > 51 || settings_.maxVerticalMv < static_cast<uint32_t>(level.maxVmvR);
  }

  bool MbRateFits(const OrcLevelLimits& level) const { return FrameMbs() * settings_.frameRate <= level.maxMbps; }

  // H.264 A.3.3 limits the slices per second of the Main and High profiles from level 3 on.
  bool SliceRateApplies(const OrcLevelLimits& level) const {
    return IsMainOrHigh(settings_.profileIdc) && OrcLevelSliceRate(level) != 0 && settings_.frameRate > 0;
  }

  // Each slice is charged a number of macroblocks: a slice rate of 24 at 30 frames per second with
  // 8 slices asks for 5760 macroblocks per second.
  bool SliceRateFits(const OrcLevelLimits& level, double frameRate) const {
    return OrcLevelSliceRate(level) * frameRate * settings_.sliceCount <= level.maxMbps;
  }

  // Where no slice rate applies, what remains is that a slice needs at least one macroblock.
  bool SlicesFit(const OrcLevelLimits& level) const {
    return SliceRateApplies(level) ? SliceRateFits(level, settings_.frameRate) : settings_.sliceCount <= FrameMbs();
  }

  static bool IsMainOrHigh(int profileIdc) { return profileIdc == kProfileMain || profileIdc == kProfileHigh; }

 private:
  const OrcEncoderSettings& settings_;
  int mbWidth_;
  int mbHeight_;
  uint32_t bitRate_;
};

// The first row from `row` on that passes, or kOrcEncoderLevels.size().
template <class Test>
size_t FirstRow(size_t row, Test passes) {
  while (row < kOrcEncoderLevels.size() && !passes(kOrcEncoderLevels[row])) ++row;
  // May lie past the end of the table, so callers check or clamp it before indexing.
  return row;
}

const OrcLevelLimits& SignalledLevel(const OrcEncoderSettings& s) {
  return kOrcEncoderLevels[std::min(OrcLevelRow(s.spsLevelIdc, s.constraintSet3Flag), kOrcTopLevelRow)];
}

void DeriveProfile(OrcEncoderSettings& s) {
  const int profile = s.profileIdc;
  // A profile with High syntax claims no compatibility with the older ones, so flags that the
  // caller set are dropped too.
  if (OrcProfileHasHighSyntax(profile)) s.constraintSet0Flag = s.constraintSet1Flag = s.constraintSet2Flag = false;
  s.constraintSet0Flag |= profile == kProfileBaseline;
  s.constraintSet1Flag |= profile == kProfileBaseline || profile == kProfileMain || profile == kProfileExtended;
  s.constraintSet2Flag |= profile == kProfileBaseline || profile == kProfileExtended;

  s.spsProfileIdc = s.profileIdc;
  // The last match wins, which puts Baseline before Main. Main with constraintSet0Flag already set
  // is therefore signalled as Baseline.
  if (s.constraintSet2Flag) s.spsProfileIdc = kProfileExtended;
  if (s.constraintSet1Flag) s.spsProfileIdc = kProfileMain;
  if (s.constraintSet0Flag) s.spsProfileIdc = kProfileBaseline;
}

size_t LowestRowToSignal(const OrcEncoderSettings& s, const Demand& demand) {
  // An unset frame rate counts as 30, and an explicit one overrides both.
  double frameRate = s.frameRate == 0 ? 30.0 : s.frameRate;
  if (s.explicitFrameRate > 0) frameRate = s.explicitFrameRate;
  // Rounded to the nearest whole number: 3600 macroblocks at 23.976 frames per second give
  // 86313.6, hence 86314.
  const double mbRate = std::trunc(demand.FrameMbs() * frameRate + 0.5);

  const size_t asked = OrcLevelRow(s.levelIdc, true);
  // Starting at the level asked for keeps the result from falling below it; an unknown level
  // starts at the bottom row.
  const size_t row = FirstRow(asked <= kOrcTopLevelRow ? asked : 0, [&](const OrcLevelLimits& level) {
    return demand.BitsFit(level) && demand.AreaFits(level) && mbRate <= level.maxMbps &&
           (!Demand::IsMainOrHigh(s.spsProfileIdc) || demand.SliceRateFits(level, frameRate));
  });
  // When no row passes, the top level is signalled rather than an error returned.
  return std::min(row, kOrcTopLevelRow);
}

// At a fixed QP the bit rate is unknown, so a low QP asks for a level with room to spare.
size_t RaiseForFixedQp(size_t row, int qp) {
  // Each threshold above the QP adds a row, so a QP of 17 climbs two and a QP of 7 climbs four.
  const size_t steps = (qp < 8) + (qp < 15) + (qp < 19) + (qp < 24);
  const size_t raised = std::min(row + steps, kOrcTopLevelRow);
  // Rows can share a bit rate limit. If the climb ended on the limit it began with, one more row
  // is taken, still held to the top level.
  const bool gainedNothing = raised > row && kOrcEncoderLevels[raised].maxBr == kOrcEncoderLevels[row].maxBr;
  return std::min(raised + gainedNothing, kOrcTopLevelRow);
}

// Stores values and remembers whether any of them was new.
struct ChangeTracker {
  // The value's type is not deduced, so a plain 0 or a constant converts to the type of the field.
  template <class T>
  void Set(T& field, std::type_identity_t<T> value) {
    changed |= field != value;
    field = value;
  }

  bool changed = false;
};

void ConformMotion(OrcEncoderSettings& s, ChangeTracker& tracker) {
  const int level = s.spsLevelIdc;
  const auto levelRange = static_cast<uint32_t>(SignalledLevel(s).maxVmvR - 1);
  // A limit of 0 stands for none chosen and is filled with the level's largest.
  if (s.maxVerticalMv == 0 || s.maxVerticalMv > levelRange) tracker.Set(s.maxVerticalMv, levelRange);
  // Added in 64 bits so that a large range cannot wrap around and seem to fit.
  if (uint64_t{s.searchRange} + s.searchMargin > s.maxVerticalMv) {
    // The range gets what the margin leaves: a limit of 127 and a margin of 16 give 111. A margin
    // above the limit gives 0 instead of wrapping.
    tracker.Set(s.searchRange, s.maxVerticalMv - std::min(s.searchMargin, s.maxVerticalMv));
  }
  if (level >= 30) tracker.Set(s.bNoSub8x8, true);
  if (level >= 31) tracker.Set(s.pNoSub8x8, true);
}

void ConformTools(OrcEncoderSettings& s, ChangeTracker& tracker) {
  constexpr uint32_t kMaxSubMbRectSize = 576;
  const int level = s.spsLevelIdc;
  const bool baseline = s.spsProfileIdc == kProfileBaseline || s.constraintSet0Flag;
  const bool extended = s.spsProfileIdc == kProfileExtended || s.constraintSet2Flag;
  const bool mainOrHigh = Demand::IsMainOrHigh(s.spsProfileIdc) || s.constraintSet1Flag;

  // B frames are kept when pInsteadOfB is set; otherwise Baseline, which has no B slices, turns
  // them off.
  if (baseline && s.bFrames > 0 && s.pInsteadOfB == 0) {
    tracker.Set(s.bFrames, 0);
    tracker.Set(s.bPictures, 0);
  }
  if (baseline || extended) {
    tracker.Set(s.cabac, false);
    // The size limit is needed while either kind of picture may still split below 8x8.
    // ConformMotion has run by then, so its changes to both flags count here.
    if (level != 0 && level <= 30 && !(s.bNoSub8x8 && s.pNoSub8x8)) tracker.Set(s.maxSubMbRectSize, kMaxSubMbRectSize);
  }
  if (extended || (mainOrHigh && level >= 30)) tracker.Set(s.direct8x8Inference, true);
  if (mainOrHigh && level != 0 && s.spsProfileIdc != kProfileHigh) tracker.Set(s.transform8x8, false);
}

}  // namespace

OrcStatus OrcApiSelectLevel(OrcEncoderSettings& settings) {
  const Demand demand(settings);
  size_t row = FirstRow(0, [&](const OrcLevelLimits& level) {
    return demand.FrameFits(level) && demand.BitsFit(level) && demand.MotionFits(level) && demand.MbRateFits(level);
  });
  // The second search starts from the first result, so it can raise the level for the slice rate
  // but not lower it.
  if (row <= kOrcTopLevelRow && demand.SliceRateApplies(kOrcEncoderLevels[row])) {
    row = FirstRow(row, [&](const OrcLevelLimits& level) { return demand.SlicesFit(level); });
  }
  if (row > kOrcTopLevelRow) return OrcErrRange;
  settings.levelIdc = static_cast<uint8_t>(kOrcEncoderLevels[row].level_idc);
  // Repeated for rows without a slice rate, where more slices than macroblocks fit no level.
  // levelIdc has been stored by then, even if this fails.
  return demand.SlicesFit(kOrcEncoderLevels[row]) ? OrcOk : OrcErrRange;
}

OrcStatus OrcApiCheckLevel(const OrcEncoderSettings& settings) {
  const size_t row = OrcLevelRow(settings.levelIdc);
  if (row > kOrcTopLevelRow) return OrcErrRange;
  const OrcLevelLimits& level = kOrcEncoderLevels[row];
  const Demand demand(settings);
  const bool fits = demand.FrameFits(level) && demand.BitsFit(level) && demand.MotionFits(level) &&
                    demand.SlicesFit(level) && demand.MbRateFits(level);
  return fits ? OrcOk : OrcErrRange;
}

void OrcApiDeriveSpsLevel(OrcEncoderSettings& s) {
  DeriveProfile(s);

  const Demand demand(s);
  size_t row = LowestRowToSignal(s, demand);
  // Applies to a single pass without a bit rate, and leaves rows from level 4.1 up as they are.
  if (demand.BitRate() == 0 && s.passCount == 0 && kOrcEncoderLevels[row].level_idc < 41) {
    row = RaiseForFixedQp(row, static_cast<int8_t>(s.qp));
  }
  s.spsLevelIdc = static_cast<uint8_t>(kOrcEncoderLevels[row].level_idc);
  s.constraintSet3Flag = kOrcEncoderLevels[row].is1b;

  if (s.minLevelIdc > s.spsLevelIdc) {
    s.spsLevelIdc = s.minLevelIdc;
    s.constraintSet3Flag = s.minLevelSet3;
  } else if (s.minLevelIdc == s.spsLevelIdc) {
    // At equal level numbers the flag survives if both sides have it: a derived 1b with a minimum
    // of 1.1 becomes 1.1.
    s.constraintSet3Flag &= s.minLevelSet3;
  }
  // In the High profiles the flag would promise that no picture is reordered, so level 1b becomes 1.1.
  if (OrcProfileHasHighSyntax(s.spsProfileIdc)) s.constraintSet3Flag = false;

  s.levelCpbSize = OrcLevelMaxCpbBits(SignalledLevel(s));
  // Comes after the minimum has been applied, so that neither it nor the derived level can leave
  // field coding below level 3.
  if (s.fieldCoding && s.spsLevelIdc < 30) {
    s.spsLevelIdc = 30;
    s.constraintSet3Flag = false;
  }
}

bool OrcApiConformToLevel(OrcEncoderSettings& s) {
  ChangeTracker tracker;
  // A level of 0 has not been derived yet and has no motion range to hold to.
  if (s.spsLevelIdc != 0) ConformMotion(s, tracker);
  ConformTools(s, tracker);
  // Tested after ConformTools, which may have just turned the inference on.
  if (s.direct8x8Inference) {
    tracker.Set(s.bNoSub8x8, true);
    if (!s.directSpatial) tracker.Set(s.pNoSub8x8, true);
  }
  return tracker.changed;
}

}  // namespace orcane
