/*
 * Works out the 4x4 and 8x8 weights for a picture in two stages, the sequence set first and the
 * picture set on top of it. One routine resolves either set, and the caller chooses what its
 * absent luma lists fall back to.
 */
#include "orcane/common/scaling_lists.h"

namespace orcane {
namespace {

constexpr OrcScalingLists kDefaultLists = {
    {kDefault4x4Intra, kDefault4x4Intra, kDefault4x4Intra, kDefault4x4Inter, kDefault4x4Inter, kDefault4x4Inter},
    {kDefault8x8Intra, kDefault8x8Inter}};

constexpr OrcScalingLists kFlatLists = [] {
  OrcScalingLists lists;
  for (auto& list : lists.list4x4) list.fill(kFlatWeightScale);
  for (auto& list : lists.list8x8) list.fill(kFlatWeightScale);
  return lists;
}();

// An absent luma list comes from `fallBack`, an absent chroma list repeats the one before it.
OrcScalingLists Resolve(const OrcScalingMatrixSyntax& syntax, const OrcScalingLists& fallBack) {
  OrcScalingLists lists = fallBack;
  const auto sourceOf = [&syntax](int i) -> const OrcScalingLists& {
    return syntax.useDefaultScalingMatrixFlag[i] ? kDefaultLists : syntax.lists;
  };
  for (int i = 0; i < 6; ++i) {
    if (syntax.scaling_list_present_flag[i]) {
      lists.list4x4[i] = sourceOf(i).list4x4[i];
    } else if (i % 3 != 0) {
      // Ascending order matters, since the list before must already be resolved: with only list 0
      // present, 1 and 2 both repeat it, while 3 keeps the fall-back.
      lists.list4x4[i] = lists.list4x4[i - 1];
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (syntax.scaling_list_present_flag[6 + i]) lists.list8x8[i] = sourceOf(6 + i).list8x8[i];
  }
  return lists;
}

}  // namespace

OrcScalingLists OrcResolveScalingLists(const OrcSps& sps, const OrcPps& pps) {
  if (!sps.seq_scaling_matrix_present_flag) {
    // A picture matrix without a sequence matrix falls back to the default lists, not to the flat
    // ones.
    return pps.pic_scaling_matrix_present_flag ? Resolve(pps.scaling, kDefaultLists) : kFlatLists;
  }
  const OrcScalingLists sequenceLists = Resolve(sps.scaling, kDefaultLists);
  return pps.pic_scaling_matrix_present_flag ? Resolve(pps.scaling, sequenceLists) : sequenceLists;
}

}  // namespace orcane
