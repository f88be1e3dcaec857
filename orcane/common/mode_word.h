// A word shared by the whole process. Its high half carries the mode of the encoder's denoiser; a low half other than 0
// makes decoders ignore a stream's request for dithered output.

#pragma once

#include <cstdint>

namespace orcane {

uint16_t OrcPreModeWordGetLow();
void OrcPreModeWordSetLow(uint16_t low);

// These two work on whole words, of which only the high half counts.
uint32_t OrcPreModeWordGetHigh();
void OrcPreModeWordSetHigh(uint32_t word);

}  // namespace orcane
