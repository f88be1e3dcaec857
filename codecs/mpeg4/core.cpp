/*
 * Takes a sample from its headers to the output picture. A context is created, then configured
 * from a layer header, and only then given samples, because vopHeader carries the layer's fields
 * from one call to the next. For each VOP the current frame becomes the reference, packets are
 * decoded into a spare frame, and the post-filter or a change of pointer provides the output.
 * Progress is kept in currentMbNumber, which tells concealment where the good macroblocks end.
 */
#include "codecs/mpeg4/core.h"

#include "codecs/mpeg4/post_filter.h"
#include "codecs/mpeg4/video_packet.h"

namespace kestrix::mpeg4 {
namespace {

constexpr int kEndOfData = -1;

constexpr bool IsVideoObject(int code) { return code >= 0 && code <= kLastVideoObjectStartCode; }
constexpr bool IsLayer(int code) { return code > kLastVideoObjectStartCode && code <= kLastLayerStartCode; }

// Consumes the next start code other than that of user data, and gives its last byte.
int NextHeader(MPEG4BitReader& reader) {
  // Reading 32 bits takes the three prefix bytes and the code together, so the next search begins
  // behind them.
  while (reader.MPEG4Core_NextStartCode() == Status::kOk)
    if (const int code = reader.MPEG4Core_GetBits(32) & 0xFF; code != kUserDataStartCode) return code;
  return kEndOfData;
}

// Unlike ParseUpToVop, this takes the headers before the layer in any order and number. The first
// layer header settles the result, and a visual object that cannot be used ends the search.
bool ParseUpToLayer(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  for (int code; (code = NextHeader(reader)) != kEndOfData;) {
    if (IsLayer(code)) return MPEG4Core_ParseVOL(reader, header) == Status::kOk;
    if (code == kVisualObjectSequenceStartCode) MPEG4Core_ParseVisualObjectSequence(reader, header);
    if (code == kGroupOfVopStartCode) MPEG4Core_ParseGOV(reader);
    if (code == kVisualObjectStartCode &&
        (MPEG4Core_ParseVisualObject(reader, header) != Status::kOk || header.shortVideoHeader))
      return false;
  }
  return false;
}

enum class SampleContent { kVop, kOnlyHeaders, kUnusable };

// The headers that may come before a sample's VOP: each at most once, and in this order.
SampleContent ParseUpToVop(MPEG4BitReader& reader, MPEG4VopHeader& header) {
  if (header.shortVideoHeader) {
    MPEG4Core_ParseShortHeader(reader, header);
    return SampleContent::kUnusable;
  }
  // A new code is fetched only after the present one has been used, so a header that is absent
  // leaves its code for the tests further down.
  int code = NextHeader(reader);
  if (code == kVisualObjectSequenceStartCode) {
    MPEG4Core_ParseVisualObjectSequence(reader, header);
    code = NextHeader(reader);
  }
  if (code == kVisualObjectStartCode) {
    static_cast<void>(MPEG4Core_ParseVisualObject(reader, header));  // Decoding depends on none of its fields.
    if (header.shortVideoHeader) return SampleContent::kUnusable;
    code = NextHeader(reader);
  }
  if (IsVideoObject(code)) code = NextHeader(reader);
  if (IsLayer(code)) {
    if (MPEG4Core_ParseVOL(reader, header) != Status::kOk) return SampleContent::kUnusable;
    code = NextHeader(reader);
  }
  if (code == kGroupOfVopStartCode) {
    MPEG4Core_ParseGOV(reader);
    code = NextHeader(reader);
    // Data that ends behind a group header counts as a good sample without a picture. If it ends
    // earlier, the sample is unusable.
    if (code == kEndOfData) return SampleContent::kOnlyHeaders;
  }
  return code == kVopStartCode ? SampleContent::kVop : SampleContent::kUnusable;
}

// Copies macroblocks first..end - 1 from the reference; none when the range is backwards.
void MPEG4Core_ConcealMacroblocks(MPEG4DecoderContext& context, int first, int end) {
  const int mbWidth = context.mbGeometry.mbWidth;
  for (int number = first; number < end; ++number) {
    // Numbers run row by row: with 11 macroblocks in a row, number 25 is column 3 of row 2.
    MPEG4Core_CopyMacroblock(*context.currentFrame, *context.referenceFrame, number % mbWidth, number / mbWidth);
    context.skipMap[number] = true;
    ++context.skippedMBCount;
  }
}

// Moves currentMbNumber on only when the whole packet is good.
Status DecodeVideoPacket(MPEG4DecoderContext& context) {
  MPEG4VopHeader& header = context.vopHeader;
  const int mbWidth = context.mbGeometry.mbWidth;
  // Works on copies of the position and the quantiser. If the packet fails, the header still names
  // its first macroblock, and concealment from there overwrites what the packet has drawn.
  VideoPacket packet{{header.currentMbNumber % mbWidth, header.currentMbNumber / mbWidth, mbWidth},
                     header.runningQuant};
  const auto decode = header.layer.data_partitioned ? MPEG4Core_DecodePartitionedVOP : MPEG4Core_DecodeCombinedVOP;
  MPEG4_RETURN_IF_FAILED(decode(context, packet));
  // Reading past the end raises no error by itself, so it has to be checked before the results are
  // taken over.
  if (context.bitReader.Overran()) return Status::kBadData;

  header.currentMbNumber = packet.position.Number();
  header.runningQuant = static_cast<uint8_t>(packet.runningQuant);
  context.qpSum += packet.qpSum;
  context.skippedMBCount += packet.skippedMBCount;
  return Status::kOk;
}

// Stops at the first failure, with every macroblock before currentMbNumber decoded or concealed.
Status DecodeVideoPackets(MPEG4DecoderContext& context) {
  MPEG4VopHeader& header = context.vopHeader;
  const int mbCount = context.mbGeometry.mbCount;
  header.currentMbNumber = 0;
  for (;;) {
    MPEG4_RETURN_IF_FAILED(DecodeVideoPacket(context));
    if (header.currentMbNumber == mbCount) return Status::kOk;
    if (header.layer.resync_marker_disable) continue;
    // Parsing the packet header replaces currentMbNumber, and the gap between the two is what was
    // lost. If 40 was expected and the header says 55, macroblocks 40 to 54 are concealed.
    const int expected = header.currentMbNumber;
    const Status status = MPEG4Core_ParseVideoPacketHeader(context.bitReader, header, mbCount);
    MPEG4Core_ConcealMacroblocks(context, expected, header.currentMbNumber);
    // Checked only after concealing: a header that fails may already have moved the number, and
    // nothing before it may stay unfilled.
    MPEG4_RETURN_IF_FAILED(status);
  }
}

Status MPEG4Core_DecodeVOP(MPEG4DecoderContext& context) {
  const MPEG4VopHeader& header = context.vopHeader;
  const int mbCount = context.mbGeometry.mbCount;
  if (header.UsesGlobalMotion()) context.gmcParams = MPEG4Core_SetupGMC(header.layer, header.trajectories);
  // The order matters: SpareFrame is asked while currentFrame still points to the new reference,
  // and so cannot return it.
  context.referenceFrame = context.currentFrame;
  context.currentFrame = &context.SpareFrame();
  // Motion vectors may point outside the picture, so the borders must be filled before the first
  // prediction.
  for (MPEG4Plane& plane : context.referenceFrame->planes) MPEG4Core_PadPlane(plane);

  context.qpSum = context.skippedMBCount = 0;
  const Status status = DecodeVideoPackets(context);
  // After a failure this fills the rest of the frame, which later VOPs predict from. After success
  // the range is empty.
  MPEG4Core_ConcealMacroblocks(context, header.currentMbNumber, mbCount);
  // Packets that come twice are counted twice.
  context.averageQP = static_cast<int>(std::min<uint32_t>(context.qpSum / mbCount, kMaxQuant));
  return status;
}

}  // namespace

Status MPEG4Core_Create(std::unique_ptr<MPEG4DecoderContext>& slot, int width, int height, MPEG4CoreOptions options) {
  // When the context is kept, its options stay as well, and those passed in are not used.
  if (slot && slot->mbGeometry.width == width && slot->mbGeometry.height == height) return Status::kOk;
  // Frees the old context first, so that the two never need memory at the same time. If the
  // allocation fails, the slot stays empty.
  slot = nullptr;
  try {
    slot = std::make_unique<MPEG4DecoderContext>(width, height, options);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  return Status::kOk;
}

Status MPEG4Core_ParseConfiguration(MPEG4DecoderContext& context, std::span<const uint8_t> bytes) {
  MPEG4_RETURN_IF_FAILED(context.bitReader.MPEG4Core_AttachBitReader(bytes, context.sampleCopy));
  if (!ParseUpToLayer(context.bitReader, context.vopHeader)) return Status::kBadData;

  // The range comes from the visual object header and decides both the output tables and the level
  // of black.
  const bool fullRange = context.vopHeader.visualObject.video_range;
  context.outputTables = MPEG4Core_BuildOutputTables(kUnityGamma, fullRange);
  // A stream need not start with an I-VOP.
  if (!context.configured) FillWithBlack(*context.currentFrame, fullRange);
  // A later configuration leaves the pictures alone, so decoding can go on from them.
  context.configured = true;
  return Status::kOk;
}

Status MPEG4Core_DecodeFrame(MPEG4DecoderContext& context, std::span<const uint8_t> bytes) {
  MPEG4BitReader& reader = context.bitReader;
  MPEG4_RETURN_IF_FAILED(reader.MPEG4Core_AttachBitReader(bytes, context.sampleCopy));
  const SampleContent content = ParseUpToVop(reader, context.vopHeader);
  // A sample with only headers succeeds and leaves the output picture as it was.
  if (content != SampleContent::kVop) return content == SampleContent::kOnlyHeaders ? Status::kOk : Status::kBadData;
  if (MPEG4Core_ParseVOPHeader(reader, context.vopHeader) != Status::kOk || reader.Overran()) return Status::kBadData;

  // No frame changes its role here: the current picture stays and is simply shown again.
  if (!context.vopHeader.vop_coded) {
    // The skip map and the quantiser stay, so that the picture is filtered as it was before.
    context.skippedMBCount = context.mbGeometry.mbCount;
  } else if (MPEG4Core_DecodeVOP(context) != Status::kOk) {
    return Status::kBadData;
  }

  if (context.postFilterSwitches.postFilterRequested) {
    MPEG4Core_PostFilter(context);
  } else {
    // The output may share the current frame because the next VOP is decoded into a spare one.
    context.outputFrame = context.currentFrame;
  }
  return Status::kOk;
}

void MPEG4Core_CopyPictureOut(const MPEG4DecoderContext& context, Area destination) {
  MPEG4Core_WritePicture2vuy(*context.kernels, context.outputTables, *context.outputFrame, destination);
}

}  // namespace kestrix::mpeg4
