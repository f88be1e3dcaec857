/*
 * Parses the marker segments of one image. JPEGCore_ParseHeaders goes from marker to marker,
 * ReadSegment picks the parser, and the results gather in frame_, scan_ and the shared tables_. At
 * Stop::kScan the caller decodes scanData() and hands the undecoded rest to LeaveScan before it
 * parses on. A parser returns false for data it does not accept, which ends in Stop::kBadData.
 */
#include "codecs/jpeg/markers.h"

#include <numeric>

namespace kestrix::jpeg {
namespace {

// Table B.1.
enum Marker : uint8_t {
  kTem = 0x01,
  kSof0 = 0xC0,
  kSof1 = 0xC1,
  kSof2 = 0xC2,
  kDht = 0xC4,
  kRst0 = 0xD0,
  kRst7 = 0xD7,
  kSoi = 0xD8,
  kEoi = 0xD9,
  kSos = 0xDA,
  kDqt = 0xDB,
  kDnl = 0xDC,
  kDri = 0xDD,
  kApp0 = 0xE0,  // from here on come APPn, JPGn and COM
};

constexpr int kLengthSize = 2;

bool IsRestart(uint8_t marker) { return marker >= kRst0 && marker <= kRst7; }

// Structured bindings take the members in this order, so 0x21 yields 2 and then 1.
struct Nibbles {
  int high, low;

