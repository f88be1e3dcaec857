// Any option string is either refused or gives a stream that decodes without drift.
//
// The input is: width, height, content, frames, then for each switch its number and one byte for each of its values.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>

#include "orcane/os/cpu.h"
#include "tests/support/h264_drift.h"

namespace {

using namespace kestrix::test;
using namespace orcane;

constexpr int kWithoutValue[] = {13,  31,  39,  41,  42,  43,  45,  47,  48,  49,  50,  51,  52, 53,  54,
                                 55,  56,  57,  58,  59,  67,  68,  74,  91,  92,  93,  95,  96, 116, 117,
                                 128, 129, 130, 139, 140, 141, 142, 160, 216, 217, 220, 221, 230};
constexpr int kWithTwoValues[] = {73, 127, 136};

constexpr const char* kValues[] = {"1",   "0",    "2",    "3",     "1",      "4",       "5",          "6",
                                   "1",   "8",    "12",   "20",    "26",     "32",      "45",         "51",
                                   "66",  "77",   "100",  "127",   "255",    "-1",      "-6",         "0.1",
                                   "500", "1000", "9000", "60000", "400000", "8388608", "2000000000", "1e-9"};

class Input {
 public:
  explicit Input(std::span<const uint8_t> bytes) : rest_(bytes) {}

  bool Empty() const { return rest_.empty(); }

  int Byte() {
    if (Empty()) return 0;
    const int byte = rest_.front();
    rest_ = rest_.subspan(1);
    return byte;
  }

  std::string Values(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text.append(" ").append(kValues[Byte() % std::size(kValues)]);
    return text;
  }

 private:
  std::span<const uint8_t> rest_;
};

std::string NextSwitch(Input& input) {
  const int number = input.Byte();
  const auto isIn = [=](std::span<const int> numbers) {
    return std::count(numbers.begin(), numbers.end(), number) > 0;
  };
  std::string text = (number < 10 ? " -0" : " -") + std::to_string(number);
  switch (number) {
    case 24:
      return text + (input.Byte() % 2 ? " 3" + input.Values(2) : input.Values(1));
    case 69:
      return text + input.Values(4);
    case 72:
      return text + input.Values(5);
    case 101:
      return text + ' ' + "ibcsm"[input.Byte() % 5];
    case 180:
      return text + " 1" + input.Values(2);
    case 242:
      return " -42.0";
    default:
      return text + input.Values(isIn(kWithoutValue) ? 0 : isIn(kWithTwoValues) ? 2 : 1);
  }
}

EncodeCase CaseOf(Input input) {
  EncodeCase encodeCase;
  const int width = 1 + input.Byte() % 80;
  const int height = 1 + input.Byte() % 64;
  encodeCase.options = std::to_string(width) + ' ' + std::to_string(height);
  const int mix = input.Byte();
  encodeCase.content = static_cast<Content>(mix % (static_cast<int>(Content::kPanDown) + 1));
  encodeCase.frames = 1 + input.Byte() % 14;
  while (!input.Empty()) encodeCase.options += NextSwitch(input);

  encodeCase.adjustSettings = [](OrcEncoderSettings& settings) {
    settings.threadCount = static_cast<uint8_t>(std::clamp<int>(settings.threadCount, 1, 3));
    settings.workerCount = std::min<uint8_t>(settings.workerCount, 3);
    settings.recvSliceList = settings.skipSliceList = true;
  };
  encodeCase.adjustPicture = [=](int index, OrcEncodeFrameRequest& request, OrcInputPicture& picture) {
    if (mix < 128) return;
    request.slices.frameSizeLimit = mix % 3;
    request.forceKeyFrame = index == mix % 13;
    picture.forceAnchor = index == mix % 11;
    request.slices.received.count = index == mix % 7;
    request.slices.skipped.count = index == mix % 5;
  };
  return encodeCase;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const OrcSimd simd = OrcSimdLevel();
  OrcSetSimdLevel(simd);  // One of the switches changes it for the whole process.

  const EncodeCase encodeCase = CaseOf(Input({data, size}));
  LibraryEncoder session(encodeCase);
  if (!session.encoder) return 0;
  session.Submit(encodeCase.frames);
  session.Drain();

  const EncodedStream& stream = session.stream;
  if (stream.settings.analysisOnly && stream.status == OrcOk) return 0;
  testing::AssertionResult result = IsComplete(stream);
  if (result) result = DecoderAgrees(stream);
  if (result) return 0;
  std::cerr << encodeCase << ": " << result.message() << '\n';
  std::abort();
}
