// From the client's samples to the decoder, and the questions about frames on their way.

#include <kestrix/pixel_buffers.h>

#include "framework/decompression/session.h"

using namespace kestrix;

namespace {

using Methods = KXVideoDecoderClassRecord;

// A decoder without this method counts as refusing, so it can't change format within a session.
bool DecoderAccepts(const VideoDecoder& decoder, ZDFormatDescriptionRef format) {
  const auto canAccept = decoder.Version2Slot(&Methods::KXVideoDecoder_CanAcceptFormatDescription);
  return canAccept && canAccept(decoder.Object(), format);
}

// Refused inside a callback of the session, whose own frame would never leave.
KXStatus WaitForFrames(KXDecompressionSession& session) {
  if (session.output->callbacks.IsThisThreadInside()) return KXErrorParameter;
  // A decoder may hold frames back until it is asked for them. Without this request the wait below
  // might never end.
  session.decoder.CallOptional(&Methods::KXVideoDecoder_FinishDelayedFrames);
  // The wait gives up when the frames are abandoned by an invalidation, which is reported as an
  // invalid session.
  return session.output->frames.WaitUntilNone() ? KXSuccess : KXErrorInvalidSession;
}

// Frames of the old format leave before the new one takes effect.
KXStatus DecompressionSession_CheckFormatChange(KXDecompressionSession& session, ZDFormatDescriptionRef format) {
  // The decoder is asked before the wait, so a refused format does not stall the frames in
  // progress. Because the wait is refused inside a callback, a sample with a new format can't be
  // submitted from there, while one with the current format passes this check.
  KXDecoderSession& output = *session.output;
  if (BQEqual(format, output.FormatDescription())) return KXSuccess;
  if (!DecoderAccepts(session.decoder, format)) return KXErrorFormatDescriptionChangeNotSupported;
  KX_RETURN_IF_FAILED(WaitForFrames(session));
  // Locked only after the wait: frames on their way out take this mutex to be prepared, and would
  // never leave if it were held here.
  const std::lock_guard lock(output.contextMutex);
  output.context.formatDescription = Retain(format);
  return KXSuccess;
}

// Travels as an untyped pointer through the callback that handles each sample. It lives on the
// stack of the decode call, and its infoFlagsOut is never null.
struct DecodeRequest {
  KXDecompressionSession& session;
  KXDecodeFlags decodeFlags;
  void* sourceFrameRefCon;
  KXDecodeInfoFlags* infoFlagsOut;
};

KXStatus DecompressionSession_DecodeSample(ZDSampleBufferRef sample, void* refCon) {
  const DecodeRequest& request = *static_cast<const DecodeRequest*>(refCon);
  KXDecompressionSession& session = request.session;
  return CallThroughGate(&session, [&] {
    // The frame is registered before the decoder sees it, since the decoder may emit it before its
    // own call returns.
    const KXFrameToken token =
        session.output->frames.Add({request.sourceFrameRefCon, ZDSampleBufferGetOutputPresentationTimeStamp(sample),
                                    ZDSampleBufferGetOutputDuration(sample), request.decodeFlags});
    // A decoder that has the method must emit the frame even when it returns an error, because the
    // frame otherwise stays pending and later waits don't end.
    const KXStatus status = session.decoder.Call(&Methods::KXVideoDecoder_DecodeFrame, token, sample,
                                                 request.decodeFlags, request.infoFlagsOut);
    // With an empty slot nobody else would ever end the frame.
    if (!session.decoder.Methods().KXVideoDecoder_DecodeFrame)
      KXDecoderSessionEmitDecodedFrame(session.output, token, status, 0, nullptr);
    return status;
  });
}

}  // namespace

// Each sample becomes a frame of its own. A buffer with three samples gives three tokens, and
// their callbacks all carry the same sourceFrameRefCon.
KXStatus KXDecompressionSessionDecodeFrame(KXDecompressionSessionRef session, ZDSampleBufferRef sampleBuffer,
                                           KXDecodeFlags decodeFlags, void* sourceFrameRefCon,
                                           KXDecodeInfoFlags* infoFlagsOut) {
  if (!IsValid(sampleBuffer)) return KXErrorParameter;
  return CallThroughGate(session, [&] {
    // Stands in when the client passes no flags, so the decoder gets a place to write in either
    // case.
    KXDecodeInfoFlags unwanted = 0;
    DecodeRequest request{*session, decodeFlags, sourceFrameRefCon, infoFlagsOut ? infoFlagsOut : &unwanted};
    *request.infoFlagsOut = 0;

    const size_t sampleCount = ZDSampleBufferGetNumSamples(sampleBuffer);
    const ZDFormatDescriptionRef format = ZDSampleBufferGetFormatDescription(sampleBuffer);
    if (sampleCount == 0 || !format) return KXErrorParameter;
    // Checked once for the whole buffer, as its samples share one format description.
    KX_RETURN_IF_FAILED(DecompressionSession_CheckFormatChange(*session, format));
    return sampleCount == 1
               ? DecompressionSession_DecodeSample(sampleBuffer, &request)
               : ZDSampleBufferCallForEachSample(sampleBuffer, DecompressionSession_DecodeSample, &request);
  });
}

