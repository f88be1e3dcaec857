#include "orcane/common/mode_word.h"

#include <atomic>

namespace orcane {
namespace {

// The halves are read and written one at a time, so each is an atomic of its own.
struct OrcPreModeWord {
  std::atomic<uint16_t> low = 0;
  std::atomic<uint16_t> high = 0;
};

OrcPreModeWord modeWord;

}  // namespace

uint16_t OrcPreModeWordGetLow() { return modeWord.low; }
void OrcPreModeWordSetLow(uint16_t low) { modeWord.low = low; }

uint32_t OrcPreModeWordGetHigh() { return uint32_t{modeWord.high} << 16; }
void OrcPreModeWordSetHigh(uint32_t word) { modeWord.high = static_cast<uint16_t>(word >> 16); }

}  // namespace orcane
