/*
 * Implements the Direct3D 9 and DXVA2 objects that a decoder asks for, all in memory and all tied
 * to one Card that holds the options, the log and the call counter. The decoder gets in through
 * CreateService, which Card::LoadFunction returns. A picture passes through BeginFrame, GetBuffer,
 * ReleaseBuffer, Execute and EndFrame into a decoded surface, and VideoProcessBlt or StretchRect
 * then copies its window into a texture. A second StretchRect passes the picture's serial number
 * to a fence surface, whose LockRect logs it. Method bodies run inside Card::Call, which can make
 * one of them fail and turns failed audits into complaints.
 */
#ifdef _WIN32
// The real interfaces have some 170 methods that nothing here calls. This gives each of them a body.
#include <objbase.h>

#include <cstdlib>
#undef PURE
// Objbase.h is included before this, so IUnknown keeps its pure methods. In d3d9.h each method
// that a class below does not override then aborts when called.
#define PURE \
  { std::abort(); }
#include <d3d9.h>
#undef PURE
// Restores the usual meaning for the headers that follow.
#define PURE = 0
#endif

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "codecs/dxva/system_calls.h"
#include "tests/support/auditing_decoder.h"
#include "tests/support/software_device.h"

namespace kestrix::test {

using namespace dxva;
using Card = SoftwareDevice::Card;

// The state that all objects of one device share. It has to outlive them, because AddRef and
// Release write to its log.
struct SoftwareDevice::Card final : SystemCalls {
  explicit Card(const DeviceOptions& settings) : options(settings) {}

  Function LoadFunction(const wchar_t* library, const char* name) override;

  // Takes back the arrays of HandOutArray, each of which counts as one reference. Null changes
  // neither the count nor the heap.
  void FreeTaskMemory(void* memory) override {
    log.references -= memory != nullptr;
    delete[] static_cast<std::byte*>(memory);
  }

  // Runs the body of a method, unless it is the one to fail. A failed audit is a complaint.
  template <class Body>
  HRESULT Call(const char* name, Body body) {
    const ReliableAllocations reliable;
    // The failing call is counted too, but its body never runs, so its output parameters stay
    // untouched. The comparison is for equality, so later calls succeed again.
    if (++log.calls == callToFail) {
      log.failedCall = name;
      return E_FAIL;
    }
    try {
      body();
      return S_OK;
    } catch (const AuditFailure& failure) {
      log.complaints.push_back(std::string(name) + ": " + failure.what());
      return E_FAIL;
    }
  }

  // Copies the first stride bytes of each item to offset i * stride, so the stride must not exceed
  // sizeof(T). Two formats with a stride of 4 fill bytes 0 to 3 and 4 to 7. The caller owns the
  // block until it passes it to FreeTaskMemory.
  template <class T>
  void HandOutArray(const std::vector<T>& items, size_t stride, UINT* countOut, T** arrayOut) {
    auto* bytes = new std::byte[stride * items.size()];
    for (size_t i = 0; i < items.size(); ++i) std::memcpy(bytes + i * stride, &items[i], stride);
    *countOut = static_cast<UINT>(items.size());
    *arrayOut = reinterpret_cast<T*>(bytes);
    ++log.references;
  }

  const DeviceOptions options;
  DeviceLog log;
  // Compared with the counter after its increment, which is at least 1, so 0 lets every call
  // through.
  int callToFail = 0;
  // The source of the serial numbers. The first picture shown gets 1, so a serial of 0 means that
  // a surface has received none.
  int picturesShown = 0;
  // Holds the reference that the device was created with; the destructor of SoftwareDevice
  // releases it.
  IDirect3DDevice9* device = nullptr;
};

namespace {

#define METHOD HRESULT STDMETHODCALLTYPE
// For methods that the interface demands but no test should reach. Aborting stops the run at the
// unexpected call instead of letting it return something plausible.
#define NEVER_CALLED(name, ...) \
  METHOD name(__VA_ARGS__) override { std::abort(); }

// Starts with one reference.
template <class Interface>
class Object : public Interface {
 public:
  // The creator's reference counts in the log from the start, so the log is balanced only when
  // each object has been released as often as it was created and shared.
  explicit Object(Card& owner) : card(owner) { ++card.log.references; }
  virtual ~Object() = default;

