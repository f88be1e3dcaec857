#include "codecs/jpeg/image_decoder.h"

#include "codecs/jpeg/progressive.h"

namespace kestrix::jpeg {
namespace {

using Stop = MarkerReader::Stop;

// Two by two blocks of each of three components: the largest MCU of an image that JPEGCore_DecodeImage takes,
// which refuses other component counts before any MCU is laid out.
constexpr int kMaxBlocksPerMcu = 3 * 4;

// A block of an MCU: its component and that component's table, and where it lies in the component's grid of blocks
// and in the MCU.
struct McuBlock {
  int component;
  const JPEGQuantTable* quant;
  int x, y;
  int rowInMcu;
};

// The blocks of every MCU of an image, component after component, row after row.
class McuLayout {
 public:
  // Empty when a component has no quantisation table, or the MCU more blocks than it may have (which only a frame
  // of more than three components can).
  McuLayout(const Frame& frame, const Tables& tables) {
    for (int index = 0; index < frame.componentCount; ++index) {
      const std::optional<JPEGQuantTable>& quant = tables.quantTables[frame.components[index].quantSlot];
      const auto [wide, high] = frame.components[index].sampling;
      if (!quant || count_ + wide * high > kMaxBlocksPerMcu) {
        count_ = 0;
        return;
      }
      for (int y = 0; y < high; ++y)
        for (int x = 0; x < wide; ++x) blocks_[count_++] = {index, &*quant, wide, high, x, y};
    }
  }

  bool empty() const { return count_ == 0; }

  // Visits the blocks of MCU (mcuX, mcuY) until `visit` returns false.
  template <class Mcu, class Visit>
  [[gnu::always_inline]] bool ForEachMcuBlock(int mcuX, int mcuY, Mcu& mcu, Visit visit) const {
    for (int i = 0; i < count_; ++i) {
      const Entry& entry = blocks_[i];
      const McuBlock place{entry.component, entry.quant, mcuX * entry.wide + entry.column,
                           mcuY * entry.high + entry.row, entry.row};
      if (!visit(place, mcu[i])) return false;
    }
    return true;
  }

 private:
  struct Entry {
    int component;
    const JPEGQuantTable* quant;
    int wide, high;   // the component's blocks in an MCU
    int column, row;  // of the block in the MCU
  };

  std::array<Entry, kMaxBlocksPerMcu> blocks_;
  int count_ = 0;
};

// The dequantised blocks of one MCU, in the order of its layout.
using McuCoefficients = std::array<CoefficientBlock, kMaxBlocksPerMcu>;

// Reads the blocks of a sequential scan as the MCU loop asks for them (F.2.2).
class SequentialBlocks {
 public:
  SequentialBlocks(const Scan& scan, std::span<const uint8_t> data)
      : scan_(scan), bits_(data), restarts_(scan.restartInterval) {}

  // Decodes and dequantises the blocks of one MCU, after the restart marker that is due before it.
  bool JPEGCore_DecodeBaselineMcu(const McuLayout& layout, int mcuX, int mcuY, McuCoefficients& mcu) {
    if (restarts_.MarkerIsDue()) {
      dcPredictors_ = {};
      if (!bits_.Restart()) return false;
    }
    return layout.ForEachMcuBlock(mcuX, mcuY, mcu, [this](const McuBlock& place, CoefficientBlock& block) {
      block.Clear();
      return Read(place, block);
    });
  }

 private:
  bool Read(const McuBlock& place, CoefficientBlock& block) {
    const JPEGQuantTable& quant = *place.quant;
    const ScanComponent& component = scan_.components[place.component];
    JPEGBitSource bits = bits_;  // a local copy stays in registers
    const HuffmanSymbol difference = component.dcTable->Decode(bits);
    int16_t& predictor = dcPredictors_[place.component];
    predictor = static_cast<int16_t>(predictor + difference.value);
    if (difference.run == HuffmanSymbol::kInvalid || !quant.Dequantize(0, predictor, block)) return false;

    const JPEGHuffmanTable& acTable = *component.acTable;
    for (int k = 1; k < 64; ++k) {
      const HuffmanSymbol symbol = acTable.Decode(bits);
      if ((symbol.run | symbol.value) == 0) break;
      k += symbol.run;
      if (k > 63 || !quant.Dequantize(k, symbol.value, block)) return false;
    }
    bits_ = bits;
    return !bits.RanOut();
  }

  const Scan& scan_;
  JPEGBitSource bits_;
  RestartCounter restarts_;
  std::array<int16_t, kMaxComponents> dcPredictors_{};
};

// Hands out the blocks that the scans of a progressive image have built up.
struct ProgressiveBlocks {
  ProgressiveImage& image;

