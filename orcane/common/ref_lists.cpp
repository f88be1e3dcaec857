/*
 * Builds the reference lists of a slice and applies the slice's modifications to them. Candidate
 * frames are sorted by a key into short-term and long-term sets, which are appended in that order,
 * as frames or as fields of alternating parity. Modification then works on the same lists: an
 * operation yields a picture number, the number is looked up, and the result is inserted at the
 * next index. Initialisation must come first, since its first entry of list 0 fills places left
 * empty.
 */
#include "orcane/common/ref_lists.h"

#include <algorithm>

namespace orcane {
namespace {

using RefList = std::array<OrcRefPicture, kRefListCapacity>;
using Marks = OrcStructure OrcPictureState::*;

constexpr Marks kShortTerm = &OrcPictureState::shortTermFields;
constexpr Marks kLongTerm = &OrcPictureState::longTermFields;

bool IsCoded(const OrcPicture& picture) { return picture.isComplete || picture.encoderCoded; }

// Reference frames in ascending order of a key; of equal keys the one added first comes first.
class OrderedFrames {
 public:
  void Add(OrcPicture* picture, int64_t key) {
    int place = count_;
    while (place > 0 && keys_[place - 1] > key) --place;
    // When full, a frame that sorts last is not added, and any other pushes out the last one.
    if (place == kCapacity) return;
    count_ = std::min(count_ + 1, kCapacity);
    for (int i = count_ - 1; i > place; --i) {
      pictures_[i] = pictures_[i - 1];
      keys_[i] = keys_[i - 1];
    }
    pictures_[place] = picture;
    keys_[place] = key;
  }

  OrcPictureSpan Pictures() const { return {pictures_.data(), static_cast<size_t>(count_)}; }

 private:
  static constexpr int kCapacity = 2 * kRefListCapacity;