  NEVER_CALLED(QueryInterface, const GUID&, void**)

  ULONG STDMETHODCALLTYPE AddRef() override {
    ++card.log.references;
    return ++references_;
  }

  // The remaining count is kept in a local variable because the object, with references_ in it,
  // may be gone by the time of the return. Deleting through this base class relies on the virtual
  // destructor.
  ULONG STDMETHODCALLTYPE Release() override {
    --card.log.references;
    const ULONG remaining = --references_;
    if (remaining == 0) delete this;
    return remaining;
  }

  Card& card;

 private:
  ULONG references_ = 1;
};

// One class plays three parts: the target of the decoder, the single level of a texture, and the
// small lockable surface that is used to wait for a picture.
struct Surface final : Object<IDirect3DSurface9> {
  enum Kind { kDecoded, kTexture, kFence };

  Surface(Card& owner, Kind purpose, UINT columns, UINT rows)
      : Object(owner), kind(purpose), width(static_cast<LONG>(columns)), height(static_cast<LONG>(rows)) {}

  // Checks the role before anything uses the surface. Inside Card::Call, a null pointer or a
  // surface of the wrong kind thus ends as a complaint.
  static Surface& Of(IDirect3DSurface9* surface, Kind kind) {
    KX_AUDIT(surface && static_cast<Surface*>(surface)->kind == kind);
    return *static_cast<Surface*>(surface);
  }

  // Fills in the size alone; the other fields of the description keep what the caller had there.
  METHOD GetDesc(D3DSURFACE_DESC* description) override {
    return card.Call(__func__, [&] {
      description->Width = width;
      description->Height = height;
    });
  }

  METHOD LockRect(D3DLOCKED_RECT*, const RECT*, DWORD flags) override {
    return card.Call(__func__, [&] {
      // The exchange comes last, so a surface of the wrong kind or wrong flags leave the lock
      // state as it was. A second lock without an unlock fails here.
      KX_AUDIT(kind == kFence && flags == D3DLOCK_READONLY && !std::exchange(locked, true));
      // The maximum keeps the log from going back when an older fence is locked after a newer one.
      card.log.picturesWaitedFor = std::max(card.log.picturesWaitedFor, serial);
    });
  }

  METHOD UnlockRect() override {
    // Done outside Call, so the surface is unlocked even when this call is the one chosen to fail.
    const bool wasLocked = std::exchange(locked, false);
    return card.Call(__func__, [&] { KX_AUDIT(wasLocked); });
  }

  // Receives the window of a decoded picture. The source must not be between BeginFrame and
  // EndFrame, and the window must be non-empty and lie within the source.
  void Show(const Surface& source, const RECT& window, int matrix) {
    KX_AUDIT(!source.locked && window.left >= 0 && window.left < window.right && window.right <= source.width);
    KX_AUDIT(window.top >= 0 && window.top < window.bottom && window.bottom <= source.height);
    serial = ++card.picturesShown;
    content = {.matrix = matrix};
    // Without decoding the source has no full picture to copy, so only the serial and the matrix
    // are recorded.
    if (!card.options.decodes) return;
    const auto copyRows = [&](LONG first, LONG end) {
      for (LONG y = first; y < end; ++y) {
        // The access through at() also catches a source that holds fewer rows than its size
        // promises.
        const uint8_t* row = &source.content.pixels.at(y * source.width);
        content.pixels.insert(content.pixels.end(), row + window.left, row + window.right);
      }
    };
    copyRows(window.top, window.bottom);
    // The interleaved CbCr rows follow the luma rows, with half as many of them and the same
    // number of bytes in each. With a source 64 rows high and a window from 8 to 40, luma comes
    // from rows 8 to 39 and chroma from rows 68 to 83.
    copyRows(source.height + window.top / 2, source.height + window.bottom / 2);
  }

  const Kind kind;
  const LONG width, height;
  ShownPicture content;
  int serial = 0;       // of the picture that it holds
  bool locked = false;  // a decoding surface is, between BeginFrame and EndFrame
};

struct Texture final : Object<IDirect3DTexture9> {
  Texture(Card& owner, UINT width, UINT height) : Object(owner) {
    *level0.Out() = new Surface(card, Surface::kTexture, width, height);
  }

