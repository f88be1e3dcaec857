/*
 * Adds the scans of a progressive image to its stored coefficients.
 * JPEGCore_DecodeProgressiveBlocks visits the blocks in scan order and passes them to a
 * BlockDecoder, made anew for the scan, which picks a first or a refining pass for DC or AC.
 * Refining passes build on what earlier scans left in the blocks, so scans must be applied in the
 * order of the image. DC predictors and the end-of-band run carry over from block to block until a
 * restart clears them.
 */
#include "codecs/jpeg/progressive.h"

namespace kestrix::jpeg {
namespace {

using Levels = ProgressiveImage::Levels;

// The four ways in which a scan adds to a block, and what they carry from block to block.
class BlockDecoder {
 public:
  BlockDecoder(const Scan& scan, JPEGBitSource& bits) : scan_(scan), bit_(1 << scan.approxLow), bits_(bits) {}

  bool Restart() {
    dcPredictors_ = {};
    eobRun_ = 0;
    return bits_.Restart();
  }

  bool Decode(const ScanComponent& component, Levels& block) {
    if (scan_.spectralStart > 0)
      return scan_.approxHigh ? JPEGCore_DecodeACRefine(*component.acTable, block)
                              : JPEGCore_DecodeACFirst(*component.acTable, block);
    return scan_.approxHigh ? JPEGCore_DecodeDCRefine(block) : JPEGCore_DecodeDCFirst(component, block);
  }

 private:
  int16_t Scaled(int value) const { return static_cast<int16_t>(value * bit_); }

  static bool EndsBand(HuffmanSymbol symbol) { return symbol.value == 0 && symbol.run != HuffmanSymbol::kSixteenZeros; }

  // The number of blocks, with the present one, that an end-of-band symbol stands for.
  int ReadEobRun(HuffmanSymbol symbol) { return (1 << symbol.run) + bits_.JPEGCore_GetBits(symbol.run); }

  bool JPEGCore_DecodeDCFirst(const ScanComponent& component, Levels& block) {
    const HuffmanSymbol symbol = component.dcTable->Decode(bits_);
    int16_t& predictor = dcPredictors_[component.index];
    predictor = static_cast<int16_t>(predictor + symbol.value);
    // The predictor itself stays unscaled: with approxLow 1, a predictor of -3 is stored as -6.
    block[0] = Scaled(predictor);
    return symbol.run != HuffmanSymbol::kInvalid;
  }

  bool JPEGCore_DecodeDCRefine(Levels& block) {
    // A value stored with the next higher approxLow has a zero in this place, so the OR works for
    // negative values too: -6 with bit 0 set becomes -5.
    block[0] |= Scaled(bits_.JPEGCore_GetBits(1));
    return true;
  }

  bool JPEGCore_DecodeACFirst(const JPEGHuffmanTable& table, Levels& block) {
    // A block inside an end-of-band run reads nothing and just counts the run down. Otherwise a
    // run of 2 at k = 1 stores at 3, and decoding goes on at 4.
    for (int k = scan_.spectralStart; eobRun_ == 0; ++k) {
      if (k > scan_.spectralEnd) return true;
      const HuffmanSymbol symbol = table.Decode(bits_);
      // A symbol.run of 3 with the extra bits 101 stands for 8 + 5 = 13 blocks. The loop then
      // ends, and the present block is counted off below.
      if (EndsBand(symbol)) eobRun_ = ReadEobRun(symbol);
      k += symbol.run;
      if (symbol.value == 0) continue;
      // The run comes from the data, so k is checked against the end of the array before the
      // write.
      if (k > 63) return false;
      block[k] = Scaled(symbol.value);
    }
    --eobRun_;
    return true;
  }

  // Corrects the coefficients from k on that are not zero, and stops at the zero after `zeros` others (G.1.2.3).
  int Correct(Levels& block, int k, int zeros) {
    // `zeros` counts down at zero coefficients alone: with 2 to pass, the sequence 0, 5, 0, 0
    // stops at the fourth place. A correction moves away from zero, so with bit_ 1 a 6 becomes 7
    // and a -6 becomes -7.
    for (; k <= scan_.spectralEnd && (block[k] != 0 || zeros-- > 0); ++k)
      if (block[k] != 0 && bits_.JPEGCore_GetBits(1))
        block[k] = static_cast<int16_t>(block[k] + (block[k] > 0 ? bit_ : -bit_));
    return k;
  }

