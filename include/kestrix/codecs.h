/* The library's own codecs: the codec types of the built-in ones, and the creation functions that a client may pass to
 * KXRegisterVideoDecoder or KXRegisterVideoEncoder. */

#ifndef KESTRIX_CODECS_H
#define KESTRIX_CODECS_H

#include <kestrix/plugin.h>

KX_CONSTANT(uint32_t, kKXCodecType_H264, KX_FOURCC('a', 'v', 'c', '1'));
KX_CONSTANT(uint32_t, kKXCodecType_MPEG4, KX_FOURCC('m', 'p', '4', 'v'));
KX_CONSTANT(uint32_t, kKXCodecType_JPEG, KX_FOURCC('j', 'p', 'e', 'g'));
KX_CONSTANT(uint32_t, kKXCodecType_Animation, KX_FOURCC('r', 'l', 'e', ' '));

/* MPEG-4 part 2; also built in. */
KX_EXPORT KXStatus MPEG4VideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator,
                                                    KXVideoDecoderRef* decoderOut);
/* Run-length Animation of depth 24 or 32. */
KX_EXPORT KXStatus RLEVideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator,
                                                  KXVideoDecoderRef* decoderOut);
/* Uncompressed rows without padding. Register it for the codec type 24 (RGB) or 32 (ARGB). */
KX_EXPORT KXStatus RawVideoEncoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator,
                                                  KXVideoEncoderRef* encoderOut);
/* Checks the order of I, P and B frames; see ipb.h. Register it for any codec type. */
KX_EXPORT KXStatus TestIPBVideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator,
                                                      KXVideoDecoderRef* decoderOut);

#endif