  METHOD GetSurfaceLevel(UINT, IDirect3DSurface9** surfaceOut) override {
    // The caller gets a reference of its own, besides the one that the texture keeps.
    return card.Call(__func__, [&] { (*surfaceOut = level0)->AddRef(); });
  }

  ComRef<IDirect3DSurface9> level0;
};

// Enforces the order of a frame. target_ is set from BeginFrame to EndFrame, open_ from GetBuffer
// to ReleaseBuffer, and filled_ remembers which buffers the current frame has had.
class Decoder final : public Object<IDirectXVideoDecoder> {
 public:
  Decoder(Card& owner, AuditingDecoder::Mode mode, std::span<IDirect3DSurface9*> surfaces)
      : Object(owner), longFormat_(mode.longFormat), engine_(mode, owner.options.record) {
    // The order matters, since Execute looks a surface up by the index in the picture parameters.
    for (IDirect3DSurface9* surface : surfaces) surfaces_.push_back(ComRef<IDirect3DSurface9>::Share(*surface));
  }

  ~Decoder() override {
    const ReliableAllocations reliable;
    if (target_) card.log.complaints.push_back("a frame was never ended");
  }

  METHOD BeginFrame(IDirect3DSurface9* target, void*) override {
    return card.Call(__func__, [&] {
      KX_AUDIT(!target_);
      target_ = &Surface::Of(target, Surface::kDecoded);
      // Makes Show refuse this surface until EndFrame.
      target_->locked = true;
      filled_.clear();
    });
  }

  // New buffers hold rubbish.
  METHOD GetBuffer(UINT type, void** dataOut, UINT* sizeOut) override {
    return card.Call(__func__, [&] {
      // A buffer can be had only within a frame, one at a time, and each type once per frame,
      // because BeginFrame alone empties filled_.
      KX_AUDIT(target_ && !open_ && !filled_.contains(type));
      // Picture parameters and matrices share one small size, which Read later narrows to the
      // exact size of the record. The bitstream and slice control buffers are limited by the
      // option instead.
      const bool isSmall = type != DXVA2_BitStreamDateBufferType && type != DXVA2_SliceControlBufferType;
      *sizeOut = isSmall ? sizeof(DXVA_PicParams_H264) : card.options.bufferSize;
      // The pointer handed out stays valid until the next BeginFrame, as adding other types to a
      // map does not move this entry.
      filled_[type].assign(*sizeOut, 0xa5);
      *dataOut = filled_[type].data();
      open_ = type;
    });
  }

  METHOD ReleaseBuffer(UINT type) override {
    // Closed before Call, so an injected failure does not leave the buffer open. If none was open,
    // the empty optional differs from every type and the audit fails.
    const std::optional<UINT> wasOpen = std::exchange(open_, std::nullopt);
    return card.Call(__func__, [&] { KX_AUDIT(wasOpen == type); });
  }

  METHOD Execute(const DXVA2_DecodeExecuteParams* buffers) override {
    return card.Call(__func__, [&] {
      KX_AUDIT(target_ && !open_ && !buffers->pExtensionData);
      Submission submission = Unpack({buffers->pCompressedBuffers, buffers->NumCompBuffers});
      // The number of logged targets is the index of this picture, from 0. Changes made here
      // precede the checks below, so those apply to the altered submission.
      if (card.options.tamper) card.options.tamper(card.log.targets.size(), submission);
      const size_t index = submission.picture.CurrPic.Index7Bits;
      // The picture parameters have to name the same surface that BeginFrame received.
      KX_AUDIT(index < surfaces_.size() && surfaces_[index].Get() == target_);
      // The surface must have the coded size in whole macroblocks: a value of 119 here means 120
      // macroblocks, or 1920 samples.
      KX_AUDIT(16 * (submission.picture.wFrameWidthInMbsMinus1 + 1) == target_->width);
      KX_AUDIT(16 * (submission.picture.wFrameHeightInMbsMinus1 + 1) == target_->height);
      // Logged before decoding, so a picture whose audit fails in the next step still counts.
      card.log.targets.push_back(static_cast<int>(index));
      target_->content.pixels = card.options.decodes ? engine_.Decode(submission) : CutSlices(submission);
    });
  }

