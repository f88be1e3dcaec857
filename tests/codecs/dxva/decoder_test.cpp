// The plug-in as a client sees it: its properties, its choice of frames, its textures and its use of the timer.

#include "codecs/dxva/decoder.h"

#include <cstring>

#include "codecs/dxva/system_calls.h"
#include "tests/codecs/dxva/hardware_test.h"

namespace kestrix::test {
namespace {

// A hardware session on one stream is driven through the public session calls, and the tests
// compare what comes back: statuses, the choice of frames, the images. Members are destroyed in
// reverse order, so the session is gone before the device checks that it has all its objects back.
// The timer is tested apart from this fixture: a fake system answers the questions about power,
// decoders are created without a session, and the fake adds up what they ask of the timer.
class DxvaDecoder : public testing::Test {
 protected:
  KXStatus Choose(const Boxed& mode) {
    return SetProperty(session.session, kKXDecompressionPropertyKey_OnlyTheseFrames, mode);
  }

  // s is a sync sample, u one without attachments, i a partial sync, p a dependent and b a droppable one; n has a
  // NotSync and q, a dependent sample, an IsDependedOnByOthers that is a number and no boolean.
  // Gives the letters of those that are decoded, and a dash for the others.
  std::string Decoded(std::string kinds) {
    // Every sample has the same bytes, so only its attachments and what the session remembers of
    // earlier samples can decide. That memory lasts from one call to the next within a test.
    for (char& kind : kinds) {
      const Ref<ZDSampleBufferRef> sample = MakeSampleOf(session.format, stream.samples[0]);
      if (kind != 'u') {
        const BQMutableDictionaryRef attachments = MutableSampleAttachments(sample);
        Set(attachments, kZDSampleAttachmentKey_NotSync, kind != 's');
        if (kind == 'i') Set(attachments, kZDSampleAttachmentKey_PartialSync, true);
        if (kind == 'b') Set(attachments, kZDSampleAttachmentKey_IsDependedOnByOthers, false);
        if (kind == 'q') Set(attachments, kZDSampleAttachmentKey_IsDependedOnByOthers, 1);
        // Replaces the boolean set above, so it must come after it.
        if (kind == 'n') Set(attachments, kZDSampleAttachmentKey_NotSync, 1);
      }
      const DecodedOutput frame = session.Frame(sample.Get());
      EXPECT_EQ(frame.status, KXSuccess);
      // Skipping is no failure: the call succeeds, the flag is set and there is no image.
      EXPECT_EQ(frame.infoFlags, frame.image ? 0 : KXDecodeInfoFrameDropped);
      if (!frame.image) kind = '-';
    }
    return kinds;
  }

