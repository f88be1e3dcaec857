// Decoded reference picture marking (H.264 8.2.5).

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "codecs/dxva/rlm.h"

namespace kestrix::dxva {
namespace {

constexpr int kLogLevel = 0;

// vsnprintf cuts a message at 255 characters. The result goes to standard output with the level in
// front of it; the system log is not involved.
[[gnu::format(printf, 2, 3)]] void syslog(int level, const char* format, ...) {
  char message[256];
  va_list values;
  va_start(values, format);
  std::vsnprintf(message, sizeof message, format, values);
  va_end(values);
  std::printf("ERROR: syslog(%d,\"%s\")\n", level, message);
}

void WarnNotFound(int mmco, bool isField, int64_t picNum) {
  syslog(kLogLevel, "DLX warning: addNewReferenceEntry_MMCO mmcoFunc%d%s pic %d not found\n", mmco,
         isField ? "_field" : "", static_cast<int>(picNum));
}

// The subtraction is done in 64 bits because overflow of int32_t is undefined. The cast back
// wraps, so INT32_MAX minus -1 gives INT32_MIN.
int32_t WrappingDifference(int32_t a, int32_t b) { return static_cast<int32_t>(int64_t{a} - b); }

}  // namespace

int AVC_RLM::countReferences(Term term) const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [term](const AVC_RLMEntry& entry) {
    return entry.IsReference() && entry.isLongTerm == term;
  }));
}

// Asked before the current picture is marked, so a count equal to num_ref_frames_ already means
// there is no place for it. addNewReferenceEntry compares with <= because it checks after the
// marking.
bool AVC_RLM::isFull() const { return references().count >= num_ref_frames_; }

// The current entry is a reference this early only if its first field has been marked. The second
// field shares that entry and needs no place of its own.
bool AVC_RLM::isSecondField(const AVC_SliceHeader& header) const {
  return header.field_pic_flag && current_->IsReference();
}

// Fields are numbered at twice the rate of frames, and a field of the same parity gets the odd
// number: FrameNum 5 gives 5 for a frame and 11 for a field.
int32_t AVC_RLM::currPicNum(const AVC_SliceHeader& header) const {
  return header.field_pic_flag ? 2 * current_->FrameNum + 1 : current_->FrameNum;
}

// A frame operation matches only entries that are whole frames, a field operation only a field
// still marked as reference. The parity in the result tells unmark which field was meant. With no
// match the entry is null, which callers must test.
AVC_RLM::Found AVC_RLM::find(Term term, int64_t picNum, bool isField) {
  for (AVC_RLMEntry& entry : entries()) {
    if (!entry.IsReference() || entry.isLongTerm != term) continue;
    if (!isField && entry.IsFrame() && (term == kLongTerm ? entry.LongTermPicNum : entry.PicNum) == picNum) {
      return {&entry};
    }
    for (const int parity : {0, 1}) {
      if (isField && entry.fieldIsReference[parity] && entry.fieldPicNum[parity] == picNum) return {&entry, parity};
    }
  }
  return {};
}

// Null when there is no short-term reference. Among equal FrameNumWrap values the later entry
// wins.
AVC_RLMEntry* AVC_RLM::oldestShortTerm() {
  AVC_RLMEntry* oldest = nullptr;
  for (AVC_RLMEntry& entry : entries()) {
    if (!entry.IsReference() || entry.isLongTerm) continue;
    if (!oldest || entry.FrameNumWrap <= oldest->FrameNumWrap) oldest = &entry;
  }
  return oldest;
}

// The surface index must be noted before the entry is reset, or the surface could not be reported
// as free.
void AVC_RLM::release(AVC_RLMEntry& entry) {
  released_[entry.surfaceIndex] = true;
  entry = {};
}

template <class Predicate>
void AVC_RLM::releaseIf(Predicate predicate) {
  // The current entry is spared even if it matches, because its first field may already be marked.
  for (AVC_RLMEntry& entry : entries()) {
    if (&entry != current_ && entry.IsReference() && predicate(entry)) release(entry);
  }
}

// An operation on a frame frees the entry at once. One on a field clears that parity and frees the
// entry only when the opposite parity is no longer a reference either.
void AVC_RLM::unmark(Found found, bool isField) {
  found.entry->fieldIsReference[found.parity] = false;
  if (!isField || !found.entry->fieldIsReference[1 - found.parity]) release(*found.entry);
}