  METHOD EndFrame(HANDLE*) override {
    // The frame ends even if the call is made to fail. Otherwise the next BeginFrame would fail
    // its audit and the destructor would complain as well.
    Surface* const ended = std::exchange(target_, nullptr);
    if (ended) ended->locked = false;
    return card.Call(__func__, [&] { KX_AUDIT(ended && !open_); });
  }

#ifdef _WIN32
  // The Windows headers declare these as pure, so the class could not be instantiated without
  // them.
  NEVER_CALLED(GetVideoDecoderService, IDirectXVideoDecoderService**)
  NEVER_CALLED(GetCreationParameters, GUID*, DXVA2_VideoDesc*, DXVA2_ConfigPictureDecode*, IDirect3DSurface9***, UINT*)
#endif

 private:
  std::span<const uint8_t> Contents(const DXVA2_DecodeBufferDesc& descriptor, UINT type) {
    // A type that this frame never asked for has an empty entry, so any data claimed for it fails
    // the audit.
    KX_AUDIT(descriptor.CompressedBufferType == type && descriptor.DataSize <= filled_[type].size());
    return {filled_[type].data(), descriptor.DataSize};
  }

  template <class Record>
  void Read(const DXVA2_DecodeBufferDesc& descriptor, UINT type, Record& record) {
    KX_AUDIT(descriptor.DataSize == sizeof record);
    std::memcpy(&record, Contents(descriptor, type).data(), sizeof record);
  }

  // Expects exactly four buffers in a fixed order: bitstream, picture parameters, matrices, slice
  // control.
  Submission Unpack(std::span<const DXVA2_DecodeBufferDesc> descriptors) {
    KX_AUDIT(descriptors.size() == 4);
    Submission submission{.descriptors = descriptors,
                          .bitstream = Contents(descriptors[0], DXVA2_BitStreamDateBufferType)};
    Read(descriptors[1], DXVA2_PictureParametersBufferType, submission.picture);
    Read(descriptors[2], DXVA2_InverseQuantizationMatrixBufferType, submission.matrix);
    const std::span<const uint8_t> control = Contents(descriptors[3], DXVA2_SliceControlBufferType);
    // The short record has the same fields as the beginning of the long one, so either can be
    // copied to the front of an element. Control data that is not a whole number of records fails
    // the audit.
    const size_t size = longFormat_ ? sizeof(DXVA_Slice_H264_Long) : sizeof(DXVA_Slice_H264_Short);
    KX_AUDIT(control.size() % size == 0);
    for (size_t at = 0; at < control.size(); at += size)
      std::memcpy(&submission.slices.emplace_back(), &control[at], size);
    return submission;
  }

  const bool longFormat_;
  AuditingDecoder engine_;
  std::vector<ComRef<IDirect3DSurface9>> surfaces_;
  Surface* target_ = nullptr;
  std::optional<UINT> open_;
  std::map<UINT, std::vector<uint8_t>> filled_;
};

struct DecoderService final : Object<IDirectXVideoDecoderService> {
  using Object::Object;

  // Asked both when configurations are listed and when a decoder is created, so a mode that was
  // not offered cannot be used anyway. With kOnlyAlternate the first test fails for
  // DXVA2_ModeH264_E and the second passes for the alternate mode.
  bool Offers(const GUID& mode) const {
    if (mode == DXVA2_ModeH264_E) return card.options.modes == DeviceOptions::Modes::kBoth;
    return mode == kModeH264Alternate && card.options.modes != DeviceOptions::Modes::kNone;
  }

  METHOD CreateSurface(UINT width, UINT height, UINT backBuffers, D3DFORMAT format, D3DPOOL, DWORD, DWORD purpose,
                       IDirect3DSurface9** surfacesOut, HANDLE*) override {
    return card.Call(__func__, [&] {
      KX_AUDIT(format == 0x3231564e && purpose == DXVA2_VideoDecoderRenderTarget);
      // Direct3D counts the back buffers beyond the first surface, so a request for 15 writes 16
      // pointers, and the caller's array needs room for them.
      std::generate_n(surfacesOut, backBuffers + 1,
                      [&] { return new Surface(card, Surface::kDecoded, width, height); });
    });
  }

