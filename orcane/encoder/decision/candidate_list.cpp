/*
 * Decides which macroblock modes the encoder tries, and in what order. OrcMdSettleTools turns the
 * settings into tool flags and refuses some combinations; OrcMdBuildCandidateLists then builds an
 * intra, a P and a B list from those flags. ListBuilder appends entries and the lists keep the
 * indices of special ones, such as skip, so moving a call changes both the trial order and those
 * indices.
 */
#include "orcane/encoder/decision/candidate_list.h"

namespace orcane {
namespace {

// For each shape the single-list types and the bi-predicted one come first: their costs prune the mixed ones.
constexpr uint8_t kBHalvesOrder[] = {4, 6, 20, 8, 12, 10, 14, 16, 18, 5, 7, 21, 9, 13, 11, 15, 17, 19};

OrcMdIntraTools IntraTools(const OrcEncoderSettings& settings) {
  if (settings.intraTrialMode == OrcIntraTrialMode::kEstimateWithHint) return {};
  // Two of these settings together could leave IntraList empty: only 8x8 and only 4x4 rule out
  // each other and 16x16 too. Intra_16x16 alone is tried instead.
  if (settings.intra16x16Only + settings.intra8x8Only + settings.intra4x4Only > 1) return {.only16x16 = true};
  return {settings.intra16x16Only, settings.intra8x8Only, settings.intra4x4Only};
}

// The order of the list under construction is that of the calls.
class ListBuilder {
 public:
  ListBuilder(const OrcEncoderSettings& settings, OrcMbClass mbClass) : settings_(settings), mbClass_(mbClass) {}

  // Does not check for room. The longest list is the B list with both transforms: direct, skip, 2
  // * 3 whole, 2 * 18 halved and 2 quadrant entries make 46.
  int Add(const OrcMbModeDesc& mode) {
    list.modes[list.count] = mode;
    return list.count++;
  }

  void AddWithEachTransform(uint8_t type) {
    if (!settings_.transform8x8Only) Add({mbClass_, type, false});
    if (settings_.transform8x8) Add({mbClass_, type, true});
  }

  void AddQuadrants(uint8_t type, const OrcMdInterTools& tools) {
    if (!tools.quadrants) return;
    AddWithEachTransform(type);
    // The last entry added, which is the one with the 8x8 transform where both are tried.
    list.quadrants = list.count - 1;
    constexpr uint8_t kWholeBlocksFirst = 4;
    // This second entry equals the first, and only its index tells them apart.
    if (settings_.subPartitionMode == kWholeBlocksFirst && tools.subPartitions)
      list.only8x8 = Add(list.modes[list.quadrants]);
  }

  OrcMdCandidateList list;

