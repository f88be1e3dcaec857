// Streams and sessions for the tests of the hardware decoder.

#pragma once

#include <gtest/gtest.h>

#include "tests/support/h264_builder.h"
#include "tests/support/h264_session.h"
#include "tests/support/software_device.h"
#include "tests/support/test_data.h"
#include "tools/kxtool/track.h"

namespace kestrix::test {

struct Stream {
  Bytes record;
  ZDVideoDimensions size{640, 480};
  std::vector<Bytes> samples;

  Ref<ZDFormatDescriptionRef> Format() const { return MakeH264Format(record, size.width, size.height); }
};

inline Stream ReadStream(const std::string& name) {
  kxtool::InputFile file(TestData("dxva/" + name + ".mp4"));
  const kxtool::Track track = kxtool::ReadMp4Track(file);
  Stream stream{track.atoms.at("avcC"), {track.width, track.height}};
  for (const kxtool::Sample& sample : track.samples) stream.samples.push_back(file.Read(sample.offset, sample.size));
  return stream;
}

// The smallest stream that the card gets.
inline H264Builder VgaBuilder() { return H264Builder(40, 30); }

// When its test is over, it must have nothing to complain of, and have all its objects back.
class CheckedDevice : public SoftwareDevice {
 public:
  using SoftwareDevice::SoftwareDevice;

  ~CheckedDevice() {
    EXPECT_EQ(Log().complaints, std::vector<std::string>());
    EXPECT_EQ(Log().references, 0);
  }
};

class HardwareSession : public DecodeSession {
 public:
  HardwareSession(ZDFormatDescriptionRef streamFormat, BQDictionaryRef attributes)
      : DecodeSession(streamFormat, attributes, EnableHardware()) {}
  HardwareSession(const Stream& stream, const SoftwareDevice& device)
      : HardwareSession(stream.Format(), device.Attributes()) {}

  // The one output, whose status is that of the call.
  template <class Sample>
  DecodedOutput Frame(const Sample& sample, KXDecodeFlags flags = 0) {
    const KXStatus status = Decode(sample, flags);
    const std::vector<DecodedOutput> outputs = TakeOutputs();
    EXPECT_EQ(outputs.size(), 1u);
    const DecodedOutput& output = outputs.at(0);
    EXPECT_TRUE(status == KXSuccess || status == output.status);
    EXPECT_TRUE(status == KXSuccess || (output.infoFlags == KXDecodeInfoFrameDropped && !output.image));
    return output;
  }
};

}  // namespace kestrix::test