// A field sets only its own parity, so marking the second field adds to what the first has set. A
// frame sets both.
void AVC_RLM::markCurrent(const AVC_SliceHeader& header, bool isLongTerm) {
  current_->state = AVC_RLMEntry::State::kReference;
  current_->PicNum = current_->FrameNum;
  current_->isLongTerm = isLongTerm;
  current_->fieldIsReference[header.bottom_field_flag] = true;
  if (!header.field_pic_flag) current_->fieldIsReference = {true, true};
}

// Belongs before the marking: mmcoFunc5 rebases the counts stored here and resets the same prev
// values, and storing them afterwards would undo that.
bool AVC_RLM::storeCurrentPicture() {
  if (!current_) return false;
  current_->FrameNum = static_cast<int32_t>(prevFrameNum_);
  current_->counts = counts_;
  prevPicOrderCntMsb_ = PicOrderCntMsb_;
  prevPicOrderCntLsb_ = pic_order_cnt_lsb_;
  return true;
}

// Needs a current picture. `released` receives the surfaces freed by this call even when the
// result is false.
bool AVC_RLM::addNewReferenceEntry(const AVC_Slice& slice, SurfaceSet& released) {
  bool marked = true;
  if (slice.nal.IsIdr()) {
    markIdrPicture(slice.header);
  } else if (slice.header.marking.adaptive_ref_pic_marking_mode_flag) {
    marked = addNewReferenceEntry_MMCO(slice.header);
  } else {
    marked = addNewReferenceEntry_SW(slice.header);
  }
  released = std::exchange(released_, {});

  if (references().count <= num_ref_frames_) return marked;
  syslog(kLogLevel, "DLX error: addNewReferenceEntry, long_term (%d)+ short_term (%d) > num_ref (%d) \n",
         countReferences(kLongTerm), countReferences(kShortTerm), static_cast<int>(num_ref_frames_));
  return false;
}

void AVC_RLM::markIdrPicture(const AVC_SliceHeader& header) {
  releaseIf([](const AVC_RLMEntry&) { return true; });
  markCurrent(header, header.marking.long_term_reference_flag);
}

// When all places are taken, the oldest short-term reference gives way: with FrameNumWrap 3, 4, 5
// and 6 and four places, 3 goes. If only long-term references are held, the current picture stays
// unmarked.
bool AVC_RLM::addNewReferenceEntry_SW(const AVC_SliceHeader& header) {
  if (!isSecondField(header) && isFull()) {
    AVC_RLMEntry* oldest = oldestShortTerm();
    if (!oldest) {
      syslog(kLogLevel, "DLX error: addNewReferenceEntry_SW, one entry to release \n");
      return false;
    }
    release(*oldest);
  }
  markCurrent(header, false);
  return true;
}

bool AVC_RLM::addNewReferenceEntry_MMCO(const AVC_SliceHeader& header) {
  using Marking = AVC_DecRefPicMarking;
  // Starts from the entry so that a second field keeps the long-term status its first field was
  // given.
  bool isLongTerm = current_->isLongTerm;
  // The operations run in stream order, since each may depend on what the one before has released
  // or renumbered.
  for (const Operation& operation : std::span(header.marking.operations).first(header.marking.mmcoCount)) {
    switch (operation.memory_management_control_operation) {
      case Marking::kUnmarkShortTerm:
        mmcoFunc1(header, operation);
        break;
      case Marking::kUnmarkLongTerm:
        mmcoFunc2(header, operation);
        break;
      case Marking::kToLongTerm:
        mmcoFunc3(header, operation);
        break;
      case Marking::kTrimLongTerm:
        mmcoFunc4(operation);
        break;
      case Marking::kReset:
        mmcoFunc5(header);
        break;
      case Marking::kCurrentToLongTerm:
        mmcoFunc6(operation);
        isLongTerm = true;
        break;
    }
  }

  // A stream that has lost pictures may not have made room.
  bool hasRoom = isSecondField(header) || !isFull();
  if (AVC_RLMEntry* oldest = hasRoom ? nullptr : oldestShortTerm()) {
    syslog(kLogLevel, "DLX warning: addNewReferenceEntry_MMCO force release %d\n", oldest->FrameNumWrap);
    release(*oldest);
    hasRoom = true;
  }
  if (!hasRoom) syslog(kLogLevel, "DLX error: addNewReferenceEntry_MMCO no short term found ... \n");
  // Unlike in addNewReferenceEntry_SW, the picture is marked even without room, and the result
  // reports the excess.
  markCurrent(header, isLongTerm);
  return hasRoom;
}

