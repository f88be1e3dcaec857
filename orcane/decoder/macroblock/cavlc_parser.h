// The syntax elements of slice data under CAVLC (H.264 9.1 and 9.2), for OrcMbLayer as OrcCabacDecoder has them: the
// shared members by name, the others through the same member pointers (kMbType, ...).

#pragma once

#include <climits>

#include "orcane/common/entropy_contexts.h"
#include "orcane/common/slice_header.h"
#include "orcane/decoder/bit_reader.h"
#include "orcane/decoder/macroblock/block_target.h"

namespace orcane {

// Reads residual_block_cavlc() with the coeff_token table `tokenClass` and returns its TotalCoeff, or -1 for a block
// that breaks the rules. For kOrcLuma8x8 that is one of four blocks, which has every fourth position of the scan.
template <OrcBlockCategory kCategory>
int OrcCavlcReadBlock(OrcBitReader& reader, int tokenClass, const OrcBlockTarget& target);

template <bool kIsMbaff>
class OrcCavlcParser {
 public:
  static constexpr bool kMbaff = kIsMbaff;

  OrcCavlcParser(OrcBitReader reader, const OrcSliceHeader&) : reader_(reader) {}

  bool Failed() const { return failed_ || reader_.Overrun(); }
  ptrdiff_t BitsLeft() const { return static_cast<ptrdiff_t>(8 * reader_.Unit().size()) - reader_.Position(); }

  bool MbSkip(const OrcMbContext&) {
    if (skipRun_ < 0) skipRun_ = static_cast<int>(std::min<uint32_t>(reader_.ReadUe(), INT_MAX));
    return skipRun_-- > 0;
  }

  bool EndOfSlice() const { return !HasPendingSkips() && !reader_.OrcBitsMoreRbspData(); }
  bool HasPendingSkips() const { return skipRun_ > 0; }
  bool MbField(int) { return reader_.ReadFlag(); }
  bool Transform8x8(const OrcMbContext&) { return reader_.ReadFlag(); }
  unsigned MbType(const OrcMbContext&, OrcSliceType) { return reader_.ReadUe(); }
  void OrcCavlcReadSubMbTypes(OrcSliceType, unsigned (&types)[4]) {
    for (unsigned& type : types) type = reader_.ReadUe();
  }
  unsigned ChromaPredMode(const OrcMbContext&) { return reader_.ReadUe(); }
  int QpDelta(bool) { return reader_.ReadSe(); }

  int IntraMode(int predicted) {
    const int bits = static_cast<int>(reader_.Peek32() >> 28);
    const bool usesPredicted = bits & 8;
    reader_.Skip(usesPredicted ? 1 : 4);
    return usesPredicted ? predicted : bits + (bits >= predicted);
  }

  // te(v).
  unsigned RefIdx(const OrcMbContext&, const OrcPartMotion&, int, OrcPartition, int count) {
    return count == 2 ? !reader_.ReadFlag() : reader_.ReadUe();
  }

  OrcMv Mvd(const OrcMbContext&, int, OrcPartition) {
    const int x = reader_.ReadSe();
    return {x, reader_.ReadSe()};
  }

  unsigned CodedBlockPattern(const OrcMbContext& context, bool lumaOnly) {
    const int inter = !context.mbCurr->IsIntra();
    const auto patterns = lumaOnly ? std::span<const uint8_t>(kOrcCbpOfCodeNumMonochrome[inter])
                                   : std::span<const uint8_t>(kOrcCbpOfCodeNum[inter]);
    const uint32_t codeNum = reader_.ReadUe();
    if (codeNum < patterns.size()) return patterns[codeNum];
    failed_ = true;
    return 0;
  }

  // pcm_alignment_zero_bit, whose values are not checked, and the samples.
  void OrcCavlcReadPcmSamples(std::span<uint8_t> samples) {
    reader_.AlignToByte();
    const std::span<const uint8_t> bytes = reader_.RemainingBytes();
    std::copy_n(bytes.begin(), std::min(samples.size(), bytes.size()), samples.begin());
    reader_.Skip(static_cast<uint32_t>(8 * samples.size()));
  }

  void StartResidual(const OrcMbContext& context, bool) { OrcMbLoadCounts<kMbaff>(context, *context.mbCurr); }

  template <OrcBlockCategory kCategory>
  [[gnu::always_inline]] bool Block(OrcMbRecord& mb, int cell, const OrcBlockTarget& target) {
    constexpr bool kIsDc = kCategory == kOrcLumaDc || kCategory == kOrcChromaDc;
    const int tokenClass =
        kCategory == kOrcChromaDc ? kOrcCavlcChromaDcClass : OrcCavlcPredNc(mb, kIsDc ? OrcLumaCell(0, 0) : cell);
    const int count = OrcCavlcReadBlock<kCategory>(reader_, tokenClass, target);
    if (count <= 0) {
      failed_ |= count < 0;
      return false;
    }
    if constexpr (!kIsDc) mb.totalCoeff[cell] = static_cast<uint8_t>(count);
    mb.codedBlockFlags |= OrcCellBit(cell);
    return true;
  }

  void Block8x8(OrcMbRecord& mb, int quadrant, OrcBlockTarget target) {
    const uint8_t* cells = &kOrcLumaCells[4 * quadrant];
    bool coded = false;
    for (int i = 0; i < 4; ++i, ++target.scan) coded |= Block<kOrcLuma8x8>(mb, cells[i], target);
    if (coded) mb.codedBlockFlags |= OrcCellSquare(cells[0]);
  }

  // The elements that OrcMbLayer reads through a pointer, each coder's under its own name.
  static constexpr auto kMbSkip = &OrcCavlcParser::MbSkip;
  static constexpr auto kEndOfSlice = &OrcCavlcParser::EndOfSlice;
  static constexpr auto kMbField = &OrcCavlcParser::MbField;
  static constexpr auto kMbType = &OrcCavlcParser::MbType;
  static constexpr auto kSubMbTypes = &OrcCavlcParser::OrcCavlcReadSubMbTypes;
  static constexpr auto kTransform8x8 = &OrcCavlcParser::Transform8x8;
  static constexpr auto kChromaPredMode = &OrcCavlcParser::ChromaPredMode;
  static constexpr auto kCodedBlockPattern = &OrcCavlcParser::CodedBlockPattern;
  static constexpr auto kQpDelta = &OrcCavlcParser::QpDelta;
  static constexpr auto kPcmSamples = &OrcCavlcParser::OrcCavlcReadPcmSamples;

 private:
  OrcBitReader reader_;
  int skipRun_ = -1;  // the skipped macroblocks still to come; -1 when mb_skip_run is next
  bool failed_ = false;
};

}  // namespace orcane
