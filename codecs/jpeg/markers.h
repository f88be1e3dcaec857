// The marker segments of an image (T.81 Annex B).

#pragma once

#include <optional>

#include "codecs/jpeg/huffman.h"
#include "codecs/jpeg/quantization.h"

namespace kestrix::jpeg {

inline constexpr int kMaxComponents = 5, kTableSlots = 4;

// They outlast an image: one without DQT or DHT segments uses those of the images before it.
struct Tables {
  std::array<std::optional<JPEGQuantTable>, kTableSlots> quantTables;
  std::array<HuffmanSlot, kTableSlots> dcHuffmanTables, acHuffmanTables;
};

struct Sampling {
  int horizontal = 1, vertical = 1;  // 1 or 2

  bool operator==(const Sampling&) const = default;
};

struct Component {
  int id = 0;
  Sampling sampling;
  int quantSlot = 0;
};

struct Frame {
  bool progressive = false;
  int width = 0, height = 0;
  Sampling maxSampling;
  int componentCount = 0;  // 0 before the frame header
  std::array<Component, kMaxComponents> components;

  int McuColumns(int columns) const {
    return (columns + 8 * maxSampling.horizontal - 1) / (8 * maxSampling.horizontal);
  }
  int McuRows(int rows) const { return (rows + 8 * maxSampling.vertical - 1) / (8 * maxSampling.vertical); }
};

struct ScanComponent {
  int index = 0;  // in the frame
  const JPEGHuffmanTable* dcTable = nullptr;
  const JPEGHuffmanTable* acTable = nullptr;
};

// Every table that the scan needs is there. A sequential scan has all components, in the frame's order.
struct Scan {
  int componentCount = 0;
  std::array<ScanComponent, kMaxComponents> components;
  int spectralStart = 0, spectralEnd = 0, approxHigh = 0, approxLow = 0;
  int restartInterval = 0;
};

// Walks through one image, from scan to scan. Throws std::bad_alloc.
class MarkerReader {
 public:
  // A progressive frame header stops the reader, so that the frame is judged before its scans.
  enum class Stop { kProgressiveFrame, kScan, kEndOfImage, kBadData };

  MarkerReader(std::span<const uint8_t> image, Tables& tables, bool allowsProgressive)
      : source_(image), tables_(tables), allowsProgressive_(allowsProgressive) {}

  // Reads segments until a progressive frame header or a scan header has been read, or a progressive image ends.
  Stop JPEGCore_ParseHeaders();

  const Frame& frame() const { return frame_; }
  const Scan& scan() const { return scan_; }
  std::span<const uint8_t> scanData() const { return source_.rest(); }

  // Moves to the marker that ends the scan. `unread` is the end of scanData() that has not been decoded.
  void LeaveScan(std::span<const uint8_t> unread);

 private:
  bool ReadSegment(uint8_t marker);
  bool JPEGCore_ReadQuantizationTables();
  bool JPEGCore_ReadHuffmanTables();
  bool JPEGCore_ReadFrameHeader(bool progressive);
  bool JPEGCore_ReadScanHeader();
  bool ReadScanComponent(int position);

  ByteSource source_;
  Tables& tables_;
  const bool allowsProgressive_;
  Frame frame_;
  Scan scan_;
};

}  // namespace kestrix::jpeg
