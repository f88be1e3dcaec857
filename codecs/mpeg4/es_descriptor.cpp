/*
 * Parses the nested descriptors of an elementary stream into one flat record. Each level is a
 * function that runs as the payload callback of the level around it, and DescriptorReader keeps it
 * within the bounds of that payload. Failure is sticky: the functions read on without checking,
 * and the outermost one asks once at the end whether the record may be used.
 */
#include "codecs/mpeg4/es_descriptor.h"

namespace kestrix::mpeg4 {
namespace {

// The values count on from 3, so the last tag is 6.
enum Tag : uint8_t { kESDescriptor = 3, kDecoderConfigDescriptor, kDecoderSpecificInfo, kSLConfigDescriptor };

constexpr uint8_t kStreamDependenceFlag = 0x80, kUrlFlag = 0x40, kOcrStreamFlag = 0x20;

// Reads nested descriptors. After a failure, whatever it gives is meaningless but lies inside the bytes.
class DescriptorReader {
 public:
  explicit DescriptorReader(std::span<const uint8_t> bytes) : bytes_(bytes), end_(bytes.size()) {}

  bool Failed() const { return failed_; }

  std::span<const uint8_t> ReadBytes(size_t count) {
    // position_ never exceeds end_, so the difference cannot wrap. Comparing it with the count
    // also avoids a sum that could overflow.
    failed_ |= count > end_ - position_;
    // After one failure every read is empty, and ReadNumber then gives 0.
    if (failed_) return {};
    position_ += count;
    return bytes_.subspan(position_ - count, count);
  }

  std::span<const uint8_t> ReadRest() { return ReadBytes(end_ - position_); }

  uint32_t ReadNumber(size_t byteCount) {
    uint32_t number = 0;
    // The first byte is the most significant: 01 F4 gives 500. The result holds four bytes at
    // most.
    for (const uint8_t byte : ReadBytes(byteCount)) number = number << 8 | byte;
    return number;
  }

  // Confines `readPayload` to the descriptor's payload. Reading goes on from wherever it stops.
  template <class ReadPayload>
  void ReadDescriptor(Tag tag, ReadPayload readPayload) {
    if (ReadNumber(1) != tag) failed_ = true;
    const size_t size = MPEG4VideoDecoder_ReadDescriptorSize(), outerEnd = end_;
    // A descriptor may not reach beyond the one around it. The callback does not run if the tag or
    // the size is wrong.
    failed_ |= size > end_ - position_;
    if (failed_) return;
    end_ = position_ + size;
    readPayload();
    // Gives back the outer limit, so that the descriptors that follow can be read.
    end_ = outerEnd;
  }

 private:
  // Up to four bytes of seven bits; bit 7 announces another.
  size_t MPEG4VideoDecoder_ReadDescriptorSize() {
    // The bytes 81 05 give 1 << 7 | 5, which is 133.
    size_t size = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t byte = ReadNumber(1);
      size = size << 7 | (byte & 0x7F);
      if (byte < 0x80) return size;
    }
    // The fourth byte announced yet another one.
    failed_ = true;
    return 0;
  }

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  size_t end_;
  bool failed_ = false;
};

// The decoder's configuration: all of the payload.
void MPEG4VideoDecoder_ReadDecoderSpecificInfo(DescriptorReader& reader, ESDescriptorRecord& record) {
  reader.ReadDescriptor(kDecoderSpecificInfo, [&] { record.decoderSpecificInfo = reader.ReadRest(); });
}

void MPEG4VideoDecoder_ReadSLConfigDescriptor(DescriptorReader& reader, ESDescriptorRecord& record) {
  reader.ReadDescriptor(kSLConfigDescriptor, [&] { record.predefined = reader.ReadNumber(1); });
}

void MPEG4VideoDecoder_ReadDecoderConfigDescriptor(DescriptorReader& reader, ESDescriptorRecord& record) {
  record.objectTypeIndication = reader.ReadNumber(1);
  record.streamType = reader.ReadNumber(1);
  record.bufferSizeDB = reader.ReadNumber(3);
  record.maxBitrate = reader.ReadNumber(4);
  record.avgBitrate = reader.ReadNumber(4);
  // Not optional: any other tag at this place, or the end of the payload, fails the whole atom.
  MPEG4VideoDecoder_ReadDecoderSpecificInfo(reader, record);
}

void ReadElementaryStream(DescriptorReader& reader, ESDescriptorRecord& record) {
  record.ES_ID = reader.ReadNumber(2);
  record.flags = reader.ReadNumber(1);
  // The flags announce fields that must be stepped over in this order to reach the next
  // descriptor. The URL has its length in a byte of its own.
  if (record.flags & kStreamDependenceFlag) reader.ReadBytes(2);
  if (record.flags & kUrlFlag) reader.ReadBytes(reader.ReadNumber(1));
  if (record.flags & kOcrStreamFlag) reader.ReadBytes(2);
  reader.ReadDescriptor(kDecoderConfigDescriptor,
                        [&] { MPEG4VideoDecoder_ReadDecoderConfigDescriptor(reader, record); });
  MPEG4VideoDecoder_ReadSLConfigDescriptor(reader, record);
}

}  // namespace

std::optional<ESDescriptorRecord> MPEG4VideoDecoder_ReadESDescriptor(std::span<const uint8_t> atom) {
  DescriptorReader reader(atom);
  ESDescriptorRecord record{};
  reader.ReadBytes(4);  // Version and flags.
  reader.ReadDescriptor(kESDescriptor, [&] { ReadElementaryStream(reader, record); });
  // The only check of the sticky flag, so a record that was filled in part never gets out.
  if (reader.Failed()) return std::nullopt;
  return record;
}

}  // namespace kestrix::mpeg4
