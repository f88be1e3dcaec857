// A Direct3D device with DXVA2, in software, for testing the hardware decoder without a graphics card. It stands in for
// the system's calls while it lives, audits every picture, objects to calls out of order and counts references.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/auditing_decoder.h"
#include "tests/support/sessions.h"

namespace kestrix::test {

struct DeviceOptions {
  enum class Modes { kBoth, kOnlyAlternate, kNone };

  uint32_t vendor = 0x10de;
  Modes modes = Modes::kBoth;
  std::vector<uint32_t> sliceFormats = {1, 2};  // ConfigBitstreamRaw: 1 is long, 2 short
  bool encrypts = false;
  bool rendersRgb = true;
  bool hasLibrary = true;
  uint32_t bufferSize = 1 << 19;
  bool decodes = true;          // otherwise only the calls and the bounds of the slices are checked
  std::vector<uint8_t> record;  // the stream's "avcC", against which a decoding device audits every picture
  // Changes a submission before it is audited, as a faulty decoder would have sent it. Pictures count from 0.
  std::function<void(size_t picture, Submission&)> tamper;
};

// What a texture has received. The device does not really convert to RGB, so that pictures can be compared exactly.
struct ShownPicture {
  std::vector<uint8_t> pixels;  // the source window: the rows of Y, then those of CbCr
  int matrix = 0;               // DXVA2_VideoTransferMatrix; 0 without a video processor
};

struct DeviceLog {
  std::vector<std::string> complaints;
  int references = 0;  // to any of its objects, and arrays not yet freed
  int calls = 0;
  std::string failedCall;
  int decodersCreated = 0;
  int texturesCreated = 0;
  int decodingSurfaces = 0;  // of the last decoder
  uint32_t sliceFormat = 0;
  std::vector<int> targets;  // the surface of each picture
  int picturesWaitedFor = 0;
};

class SoftwareDevice {
 public:
  explicit SoftwareDevice(const DeviceOptions& options = {});
  ~SoftwareDevice();

  // Destination attributes that name the device.
  Ref<BQMutableDictionaryRef> Attributes() const;

  // Lets one later call fail: 1 is the next.
  void FailCall(int number);

  const DeviceLog& Log() const;
  static const ShownPicture& Shown(WXImageBufferRef texture);

  struct Card;

 private:
  std::unique_ptr<Card> card_;
};

// A decoder specification.
Ref<BQMutableDictionaryRef> EnableHardware();

bool UsesHardware(const DecodeSession& session);

}  // namespace kestrix::test
