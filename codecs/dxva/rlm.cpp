// Entries, picture numbers and order counts.

#include "codecs/dxva/rlm.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace kestrix::dxva {
namespace {

// expectedPicOrderCnt (H.264 8.2.1.2).
uint32_t ExpectedCount(const AVC_SPS& sps, uint32_t absFrameNum, bool isReference) {
  // An entry of the cycle is the step in count from one reference frame to the next. With the
  // cycle {2, 4}, no offset and absFrameNum 4, one whole cycle gives 6 and the first two entries
  // of the next give 6 more, so the result is 12.
  const std::span cycle = std::span(sps.offset_for_ref_frame).first(sps.num_ref_frames_in_pic_order_cnt_cycle);
  const uint32_t offset = isReference ? 0 : sps.offset_for_non_ref_pic;
  if (!isReference && absFrameNum > 0) --absFrameNum;
  if (cycle.empty() || absFrameNum == 0) return offset;

  const auto sumOfFirst = [&](size_t count) { return std::accumulate(cycle.begin(), cycle.begin() + count, 0u); };
  const auto length = static_cast<uint32_t>(cycle.size());
  return (absFrameNum - 1) / length * sumOfFirst(length) + sumOfFirst((absFrameNum - 1) % length + 1) + offset;
}

}  // namespace

bool AVC_RLM::findFreeBuffer(int32_t surfaceIndex) {
  current_ = nullptr;
  for (AVC_RLMEntry& entry : entries()) {
    if (entry.state != AVC_RLMEntry::State::kFree) continue;
    // The assignment resets every other member, so nothing of the entry's former picture, such as
    // its long-term state, survives.
    entry = {.state = AVC_RLMEntry::State::kCurrent, .surfaceIndex = surfaceIndex};
    current_ = &entry;
    return true;
  }
  std::printf("Buffer management ERROR, couldn't find any available reference buffer\n");
  return false;
}

AVC_References AVC_RLM::references() const {
  AVC_References references;
  for (const AVC_RLMEntry& entry : entries_) {
    // This cannot overflow, as both arrays have the same size. The pointers lead into this object,
    // so they must not outlive it, and later marking shows through them.
    if (entry.IsReference()) references.entries[references.count++] = &entry;
  }
  return references;
}

void AVC_RLM::numberEntry(AVC_RLMEntry& entry, bool currentIsBottom) {
  const int64_t number =
      entry.isLongTerm ? (entry.LongTermPicNum = entry.LongTermFrameIdx) : (entry.PicNum = entry.FrameNumWrap);
  // A field of the current field's parity gets the odd number. With number 5 and a bottom field as
  // the current one, top gets 10 and bottom 11.
  entry.fieldPicNum = {2 * number + !currentIsBottom, 2 * number + currentIsBottom};
}

void AVC_RLM::computePicNums(const AVC_SPS& sps, const AVC_SliceHeader& header) {
  for (AVC_RLMEntry& entry : entries()) {
    if (!entry.IsReference()) continue;
    // A FrameNum above the current one comes from before the last wrap. With MaxFrameNum 16 and
    // frame_num 2, a FrameNum of 15 becomes -1 and so sorts as older.
    const bool wrapped = entry.FrameNum > static_cast<int32_t>(header.frame_num);
    entry.FrameNumWrap = entry.FrameNum - (wrapped ? sps.MaxFrameNum() : 0);
    numberEntry(entry, header.bottom_field_flag);
  }
}

// H.264 8.2.1.1.
uint32_t AVC_RLM::countFromLsb(const AVC_SPS& sps, const AVC_Slice& slice) {
  if (slice.nal.IsIdr()) prevPicOrderCntMsb_ = prevPicOrderCntLsb_ = 0;
  const int32_t maxLsb = 16 << sps.log2_max_pic_order_cnt_lsb_minus4;
  pic_order_cnt_lsb_ = slice.header.pic_order_cnt_lsb;
  const auto step = static_cast<int32_t>(pic_order_cnt_lsb_ - prevPicOrderCntLsb_);
  // A jump of half the range or more means that the lsb wrapped. With maxLsb 16, going from 14 to
  // 2 is a step of -12, so the msb grows by 16 and the count is 18.
  PicOrderCntMsb_ = prevPicOrderCntMsb_ + (step <= -maxLsb / 2 ? maxLsb : step > maxLsb / 2 ? -maxLsb : 0);
  return PicOrderCntMsb_ + pic_order_cnt_lsb_;
}

// H.264 8.2.1.2 and 8.2.1.3.
uint32_t AVC_RLM::countFromFrameNum(const AVC_SPS& sps, const AVC_Slice& slice) {
  if (slice.nal.IsIdr()) {
    prevFrameNumOffset_ = 0;
  } else if (prevFrameNum_ > slice.header.frame_num) {
    // This needs the frame_num of the picture before, so decodePicOrderCnt() replaces
    // prevFrameNum_ only after this call.
    prevFrameNumOffset_ += sps.MaxFrameNum();
  }
  const uint32_t absFrameNum = prevFrameNumOffset_ + slice.header.frame_num;
  if (sps.pic_order_cnt_type == 1) return ExpectedCount(sps, absFrameNum, slice.nal.IsReference());
  return slice.nal.IsIdr() ? 0 : 2 * absFrameNum - !slice.nal.IsReference();
}

AVC_OrderCounts AVC_RLM::decodePicOrderCnt(const AVC_SPS& sps, const AVC_Slice& slice) {
  const AVC_SliceHeader& header = slice.header;
  const uint32_t base = sps.pic_order_cnt_type == 0 ? countFromLsb(sps, slice) : countFromFrameNum(sps, slice);
  prevFrameNum_ = header.frame_num;

  // The offsets that belong to another pic_order_cnt_type, or only to frames, are 0.
  const uint32_t top = base + header.delta_pic_order_cnt[0];
  const uint32_t bottom =
      top + header.delta_pic_order_cnt_bottom + sps.offset_for_top_to_bottom_field + header.delta_pic_order_cnt[1];
  if (!header.field_pic_flag) {
    // The minimum is taken on signed values, or a count of -2 would pass for a huge one.
    counts_ = {std::min<int32_t>(top, bottom), static_cast<int32_t>(top), static_cast<int32_t>(bottom)};
  } else if (header.bottom_field_flag) {
    counts_.PicOrderCnt = counts_.BottomFieldOrderCnt = static_cast<int32_t>(bottom);
  } else {
    counts_.PicOrderCnt = counts_.TopFieldOrderCnt = static_cast<int32_t>(top);
  }

  if (slice.nal.IsIdr() && counts_.PicOrderCnt != 0) {
    std::printf("AVC_rlm: Error for IDR PicOrderCnt %d, should be zero.\n", counts_.PicOrderCnt);
  }
  return counts_;
}

}  // namespace kestrix::dxva
