/*
 * Builds the reference picture lists of a slice as positions in AVC_References.
 * buildInitialRefLists sorts the references into the default order and cuts each list to its
 * active length; reorder_list then applies the commands of the header to one list. It has to be
 * called after the first, as it edits that order in place.
 */
#include "codecs/dxva/ref_lists.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>

namespace kestrix::dxva {
namespace {

// A group, and the rank inside it.
using SortKey = std::pair<int, int64_t>;

// Long-term pictures form the last group, by rising number. P slices negate PicNum to put the
// newest first. For B slices with a current count of 8 and references at 4, 6, 10 and 12, list 0
// becomes 6, 4, 10, 12 and list 1 becomes 10, 12, 6, 4.
SortKey KeyOf(const AVC_RLMEntry& entry, const AVC_SliceHeader& header, int listIndex, int32_t currentOrderCount) {
  if (entry.isLongTerm) return {2, entry.LongTermPicNum};
  if (header.slice_type == AVC_SliceHeader::kP) return {0, -entry.PicNum};

  // List 0 begins with the past and list 1 with the future, the nearest first in each.
  const int64_t ahead = int64_t{entry.counts.PicOrderCnt} - currentOrderCount;
  const int64_t distance = listIndex == 0 ? -ahead : ahead;
  return distance > 0 ? SortKey{0, distance} : SortKey{1, -distance};
}

// Only pictures with a top field are listed.
bool IsListed(const AVC_RLMEntry& entry) { return entry.fieldIsReference[0]; }

void Cut(AVC_RefList& list, const AVC_SliceHeader& header, int listIndex) {
  // Only shortens: a list with fewer pictures than the header allows keeps its count.
  list.count = std::min<size_t>(list.count, header.num_ref_idx_active_minus1[listIndex] + 1);
}

std::optional<AVC_RefListEntry> Find(const AVC_References& references, bool isLongTerm, int64_t picNum) {
  for (AVC_RefListEntry i = 0; i < references.count; ++i) {
    const AVC_RLMEntry& entry = *references.entries[i];
    if (!IsListed(entry) || entry.isLongTerm != isLongTerm) continue;
    if ((isLongTerm ? entry.LongTermPicNum : entry.PicNum) == picNum) return i;
  }
  std::printf("Error in reorder_list, couldn't find %s term reference with PicNum %d \n", isLongTerm ? "long" : "short",
              static_cast<int>(picNum));
  return std::nullopt;
}

// Earlier places keep the picture, so a list may hold it several times.
void MoveTo(AVC_RefList& list, size_t refIdx, AVC_RefListEntry picture) {
  AVC_RefListEntry* const place = list.begin() + refIdx;
  // Moving picture 3 to place 1 in 0, 1, 2, 3 first closes its gap, leaving 0, 1, 2, then shifts
  // the tail up to give 0, 3, 1, 2. If the picture was not in the tail, the list grows by one, so
  // the array needs a spare place until Cut runs.
  AVC_RefListEntry* const end = std::remove(place, list.end(), picture);
  std::copy_backward(place, end, end + 1);
  *place = picture;
  list.count = end + 1 - list.begin();
}

}  // namespace

AVC_RefLists buildInitialRefLists(const AVC_References& references, const AVC_SliceHeader& header,
                                  int32_t currentOrderCount) {
  AVC_RefLists lists;
  for (int listIndex = 0; listIndex < header.ListCount(); ++listIndex) {
    AVC_RefList& list = lists[listIndex];
    for (AVC_RefListEntry i = 0; i < references.count; ++i) {
      if (IsListed(*references.entries[i])) list.entries[list.count++] = i;
    }
    const auto rank = [&](AVC_RefListEntry i) {
      return std::pair(KeyOf(*references.entries[i], header, listIndex, currentOrderCount), i);
    };
    // The position breaks ties between equal keys, since std::sort promises no order for them.
    std::sort(list.begin(), list.end(), [&](AVC_RefListEntry a, AVC_RefListEntry b) { return rank(a) < rank(b); });
  }

  // H.264 8.2.4.2.3 compares the whole lists, before they are cut.
  if (lists[1].count > 1 && lists[0].entries == lists[1].entries) std::swap(lists[1].entries[0], lists[1].entries[1]);
  for (const int listIndex : {0, 1}) Cut(lists[listIndex], header, listIndex);
  return lists;
}

bool reorder_list(const AVC_References& references, const AVC_SPS& sps, const AVC_SliceHeader& header, int listIndex,
                  AVC_RefList& list) {
  using Reordering = AVC_RefPicListReordering;
  const Reordering& reordering = header.reordering[listIndex];
  const int32_t maxPicNum = header.MaxPicNum(sps);
  const auto currPicNum = static_cast<int32_t>(header.field_pic_flag ? 2 * header.frame_num + 1 : header.frame_num);
  int32_t picNumPred = currPicNum;
  size_t refIdx = 0;
  for (const Reordering::Command& command : std::span(reordering.commands).first(reordering.count)) {
    const uint32_t idc = command.reordering_of_pic_nums_idc;
    if (idc > Reordering::kLongTerm) continue;
    int64_t picNum = command.long_term_pic_num;
    if (idc != Reordering::kLongTerm) {
      const auto step = static_cast<int32_t>(command.abs_diff_pic_num_minus1 + 1);
      // maxPicNum is a power of two, so the mask wraps in both directions. With 16 as the maximum
      // and a current number of 2, subtracting 5 gives -3, which becomes 13; the next line turns
      // it back into PicNum -3, a picture from before the wrap. The prediction stays at 13 for the
      // next command, and long-term commands leave it alone.
      picNumPred = (idc == Reordering::kAdd ? picNumPred + step : picNumPred - step) & (maxPicNum - 1);
      picNum = picNumPred > currPicNum ? picNumPred - maxPicNum : picNumPred;
    }
    const std::optional<AVC_RefListEntry> picture = Find(references, idc == Reordering::kLongTerm, picNum);
    // The list may already be partly reordered at this point and must not be used after a false
    // result.
    if (!picture) return false;
    MoveTo(list, refIdx++, *picture);
    Cut(list, header, listIndex);
  }
  return true;
}

}  // namespace kestrix::dxva
