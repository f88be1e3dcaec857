/* Samples for the IPB test decoder, which checks that frames reach a decoder in the right order.
 *
 * A sample is four frame strings back to back: the frame's type ("I", "P", "B" or "b"), its decode number, its display
 * number and the prediction that its producer intends. The decoder derives the prediction that the order of arrival
 * implies, draws both, and attaches "DecodeNumber", "DisplayNumber" and, when they differ, "BadPrediction" to the
 * picture. The sample attachment "IPBFrameDelay" and the environment variable KESTRIX_IPBDECODER_FRAMEDELAYINMS slow
 * it down by so many milliseconds. */

#ifndef KESTRIX_IPB_H
#define KESTRIX_IPB_H

#include <kestrix/status.h>

/* A frame string is a length byte and that many characters. Whatever is written to needs room for the longest;
 * what goes beyond it is cut off. */
KX_CONSTANT(size_t, kIPBStringSize, 256);
typedef uint8_t IPBString[kIPBStringSize];

KX_EXPORT uint8_t* IPB_ClearStr(uint8_t* string);
KX_EXPORT void IPB_AppendStr(uint8_t* destination, const uint8_t* source);
KX_EXPORT void IPB_AppendCStr(uint8_t* destination, const char* text);
KX_EXPORT bool IPB_AreStringsDifferent(const uint8_t* a, const uint8_t* b);

/* Splits a sample; KXErrorVideoDecoderBadData when its strings do not lie within the length. */
KX_EXPORT KXStatus IPB_GetFrameStrings(const uint8_t* data, size_t length, uint8_t* typeOut, uint8_t* decodeNumberOut,
                                       uint8_t* displayNumberOut, uint8_t* intendedPredictionOut);
/* Builds a sample of at most 4 * kIPBStringSize bytes. */
KX_EXPORT KXStatus IPB_MakeDataFromFrameStrings(uint8_t* dataOut, uint32_t* lengthOut, const uint8_t* type,
                                                const uint8_t* decodeNumber, const uint8_t* displayNumber,
                                                const uint8_t* intendedPrediction);

/* Advances the model (chain, lastReference and chainFlag, at first empty and 0) by one frame in decode order and writes
 * that frame's prediction, such as "I1->P4". An unknown type gives KXErrorVideoDecoderBadData and changes nothing. */
KX_EXPORT KXStatus IPB_SimulatePrediction(uint8_t* chain, uint8_t* lastReference, uint8_t* chainFlag,
                                          const uint8_t* type, const uint8_t* decodeNumber, uint8_t* predictionOut);

#endif