  explicit Nibbles(uint8_t byte) : high(byte >> 4), low(byte & 15) {}
};

bool IsSequential(const Scan& scan) {
  return scan.spectralStart == 0 && (scan.spectralEnd == 0 || scan.spectralEnd == 63) && scan.approxHigh == 0 &&
         scan.approxLow == 0;
}

// G.1.1.1: the DC coefficient is coded alone, and a refinement adds one bit.
bool IsProgressive(const Scan& scan) {
  // A scan that starts at 0 must end at 0. Start 1, end 5, high 2, low 1 passes; start 0, end 5
  // does not.
  return scan.spectralStart <= scan.spectralEnd && scan.spectralEnd <= (scan.spectralStart == 0 ? 0 : 63) &&
         (scan.approxHigh == 0 || scan.approxLow == scan.approxHigh - 1);
}

}  // namespace

MarkerReader::Stop MarkerReader::JPEGCore_ParseHeaders() {
  while (const std::optional<uint8_t> marker = source_.NextMarker()) {
    // Before a progressive frame header, EOI goes on to ReadSegment, which passes over it.
    if (*marker == kEoi && frame_.progressive) return Stop::kEndOfImage;
    // Not every parser looks for the end of the data itself: a DRI segment cut short is caught
    // here.
    if (!ReadSegment(*marker) || source_.RanOut()) break;
    if (*marker == kSof2) return Stop::kProgressiveFrame;
    if (*marker == kSos) return Stop::kScan;
  }
  return Stop::kBadData;
}

void MarkerReader::LeaveScan(std::span<const uint8_t> unread) {
  source_ = ByteSource(unread);
  // `ahead` runs in front, and source_ follows once a marker proves to be a stuffed zero or a
  // restart. On return source_ still stands before the marker that ended the scan, so
  // JPEGCore_ParseHeaders finds it again.
  for (ByteSource ahead = source_;; source_ = ahead) {
    const std::optional<uint8_t> marker = ahead.NextMarker();
    if (!marker || (*marker != 0 && !IsRestart(*marker))) return;
  }
}

bool MarkerReader::ReadSegment(uint8_t marker) {
  switch (marker) {
    case kSof0:
    case kSof1:
      return JPEGCore_ReadFrameHeader(false);
    case kSof2:
      return allowsProgressive_ && JPEGCore_ReadFrameHeader(true);
    case kDht:
      return JPEGCore_ReadHuffmanTables();
    case kDqt:
      return JPEGCore_ReadQuantizationTables();
    case kSos:
      return JPEGCore_ReadScanHeader();
    case kDri:
      source_.JPEGCore_SkipBytes(kLengthSize);
      // A scan header leaves this field of scan_ alone, so the interval holds for later scans
      // until another DRI.
      scan_.restartInterval = source_.JPEGCore_ReadBigEndian(2);
      return true;
    case kDnl:
      // The line count is passed over, and the height stays that of the frame header.
      source_.JPEGCore_SkipBytes(kLengthSize + 2);
      return true;
    case kSoi:
    case kEoi:
      // JPEGCore_ParseHeaders has already dealt with EOI in a progressive image, so a refusal here
      // concerns SOI.
      return !frame_.progressive;
    default:
      // TEM and the restart markers stand alone, without a segment to skip. Other markers below
      // APP0 that get here, such as further frame types, are refused.
      if (marker < kApp0) return marker == kTem || IsRestart(marker);
      source_.JPEGCore_SkipBytes(source_.JPEGCore_ReadBigEndian(2) - kLengthSize);
      return true;
  }
}

bool MarkerReader::JPEGCore_ReadQuantizationTables() {
  // Several tables may share a segment, and the length must come out at exactly 0. Two 8-bit
  // tables have length 132: 130 bytes remain, then 65, then 0. A length below 2 starts negative
  // and fails within the first table.
  for (int remaining = source_.JPEGCore_ReadBigEndian(2) - kLengthSize; remaining != 0;) {
    const auto [precision, slot] = Nibbles(source_.Byte());
    if (precision > 1 || slot >= kTableSlots) return false;
    std::array<uint16_t, 64> values;
    for (uint16_t& value : values)
      value = static_cast<uint16_t>(precision ? source_.JPEGCore_ReadBigEndian(2) : source_.Byte());
    remaining -= 1 + 64 * (1 + precision);
    if (remaining < 0 || source_.RanOut()) return false;
    // The slot changes after its table has been read whole, so a segment cut short leaves the old
    // one in place.
    tables_.quantTables[slot].emplace(values);
  }
  return true;
}

bool MarkerReader::JPEGCore_ReadHuffmanTables() {
  for (int remaining = source_.JPEGCore_ReadBigEndian(2) - kLengthSize; remaining != 0;) {
    const auto [isAc, slot] = Nibbles(source_.Byte());
    if (isAc > 1 || slot >= kTableSlots) return false;
    HuffmanCodes codes;
    for (uint8_t& count : codes.counts) count = source_.Byte();
    const int total = std::accumulate(codes.counts.begin(), codes.counts.end(), 0);
    // Must come before the loop that writes the symbols, since the counts are taken straight from
    // the data.
    if (total > std::ssize(codes.symbols)) return false;
    for (int i = 0; i < total; ++i) codes.symbols[i] = source_.Byte();
    remaining -= 1 + static_cast<int>(codes.counts.size()) + total;
    if (remaining < 0 || source_.RanOut() ||
        !(isAc ? tables_.acHuffmanTables : tables_.dcHuffmanTables)[slot].JPEGCore_BuildHuffmanTable(codes))
      return false;
  }
  return true;
}

bool MarkerReader::JPEGCore_ReadFrameHeader(bool progressive) {
  source_.JPEGCore_SkipBytes(kLengthSize);
  // No second header is accepted after a progressive one, which keeps the frame fixed through its
  // scans. After a sequential one, the assignment below starts afresh, maxSampling and components
  // included.
  if (frame_.progressive || source_.Byte() != 8) return false;
  frame_ = {.progressive = progressive};
  frame_.height = source_.JPEGCore_ReadBigEndian(2);
  frame_.width = source_.JPEGCore_ReadBigEndian(2);
  frame_.componentCount = source_.Byte();
  if (frame_.componentCount < 1 || frame_.componentCount > kMaxComponents) return false;

  for (Component& component : std::span(frame_.components).first(frame_.componentCount)) {
    component.id = source_.Byte();
    const auto [horizontal, vertical] = Nibbles(source_.Byte());
    component.quantSlot = source_.Byte();
    if (horizontal < 1 || horizontal > 2 || vertical < 1 || vertical > 2 || component.quantSlot >= kTableSlots)
      return false;
    // A lone component is never interleaved, so its factors mean nothing (A.2.2).
    if (frame_.componentCount == 1) break;
    component.sampling = {horizontal, vertical};
    frame_.maxSampling = {std::max(frame_.maxSampling.horizontal, horizontal),
                          std::max(frame_.maxSampling.vertical, vertical)};
  }
  return true;
}

bool MarkerReader::JPEGCore_ReadScanHeader() {
  source_.JPEGCore_SkipBytes(kLengthSize);
  scan_.componentCount = source_.Byte();
  // Before a frame header the frame has 0 components; the lower bound of 1 then refuses whatever
  // count the scan gives.
  const int fewest = frame_.progressive ? 1 : std::max(frame_.componentCount, 1);
  if (scan_.componentCount < fewest || scan_.componentCount > frame_.componentCount) return false;
  for (int position = 0; position < scan_.componentCount; ++position)
    if (!ReadScanComponent(position)) return false;

  scan_.spectralStart = source_.Byte();
  scan_.spectralEnd = source_.Byte();
  const Nibbles approximation(source_.Byte());
  scan_.approxHigh = approximation.high;
  scan_.approxLow = approximation.low;
  if (!(frame_.progressive ? IsProgressive(scan_) : IsSequential(scan_))) return false;

  // A progressive scan codes either DC or AC and needs that one table; a sequential scan needs
  // both.
  const bool needsDc = scan_.spectralStart == 0, needsAc = !frame_.progressive || !needsDc;
  return std::all_of(scan_.components.begin(), scan_.components.begin() + scan_.componentCount,
                     [=](const ScanComponent& component) {
                       return (component.dcTable || !needsDc) && (component.acTable || !needsAc);
                     });
}

bool MarkerReader::ReadScanComponent(int position) {
  const int id = source_.Byte();
  // A sequential scan must name its components in the frame's order, while a progressive one may
  // choose, so its id is searched for. The search stops at the last component at the latest, and
  // the comparison below refuses an id that was not found.
  int index = frame_.progressive ? 0 : position;
  while (frame_.progressive && index + 1 < frame_.componentCount && frame_.components[index].id != id) ++index;
  const auto [dcSlot, acSlot] = Nibbles(source_.Byte());
  if (frame_.components[index].id != id || dcSlot >= kTableSlots || acSlot >= kTableSlots) return false;
  for (int earlier = 0; earlier < position; ++earlier)
    if (scan_.components[earlier].index == index) return false;

  // The tables are looked up anew for each scan, as DHT segments between scans may rebuild the
  // slots.
  scan_.components[position] = {index, tables_.dcHuffmanTables[dcSlot].table(),
                                tables_.acHuffmanTables[acSlot].table()};
  return true;
}

}  // namespace kestrix::jpeg