  bool JPEGCore_DecodeACRefine(const JPEGHuffmanTable& table, Levels& block) {
    int k = scan_.spectralStart;
    while (eobRun_ == 0) {
      if (k > scan_.spectralEnd) return true;
      const HuffmanSymbol symbol = table.Decode(bits_);
      if (EndsBand(symbol)) {
        eobRun_ = ReadEobRun(symbol);
        break;
      }
      // The symbol, sign included, precedes the correction bits in the stream, so it is decoded
      // before Correct reads them. Correct stops at the zero that the new coefficient replaces.
      k = Correct(block, k, symbol.run);
      if (symbol.value != 0) {
        if (k > scan_.spectralEnd || symbol.value > 1 || symbol.value < -1) return false;
        block[k] = Scaled(symbol.value);
      }
      ++k;
    }
    // Unlike in a first pass, blocks within a run still carry correction bits. A band has at most
    // 63 coefficients, so 64 zeros let Correct reach its end.
    Correct(block, k, 64);
    --eobRun_;
    return true;
  }

  const Scan& scan_;
  const int bit_;
  JPEGBitSource& bits_;
  std::array<int16_t, kMaxComponents> dcPredictors_{};
  int eobRun_ = 0;
};

// The blocks that cover `size` pixels of the picture in a component (A.1.1).
int BlocksCovering(int size, int factor, int maxFactor) {
  // Rounds up. For 17 pixels at factor 2 of 2 this gives 49 / 16 = 3 blocks, though the
  // interleaved grid is 2 MCUs, or 4 blocks, wide.
  return (size * factor + 8 * maxFactor - 1) / (8 * maxFactor);
}

}  // namespace

ProgressiveImage::ProgressiveImage(const Frame& frame, int mcuRows)
    : frame_(frame), mcuColumns_(frame.McuColumns(frame.width)), mcuRows_(mcuRows) {
  for (int i = 0; i < frame.componentCount; ++i) {
    const Sampling sampling = frame.components[i].sampling;
    // resize() fills the blocks with zeros, which the first AC pass relies on, as it stores
    // nonzero values alone. size_t{1} keeps the product from being computed in int.
    coefficientBuffers_[i].resize(size_t{1} * mcuColumns_ * mcuRows * sampling.horizontal * sampling.vertical);
  }
}

// In a scan of one component an MCU is one block, and blocks wholly outside the picture are left out (A.2.2).
bool ProgressiveImage::JPEGCore_DecodeProgressiveBlocks(const Scan& scan, JPEGBitSource& bits) {
  const bool interleaved = scan.componentCount > 1;
  const Sampling own = frame_.components[scan.components[0].index].sampling, most = frame_.maxSampling;
  const int columns = interleaved ? mcuColumns_ : BlocksCovering(frame_.width, own.horizontal, most.horizontal);
  const int rows = interleaved
                       ? mcuRows_
                       : std::min(BlocksCovering(frame_.height, own.vertical, most.vertical), mcuRows_ * own.vertical);

  BlockDecoder decoder(scan, bits);
  const auto decodeMcu = [&](int x, int y) {
    for (const ScanComponent& component : std::span(scan.components).first(scan.componentCount)) {
      // A lone component counts as 1 x 1, so x and y are its block coordinates. With 2 x 2 blocks,
      // MCU (3, 1) covers (6, 2), (7, 2), (6, 3) and (7, 3), in that order.
      const auto [wide, high] = interleaved ? frame_.components[component.index].sampling : Sampling();
      for (int i = 0; i < wide * high; ++i)
        if (!decoder.Decode(component, At(component.index, x * wide + i % wide, y * high + i / wide))) return false;
    }
    return true;
  };

  RestartCounter restarts(scan.restartInterval);
  // The end of the data is looked for once per row and again on return, which covers the last row.
  for (int y = 0; y < rows && !bits.RanOut(); ++y)
    for (int x = 0; x < columns; ++x)
      if ((restarts.MarkerIsDue() && !decoder.Restart()) || !decodeMcu(x, y)) return false;
  return !bits.RanOut();
}

}  // namespace kestrix::jpeg