void AVC_RLM::mmcoFunc1(const AVC_SliceHeader& header, const Operation& operation) {
  // With a current number of 10 and a coded difference of 2, the target is 7. In 64 bits a huge
  // coded difference cannot wrap round to a valid number.
  const int64_t picNumX = int64_t{currPicNum(header)} - operation.difference_of_pic_nums_minus1 - 1;
  if (const Found found = find(kShortTerm, picNumX, header.field_pic_flag); found.entry) {
    return unmark(found, header.field_pic_flag);
  }
  syslog(kLogLevel,
         header.field_pic_flag ? "DLX warning: addNewReferenceEntry_MMCO mmcoFunc1_field pic %d not found, cur = %d\n"
                               : "DLX warning: addNewReferenceEntry_MMCO mmcoFunc1 not found requested %d, curr = %d\n",
         static_cast<int>(picNumX), currPicNum(header));
}

void AVC_RLM::mmcoFunc2(const AVC_SliceHeader& header, const Operation& operation) {
  const Found found = find(kLongTerm, operation.long_term_pic_num, header.field_pic_flag);
  if (!found.entry) return WarnNotFound(2, header.field_pic_flag, operation.long_term_pic_num);
  unmark(found, header.field_pic_flag);
}

void AVC_RLM::mmcoFunc3(const AVC_SliceHeader& header, const Operation& operation) {
  const bool isField = header.field_pic_flag;
  // The index is taken from its present holder first, so that no two entries share it after the
  // assignment below.
  releaseIf([&](const AVC_RLMEntry& entry) {
    return entry.isLongTerm && entry.LongTermFrameIdx == operation.long_term_frame_idx && (isField || entry.IsFrame());
  });
  const int64_t picNumX = int64_t{currPicNum(header)} - operation.difference_of_pic_nums_minus1 - 1;
  AVC_RLMEntry* entry = find(kShortTerm, picNumX, isField).entry;
  if (!entry) return WarnNotFound(3, isField, picNumX);

  // Long-term status belongs to the entry, not to a field, so a complete frame is converted by a
  // pair of field operations. The first only sets the pending flag and leaves the entry
  // short-term, where the second can still find it; the second clears the flag and converts. An
  // entry that is not a complete frame is converted at once.
  if (isField) pendingFieldLongTerm_ = entry->IsFrame() && !pendingFieldLongTerm_;
  if (isField && pendingFieldLongTerm_) return;
  entry->isLongTerm = true;
  entry->LongTermFrameIdx = operation.long_term_frame_idx;
  numberEntry(*entry, header.bottom_field_flag);  // A later operation of this header may name it.
}

void AVC_RLM::mmcoFunc4(const Operation& operation) {
  // A value of 2 keeps indices 0 and 1; 0 releases every long-term reference but the current
  // picture.
  releaseIf([&](const AVC_RLMEntry& entry) {
    return entry.isLongTerm && entry.LongTermFrameIdx >= operation.max_long_term_frame_idx_plus1;
  });
}

// The picture counts from now on as the first of a new sequence (H.264 8.2.1).
void AVC_RLM::mmcoFunc5(const AVC_SliceHeader& header) {
  releaseIf([](const AVC_RLMEntry&) { return true; });
  AVC_OrderCounts& counts = current_->counts;
  // The counts are made relative to the picture's own: top 100, bottom 101 and picture 100 become
  // 0, 1 and 0. The right side is evaluated in full before the assignment, so it still sees the
  // old values.
  counts = {0, WrappingDifference(counts.TopFieldOrderCnt, counts.PicOrderCnt),
            WrappingDifference(counts.BottomFieldOrderCnt, counts.PicOrderCnt)};
  current_->FrameNum = 0;
  prevFrameNum_ = prevFrameNumOffset_ = prevPicOrderCntMsb_ = 0;
  // Reads the top count as already rebased above.
  prevPicOrderCntLsb_ = header.bottom_field_flag ? 0 : counts.TopFieldOrderCnt;
}

void AVC_RLM::mmcoFunc6(const Operation& operation) {
  // If the first field of this picture already holds the index, it keeps it, because releaseIf
  // passes over the current entry.
  releaseIf([&](const AVC_RLMEntry& entry) {
    return entry.isLongTerm && entry.LongTermFrameIdx == operation.long_term_frame_idx;
  });
  current_->LongTermFrameIdx = operation.long_term_frame_idx;
}

}  // namespace kestrix::dxva
