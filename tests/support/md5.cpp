/*
 * Computes MD5 over data that arrives in pieces of any length. Add fills a 64-byte block and
 * Transform folds each full one into the state; Finish pads through Add, so the last block takes
 * the same path.
 */
#include "tests/support/md5.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace kestrix::test {
namespace {

constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

const std::array<uint32_t, 64> kSines = [] {
  std::array<uint32_t, 64> sines;
  for (int i = 0; i < 64; ++i) sines[i] = static_cast<uint32_t>(std::ldexp(std::abs(std::sin(i + 1.0)), 32));
  return sines;
}();

template <int Step>
void Mix(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* words) {
  constexpr int kRound = Step / 16;
  // The word that each step reads: step 16 takes word 81 % 16 = 1, step 32 word 101 % 16 = 5.
  constexpr int kWord = (kRound == 0 ? Step : kRound == 1 ? 5 * Step + 1 : kRound == 2 ? 3 * Step + 5 : 7 * Step) % 16;
  const uint32_t mixed = kRound == 0   ? (b & c) | (~b & d)
                         : kRound == 1 ? (d & b) | (~d & c)
                         : kRound == 2 ? b ^ c ^ d
                                       : c ^ (b | ~d);
  a = b + std::rotl(a + mixed + kSines[Step] + words[kWord], kShifts[kRound][Step % 4]);
  // The registers change roles by rotating the arguments. 64 is a multiple of 4, so they end in
  // their own places.
  if constexpr (Step < 63) Mix<Step + 1>(d, a, b, c, words);
}

}  // namespace

void Md5::Add(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const size_t used = size_ % block_.size();
    const size_t taken = std::min(block_.size() - used, bytes.size());
    std::memcpy(&block_[used], bytes.data(), taken);
    bytes = bytes.subspan(taken);
    size_ += taken;
    if (size_ % block_.size() == 0) Transform();
  }
}

std::string Md5::Finish() {
  // Taken before the padding, which also advances size_.
  const auto length = std::bit_cast<std::array<uint8_t, 8>>(8 * size_);
  const std::array<uint8_t, 64> padding = {0x80};
  // Leaves 8 bytes free in the last block: 3 bytes get 53 of padding, 56 bytes get 64. The
  // subtraction may wrap, harmlessly, as 64 divides 2^64.
  Add(std::span(padding).first(1 + (55 - size_) % padding.size()));
  Add(length);

  std::string digest;
  for (const uint8_t byte : std::bit_cast<std::array<uint8_t, 16>>(state_)) {
    for (const int digit : {byte >> 4, byte & 15}) digest += "0123456789abcdef"[digit];
  }
  return digest;
}

void Md5::Transform() {
  const auto words = std::bit_cast<std::array<uint32_t, 16>>(block_);
  auto [a, b, c, d] = state_;
  Mix<0>(a, b, c, d, words.data());
  state_ = {state_[0] + a, state_[1] + b, state_[2] + c, state_[3] + d};
}

}  // namespace kestrix::test