  const Stream stream = ReadStream("main_temporal");
  CheckedDevice device{{.decodes = false}};
  HardwareSession session{stream, device};
};

TEST_F(DxvaDecoder, Properties) {
  const auto mode = [&] { return PropertyOf(session.session, kKXDecompressionPropertyKey_OnlyTheseFrames); };
  EXPECT_EQ(Choose("IFrames"_bq), KXSuccess);
  EXPECT_EQ(Choose("SomeFrames"_bq), KXErrorParameter);
  EXPECT_EQ(Choose(2), KXErrorParameter);
  // Neither refused value has touched the mode, and the null below brings back the default.
  EXPECT_EQ(TextOf(mode()), "IFrames");
  EXPECT_EQ(Choose(nullptr), KXSuccess);
  EXPECT_EQ(TextOf(mode()), "AllFrames");

  const BQStringRef tiers = kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers;
  EXPECT_EQ(ItemsOf(PropertyOf(session.session, tiers)).size(), 4u);
  EXPECT_EQ(SetProperty(session.session, tiers, true), KXErrorPropertyReadOnly);
  EXPECT_EQ(SetProperty(session.session, kKXDecompressionPropertyKey_ThreadCount, 2), KXErrorPropertyNotSupported);
}

TEST_F(DxvaDecoder, SkipsFramesAndThoseThatDependOnThem) {
  Choose("NonDroppableFrames"_bq);
  // Nothing depends on b, so the p after it is still decoded.
  EXPECT_EQ(Decoded("spbpi"), "sp-pi");
  Choose("KeyFrames"_bq);
  // A partial sync sample does not pass here, while one without attachments counts as a sync
  // sample.
  EXPECT_EQ(Decoded("spisu"), "s--su");
  // The p skipped in "sip" leaves a gap that outlasts the change of mode: dependent samples stay
  // skipped until one arrives that can start afresh. With "i", "pbipb" gives "--ipb".
  for (const std::string restart : {"s", "i", "u"}) {
    Choose("IFrames"_bq);
    EXPECT_EQ(Decoded("sip"), "si-");
    Choose("AllFrames"_bq);
    EXPECT_EQ(Decoded("pb" + restart + "pb"), "--" + restart + "pb");
  }
}

TEST_F(DxvaDecoder, TakesAnAttachmentThatIsNoBooleanForNeitherTrueNorFalse) {
  Choose("NonDroppableFrames"_bq);
  // q is skipped like b, but the p after it is skipped too, because q was not plainly marked as
  // one that nothing depends on.
  EXPECT_EQ(Decoded("sqps"), "s--s");
  Choose("KeyFrames"_bq);
  EXPECT_EQ(Decoded("sni"), "s--");
  Choose("IFrames"_bq);
  EXPECT_EQ(Decoded("snip"), "s-i-");
  // Not being a plain dependent sample, n ends the wait for a sync sample.
  Choose("AllFrames"_bq);
  EXPECT_EQ(Decoded("pnp"), "-np");
}

TEST_F(DxvaDecoder, AcceptsOnlyDescriptionsWithTheSameParameterSets) {
  const auto accepts = [&](const Bytes& record) {
    const Ref<BQMutableDictionaryRef> extensions = AtomExtensions("avcC"_bq, record);
    Set(extensions, kWXImageBufferFieldCountKey, 1);
    return KXDecompressionSessionCanAcceptFormatDescription(session.session,
                                                            MakeFormat(kKXCodecType_H264, stream.size, extensions));
  };
  EXPECT_TRUE(accepts(stream.record));
  Bytes otherLevel = stream.record;
  // In an avcC record the first SPS starts at byte 8, after six bytes of header and two of length,
  // so byte 11 is its level_idc. The record's own copy of the level, at byte 3, stays as it was.
  ++otherLevel[11];
  EXPECT_FALSE(accepts(otherLevel));
  // Being asked, and refusing, must not disturb the running session.
  EXPECT_EQ(Decoded("s"), "s");
}

TEST_F(DxvaDecoder, TexturesAreImageBuffersThatOutliveTheSession) {
  const Ref<WXImageBufferRef> texture = session.Frame(stream.samples[0]).image;
  const Ref<WXImageBufferRef> next = session.Frame(stream.samples[1]).image;
  // Everything below uses the textures after the session has ended.
  KXDecompressionSessionInvalidate(session.session);

  EXPECT_EQ(BQGetTypeID(texture), WXDirect3DTextureGetTypeID());
  // While the client holds the first texture, the second frame must not be drawn into its surface.
  EXPECT_NE(WXDirect3DTextureGetSurface(texture), WXDirect3DTextureGetSurface(next));
  EXPECT_EQ(WXPixelBufferGetWidth(texture), 650);
  EXPECT_EQ(WXPixelBufferGetHeight(texture), 490);
  EXPECT_EQ(WXPixelBufferGetPixelFormatType(texture), kWXPixelFormat_BGRA);
  EXPECT_EQ(TextOf(AttachmentOf(texture, "ColorInfoGuessedBy"_bq)), "Kestrix");
  // The pixels cannot be reached through memory: locking fails and there is no base address.
  EXPECT_NE(WXPixelBufferLockBaseAddress(texture, 0), KXSuccess);
  EXPECT_EQ(WXPixelBufferGetBaseAddress(texture), nullptr);

  const Ref<WXPixelBufferRef> pixels = MakePixelBuffer(kWXPixelFormat_BGRA, stream.size);
  EXPECT_EQ(WXDirect3DTextureGetSurface(pixels), nullptr);
  Ref<KXPixelTransferSessionRef> transfer;
  ASSERT_EQ(KXPixelTransferSessionCreate(nullptr, transfer.Out()), KXSuccess);
  EXPECT_EQ(KXPixelTransferSessionTransferImage(transfer, texture, pixels), KXErrorPixelTransferNotSupported);
  EXPECT_EQ(KXPixelTransferSessionTransferImage(transfer, pixels, texture), KXErrorPixelTransferNotSupported);
}

// The defaults describe a battery-powered machine without a timer setting, so each case names only
// what differs.
struct PowerState {
  bool onBattery = true;
  std::wstring scheme = L"plan";
  std::optional<int32_t> setting;
  bool hasLibrary = true;
  bool timerWorks = true;
};

// A plain function pointer carries no state, so the plan is chosen by the template argument. The
// GUID is allocated here and deleted by FreeLocalMemory.
template <uint32_t kData1>
DWORD STDMETHODCALLTYPE GetScheme(void*, GUID** schemeOut) {
  *schemeOut = new GUID{kData1, 0x3541, 0x4fab, {0xbc, 0x81, 0xf7, 0x15, 0x56, 0xf2, 0x0b, 0x4a}};
  return 0;
}

// Installed for exactly its own lifetime, so decoders have to be created and released within it.
struct PoweredSystem final : dxva::SystemCalls {
  PoweredSystem(const PowerState& power, bool saverIsActive) : state(power), saver(saverIsActive) { Replace(this); }
  ~PoweredSystem() { Replace(nullptr); }

