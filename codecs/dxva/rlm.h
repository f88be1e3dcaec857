// The reference list manager: which surfaces hold reference pictures, and under which numbers (H.264 8.2.1, 8.2.4.1,
// 8.2.5). The two fields of a frame are not paired, so only streams of frames can be decoded with it.

#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include "codecs/dxva/syntax.h"

namespace kestrix::dxva {

// A set of surface indices.
using SurfaceSet = std::bitset<32>;

struct AVC_OrderCounts {
  int32_t PicOrderCnt = 0;
  int32_t TopFieldOrderCnt = 0;
  int32_t BottomFieldOrderCnt = 0;
};

// The long-term numbers are wide because a stream may code any 32-bit index.
struct AVC_RLMEntry {
  enum class State { kFree, kCurrent, kReference };

  State state = State::kFree;
  int32_t surfaceIndex = -1;
  bool isLongTerm = false;
  std::array<bool, 2> fieldIsReference{};  // top and bottom
  std::array<int64_t, 2> fieldPicNum{};    // PicNum or LongTermPicNum as a field picture sees them
  int64_t LongTermPicNum = 0;
  int64_t LongTermFrameIdx = 0;
  int32_t PicNum = 0;
  int32_t FrameNum = 0;
  int32_t FrameNumWrap = 0;
  AVC_OrderCounts counts;

  bool IsReference() const { return state == State::kReference; }
  bool IsFrame() const { return fieldIsReference[0] && fieldIsReference[1]; }
};

// The reference entries, in entry order.
struct AVC_References {
  size_t count = 0;
  std::array<const AVC_RLMEntry*, kMaxRefFrames + 1> entries{};
};

// For each picture, in the order of their declaration, call the public methods with its first slice. Those about the
// current entry are for reference pictures only. Failures and oddities are reported on the standard output.
class AVC_RLM {
 public:
  explicit AVC_RLM(uint32_t num_ref_frames) : num_ref_frames_(num_ref_frames) {}
  AVC_RLM(const AVC_RLM&) = delete;

  // Takes an entry for the current picture.
  [[nodiscard]] bool findFreeBuffer(int32_t surfaceIndex);

  void computePicNums(const AVC_SPS& sps, const AVC_SliceHeader& header);
  AVC_OrderCounts decodePicOrderCnt(const AVC_SPS& sps, const AVC_Slice& slice);
  AVC_References references() const;

  // False without a current entry.
  [[nodiscard]] bool storeCurrentPicture();

  // Marks the stored picture. `released` gets the surfaces that hold references no longer, also after a failure.
  [[nodiscard]] bool addNewReferenceEntry(const AVC_Slice& slice, SurfaceSet& released);

 private:
  using Operation = AVC_DecRefPicMarking::Operation;
  enum Term : bool { kShortTerm, kLongTerm };

  // A reference frame, or one field of it.
  struct Found {
    AVC_RLMEntry* entry = nullptr;
    int parity = 0;
  };

  std::span<AVC_RLMEntry> entries() { return std::span(entries_).first(num_ref_frames_ + 1); }
  static void numberEntry(AVC_RLMEntry& entry, bool currentIsBottom);

  // The count of a frame's top field, or of a field, before the slice's delta_pic_order_cnt.
  uint32_t countFromLsb(const AVC_SPS& sps, const AVC_Slice& slice);
  uint32_t countFromFrameNum(const AVC_SPS& sps, const AVC_Slice& slice);

  void markIdrPicture(const AVC_SliceHeader& header);
  bool addNewReferenceEntry_SW(const AVC_SliceHeader& header);
  bool addNewReferenceEntry_MMCO(const AVC_SliceHeader& header);
  void mmcoFunc1(const AVC_SliceHeader& header, const Operation& operation);
  void mmcoFunc2(const AVC_SliceHeader& header, const Operation& operation);
  void mmcoFunc3(const AVC_SliceHeader& header, const Operation& operation);
  void mmcoFunc4(const Operation& operation);
  void mmcoFunc5(const AVC_SliceHeader& header);
  void mmcoFunc6(const Operation& operation);

  int countReferences(Term term) const;
  bool isFull() const;
  bool isSecondField(const AVC_SliceHeader& header) const;
  int32_t currPicNum(const AVC_SliceHeader& header) const;
  Found find(Term term, int64_t picNum, bool isField);
  AVC_RLMEntry* oldestShortTerm();
  void markCurrent(const AVC_SliceHeader& header, bool isLongTerm);
  void unmark(Found found, bool isField);
  void release(AVC_RLMEntry& entry);
  template <class Predicate>
  void releaseIf(Predicate predicate);

  const uint32_t num_ref_frames_;
  std::array<AVC_RLMEntry, kMaxRefFrames + 1> entries_;
  AVC_RLMEntry* current_ = nullptr;
  SurfaceSet released_;
  bool pendingFieldLongTerm_ = false;  // one field of a frame has been made long-term, and the other is to follow

  // Counts are computed modulo 2^32, which is exact for a conforming stream and harmless for any other.
  AVC_OrderCounts counts_;
  uint32_t PicOrderCntMsb_ = 0;
  uint32_t pic_order_cnt_lsb_ = 0;
  uint32_t prevPicOrderCntMsb_ = 0;
  uint32_t prevPicOrderCntLsb_ = 0;
  uint32_t prevFrameNumOffset_ = 0;
  uint32_t prevFrameNum_ = 0;
};

}  // namespace kestrix::dxva
