#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kestrix::test {

// RFC 1321, in which other programs give the checksums of decoded video.
class Md5 {
 public:
  void Add(std::span<const uint8_t> bytes);

  // In lower-case hexadecimal. Nothing may be added afterwards.
  std::string Finish();

 private:
  void Transform();

  std::array<uint32_t, 4> state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::array<uint8_t, 64> block_{};
  uint64_t size_ = 0;
};

}  // namespace kestrix::test
