// The codes of the macroblock layer's syntax elements in a CAVLC slice (H.264 9.1 and 9.2).
#pragma once

#include <array>

#include "orcane/common/entropy_contexts.h"
#include "orcane/encoder/bitstream/cavlc_residual.h"
#include "orcane/encoder/bitstream/mb_syntax.h"

namespace orcane {

// The inverse of Table 9-4: codeNum by [chroma is present][not I_NxN][coded_block_pattern].
inline constexpr auto kOrcCodeNumOfCbp = [] {
  // Inverts the decoder's tables: each codeNum is stored at the pattern it stands for. The
  // monochrome half fills only patterns 0 to 15; the rest stay 0 and must not be looked up, since
  // without chroma the pattern has no chroma part.
  std::array<std::array<std::array<uint8_t, 48>, 2>, 2> table{};
  for (int inter = 0; inter < 2; ++inter) {
    for (uint8_t code = 0; code < 16; ++code) table[0][inter][kOrcCbpOfCodeNumMonochrome[inter][code]] = code;
    for (uint8_t code = 0; code < 48; ++code) table[1][inter][kOrcCbpOfCodeNum[inter][code]] = code;
  }
  return table;
}();

// me(v).
template <class Sink>
void OrcBitsWriteMe(Sink& sink, int codedBlockPattern, bool intraNxN, bool hasChroma) {
  OrcBitsWriteUe(sink, kOrcCodeNumOfCbp[hasChroma][!intraNxN][codedBlockPattern]);
}

// Writes each element to the sink as soon as it is called, so the order of calls is the order in
// the stream. It holds both arguments by reference, and they must outlive it.
template <class Sink>
class OrcCavlcCoder {
 public:
  OrcCavlcCoder(Sink& sink, const OrcMbSite& site) : sink_(sink), site_(site) {}

  uint32_t BitCount() const { return sink_.BitPosition(); }

  void MbType(int code) { Ue(code); }
  void SubMbTypes(const std::array<uint8_t, 4>& codes) {
    for (const int code : codes) Ue(code);
  }
  void Transform8x8Flag(bool flag) { OrcBitsWriteFlag(sink_, flag); }
  void ChromaPredMode(int mode) { Ue(mode); }
  void QpDelta(int delta) { OrcBitsWriteSe(sink_, delta); }

  void IntraPredMode(int mode, int predictedMode) {
    const bool predicted = mode == predictedMode;
    // The flag and the mode share one put. A correct prediction is the single bit 1; otherwise the
    // top one of four bits is the 0 flag, so a remaining mode of 4 goes out as 0100.
    OrcBitsPut(sink_, predicted ? 1 : OrcRemainingIntraMode(mode, predictedMode), predicted ? 1 : 4);
  }

  // te(v).
  void RefIdx(int list, OrcPartition, int index) {
    // With two references te(v) is one inverted bit: index 0 gives 1 and index 1 gives 0. With a
    // single reference the element is absent, and the caller must not come here, because ue(0)
    // would still put a bit.
    if (site_.slice.maxRefIdx[list] == 1) return OrcBitsWriteFlag(sink_, index == 0);
    Ue(index);
  }

  void Mvd(int /*list*/, OrcPartition, OrcMv mvd) {
    OrcBitsWriteSe(sink_, mvd.x);
    OrcBitsWriteSe(sink_, mvd.y);
  }

  void CodedBlockPattern(int luma, int chroma) {
    // Chroma 2 with luma 15 gives 47, the last entry of the table.
    OrcBitsWriteMe(sink_, 16 * chroma + luma, site_.record.IsIntraNxN(), site_.slice.hasChroma);
  }

  // Has to run before a macroblock's first residual block, whose nC is predicted from the counts
  // in the record.
  void BeginResidual() { OrcMbLoadCounts(site_.context, site_.record); }

  template <OrcBlockCategory Category>
  void ResidualBlock(int cell, const int16_t* levels) {
    constexpr int kCount = kOrcBlockContexts[Category].maxNumCoeff;
    OrcMbRecord& record = site_.record;
    if constexpr (Category == kOrcChromaDc) {
      OrcCavlcWriteResidualBlock<kCount>(sink_, kOrcCavlcChromaDcClass, levels);
    } else if constexpr (Category == kOrcLumaDc) {
      // The DC block takes the nC of the first luma block and ignores `cell`. Its total is not
      // stored, as the counts are those of the 4x4 blocks.
      OrcCavlcWriteResidualBlock<kCount>(sink_, OrcCavlcPredNc(record, kOrcLumaCells[0]), levels);
    } else {
      // Predict first, then store: the blocks that follow derive their nC from this count.
      const int total = OrcCavlcWriteResidualBlock<kCount>(sink_, OrcCavlcPredNc(record, cell), levels);
      record.totalCoeff[cell] = static_cast<uint8_t>(total);
    }
  }

  // CAVLC deals the 64 levels out to four blocks of 16.
  void ResidualBlock8x8(int firstBlock, const int16_t* levels) {
    int16_t dealt[4][16];
    for (int i = 0; i < 16; ++i) {
      // Block k gets every fourth level from k on: levels[9] becomes dealt[1][2].
      for (int k = 0; k < 4; ++k) dealt[k][i] = levels[4 * i + k];
    }
    for (int k = 0; k < 4; ++k) ResidualBlock<kOrcLuma4x4>(kOrcLumaCells[firstBlock + k], dealt[k]);
  }

  // The macroblock layer reaches each element's code through these, as it reaches OrcCabacCoder's encoders.
  static constexpr auto kMbType = &OrcCavlcCoder::MbType;
  static constexpr auto kSubMbTypes = &OrcCavlcCoder::SubMbTypes;
  static constexpr auto kTransform8x8 = &OrcCavlcCoder::Transform8x8Flag;
  static constexpr auto kIntraPredMode = &OrcCavlcCoder::IntraPredMode;
  static constexpr auto kChromaPredMode = &OrcCavlcCoder::ChromaPredMode;
  static constexpr auto kRefIdx = &OrcCavlcCoder::RefIdx;
  static constexpr auto kCodedBlockPattern = &OrcCavlcCoder::CodedBlockPattern;
  static constexpr auto kQpDelta = &OrcCavlcCoder::QpDelta;

 private:
  void Ue(int codeNum) { OrcBitsWriteUe(sink_, static_cast<uint32_t>(codeNum)); }

  Sink& sink_;
  // Const covers the site only; ResidualBlock stores counts through its record.
  const OrcMbSite& site_;
};

}  // namespace orcane
