// Creation and invalidation of decompression sessions.

#include "framework/decompression/session.h"

#include "framework/registry.h"
#include "platform/zendra/base_object.h"

using namespace kestrix;

namespace {

// Ties the five property functions to the session's type ID. It runs for each created session and
// each request for the type ID, so it has to bear repetition.
KXStatus RegisterCallbacks() {
  return KXSessionRegisterCallbacksForTypeID(
      &kSessionCallbacks<KXDecompressionSessionCopySupportedPropertyDictionary, KXDecompressionSessionSetProperty,
                         KXDecompressionSessionCopyProperty, KXDecompressionSessionSetProperties,
                         KXDecompressionSessionCopySerializableProperties>,
      KXDecompressionSession::TypeID());
}

// What the decoder emits while it is invalidated and finalised still reaches the client.
void StopDecoder(KXDecompressionSession& session) {
  session.decoder.Invalidate();
  session.decoder.Release();
  session.output->ShutDown();
}

KXStatus StartDecoder(KXDecompressionSession& session, Ref<ZDBaseObjectRef> decoder, const DecompressionClient& client,
                      ZDFormatDescriptionRef format) {
  // The output is made first because the decoder needs it as soon as it starts.
  session.output = Make<KXDecoderSession>(session.Allocator(), client, format);
  // Ties the output's lifetime to the decoder, which may emit frames for as long as it exists.
  ZDBaseObjectKeepAlive(decoder, session.output);
  session.decoder.Attach(std::move(decoder));
  // The usage is passed on before the session starts, so the decoder can take it into account
  // while starting. The status is ignored: a decoder that does not take the property can still be
  // used.
  if (const BQTypeRef usage = Get(session.decoderSpecification, kKXVideoDecoderSpecification_Usage)) {
    session.decoder.SetProperty(kKXDecompressionPropertyKey_Usage, usage);
  }
  const KXStatus status =
      session.decoder.Call(&KXVideoDecoderClassRecord::KXVideoDecoder_StartSession, session.output.Get(), format);
  // Undoes the attachment, so a failed decoder does not stay in the session. Another attempt would
  // make a new output and attach its own decoder.
  if (status != KXSuccess) StopDecoder(session);
  return status;
}

}  // namespace

std::string KXDecompressionSession::DebugDescription() const {
  // Relies on an output, which a session has once a decoder has been tried. TearDown leaves it in
  // place, so an invalidated session can still be described.
  const DecompressionClient& client = output->client;
  return Format(
      "<KXDecompressionSession %p [%p]>{videoFormatDescription:%p, destinationPixelBufferAttributes:%p, "
      "outputCallback:{%p,%p}}",
      AddressOf(this), AddressOf(Allocator()), AddressOf(output->FormatDescription()),
      AddressOf(client.destinationImageBufferAttributes), reinterpret_cast<void*>(client.callback.outputCallback),
      client.callback.outputCallbackRefCon);
}

void KXDecompressionSession::TearDown() {
  // There is no output when creation ended before a decoder was tried, and then there is nothing
  // to stop.
  if (!output) return;
  // Lets one thread at a time through, so a second caller returns after the first has finished and
  // not in the middle of it.
  const std::lock_guard lock(tearDownMutex);
  // New calls are turned away first, then those inside are interrupted, and then they are waited
  // for. Waiting before the interruption could last as long as a blocked call does. The decoder is
  // stopped after the gate is empty because calls inside rely on it.
  gate.Close();
  output->Interrupt();
  gate.CloseAndWait();
  StopDecoder(*this);
  decoderSpecification = nullptr;
  options = nullptr;
}

BQTypeID KXDecompressionSessionGetTypeID() {
  // Registers here as well, so that a client can use the type ID before it has created a session.
  // A failure is not reported, as the return value has no room for it.
  RegisterCallbacks();
  return KXDecompressionSession::TypeID();
}

KXStatus KXDecompressionSessionCreate(BQAllocatorRef allocator, ZDFormatDescriptionRef formatDescription,
                                      BQDictionaryRef decoderSpecification,
                                      BQDictionaryRef destinationImageBufferAttributes,
                                      const KXDecompressionOutputCallbackRecord* outputCallback,
                                      KXDecompressionSessionRef* sessionOut) {
  return KXDecompressionSessionCreateWithOptions(allocator, formatDescription, decoderSpecification,
                                                 destinationImageBufferAttributes, outputCallback, nullptr, sessionOut);
}

KXStatus KXDecompressionSessionCreateWithOptions(BQAllocatorRef allocator, ZDFormatDescriptionRef formatDescription,
                                                 BQDictionaryRef decoderSpecification,
                                                 BQDictionaryRef destinationImageBufferAttributes,
                                                 const KXDecompressionOutputCallbackRecord* outputCallback,
                                                 BQDictionaryRef options, KXDecompressionSessionRef* sessionOut) {
  // Checked before CreateInto, so these failures leave without creating anything. The callback
  // record and its function are both required, while the three dictionaries may be null.
  if (!IsValid(formatDescription) || !outputCallback || !outputCallback->outputCallback ||
      !IsValidOrNull(decoderSpecification) || !IsValidOrNull(destinationImageBufferAttributes) ||
      !IsValidOrNull(options)) {
    return KXErrorParameter;
  }
  return CreateInto(sessionOut, [&](Ref<KXDecompressionSessionRef>& session) {
    KX_RETURN_IF_FAILED(RegisterCallbacks());
    // One session object serves whichever decoder is tried. If none starts, its destructor cleans
    // up.
    session = Make<KXDecompressionSession>(allocator);
    session->decoderSpecification = Retain(decoderSpecification);
    session->options = Retain(options);

    const DecompressionClient client{session, *outputCallback, Retain(destinationImageBufferAttributes)};
    const uint32_t codecType = ZDFormatDescriptionGetMediaSubType(formatDescription);
    // The lambda receives a decoder and reports whether it started, which lets StartBestCodec
    // judge a candidate by a real start and not just by its creation.
    return StartBestCodec({CodecKind::kDecoder, codecType, decoderSpecification, allocator}, [&](auto decoder) {
      return StartDecoder(*session, std::move(decoder), client, formatDescription);
    });
  });
}

void KXDecompressionSessionInvalidate(KXDecompressionSessionRef session) {
  if (!IsValid(session)) return;
  // Keeps the session alive to the end of this function, even if a callback releases the client's
  // last reference meanwhile.
  const Ref<KXDecompressionSessionRef> alive = Retain(session);
  // Both gates matter: one covers the client's calls, the other the output's. A thread inside
  // either would wait for itself in TearDown.
  if (!session->gate.IsThisThreadInside() && !session->output->gate.IsThisThreadInside()) return session->TearDown();

  // Inside a callback the decoder is somewhere up the stack, and other threads may be waiting for this one.
  session->gate.Close();
  // Closes both gates without waiting, so nothing new gets in. The decoder stays until a later
  // TearDown, at the latest the one in the destructor.
  session->output->gate.Close();
  session->output->Interrupt();
}