  // Dequantises the levels of one MCU's blocks.
  bool JPEGCore_DequantizeProgressiveMcu(const McuLayout& layout, int mcuX, int mcuY, McuCoefficients& mcu) const {
    return layout.ForEachMcuBlock(mcuX, mcuY, mcu, [this](const McuBlock& place, CoefficientBlock& block) {
      const JPEGQuantTable& quant = *place.quant;
      const ProgressiveImage::Levels& levels = image.At(place.component, place.x, place.y);
      block.Clear();
      // Most levels are 0, and the unrolled test passes over them faster.
#pragma GCC unroll 8
      for (int k = 0; k < 64; ++k)
        if (levels[k] != 0 && !quant.Dequantize(k, levels[k], block)) return false;
      return true;
    });
  }
};

// From the coefficients of one MCU to its samples in the writer's rows.
[[gnu::always_inline]] inline void JPEGCore_TransformMCU(const McuLayout& layout, int mcuX, int mcuY,
                                                         const McuCoefficients& mcu, JPEGRowWriterContext& writer) {
  layout.ForEachMcuBlock(mcuX, mcuY, mcu, [&writer](const McuBlock& place, const CoefficientBlock& block) {
    writer.Transform(block, place.component, place.x, place.rowInMcu);
    return true;
  });
}

// Decodes the MCUs of row `mcuY` with the MCU decoder `DecodeMcu` of the blocks, and writes the row's pixels.
template <auto DecodeMcu, class Blocks>
bool JPEGCore_DecodeMcuRow(Blocks& blocks, const McuLayout& layout, JPEGRowWriterContext& writer, int mcuY,
                           int mcuCount) {
  McuCoefficients mcu;
  for (int x = 0; x < mcuCount; ++x) {
    if (!(blocks.*DecodeMcu)(layout, x, mcuY, mcu)) return false;
    JPEGCore_TransformMCU(layout, x, mcuY, mcu, writer);
  }
  writer.WriteMcuRow(mcuY);
  return true;
}

template <auto DecodeMcu, class Blocks>
bool DecodeMcuRows(Blocks blocks, const Frame& frame, const JPEGDecoderState& state, const Output& output) {
  const McuLayout layout(frame, state.tables);
  if (layout.empty()) return false;

  JPEGRowWriterContext writer(frame, output, state.outputTables, *state.kernels);
  const int columns = frame.McuColumns(output.width), rows = frame.McuRows(output.height);
  for (int y = 0; y < rows; ++y)
    if (!JPEGCore_DecodeMcuRow<DecodeMcu>(blocks, layout, writer, y, columns)) return false;
  return true;
}

// The reader stands at the scan's data.
bool JPEGCore_DecodeProgressiveScan(MarkerReader& reader, ProgressiveImage& image) {
  JPEGBitSource bits(reader.scanData());
  if (!image.JPEGCore_DecodeProgressiveBlocks(reader.scan(), bits)) return false;
  reader.LeaveScan(bits.rest());
  return true;
}

// Every scan up to the end of the image, of which there must be one at least.
bool JPEGCore_DecodeProgressiveScans(MarkerReader& reader, ProgressiveImage& image) {
  Stop stop = reader.JPEGCore_ParseHeaders();
  if (stop != Stop::kScan) return false;
  for (; stop == Stop::kScan; stop = reader.JPEGCore_ParseHeaders())
    if (!JPEGCore_DecodeProgressiveScan(reader, image)) return false;
  return stop == Stop::kEndOfImage;
}

// The reader stands after the frame header.
bool JPEGCore_DecodeProgressiveImage(MarkerReader& reader, const JPEGDecoderState& state, const Output& output) {
  Frame frame = reader.frame();
  if (frame.height == 0) frame.height = output.height;  // it is left to a DNL segment
  if (frame.McuRows(frame.height) < frame.McuRows(output.height)) return false;

  ProgressiveImage image(frame, frame.McuRows(output.height));
  return JPEGCore_DecodeProgressiveScans(reader, image) &&
         DecodeMcuRows<&ProgressiveBlocks::JPEGCore_DequantizeProgressiveMcu>(ProgressiveBlocks{image}, frame, state,
                                                                              output);
}

}  // namespace

Result JPEGCore_DecodeImage(JPEGDecoderState& state, std::span<const uint8_t> image, const Output& output) {
  MarkerReader reader(image, state.tables, state.allowsProgressive);
  const Stop stop = reader.JPEGCore_ParseHeaders();
  if (stop != Stop::kScan && stop != Stop::kProgressiveFrame) return Result::kBadData;
  const Frame& frame = reader.frame();
  if (frame.componentCount != 1 && frame.componentCount != 3) return Result::kUnsupportedColorModel;
  if (frame.McuColumns(frame.width) != frame.McuColumns(output.width)) return Result::kBadData;

  const bool decoded = frame.progressive
                           ? JPEGCore_DecodeProgressiveImage(reader, state, output)
                           : DecodeMcuRows<&SequentialBlocks::JPEGCore_DecodeBaselineMcu>(
                                 SequentialBlocks(reader.scan(), reader.scanData()), frame, state, output);
  return decoded ? Result::kDone : Result::kBadData;
}

}  // namespace kestrix::jpeg
