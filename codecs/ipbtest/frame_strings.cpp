/*
 * Handles strings that start with a length byte, and derives from the decode order what a frame is
 * predicted from. Text is written by Append, which cuts it off at the capacity of kIPBStringSize
 * bytes. A sample's bytes are four such strings laid end to end. IPB_SimulatePrediction keeps its
 * state in the caller's chain, lastReference and chainFlag, so it needs the frames in decode
 * order.
 */
#include "codecs/ipbtest/frame_strings.h"

#include <algorithm>
#include <cstring>

using kestrix::ipb::View;

namespace {

void Append(uint8_t* destination, std::string_view text) {
  // The length must be at most kIPBStringSize - 1 on entry, or this unsigned subtraction wraps
  // around.
  const size_t count = std::min(text.size(), kIPBStringSize - 1 - destination[0]);
  std::memmove(destination + 1 + destination[0], text.data(), count);
  destination[0] += static_cast<uint8_t>(count);
}

void Assign(uint8_t* destination, std::string_view text) { Append(IPB_ClearStr(destination), text); }

}  // namespace

uint8_t* IPB_ClearStr(uint8_t* string) {
  if (string) string[0] = 0;
  return string;
}

void IPB_AppendStr(uint8_t* destination, const uint8_t* source) {
  if (destination && source) Append(destination, View(source));
}

void IPB_AppendCStr(uint8_t* destination, const char* text) {
  if (destination && text) Append(destination, text);
}

bool IPB_AreStringsDifferent(const uint8_t* a, const uint8_t* b) { return a && b ? View(a) != View(b) : a != b; }

KXStatus IPB_GetFrameStrings(const uint8_t* data, size_t length, uint8_t* typeOut, uint8_t* decodeNumberOut,
                             uint8_t* displayNumberOut, uint8_t* intendedPredictionOut) {
  if (!data && length > 0) return KXErrorParameter;
  size_t offset = 0;
  for (uint8_t* string : {typeOut, decodeNumberOut, displayNumberOut, intendedPredictionOut}) {
    if (!string) return KXErrorParameter;
    // The length byte takes one of the remaining bytes, so with 3 left a string may have 2
    // characters but not 3. The end is tested first, so no length is read past it.
    if (offset == length || data[offset] >= length - offset) return KXErrorVideoDecoderBadData;
    Assign(string, View(data + offset));
    offset += 1 + string[0];
  }
  return KXSuccess;
}

// The buffer needs room for all four strings with their length bytes: "I", "0", "0" and "" take 2
// + 2 + 2 + 1 = 7 bytes.
KXStatus IPB_MakeDataFromFrameStrings(uint8_t* dataOut, uint32_t* lengthOut, const uint8_t* type,
                                      const uint8_t* decodeNumber, const uint8_t* displayNumber,
                                      const uint8_t* intendedPrediction) {
  if (!dataOut || !lengthOut) return KXErrorParameter;
  *lengthOut = 0;
  for (const uint8_t* string : {type, decodeNumber, displayNumber, intendedPrediction}) {
    if (!string) return KXErrorParameter;
    Assign(dataOut + *lengthOut, View(string));
    *lengthOut += 1 + string[0];
  }
  return KXSuccess;
}

// For I0 P1 P2 B3 the predictions are empty, "I0", "I0->P1" and "I0->P1->P2". If I4 follows, the
// chain is completed but I4 itself gets an empty prediction; then "B" yields "I0->P1->P2; I4" and
// "b" only "I4". B frames leave the state alone.
KXStatus IPB_SimulatePrediction(uint8_t* chain, uint8_t* lastReference, uint8_t* chainFlag, const uint8_t* type,
                                const uint8_t* decodeNumber, uint8_t* predictionOut) {
  if (!chain || !lastReference || !chainFlag || !type || !decodeNumber || !predictionOut) return KXErrorParameter;
  const std::string_view kind = View(type);
  const bool followsP = *chainFlag == 1;

  if (kind == "I" || kind == "P") {
    if (followsP) {
      Append(chain, "->");
    } else {
      IPB_ClearStr(chain);
    }
    // The chain takes the previous reference before lastReference is overwritten below.
    Append(chain, View(lastReference));
    Assign(predictionOut, kind == "P" ? View(chain) : "");
    Assign(lastReference, kind);
    Append(lastReference, View(decodeNumber));
    *chainFlag = kind == "P";
    return KXSuccess;
  }
  if (kind == "B" || kind == "b") {
    // Right after an I frame, "B" still reaches back across it and "b" does not.
    IPB_ClearStr(predictionOut);
    if (followsP || kind == "B") {
      Append(predictionOut, View(chain));
      Append(predictionOut, followsP ? "->" : "; ");
    }
    Append(predictionOut, View(lastReference));
    return KXSuccess;
  }
  return KXErrorVideoDecoderBadData;
}
