/*
 * Reads the levels of a macroblock's blocks, dequantises and inverse transforms them, and writes
 * the samples into the current frame. Intra blocks also pass through the prediction store between
 * reading and dequantisation, and each leaves a predictor there for later blocks. A failed read
 * ends the macroblock at once: blocks already written stay in the frame, but the packet's counters
 * and position do not move.
 */
#include "codecs/mpeg4/texture.h"

#include <bit>

#include "codecs/mpeg4/coefficients.h"
#include "codecs/mpeg4/kernels/idct.h"

namespace kestrix::mpeg4 {
namespace {

TextureSyntax SyntaxOf(const VideoObjectLayer& layer) {
  // Wins when the layer sets data_partitioned as well.
  if (layer.reversible_vlc) return TextureSyntax::kReversible;
  return layer.data_partitioned ? TextureSyntax::kPartitioned : TextureSyntax::kCombined;
}

BlockValues InverseTransform(const MPEG4DecoderContext& context, const CoefficientBlock& coefficients) {
  BlockValues samples;
  if (context.vopHeader.layer.data_partitioned) {
    MPEG4Core_IDCTCosine(coefficients.values, samples);
  } else {
    MPEG4Core_IDCT(*context.kernels, coefficients, samples);
  }
  return samples;
}

// Leaves quantised levels, still without their prediction. The DC has three sources: mb.dcDiff in
// partitioned layers, its own code in combined ones, or, with useAcVlcForDc, the run of AC codes,
// which then starts at position 0 instead of 1.
Status ReadIntraLevels(MPEG4DecoderContext& context, const MPEG4MacroblockParams& mb, int block, bool fromAbove,
                       CoefficientBlock& levels) {
  const VideoObjectLayer& layer = context.vopHeader.layer;
  levels.coefCount = 1;
  levels.values[0] = mb.dcDiff[block];
  if (!mb.useAcVlcForDc && !layer.data_partitioned)
    MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeDCDiff(context.bitReader, block, levels.values[0]));
  // A block without coded levels still has its DC, hence the coefCount of 1 set above.
  if (!mb.IsCoded(block)) return Status::kOk;
  const Scan& scan = !mb.acPredFlag ? kZigzagScan : fromAbove ? kAltHorizontalScan : kAltVerticalScan;
  return MPEG4Core_DecodeIntraLevels(context.bitReader, SyntaxOf(layer), scan, mb.useAcVlcForDc ? 0 : 1, levels);
}

Status MPEG4Core_DecodeIntraBlock(MPEG4DecoderContext& context, const MbPosition& position,
                                  const MPEG4MacroblockParams& mb, int block) {
  // Needed before any level is read, since with AC prediction its direction selects the scan.
  const PredictionSource source = context.predStore.SourceOf(position.mbX, block);
  CoefficientBlock coefficients;
  MPEG4_RETURN_IF_FAILED(ReadIntraLevels(context, mb, block, source.fromAbove, coefficients));
  const int dcScaler = MPEG4Core_DCScaler(mb.quant, block);
  // Has to come before dequantisation, which overwrites the levels in place.
  context.predStore.PredictorOf(position.mbX, block) = MPEG4Core_PredictDCAC(source, mb, dcScaler, coefficients);
  if (context.vopHeader.layer.quant_type) {
    MPEG4Core_DequantMPEG<true>(coefficients.values, mb.quant, dcScaler, context.intraQuantMatrix);
  } else {
    MPEG4Core_DequantH263Intra(coefficients.values, mb.quant, dcScaler);
  }
  context.kernels->storeClippedBlock(context.currentFrame->Block(position.mbX, position.mbY, block),
                                     InverseTransform(context, coefficients));
  return Status::kOk;
}

Status MPEG4Core_DecodeInterBlock(MPEG4DecoderContext& context, const MbPosition& position, int quant, int block) {
  const VideoObjectLayer& layer = context.vopHeader.layer;
  CoefficientBlock coefficients;
  if (layer.quant_type) {
    MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeInterLevels(context.bitReader, SyntaxOf(layer), coefficients));
    MPEG4Core_DequantMPEG<false>(coefficients.values, quant, 0, context.interQuantMatrix);
  } else {
    // Takes the quantiser because it delivers coefficients already dequantised. The MPEG method
    // needs a separate pass, as its mismatch control sums the whole block.
    MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeBlockCoefficients(context.bitReader, SyntaxOf(layer), quant, coefficients));
  }
  context.kernels->addResidualBlock(context.currentFrame->Block(position.mbX, position.mbY, block),
                                    InverseTransform(context, coefficients));
  return Status::kOk;
}

}  // namespace

Status MPEG4Core_DecodeTexture(MPEG4DecoderContext& context, VideoPacket& packet, const MPEG4MacroblockParams& mb) {
  const MbPosition& position = packet.position;
  context.predStore.StartMacroblock(position, mb.IsIntra());
  if (mb.IsIntra()) {
    for (int block = 0; block < kBlocksPerMb; ++block)
      MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeIntraBlock(context, position, mb, block));
  } else {
    // Going from one coded block to the next mispredicts fewer branches than asking about each.
    for (uint32_t left = mb.codedBlocks; left != 0; left ^= std::bit_floor(left)) {
      // Block 0 has the highest bit of the mask. With six blocks, 100001 has width 6 and gives
      // block 0; clearing that bit leaves 000001, width 1, which gives block 5.
      const int block = kBlocksPerMb - std::bit_width(left);
      MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeInterBlock(context, position, mb.quant, block));
    }
  }
  // `position` refers to the packet's own, so the map entry must be written before Advance moves
  // it.
  context.skipMap[position.Number()] = mb.notCoded;
  packet.skippedMBCount += mb.notCoded;
  packet.qpSum += mb.quant;
  packet.position.Advance();
  return Status::kOk;
}

}  // namespace kestrix::mpeg4