  int count_ = 0;
  std::array<OrcPicture*, kCapacity> pictures_;
  std::array<int64_t, kCapacity> keys_;
};

// Appends the frames that carry `marks` in both fields, or for a field picture the marked fields in alternating
// parity, beginning with its own (8.2.4.2.5).
void Append(RefList& list, int& count, OrcPictureSpan frames, Marks marks, OrcStructure current) {
  const auto appendNext = [&](OrcPictureSpan::iterator& next, OrcStructure wanted) {
    next = std::find_if(next, frames.end(), [&](const OrcPicture* frame) { return Includes(frame->*marks, wanted); });
    if (next == frames.end() || count == kRefListCapacity) return false;
    list[count++] = {*next++, wanted};
    return true;
  };
  auto same = frames.begin();
  // A frame has no opposite side: ~kFrame is kNoField, which every set includes, so only starting
  // at the end keeps that call from appending.
  auto opposite = current == kFrame ? frames.end() : frames.begin();
  for (bool more = true; more;) {
    more = appendNext(same, current);
    // Both calls run in each round, so when one parity runs out the rest of the other follows in
    // order. For a top field and frames A, B, C, of which only B lacks a bottom mark, the list is
    // A top, A bottom, B top, C bottom, C top.
    more |= appendNext(opposite, ~current);
  }
}

// Puts the frames before the current picture nearest first, and those after it nearest first; list 0 begins with the
// former and list 1 with the latter (8.2.4.2.3, 8.2.4.2.4).
int64_t PocOrderKey(const OrcPicture& frame, OrcCurrentPicture current, int list) {
  // Exceeds any difference of two 32-bit counts, so the two sides never mix. With the current
  // count at 8 and references at 4, 6, 10 and 12, list 0 is ordered 6, 4, 10, 12 and list 1 is
  // ordered 10, 12, 6, 4.
  constexpr int64_t kOtherSide = int64_t{1} << 33;
  const int32_t poc = &frame == current.picture ? frame.Poc(~current.structure) : frame.poc;
  const int64_t distance = int64_t{poc} - current.picture->Poc(current.structure);
  const bool follows = distance > 0;
  return (follows ? distance : -distance) + (follows == (list == 1) ? 0 : kOtherSide);
}

OrcRefPicture Find(OrcPictureSpan pictures, Marks marks, int OrcPictureState::*number, int picNum,
                   OrcStructure current) {
  // A field has twice its frame's number, plus 1 when its parity is that of the current field.
  const OrcStructure wanted = current == kFrame || (picNum & 1) ? current : ~current;
  // The shift rounds down, so negative numbers work too: -3 is the same-parity field of frame
  // number -2.
  const int frameNumber = current == kFrame ? picNum : picNum >> 1;
  for (OrcPicture* picture : pictures) {
    if (Includes(picture->*marks, wanted) && picture->*number == frameNumber) return {picture, wanted};
  }
  return {};
}

// Puts `entry` at `index` and removes its later occurrence (8.2.4.3.1, 8.2.4.3.2).
void Insert(RefList& list, int active, int index, OrcRefPicture entry) {
  const auto end = list.begin() + active;
  // The search stops before the last active place, so if the entry is not found, the last one is
  // dropped. With A B C D active, inserting C at 0 gives C A B D, and inserting E gives E A B C.
  // `index` must be below `active`.
  const auto dropped = std::find(list.begin() + index, end - 1, entry);
  std::copy_backward(list.begin() + index, dropped, dropped + 1);
  list[index] = entry;
}

OrcRefPicture FirstOfStructure(const RefList& list, OrcStructure structure) {
  const auto found = std::find_if(list.begin(), list.end(), [structure](const OrcRefPicture& entry) {
    // An empty place also has structure kFrame, so the null check is needed.
    return entry.picture && entry.structure == structure;
  });
  return found != list.end() ? *found : OrcRefPicture{};
}

// A short-term picture that is not there is stood in for by the list's first entry of the current parity (8.2.4.3.1).
void OrcDpbInsertShortTerm(RefList& list, int active, int index, OrcPictureSpan pictures, int picNum,
                           OrcStructure structure) {
  // Taken before the insertion, which overwrites it when it is the only active entry.
  const OrcRefPicture first = FirstOfStructure(list, structure);
  const OrcRefPicture entry = OrcDpbFindShortTerm(pictures, picNum, structure);
  Insert(list, active, index, entry);
  if (!entry.picture) list[index] = first;
}

// 8.2.4.3.2: a long-term picture that is not there leaves its place empty.
void OrcDpbInsertLongTerm(RefList& list, int active, int index, OrcPictureSpan pictures, int longTermPicNum,
                          OrcStructure structure) {
  Insert(list, active, index, OrcDpbFindLongTerm(pictures, longTermPicNum, structure));
}

void OrcDpbReorderRefList(RefList& list, int listIndex, OrcPictureSpan pictures, const OrcSliceHeader& header,
                          int maxFrameNum) {
  const OrcStructure structure = header.Structure();
  const int currPicNum = CurrPicNum(header.frame_num, structure);
  const int maxPicNum = structure == kFrame ? maxFrameNum : 2 * maxFrameNum;
  const int active = header.ActiveRefs(listIndex);
  int picNumPred = currPicNum;
  int index = 0;
  for (const OrcListModification& operation : header.modifications[listIndex].Operations()) {
    if (operation.modification_of_pic_nums_idc == kLongTermPicNum) {
      OrcDpbInsertLongTerm(list, active, index++, pictures, operation.value, structure);
      continue;
    }
    const int difference = operation.value + 1;
    picNumPred += operation.modification_of_pic_nums_idc == kAddPicNum ? difference : -difference;
    // The mask wraps in both directions, as maxPicNum is a power of two. With maxPicNum 16 and
    // currPicNum 2, subtracting 4 gives -2, kept as 14 for the next operation; being above 2, it
    // is looked up as -2.
    picNumPred &= maxPicNum - 1;
    const int picNum = picNumPred > currPicNum ? picNumPred - maxPicNum : picNumPred;
    OrcDpbInsertShortTerm(list, active, index++, pictures, picNum, structure);
  }
}

}  // namespace

OrcRefListSet OrcDpbInitRefLists(OrcPictureSpan pictures, OrcCurrentPicture current, OrcSliceType sliceType,
                                 bool skipNonExisting) {
  const bool bipredicted = sliceType == kSliceB;
  std::array<OrderedFrames, 2> shortTerm;
  OrderedFrames longTerm;
  for (OrcPicture* frame : pictures) {
    // Only the first field of the current frame can serve the current picture.
    if (!IsCoded(*frame) || (frame == current.picture && frame->contents == current.structure)) continue;
    // The frame may still go into the short-term set below, as its fields can be marked
    // differently; Append picks out the usable ones.
    if (frame->IsLongTerm()) longTerm.Add(frame, frame->longTermFrameIdx);
    if (frame->shortTermFields == kNoField) continue;
    if (!bipredicted) {
      // Negated so that the highest frameNumWrap comes first.
      shortTerm[0].Add(frame, -frame->frameNumWrap);
    } else if (!(frame->nonExisting && skipNonExisting)) {
      for (int list = 0; list < 2; ++list) shortTerm[list].Add(frame, PocOrderKey(*frame, current, list));
    }
  }

  OrcRefListSet lists;
  for (int list = 0; list < (bipredicted ? 2 : 1); ++list) {
    Append(lists.list[list], lists.count[list], shortTerm[list].Pictures(), kShortTerm, current.structure);
    Append(lists.list[list], lists.count[list], longTerm.Pictures(), kLongTerm, current.structure);
  }
  // The comparison covers the empty places too, so lists of different lengths are never equal. For
  // a P slice the count of list 1 is zero and nothing is swapped.
  if (lists.count[1] > 1 && lists.list[0] == lists.list[1]) std::swap(lists.list[1][0], lists.list[1][1]);
  return lists;
}

void OrcDpbReorderRefLists(OrcRefListSet& lists, OrcPictureSpan pictures, const OrcSliceHeader& header,
                           int maxFrameNum) {
  // Copied now, because modifying list 0 can move or replace this entry, and list 1 needs it as
  // well.
  const OrcRefPicture standIn = lists.list[0][0];
  for (int index = 0; index < header.ListCount(); ++index) {
    RefList& list = lists.list[index];
    lists.count[index] = header.ActiveRefs(index);
    OrcDpbReorderRefList(list, index, pictures, header, maxFrameNum);
    // This also fills the places past the initial list when the slice has more active entries than
    // there were references.
    std::replace(list.begin(), list.end(), OrcRefPicture{}, standIn);
  }
}

OrcRefPicture OrcDpbFindShortTerm(OrcPictureSpan pictures, int picNum, OrcStructure current) {
  return Find(pictures, kShortTerm, &OrcPictureState::frameNumWrap, picNum, current);
}

OrcRefPicture OrcDpbFindLongTerm(OrcPictureSpan pictures, int longTermPicNum, OrcStructure current) {
  return Find(pictures, kLongTerm, &OrcPictureState::longTermFrameIdx, longTermPicNum, current);
}

OrcPicture* OrcDpbFindPrevRefByPoc(OrcPictureSpan pictures, int32_t poc) {
  OrcPicture* best = nullptr;
  for (OrcPicture* picture : pictures) {
    if (!IsCoded(*picture) || !picture->IsReference() || picture->isSecondField || picture->poc >= poc) continue;
    if (!best || picture->poc > best->poc) best = picture;
  }
  return best;
}

}  // namespace orcane
