/*
 * Copies a sample into padded storage, so that reading may run past its end, and searches the
 * bytes for start codes.
 */
#include "codecs/mpeg4/bit_reader.h"

#include <new>

namespace kestrix::mpeg4 {

Status MPEG4BitReader::MPEG4Core_AttachBitReader(std::span<const uint8_t> bytes, std::vector<uint8_t>& storage) {
  constexpr size_t kMaxLength = size_t{1} << 27;  // Bit counts must fit a 32-bit ptrdiff_t.
  // Window() loads eight bytes from an offset of at most length_, so a read at the very end still
  // lies inside the storage.
  constexpr size_t kPadding = sizeof(uint64_t);
  if (bytes.size() > kMaxLength) return Status::kBadData;
  try {
    storage.resize(bytes.size() + kPadding);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  std::fill(std::copy(bytes.begin(), bytes.end(), storage.begin()), storage.end(), 0);
  data_ = storage.data();
  length_ = bytes.size();
  bitPosition_ = 0;
  return Status::kOk;
}

Status MPEG4BitReader::MPEG4Core_NextStartCode() {
  // On a byte boundary StuffingLength() is 8, which the modulo turns into no skip.
  for (SkipBits(StuffingLength() % 8); BitsLeft() > 0; SkipBits(8))
    if (PeekBits(24) == 1) return Status::kOk;
  return Status::kNoStartCode;
}

}  // namespace kestrix::mpeg4
