/* The registries of decoders and encoders. Every function may be called from any thread; nothing is ever removed.
 *
 * The info dictionary of a registration may hold:
 *   "KXCodecType"                     a four-character string, or for a decoder an array of them
 *   "KXRating"                        a number, 0 by default; the highest is tried first
 *   "KXIsHardwareAccelerated"         true for a hardware codec
 *   "KXRequiredSpecificationEntries"  entries that a specification must hold for the codec to be chosen
 *   "Hide"                            true to keep an encoder out of the list
 *
 * The environment variables KESTRIX_HARDWAREVIDEODECODER and KESTRIX_HARDWAREVIDEOENCODER ("force" or "disable")
 * override the entries that enable hardware. */

#ifndef KESTRIX_REGISTRY_H
#define KESTRIX_REGISTRY_H

#include <kestrix/plugin.h>

KX_EXPORT KXStatus KXRegisterVideoDecoder(uint32_t codecType, KXCreateInstanceFunction createInstance);
KX_EXPORT KXStatus KXRegisterVideoDecoderWithInfo(uint32_t codecType, BQDictionaryRef info,
                                                  KXCreateInstanceFunction createInstance);
KX_EXPORT KXStatus KXRegisterVideoEncoder(uint32_t codecType, KXCreateInstanceFunction createInstance);
KX_EXPORT KXStatus KXRegisterVideoEncoderWithInfo(uint32_t codecType, BQDictionaryRef info,
                                                  KXCreateInstanceFunction createInstance);

/* Creates the best-rated codec whose creation succeeds. With a null out pointer, only tells whether one matches.
 * An encoder specification may name an encoder with the string "EncoderID". */
KX_EXPORT KXStatus KXSelectAndCreateVideoDecoderInstance(uint32_t codecType, BQAllocatorRef allocator,
                                                         BQDictionaryRef specification, KXVideoDecoderRef* decoderOut);
KX_EXPORT KXStatus KXSelectAndCreateVideoEncoderInstance(uint32_t codecType, BQAllocatorRef allocator,
                                                         BQDictionaryRef specification, KXVideoEncoderRef* encoderOut);

/* The encoders that have an ID, sorted by name, as dictionaries of "CodecType", "EncoderID", "CodecName",
 * "EncoderName" and "DisplayName". The options may be null or hold "RevealHiddenEncoders". */
KX_EXPORT KXStatus KXCopyVideoEncoderList(BQDictionaryRef options, BQArrayRef* listOut);
/* An unknown ID gives KXErrorCouldNotFindVideoEncoder. */
KX_EXPORT KXStatus KXCreateVideoEncoderInstanceFromEncoderID(BQStringRef encoderID, BQAllocatorRef allocator,
                                                             KXVideoEncoderRef* encoderOut);
KX_EXPORT KXStatus KXCopySupportedPropertyForVideoEncoderID(BQStringRef encoderID, BQDictionaryRef* dictionaryOut);

#endif