  METHOD GetDecoderConfigurations(const GUID& mode, const DXVA2_VideoDesc*, IUnknown*, UINT* countOut,
                                  DXVA2_ConfigPictureDecode** configurationsOut) override {
    // Returned before Call, so a refused mode is not counted and cannot use up a failure set by
    // FailCall.
    if (!Offers(mode)) return E_FAIL;
    return card.Call(__func__, [&] {
      std::vector<DXVA2_ConfigPictureDecode> configurations;
      // One configuration for each slice format, in the order of the options. With encrypts set,
      // each carries the mode's GUID in place of DXVA_NoEncrypt.
      for (const uint32_t format : card.options.sliceFormats) {
        configurations.push_back({card.options.encrypts ? mode : DXVA_NoEncrypt});
        configurations.back().ConfigBitstreamRaw = format;
      }
      card.HandOutArray(configurations, kDecoderConfigurationSize, countOut, configurationsOut);
    });
  }

  METHOD CreateVideoDecoder(const GUID& mode, const DXVA2_VideoDesc* video, DXVA2_ConfigPictureDecode* configuration,
                            IDirect3DSurface9** surfaces, UINT count, IDirectXVideoDecoder** decoderOut) override {
    return card.Call(__func__, [&] {
      KX_AUDIT(Offers(mode) && video->Format == kFormatNV12);
      // These fields describe the latest decoder, whereas decodersCreated adds up.
      card.log.sliceFormat = configuration->ConfigBitstreamRaw;
      card.log.decodingSurfaces = static_cast<int>(count);
      ++card.log.decodersCreated;
      *decoderOut = new Decoder(card, {card.log.sliceFormat == 1, mode == kModeH264Alternate}, {surfaces, count});
    });
  }

#ifdef _WIN32
  NEVER_CALLED(GetDecoderDeviceGuids, UINT*, GUID**)
  NEVER_CALLED(GetDecoderRenderTargets, const GUID&, UINT*, D3DFORMAT**)
#endif
};

// It has a contrast control and a detail filter, and answers for nothing else.
struct Processor final : Object<IDirectXVideoProcessor> {
  using Object::Object;

  static constexpr LONG kDefaultContrast = 0x10000;

  METHOD GetVideoProcessorCaps(DXVA2_VideoProcessorCaps* caps) override {
    return card.Call(__func__, [&] {
      caps->ProcAmpControlCaps = DXVA2_ProcAmp_Contrast;
      caps->VideoProcessorOperations = DXVA2_VideoProcess_DetailFilter;
    });
  }

  METHOD GetProcAmpRange(UINT control, DXVA2_ValueRange* range) override {
    // Other controls have no range here, and VideoProcessBlt accordingly expects hue to arrive as
    // 0.
    if (control != DXVA2_ProcAmp_Contrast) return E_FAIL;
    return card.Call(__func__, [&] { range->DefaultValue.ll = kDefaultContrast; });
  }

  METHOD GetFilterPropertyRange(UINT property, DXVA2_ValueRange* range) override {
    if (property < DXVA2_DetailFilterLumaLevel) return E_FAIL;
    // The default is the number of the property itself, so the values differ and VideoProcessBlt
    // can tell whether each one reached its own field.
    return card.Call(__func__, [&] { range->DefaultValue.ll = static_cast<LONG>(property); });
  }

  METHOD VideoProcessBlt(IDirect3DSurface9* target, const DXVA2_VideoProcessBltParams* parameters,
                         const DXVA2_VideoSample* sample, UINT count, HANDLE*) override {
    return card.Call(__func__, [&] {
      Surface& texture = Surface::Of(target, Surface::kTexture);
      // The picture has to fill the whole texture. Cropping is done by the source rectangle alone,
      // which Show checks.
      for (const RECT& area : {parameters->TargetRect, sample->DstRect}) {
        KX_AUDIT(area.left == 0 && area.top == 0 && area.right == texture.width && area.bottom == texture.height);
      }
      KX_AUDIT(count == 1 && sample->PlanarAlpha.ll == 0x10000 && parameters->Alpha.ll == 0x10000);
      KX_AUDIT(sample->SampleFormat.NominalRange == 2 && parameters->DestFormat.NominalRange == 1);
      KX_AUDIT(parameters->ProcAmpValues.Contrast.ll == kDefaultContrast && parameters->ProcAmpValues.Hue.ll == 0);
      KX_AUDIT(parameters->DetailFilterLuma.Level.ll == 7 && parameters->DetailFilterChroma.Radius.ll == 12);
      texture.Show(Surface::Of(sample->SrcSurface, Surface::kDecoded), sample->SrcRect,
                   sample->SampleFormat.VideoTransferMatrix);
    });
  }

#ifdef _WIN32
  NEVER_CALLED(GetVideoProcessorService, IDirectXVideoProcessorService**)
  NEVER_CALLED(GetCreationParameters, GUID*, DXVA2_VideoDesc*, D3DFORMAT*, UINT*)
#endif
};

struct ProcessorService final : Object<IDirectXVideoProcessorService> {
  using Object::Object;

