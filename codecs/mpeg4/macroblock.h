// What the two kinds of video packet share: a macroblock's header, its vectors, and the walk through the picture.

#pragma once

#include <array>
#include <cstdint>

#include "codecs/mpeg4/frame.h"

namespace kestrix::mpeg4 {

// In half samples, or in quarter samples when the layer says so.
struct MotionVector {
  int16_t x = 0;
  int16_t y = 0;

  bool operator==(const MotionVector&) const = default;
};

using BlockVectors = std::array<MotionVector, kLumaBlocks>;

enum class MbType : uint8_t { kInter, kInterQ, kInter4V, kIntra, kIntraQ, kStuffing };

struct MPEG4MacroblockParams {
  bool IsIntra() const { return mbType == MbType::kIntra || mbType == MbType::kIntraQ; }
  bool HasDquant() const { return mbType == MbType::kInterQ || mbType == MbType::kIntraQ; }
  bool IsCoded(int block) const { return codedBlocks >> (kBlocksPerMb - 1 - block) & 1; }

  MbType mbType = MbType::kInter;
  bool notCoded = false;
  bool acPredFlag = false;
  bool useAcVlcForDc = false;                  // The intra DC is the block's first event and has no code of its own.
  uint8_t codedBlocks = 0;                     // Block 0 in bit 5.
  uint8_t quant = 0;                           // After dquant.
  std::array<int16_t, kBlocksPerMb> dcDiff{};  // Of a partitioned packet, where they come before the texture.
};

// A partitioned packet keeps every header until the texture comes.
using MPEG4PartitionRecord = MPEG4MacroblockParams;

// A macroblock of a video packet. Nothing is predicted from before the packet's start.
struct MbPosition {
  int Number() const { return mbY * mbWidth + mbX; }
  bool HasLeft() const { return mbX > 0 && mbsSincePacketStart > 0; }
  bool HasAbove() const { return mbsSincePacketStart >= mbWidth; }
  bool HasAboveRight() const { return mbsSincePacketStart >= mbWidth - 1 && mbX < mbWidth - 1; }

  void Advance() {
    ++mbsSincePacketStart;
    if (++mbX < mbWidth) return;
    mbX = 0;
    ++mbY;
  }

  int mbX;
  int mbY;
  int mbWidth;
  int mbsSincePacketStart = 0;
};

// The progress of one video packet, which counts for the VOP only if the whole packet decodes.
struct VideoPacket {
  MbPosition position;  // Of the next macroblock.
  int runningQuant;
  uint32_t qpSum = 0;
  uint32_t skippedMBCount = 0;
};

}  // namespace kestrix::mpeg4
