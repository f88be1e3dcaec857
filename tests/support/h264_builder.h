// Writes H.264 streams with exactly the headers that a test wants, legal or not, independently of the encoder.
// The slice data has no residual: with CAVLC I_PCM and skipped macroblocks, and 16x16 partitions with random motion;
// with CABAC, only intra slices of I_PCM macroblocks and, outside MBAFF frames, I_NxN macroblocks that take every
// predicted mode.

#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <vector>

#include "orcane/common/motion_vector.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/common/slice_header.h"

namespace kestrix::test {

using Bytes = std::vector<uint8_t>;

class RbspWriter {
 public:
  RbspWriter(int nalRefIdc, int nalType) { U(8, nalRefIdc << 5 | nalType); }

  RbspWriter& U(int bits, uint64_t value);
  RbspWriter& Flag(bool value) { return U(1, value); }
  RbspWriter& Ue(uint64_t value);
  RbspWriter& Se(int64_t value) { return Ue(value > 0 ? 2 * value - 1 : -2 * value); }
  RbspWriter& Align() { return U(-bits_ & 7, 0); }
  bool Aligned() const { return bits_ % 8 == 0; }

  // Ends the unit. It has no emulation-prevention bytes yet.
  Bytes Finish() { return Flag(true).bytes_; }

  // Ends a unit whose rbsp_stop_one_bit is written, as the flush of CABAC writes it.
  Bytes FinishWritten() { return Align().bytes_; }

 private:
  Bytes bytes_;
  int bits_ = 0;
};

Bytes SpsUnit(const orcane::OrcSps& sps);
Bytes PpsUnit(const orcane::OrcPps& pps);
Bytes UserDataUnit(std::span<const uint8_t, 16> uuid, uint8_t value);

// Escapes the units and puts a length of `lengthSize` bytes before each, or for 0 a start code.
Bytes JoinUnits(const std::vector<Bytes>& units, int lengthSize = 4);

Bytes AvcRecord(const std::vector<Bytes>& sps, const std::vector<Bytes>& pps, int lengthSize = 4);

// A macroblock of one partition.
struct InterMb {
  int refIdx[2] = {-1, -1};  // Negative for a list that it does not use.
  orcane::OrcMv mvd[2] = {};
};

class H264Builder {
 public:
  enum class Content { kRandom, kSkipped };

  // Progressive Main profile with one reference frame and order counts of type 0, until the test says otherwise.
  H264Builder(int widthInMbs, int heightInMapUnits);

  // A reference slice that begins its picture. A field's count is that of its frame plus its parity.
  static orcane::OrcSliceHeader Idr(orcane::OrcStructure structure = orcane::kFrame);
  static orcane::OrcSliceHeader Header(orcane::OrcSliceType type, int frameNum, int poc,
                                       orcane::OrcStructure structure = orcane::kFrame, int activeRefs = 1);

  // Without a count the slice runs to the end of the picture.
  Bytes Slice(const orcane::OrcSliceHeader& header, int mbCount = -1, Content content = Content::kRandom);

  // Exactly these macroblocks, outside MBAFF frames. An empty one is skipped.
  Bytes SliceOf(const orcane::OrcSliceHeader& header, std::initializer_list<std::optional<InterMb>> mbs) const;

  // A slice's unit up to the end of its header, for a test to write the slice data.
  RbspWriter SliceHeader(const orcane::OrcSliceHeader& header) const;

  // Gives every active reference random explicit weights.
  void AddWeights(orcane::OrcSliceHeader& header);

  Bytes Record() const { return AvcRecord({SpsUnit(sps)}, {PpsUnit(pps)}); }
  int Width() const { return 16 * sps.PicWidthInMbs(); }
  int Height() const { return 16 * sps.FrameHeightInMbs(); }

  orcane::OrcSps sps;
  orcane::OrcPps pps;

 private:
  int Random(int low, int high) { return low + static_cast<int>(random_() % (high - low + 1)); }
  void WriteHeader(RbspWriter& out, const orcane::OrcSliceHeader& header) const;
  void WriteWeights(RbspWriter& out, const orcane::OrcSliceHeader& header) const;
  void WritePcm(RbspWriter& out, const orcane::OrcSliceHeader& header);
  void WritePcmSamples(RbspWriter& out);
  Bytes CabacIntraSlice(const orcane::OrcSliceHeader& header, RbspWriter& out, int mbCount);
  int SliceQp(const orcane::OrcSliceHeader& header) const {
    return 26 + pps.pic_init_qp_minus26 + header.slice_qp_delta;
  }
  InterMb RandomInter(const orcane::OrcSliceHeader& header, bool fieldMb);
  static void WriteInter(RbspWriter& out, const orcane::OrcSliceHeader& header, bool fieldMb, const InterMb& mb);

  std::minstd_rand random_;
};

void AddMarking(orcane::OrcSliceHeader& header, std::initializer_list<orcane::OrcMarkingOperation> operations);
void AddModifications(orcane::OrcSliceHeader& header, int list,
                      std::initializer_list<orcane::OrcListModification> operations);

}  // namespace kestrix::test