  METHOD GetVideoProcessorRenderTargets(const GUID&, const DXVA2_VideoDesc*, UINT* countOut,
                                        D3DFORMAT** formatsOut) override {
    return card.Call(__func__, [&] {
      // Without RGB the list still has two entries, both NV12, so a search for an RGB target finds
      // nothing.
      const std::vector formats = {kFormatNV12, card.options.rendersRgb ? D3DFMT_X8R8G8B8 : kFormatNV12};
      card.HandOutArray(formats, sizeof(D3DFORMAT), countOut, formatsOut);
    });
  }

  METHOD CreateVideoProcessor(const GUID& kind, const DXVA2_VideoDesc* video, D3DFORMAT format, UINT,
                              IDirectXVideoProcessor** processorOut) override {
    return card.Call(__func__, [&] {
      KX_AUDIT(kind == DXVA2_VideoProcProgressiveDevice && video->SampleFormat.SampleFormat == 2 &&
               format == D3DFMT_X8R8G8B8);
      *processorOut = new Processor(card);
    });
  }

#ifdef _WIN32
  using Video = const DXVA2_VideoDesc*;
  NEVER_CALLED(CreateSurface, UINT, UINT, UINT, D3DFORMAT, D3DPOOL, DWORD, DWORD, IDirect3DSurface9**, HANDLE*)
  NEVER_CALLED(RegisterVideoProcessorSoftwareDevice, void*)
  NEVER_CALLED(GetVideoProcessorDeviceGuids, Video, UINT*, GUID**)
  NEVER_CALLED(GetVideoProcessorSubStreamFormats, const GUID&, Video, D3DFORMAT, UINT*, D3DFORMAT**)
  NEVER_CALLED(GetVideoProcessorCaps, const GUID&, Video, D3DFORMAT, DXVA2_VideoProcessorCaps*)
  NEVER_CALLED(GetProcAmpRange, const GUID&, Video, D3DFORMAT, UINT, DXVA2_ValueRange*)
  NEVER_CALLED(GetFilterPropertyRange, const GUID&, Video, D3DFORMAT, UINT, DXVA2_ValueRange*)
#endif
};

// Not 0, so that code which assumes the first adapter instead of asking GetCreationParameters
// fails the audit in GetAdapterIdentifier.
constexpr UINT kAdapter = 3;

struct Direct3D final : Object<IDirect3D9> {
  using Object::Object;

  METHOD GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override {
    return card.Call(__func__, [&] {
      KX_AUDIT(adapter == kAdapter);
      identifier->VendorId = card.options.vendor;
    });
  }
};

struct Device final : Object<IDirect3DDevice9> {
  using Object::Object;

  METHOD GetDirect3D(IDirect3D9** direct3DOut) override {
    // Each call makes a new object, and its first reference belongs to the caller.
    return card.Call(__func__, [&] { *direct3DOut = new Direct3D(card); });
  }

  METHOD GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override {
    return card.Call(__func__, [&] { parameters->AdapterOrdinal = kAdapter; });
  }

  METHOD CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL,
                       IDirect3DTexture9** textureOut, HANDLE*) override {
    return card.Call(__func__, [&] {
      KX_AUDIT(levels == 1 && usage == D3DUSAGE_RENDERTARGET && format == D3DFMT_X8R8G8B8);
      ++card.log.texturesCreated;
      *textureOut = new Texture(card, width, height);
    });
  }

