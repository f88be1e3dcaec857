/*
 * Derives picture order counts by the three methods of H.264 8.2.1. Type 0 extends the coded low
 * bits with a high part kept in the state; types 1 and 2 start from frame_num, extended by an
 * offset that grows when it wraps. Pictures must come in decoding order, since each is measured
 * against the state that earlier ones left.
 */
#include "orcane/decoder/pictures/poc.h"

#include <numeric>

namespace orcane {
namespace {

OrcFieldCounts Counts(OrcStructure structure, uint32_t top, uint32_t bottom) {
  return {static_cast<int32_t>(structure == kBottomField ? bottom : top),
          static_cast<int32_t>(structure == kTopField ? top : bottom)};
}

OrcFieldCounts OrcPocType0(const OrcSps& sps, const OrcSliceHeader& header, OrcPocState& state) {
  const int maxLsb = sps.MaxPicOrderCntLsb();
  // Taken in 64 bits, because subtracting the unsigned `prevPocLsb` in 32 would turn a negative
  // step into a huge positive one.
  const int64_t step = int64_t{header.pic_order_cnt_lsb} - state.prevPocLsb;
  uint32_t msb = state.prevPocMsb;
  // A large jump means that the low bits wrapped. With maxLsb 16 and msb 0, 14 to 2 is a step of
  // -12, so the count is 16 + 2 = 18; 2 to 14 is +12, so it is -16 + 14 = -2. A step of exactly -8
  // counts as a wrap, +8 does not.
  if (step <= -maxLsb / 2) msb += maxLsb;
  if (step > maxLsb / 2) msb -= maxLsb;
  if (header.IsReference()) {
    state.prevPocMsb = msb;
    state.prevPocLsb = header.pic_order_cnt_lsb;
  }
  const uint32_t count = msb + header.pic_order_cnt_lsb;
  return Counts(header.Structure(), count, count + header.delta_pic_order_cnt_bottom);
}

// FrameNumOffset + frame_num.
uint32_t AbsoluteFrameNum(const OrcSps& sps, int frameNum, OrcPocState& state) {
  // An equal number, as in the second field of a frame, is no wrap.
  if (frameNum < state.prevFrameNum) state.prevFrameNumOffset += sps.MaxFrameNum();
  state.prevFrameNum = frameNum;
  return state.prevFrameNumOffset + frameNum;
}

uint32_t ExpectedPicOrderCnt(const OrcSps& sps, uint32_t absFrameNum, bool isReference) {
  const uint32_t cycleLength = sps.num_ref_frames_in_pic_order_cnt_cycle;
  const auto sumOfOffsets = [&sps](uint32_t count) {
    return std::accumulate(sps.offset_for_ref_frame.begin(), sps.offset_for_ref_frame.begin() + count, uint32_t{0});
  };
  const uint32_t offset = isReference ? 0 : sps.offset_for_non_ref_pic;
  if (!isReference && absFrameNum > 0) --absFrameNum;
  if (cycleLength == 0 || absFrameNum == 0) return offset;
  const uint32_t cycles = (absFrameNum - 1) / cycleLength;
  // Whole cycles, then the part of the current one. With offsets {2, 4} and absFrameNum 3, that is
  // 1 * 6 + 2 = 8.
  return offset + cycles * sumOfOffsets(cycleLength) + sumOfOffsets((absFrameNum - 1) % cycleLength + 1);
}

OrcFieldCounts OrcPocType1(const OrcSps& sps, const OrcSliceHeader& header, OrcPocState& state) {
  const uint32_t absFrameNum = AbsoluteFrameNum(sps, header.frame_num, state);
  const uint32_t top = ExpectedPicOrderCnt(sps, absFrameNum, header.IsReference()) + header.delta_pic_order_cnt[0];
  return Counts(header.Structure(), top, top + sps.offset_for_top_to_bottom_field + header.delta_pic_order_cnt[1]);
}

OrcFieldCounts OrcPocType2(const OrcSps& sps, const OrcSliceHeader& header, OrcPocState& state) {
  const uint32_t absFrameNum = AbsoluteFrameNum(sps, header.frame_num, state);
  // Output follows decoding order: at absolute frame number 3 a reference picture gets 6 and any
  // other 5.
  const uint32_t count = 2 * absFrameNum - (header.IsReference() || header.IsIdr() ? 0 : 1);
  return Counts(header.Structure(), count, count);
}

OrcFieldCounts Derive(const OrcSps& sps, const OrcSliceHeader& header, OrcPocState& state) {
  if (sps.pic_order_cnt_type == 0) return OrcPocType0(sps, header, state);
  return sps.pic_order_cnt_type == 1 ? OrcPocType1(sps, header, state) : OrcPocType2(sps, header, state);
}

}  // namespace

OrcStatus OrcPocCompute(const OrcSps& sps, const OrcSliceHeader& header, OrcPocState& state, OrcFieldCounts& counts) {
  if (header.IsIdr()) {
    if (header.frame_num != 0) return sps.pic_order_cnt_type == 2 ? OrcErrFormat : OrcErrBadData;
    state = {};
  }
  counts = Derive(sps, header, state);
  return header.IsIdr() && sps.pic_order_cnt_type != 0 && counts.Poc() != 0 ? OrcErrBadData : OrcOk;
}

OrcFieldCounts OrcPocSkipFrame(const OrcSps& sps, int frameNum, OrcPocState& state) {
  constexpr int32_t kNoCount = 1000000;
  if (sps.pic_order_cnt_type == 0) return {kNoCount, kNoCount};
  return Derive(sps, {.nal_ref_idc = 1, .frame_num = frameNum}, state);
}

OrcFieldCounts OrcPocRebase(OrcFieldCounts counts, OrcPocState& state) {
  // The earlier field becomes 0 and the other keeps its distance: 12 and 10 become 2 and 0, and
  // `prevPocLsb` becomes 2.
  const uint32_t base = counts.Poc();
  const OrcFieldCounts rebased = Counts(kFrame, counts.top - base, counts.bottom - base);
  state = {.prevPocLsb = static_cast<uint32_t>(rebased.top)};
  return rebased;
}

}  // namespace orcane