 private:
  const OrcEncoderSettings& settings_;
  OrcMbClass mbClass_;
};

// Every Intra_16x16 entry comes before the I_NxN ones, the order in which the trials take them.
OrcMdCandidateList IntraList(const OrcEncoderSettings& settings, const OrcMdIntraTools& tools) {
  ListBuilder builder(settings, OrcMbClass::kIntra);
  if (!tools.only4x4 && !tools.only8x8) {
    for (int mode = 0; mode < 4; ++mode)
      builder.Add({OrcMbClass::kIntra, static_cast<uint8_t>(OrcIntra16x16Type(mode, 0, 0)), false});
  }
  if (settings.transform8x8 && !tools.only16x16 && !tools.only4x4) builder.Add({OrcMbClass::kIntra, kOrcINxN, true});
  if (!tools.only16x16 && !tools.only8x8) builder.Add({OrcMbClass::kIntra, kOrcINxN, false});
  return builder.list;
}

OrcMdCandidateList PList(const OrcEncoderSettings& settings, const OrcMdInterTools& tools) {
  ListBuilder builder(settings, OrcMbClass::kP);
  if (tools.skip) builder.list.skip = builder.Add({OrcMbClass::kPSkip, 0, false});
  // Regular entries start at 1 behind skip, or at 0 without it.
  builder.list.firstRegular = builder.list.count;
  // Unlike the split shapes, P_16x16 gets no entry of its own for the 8x8 transform.
  if (!settings.transform8x8Only) builder.Add({OrcMbClass::kP, kOrcP16x16, false});
  if (tools.halves) {
    builder.AddWithEachTransform(kOrcP16x8);
    builder.AddWithEachTransform(kOrcP8x16);
  }
  builder.AddQuadrants(kOrcP8x8, tools);
  return builder.list;
}

OrcMdCandidateList BList(const OrcEncoderSettings& settings, const OrcMdInterTools& tools) {
  ListBuilder builder(settings, OrcMbClass::kB);
  if (tools.direct) {
    // Direct can signal the 8x8 transform only with direct8x8Inference, the condition that
    // OrcInterShape::HasTransformFlag sets.
    builder.list.direct =
        builder.Add({OrcMbClass::kB, kOrcBDirect16x16, settings.transform8x8 && settings.direct8x8Inference});
  }
  if (tools.skip) builder.list.skip = builder.Add({OrcMbClass::kBSkip, 0, false});
  builder.list.firstRegular = builder.list.count;
  for (const uint8_t type : {kOrcBL016x16, kOrcBL116x16, kOrcBBi16x16}) builder.AddWithEachTransform(type);
  if (tools.halves) {
    for (const uint8_t type : kBHalvesOrder) builder.AddWithEachTransform(type);
  }
  builder.AddQuadrants(kOrcB8x8, tools);
  return builder.list;
}

}  // namespace

OrcStatus OrcMdSettleTools(const OrcEncoderSettings& settings, OrcMdTools& tools) {
  const bool fast = settings.fastMbPath;
  const bool anyTransform = !settings.transform8x8Only;
  // Partitions below 8x8 cannot go with the 8x8 transform, so enabling that transform turns them
  // off altogether.
  const bool smallBlocks = !fast && !settings.transform8x8;
  tools.intra = IntraTools(settings);
  // With transform8x8Only the P list has no 16x16 entry, so halves are forced on, even against
  // pNo16x8, to leave it an inter mode.
  tools.p = {.skip = settings.pSkipOn && anyTransform,
             .halves = !settings.pNo16x8 || !anyTransform,
             .quadrants = !settings.pNo16x8,
             .subPartitions = smallBlocks && !settings.pNoSub8x8,
             .intra = !settings.noIntraInP};
  tools.b = {.skip = settings.bSkipOn && anyTransform,
             .direct = settings.bDirectOn && anyTransform,
             .halves = !settings.bNo16x8 || !anyTransform,
             .quadrants = !settings.bNo16x8 && settings.b8x8On,
             .subPartitions = smallBlocks && !settings.bNoSub8x8,
             .intra = !settings.noIntraInB};
  // On the fast path the B halves depend on b8x8On too, which overrides the rule for
  // transform8x8Only above.
  if (fast) tools.b.halves = tools.b.quadrants;
  tools.scaleSkip = settings.skipDistortionScale == 1 && !(fast && settings.fastUnscaledSkip);

  const OrcExcludedDirection excluded = settings.excludedDirection;
  if (excluded == OrcExcludedDirection::kList0 || excluded == OrcExcludedDirection::kList1) return OrcErrParam;
  if (fast) return OrcOk;
  if (settings.searchMode == OrcSearchMode::kPreSearch) return OrcErrParam;
  // Without transform8x8, only8x8 would leave the intra list empty, and transform8x8Only the P and
  // B lists.
  const bool needs8x8Transform = tools.intra.only8x8 || (!anyTransform && !settings.noInter);
  return needs8x8Transform && !settings.transform8x8 ? OrcErrParam : OrcOk;
}

OrcMdCandidateLists OrcMdBuildCandidateLists(const OrcEncoderSettings& settings, const OrcMdTools& tools) {
  if (settings.noInter) return {.intra = IntraList(settings, tools.intra)};
  return {IntraList(settings, tools.intra), PList(settings, tools.p), BList(settings, tools.b)};
}

}  // namespace orcane