  METHOD CreateRenderTarget(UINT width, UINT height, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL lockable,
                            IDirect3DSurface9** surfaceOut, HANDLE*) override {
    return card.Call(__func__, [&] {
      // LockRect is how a caller waits for this surface.
      KX_AUDIT(lockable);
      *surfaceOut = new Surface(card, Surface::kFence, width, height);
    });
  }

  METHOD StretchRect(IDirect3DSurface9* source, const RECT* from, IDirect3DSurface9* destination, const RECT* to,
                     D3DTEXTUREFILTERTYPE) override {
    return card.Call(__func__, [&] {
      // The destination rectangle tells the two uses apart. With one, a texture is copied to a
      // fence, and only the serial moves. Without one, a decoded picture goes straight to a
      // texture, for which the source rectangle is required and the matrix is recorded as 0.
      if (to) {
        Surface::Of(destination, Surface::kFence).serial = Surface::Of(source, Surface::kTexture).serial;
      } else {
        Surface::Of(destination, Surface::kTexture).Show(Surface::Of(source, Surface::kDecoded), *from, 0);
      }
    });
  }
};

// Has the signature of DXVA2CreateVideoService and finds its card through the device, which must
// therefore be a Device from here.
METHOD CreateService(IDirect3DDevice9* device, const GUID& id, void** serviceOut) {
  Card& card = static_cast<Device*>(device)->card;
  return card.Call(__func__, [&] {
    KX_AUDIT(id == kDecoderService || id == kProcessorService);
    // The cast to the interface comes before the conversion to void*, because the caller will read
    // the pointer back as that interface.
    if (id == kDecoderService) *serviceOut = static_cast<IDirectXVideoDecoderService*>(new DecoderService(card));
    if (id == kProcessorService) *serviceOut = static_cast<IDirectXVideoProcessorService*>(new ProcessorService(card));
  });
}

}  // namespace

SystemCalls::Function Card::LoadFunction(const wchar_t* library, const char* name) {
  const bool isAsked =
      std::wstring_view(library) == L"dxva2.dll" && std::string_view(name) == "DXVA2CreateVideoService";
  // With hasLibrary off, the lookup fails as it would on a system that lacks the library.
  return isAsked && options.hasLibrary ? reinterpret_cast<Function>(CreateService) : nullptr;
}

SoftwareDevice::SoftwareDevice(const DeviceOptions& options) : card_(std::make_unique<Card>(options)) {
  card_->device = new Device(*card_);
  // Creating the device counted one reference. From 0, the log shows just what the code under test
  // still holds.
  card_->log.references = 0;  // This one is not the decoder's.
  SystemCalls::Replace(card_.get());
}

SoftwareDevice::~SoftwareDevice() {
  // New lookups must stop reaching the card before it goes. The card itself is destroyed after
  // this body, so the release below can still write to its log. Other objects of the device must
  // have been released by then.
  SystemCalls::Replace(nullptr);
  card_->device->Release();
}

Ref<BQMutableDictionaryRef> SoftwareDevice::Attributes() const {
  // The attribute carries the bytes of the pointer, not of the device, hence the address of the
  // member.
  const auto* pointer = reinterpret_cast<const uint8_t*>(&card_->device);
  return MakeDictionary({{kWXPixelBufferDirect3DDevice, MakeData({pointer, sizeof(void*)})}});
}

// After 12 calls, FailCall(1) sets 13, which the next call reaches when it increments the counter.
// A new request replaces an earlier one.
void SoftwareDevice::FailCall(int number) { card_->callToFail = card_->log.calls + number; }

const DeviceLog& SoftwareDevice::Log() const { return card_->log; }

// The result refers to the content inside the texture's surface, so it lasts no longer than that
// surface and changes when another picture is shown there.
const ShownPicture& SoftwareDevice::Shown(WXImageBufferRef texture) {
  return Surface::Of(WXDirect3DTextureGetSurface(texture), Surface::kTexture).content;
}

Ref<BQMutableDictionaryRef> EnableHardware() {
  return MakeDictionary({{kKXVideoDecoderSpecification_EnableHardwareAcceleratedVideoDecoder, true}});
}

bool UsesHardware(const DecodeSession& session) {
  return IsTrue(PropertyOf(session.session, kKXDecompressionPropertyKey_UsingHardwareAcceleratedVideoDecoder));
}

}  // namespace kestrix::test