// Only asks the decoder to let go of held frames and does not wait for their delivery.
KXStatus KXDecompressionSessionFinishDelayedFrames(KXDecompressionSessionRef session) {
  return CallThroughGate(session,
                         [&] { return session->decoder.CallOptional(&Methods::KXVideoDecoder_FinishDelayedFrames); });
}

// Returns KXErrorParameter when called from a callback of the same session.
KXStatus KXDecompressionSessionWaitForAsynchronousFrames(KXDecompressionSessionRef session) {
  return CallThroughGate(session, [&] { return WaitForFrames(*session); });
}

// Compares the codec type and the size before it asks the decoder. For a session at 1920x1080, a
// description of 1280x720 is refused without a call to the decoder. An invalid description or a
// closed gate leaves the answer false.
bool KXDecompressionSessionCanAcceptFormatDescription(KXDecompressionSessionRef session,
                                                      ZDFormatDescriptionRef formatDescription) {
  bool accepted = false;
  CallThroughGate(session, [&] {
    if (!IsValid(formatDescription)) return KXErrorParameter;
    const Ref<ZDFormatDescriptionRef> current = session->output->FormatDescription();
    const ZDVideoDimensions currentSize = ZDVideoFormatDescriptionGetDimensions(current);
    const ZDVideoDimensions size = ZDVideoFormatDescriptionGetDimensions(formatDescription);
    accepted = ZDFormatDescriptionGetMediaSubType(formatDescription) == ZDFormatDescriptionGetMediaSubType(current) &&
               size.width == currentSize.width && size.height == currentSize.height &&
               DecoderAccepts(session->decoder, formatDescription);
    return KXSuccess;
  });
  return accepted;
}

// Takes the buffer from the client's pool and gives it the same kind of attachments as a decoded
// frame, so it can stand among real output. The color space has a cache separate from that of the
// frames. contextMutex is held throughout, so the preparation of emitted frames waits meanwhile.
KXStatus KXDecompressionSessionCopyBlackPixelBuffer(KXDecompressionSessionRef session,
                                                    WXPixelBufferRef* pixelBufferOut) {
  return CopyThroughGate(session, pixelBufferOut, [&](Ref<WXPixelBufferRef>& buffer) {
    KXDecoderSession& output = *session->output;
    const std::lock_guard lock(output.contextMutex);
    KX_RETURN_IF_FAILED(output.BuildPixelBufferPools());
    KX_RETURN_IF_FAILED(WXPixelBufferPoolCreatePixelBuffer(nullptr, output.context.pools.client, buffer.Out()));
    KX_RETURN_IF_FAILED(KXFillPixelBufferWithBlack(buffer));
    DecompressionSession_AttachImageDescription(buffer, output.context.formatDescription);
    output.context.blackBufferColorSpace.AttachTo(buffer, output.context.formatDescription);
    return KXSuccess;
  });
}

ZDTime KXDecompressionSessionGetMinOutputPresentationTimeStampOfFramesBeingDecoded(KXDecompressionSessionRef session) {
  // Stays invalid when the gate refuses the call.
  ZDTime earliest = kZDTimeInvalid;
  CallThroughGate(session, [&] {
    earliest = session->output->frames.EarliestTimeStamp();
    return KXSuccess;
  });
  return earliest;
}

// Either output may be null and is then skipped. Neither is written when the gate is closed.
KXStatus KXDecompressionSessionGetMinAndMaxOutputPresentationTimeStampOfFramesBeingDecoded(
    KXDecompressionSessionRef session, ZDTime* minOut, ZDTime* maxOut) {
  return CallThroughGate(session, [&] {
    const FramesBeingDecoded& frames = session->output->frames;
    // The infinities are neutral starting values. With frames at 3 and 5 seconds, the minimum goes
    // from positive infinity to 3 and stays there, and the maximum ends at 5. With no frames, the
    // minimum remains positive and the maximum negative infinity, so a minimum above the maximum
    // means that nothing is pending.
    if (minOut) *minOut = frames.FoldTimeStamps(kZDTimePositiveInfinity, ZDTimeMinimum);
    if (maxOut) *maxOut = frames.FoldTimeStamps(kZDTimeNegativeInfinity, ZDTimeMaximum);
    return KXSuccess;
  });
}
