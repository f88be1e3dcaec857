// The IPB test decoder, which compares each frame's intended prediction with the one that the decode order implies.

#include <kestrix/codecs.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "codecs/ipbtest/picture.h"
#include "codecs/plugin.h"
#include "platform/brasq/preferences.h"
#include "platform/zendra/thread.h"

namespace kestrix::ipb {
namespace {

constexpr uint32_t kMicrosecondsPerMillisecond = 1000;

// 0 unless the delay is positive and its microseconds fit in 32 bits.
uint32_t UsableDelay(std::optional<int32_t> milliseconds) {
  // 4294967 ms, whose 4294967000 microseconds still fit in 32 bits; 4294968 ms count as no delay.
  constexpr int32_t kLongest = UINT32_MAX / kMicrosecondsPerMillisecond;
  // An empty optional compares less than 1, so it yields 0 and is never dereferenced.
  return milliseconds >= 1 && milliseconds <= kLongest ? *milliseconds : 0;
}

// An attachment on the buffer hides the one on the sample even if it holds no usable number; the
// delay is then 0.
uint32_t SampleDelay(ZDSampleBufferRef sample) {
  constexpr BQStringRef kKey = "IPBFrameDelay"_bq;
  const BQTypeRef ofBuffer = ZDSampleBufferGetAttachment(sample, kKey);
  return UsableDelay(ToNumber<int32_t>(ofBuffer ? ofBuffer : Get(SampleAttachments(sample), kKey)));
}

void TestIPBVideoDecoder_LogDecode(const FrameStrings& frame, uint32_t delay, bool doNotDisplay) {
  // The strings have a length byte and no terminator, so %s needs a copy.
  const auto text = [](const uint8_t* string) { return std::string(View(string)); };
  // For example "P4 (display #2) (delayed 40 ms)".
  const std::string name =
      Format("%s%s (display #%s)%s", text(frame.type).c_str(), text(frame.decodeNumber).c_str(),
             text(frame.displayNumber).c_str(), delay != 0 ? Format(" (delayed %u ms)", delay).c_str() : "");
  const char* catchUp = doNotDisplay ? " (catchup only)" : "";
  if (frame.IsPredictionBad()) {
    std::fprintf(stderr, "<MXError errmsg=\"IPB: Incorrect sequence for %s intended [%s], actual [%s]%s\" />\n\r",
                 name.c_str(), text(frame.intended).c_str(), text(frame.actual).c_str(), catchUp);
  } else {
    std::printf("TestIPB: decoding %s%s\n\r", name.c_str(), catchUp);
  }
}

// Decodes by parsing the four strings of a sample, simulating the prediction and drawing the
// result. The simulation state lives in the instance, so one instance has to get the samples of
// one stream in decode order; a lost or repeated sample can change the predictions of later
// frames.
class TestIPBVideoDecoder {
 public:
  static constexpr char kClassName[] = "TestIPBVideoDecoder";

  TestIPBVideoDecoder() : frameDelay_(UsableDelay(BQPreferencesGetAppIntegerValue("ipbdecoder_framedelayinms"))) {
    if (frameDelay_ == 0) return;
    std::printf("TestIPB: setting delay of %d ms before sending decoded frames\n", static_cast<int>(frameDelay_));
  }

  KXStatus TestIPBVideoDecoder_StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format) {
    // Asks for the two formats that the drawing code can tell apart; it treats whatever is not
    // BGRA as ARGB.
    KXDecoderSessionSetPixelBufferAttributes(session,
                                             MakePixelBufferAttributes({kWXPixelFormat_ARGB, kWXPixelFormat_BGRA},
                                                                       ZDVideoFormatDescriptionGetDimensions(format)));
    return KXSuccess;
  }

  KXStatus TestIPBVideoDecoder_DecodeFrame(DecodeCall& call) {
    // The longer delay wins; they are not added: 40 ms from the sample and 100 ms from the
    // preference make 100.
    const uint32_t delay = std::max(SampleDelay(call.sample), frameDelay_);
    const KXStatus status = Decode(call, delay);
    // Waits after a failed decode too. The product cannot overflow, since both delays went through
    // UsableDelay.
    if (delay != 0) RukUSleep(delay * kMicrosecondsPerMillisecond);
    return status;
  }

  static constexpr auto kStartSession = &TestIPBVideoDecoder::TestIPBVideoDecoder_StartSession;
  static constexpr auto kDecodeFrame = &TestIPBVideoDecoder::TestIPBVideoDecoder_DecodeFrame;

 private:
  KXStatus Decode(DecodeCall& call, uint32_t delay) {
    KX_RETURN_IF_FAILED(call.CreateImage());
    const std::span<const uint8_t> data = SampleBytes(call.sample);
    FrameStrings frame;
    // Parsing comes before the simulation, so a sample that cannot be read leaves the chain as it
    // was.
    KX_RETURN_IF_FAILED(IPB_GetFrameStrings(data.data(), data.size(), frame.type, frame.decodeNumber,
                                            frame.displayNumber, frame.intended));
    KX_RETURN_IF_FAILED(IPB_SimulatePrediction(predictionChain_, lastReference_, &chainFlag_, frame.type,
                                               frame.decodeNumber, frame.actual));

    TestIPBVideoDecoder_LogDecode(frame, delay,
                                  IsTrue(Get(SampleAttachments(call.sample), kZDSampleAttachmentKey_DoNotDisplay)));
    TestIPBVideoDecoder_RenderFrame(call.image, frame);
    Attach(call.image, "DecodeNumber"_bq, DecimalValue(frame.decodeNumber));
    Attach(call.image, "DisplayNumber"_bq, DecimalValue(frame.displayNumber));
    // A wrong prediction is no decoding error: the frame is drawn, marked and returned with
    // KXSuccess. On a good frame the attachment is not added, rather than set to false.
    if (frame.IsPredictionBad()) Attach(call.image, "BadPrediction"_bq, true);
    return KXSuccess;
  }

  const uint32_t frameDelay_;  // In milliseconds.
  IPBString predictionChain_{};
  IPBString lastReference_{};
  uint8_t chainFlag_ = 0;
};

}  // namespace
}  // namespace kestrix::ipb

KXStatus TestIPBVideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator,
                                            KXVideoDecoderRef* decoderOut) {
  return kestrix::DecoderPlugin<kestrix::ipb::TestIPBVideoDecoder>::CreateInstance(codecType, allocator, decoderOut);
}
