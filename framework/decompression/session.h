// The client's side of a decompression session.

#pragma once

#include <kestrix/decompression_session.h>

#include <mutex>

#include "framework/decompression/decoder_session.h"
#include "framework/video_plugin.h"

struct KXDecompressionSession : kestrix::Instance<KXDecompressionSession> {
  static constexpr char kClassName[] = "KXDecompressionSession";

  ~KXDecompressionSession() { TearDown(); }

  std::string DebugDescription() const;

  // Waits for the calls and callbacks of other threads and lets go of everything. A second call finds nothing to do.
  void TearDown();

  kestrix::CallGate gate;  // For the client's calls. While one is inside, the decoder exists.
  std::mutex tearDownMutex;
  kestrix::VideoDecoder decoder;
  kestrix::Ref<KXDecoderSession*> output;  // Never changes once the session has been handed out.
  kestrix::Ref<BQDictionaryRef> decoderSpecification;
  kestrix::Ref<BQDictionaryRef> options;
};
