// The inter forms of mb_pred() and sub_mb_pred() (H.264 7.3.5.1 and 7.3.5.2) for either entropy coder. Each vector is
// completed as soon as its difference has been read, straight in the picture's store.

#pragma once

#include "orcane/common/mv_prediction.h"
#include "orcane/decoder/macroblock/slice_context.h"

namespace orcane {

// Lives for one macroblock. A value out of range is replaced by 0 and noted, so that the motion is always usable.
template <class Parser>
class OrcMotionSyntax {
 public:
  OrcMotionSyntax(Parser& parser, const OrcMbContext& context, const OrcSliceView& view, OrcPartMotion& motion)
      : parser_(parser), context_(context), view_(view), motion_(motion) {}

  // For a macroblock of class P or B whose record has its type.
  void Parse(OrcSliceType sliceType) {
    const int type = context_.mbCurr->mbTypeInClass;
    const OrcMbTypeInfo& info = sliceType == kSliceB ? kOrcBMbTypes[type] : kOrcPMbTypes[type];
    if (!OrcMbSetupPartitions(info)) return;
    if (info.layout == kOrcLayout16x16) {
      Partitions<4, 4>(info);
    } else if (info.layout == kOrcLayout16x8) {
      Partitions<4, 2>(info);
    } else if (info.layout == kOrcLayout8x16) {
      Partitions<2, 4>(info);
    } else {
      Quadrants(sliceType, sliceType == kSliceP && type == kOrcP8x8Ref0);
    }
  }

  bool Failed() const { return failed_; }

  // Whether a sub_mb_type divides its quadrant, which rules out the 8x8 transform.
  bool HasSmallPartitions() const { return hasSmallPartitions_; }

 private:
  static constexpr bool kMbaff = Parser::kMbaff;

  int Checked(unsigned value, size_t count) {
    if (value < count) return static_cast<int>(value);
    failed_ = true;
    return 0;
  }

  void Direct(uint8_t quadrants) {
    context_.mbCurr->directQuadrants = quadrants;
    view_.direct.template OrcMvpDirectVectors<kMbaff>(context_, motion_);
  }

  // What mb_type alone gives (Tables 7-13 and 7-14): the layout of the partitions, or the direct motion of
  // B_Direct_16x16, after which nothing is left to read (false). The layout of the types with quadrants comes with
  // their sub_mb_type.
  [[gnu::always_inline]] bool OrcMbSetupPartitions(const OrcMbTypeInfo& info) {
    if (OrcHasQuadrants(info.layout)) return true;
    if (info.predDir[0] == kOrcPredDirect) {
      Direct(15);
      return false;
    }
    motion_.layout = info.layout;
    return true;
  }

  [[gnu::always_inline]] void ReadRefIdx(int list, OrcPartition part, OrcPredDir direction, int count) {
    int index = kOrcRefUnused;
    if (OrcUsesList(direction, list))
      index = count > 1 ? Checked(parser_.RefIdx(context_, motion_, list, part, count), count) : 0;
    motion_.SetRefIdx(list, part, index);
  }

  [[gnu::always_inline]] void ReadMv(int list, OrcPartition part) {
    const int refIdx = motion_.refIdx[list][OrcQuadrantAt(part.x, part.y)];
    OrcMv mv = {};
    if (refIdx >= 0)
      mv = OrcMvpPredictPartition<kMbaff>(context_, motion_, list, part, refIdx) + parser_.Mvd(context_, list, part);
    motion_.SetMv(list, part, mv);
  }

  // With the shape known at compile time, every choice of neighbour is made by the compiler.
  template <int kWidth, int kHeight>
  void Partitions(const OrcMbTypeInfo& info) {
    constexpr bool kHasSecond = kWidth != kHeight;
    constexpr OrcPartition kFirst = {0, 0, kWidth, kHeight}, kSecond = {4 - kWidth, 4 - kHeight, kWidth, kHeight};
    for (int list = 0; list < 2; ++list) {
      const int count = view_.references.lists.count[list];
      ReadRefIdx(list, kFirst, info.predDir[0], count);
      if (kHasSecond) ReadRefIdx(list, kSecond, info.predDir[1], count);
    }
    for (int list = 0; list < 2; ++list) {
      ReadMv(list, kFirst);
      if (kHasSecond) ReadMv(list, kSecond);
    }
  }

  // From the four sub_mb_type, out of the slice's table `types`: the directions of the quadrants, their direct
  // motion and the layout.
  [[gnu::always_inline]] void OrcMbSetupSubPartitions(std::span<const OrcSubMbTypeInfo> types,
                                                      const unsigned (&codes)[4], OrcPredDir (&directions)[4]) {
    unsigned splits = 0, directQuadrants = 0, directSplits = 0;
    for (int k = 0; k < 4; ++k) {
      const OrcSubMbTypeInfo info = types[Checked(codes[k], types.size())];
      directions[k] = info.predDir;
      splits |= info.split << 2 * k;
      if (info.predDir != kOrcPredDirect) continue;
      directQuadrants |= 1 << k;
      directSplits |= 3 << 2 * k;
    }
    hasSmallPartitions_ = splits != 0;
    if (directQuadrants != 0) {
      Direct(static_cast<uint8_t>(directQuadrants));
      if (OrcHasQuadrants(motion_.layout)) splits |= motion_.layout & directSplits;
    }
    motion_.layout = static_cast<OrcLayout>(splits);
  }

  void Quadrants(OrcSliceType sliceType, bool firstReferenceOnly) {
    const auto types = sliceType == kSliceB ? std::span<const OrcSubMbTypeInfo>(kOrcBSubMbTypes)
                                            : std::span<const OrcSubMbTypeInfo>(kOrcPSubMbTypes);
    unsigned codes[4];
    (parser_.*Parser::kSubMbTypes)(sliceType, codes);
    OrcPredDir directions[4];
    OrcMbSetupSubPartitions(types, codes, directions);
    for (int list = 0; list < 2; ++list) {
      const int count = firstReferenceOnly ? 1 : view_.references.lists.count[list];
      for (int k = 0; k < 4; ++k)
        if (directions[k] != kOrcPredDirect) ReadRefIdx(list, OrcQuadrant(k), directions[k], count);
    }
    for (int list = 0; list < 2; ++list) {
      if (list == 1 && sliceType == kSliceP) return motion_.SetMv(1, kOrcWholeMb, OrcMv{});
      for (const OrcPartition part : OrcPartShapeMap[motion_.layout])
        if (directions[OrcQuadrantAt(part.x, part.y)] != kOrcPredDirect) ReadMv(list, part);
    }
  }

  Parser& parser_;
  const OrcMbContext& context_;
  const OrcSliceView& view_;
  OrcPartMotion& motion_;
  bool failed_ = false;
  bool hasSmallPartitions_ = false;
};

}  // namespace orcane
