#include "orcane/common/mode_word.h"

#include <atomic>

namespace orcane {
namespace {

std::atomic<uint16_t> lowHalf = 0;
std::atomic<uint16_t> highHalf = 0;

}  // namespace

uint16_t OrcPreModeWordGetLow() { return lowHalf; }
void OrcPreModeWordSetLow(uint16_t low) { lowHalf = low; }

uint32_t OrcPreModeWordGetHigh() { return uint32_t{highHalf} << 16; }
void OrcPreModeWordSetHigh(uint32_t word) { highHalf = static_cast<uint16_t>(word >> 16); }

}  // namespace orcane