  Function LoadFunction(const wchar_t*, const char*) override {
    ++loads;
    return state.hasLibrary ? reinterpret_cast<Function>(saver ? GetScheme<0xa1841308> : GetScheme<1>) : nullptr;
  }

  std::optional<size_t> ReadRegistry(const wchar_t* key, const wchar_t* name, std::span<std::byte> value) override {
    const std::wstring schemes = L"SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes";
    const std::wstring video = L"\\9596fb26-9850-41fd-ac3e-f7c3c00afd4b\\34c7b99f-9a6d-4b3c-8dc7-b6693b78cef4";
    std::span<const std::byte> found;
    if (key == schemes && name == std::wstring(L"ActivePowerScheme")) found = std::as_bytes(std::span(state.scheme));
    // The path contains the name of the active scheme, so the setting is found only by a caller
    // that has read that name first and built the key from it.
    if (key == schemes + L"\\" + state.scheme + video && name == std::wstring(L"DCSettingIndex") && state.setting) {
      found = std::as_bytes(std::span(&*state.setting, 1));
    }
    // A value too large for the buffer is refused whole, not cut short. Sizes are in bytes and the
    // scheme comes without a terminating zero.
    if (found.empty() || found.size() > value.size()) return std::nullopt;
    std::memcpy(value.data(), found.data(), found.size());
    return found.size();
  }

  void FreeLocalMemory(void* memory) override { delete static_cast<GUID*>(memory); }
  bool IsOnBattery() override { return state.onBattery; }
  // When the timer does not work, the sum is left alone. It is unsigned, so an end without a
  // beginning would wrap and fail the later comparison with 0.
  bool BeginTimerPeriod(uint32_t period) override { return state.timerWorks && (raised += period); }
  void EndTimerPeriod(uint32_t period) override { raised -= period; }

  const PowerState state;
  const bool saver;
  int loads = 0;
  uint32_t raised = 0;
};

TEST(DxvaTimer, IsRaisedUnlessPowerIsToBeSaved) {
  // A setting outweighs the plan: 0 allows raising under the power saver, and 2 forbids it under
  // another plan. Without a setting the plan decides, and without the library the saver cannot be
  // recognised. The long scheme names come with a 2 that would forbid raising if it were found.
  const std::tuple<PowerState, bool, bool> cases[] = {
      // the state, whether the power saver is the active plan, and whether the timer is raised
      {{.onBattery = false, .setting = 2}, true, true},
      {{.setting = 0}, true, true},
      {{.setting = 2}, false, false},
      {{}, true, false},
      {{}, false, true},
      {{.hasLibrary = false}, true, true},
      {{.scheme = std::wstring(200, L'x'), .setting = 2}, false, true},
      {{.scheme = std::wstring(260, L'x'), .setting = 2}, false, true},
      {{.setting = 1, .timerWorks = false}, false, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    PoweredSystem system(std::get<0>(test), std::get<1>(test));
    {
      // Two decoders live at once, so the requests must add up to 8. The inner scope releases both
      // before the sum is expected to be 0 again.
      Ref<KXVideoDecoderRef> decoders[2];
      for (auto& decoder : decoders) DXVideoDecoder_CreateInstance(kKXCodecType_H264, nullptr, decoder.Out());
      EXPECT_EQ(system.raised, std::get<2>(test) ? 2 * 4u : 0u);
    }
    EXPECT_EQ(system.raised, 0u);
    // Two decoders may cause one load at most, and none is required where the answer is known
    // without the plan.
    EXPECT_LE(system.loads, 1);
  }
}

}  // namespace
}  // namespace kestrix::test
