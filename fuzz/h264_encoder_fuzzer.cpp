// Any option string is either refused or gives a stream that decodes without drift.
//
// The input is: width, height, content, frames, then for each switch its number and one byte for each of its values.
// A number that is no switch picks one together with the next byte; after 255, the rest is text for the parser.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orcane/api/options.h"
#include "orcane/os/cpu.h"
#include "tests/support/h264_drift.h"

namespace {

using namespace kestrix::test;
using namespace orcane;

constexpr int kRawText = 255;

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

  std::string Text() {
    const std::span<const uint8_t> text = std::exchange(rest_, {});
    return {text.begin(), text.end()};
  }

 private:
  std::span<const uint8_t> rest_;
};

struct Switch {
  int number = 0;
  std::string name;
  int valueCount = 0;
};

// The parser has taken exactly these values when it goes on to store the text of the switch behind them.
bool TakesValues(const std::string& name, int count) {
  std::string text = "16 16 " + name;
  for (int i = 0; i < count; ++i) text += " 1";
  text += " -114 end";
  OrcEncoderSettings settings;
  OrcApiParseOptions(OrcApiSplitOptions(text), settings);
  return settings.inert.text != nullptr;
}

// Asks the parser itself, so that no switch can be missing.
std::vector<Switch> FindSwitches() {
  constexpr int kMostValues = 5;
  std::vector<Switch> switches;
  for (int number = 0; number < kRawText; ++number) {
    const std::string name = number == 242 ? "-42.0" : (number < 10 ? "-0" : "-") + std::to_string(number);
    int count = 0;
    while (count <= kMostValues && !TakesValues(name, count)) ++count;
    if (count <= kMostValues) switches.push_back({number, name, count});
  }
  return switches;
}

const std::vector<Switch>& Switches() {
  static const std::vector<Switch> switches = FindSwitches();
  return switches;
}

// The switches whose first value decides about the others.
std::string ValuesOf(const Switch& option, Input& input) {
  switch (option.number) {
    case 24:
      return input.Byte() % 2 ? " 3" + input.Values(2) : input.Values(1);
    case 101:
      return {' ', "ibcsm"[input.Byte() % 5]};
    case 180:
      return " 1" + input.Values(2);
    case 186:
      return input.Byte() % 2 ? " 255" + input.Values(2) : input.Values(1);
    default:
      return input.Values(option.valueCount);
  }
}

std::string NextSwitch(Input& input) {
  const int number = input.Byte();
  if (number == kRawText) return ' ' + input.Text();
  const std::vector<Switch>& switches = Switches();
  const auto named = std::ranges::find(switches, number, &Switch::number);
  const Switch& option = named != switches.end() ? *named : switches[(256 * number + input.Byte()) % switches.size()];
  return ' ' + option.name + ValuesOf(option, input);
}

// Leaves out what only takes long.
void LimitEffort(OrcEncoderSettings& settings, int frames) {
  settings.threadCount = static_cast<uint8_t>(std::clamp<int>(settings.threadCount, 1, 3));
  settings.workerCount = std::min<uint8_t>(settings.workerCount, 3);
  settings.passCount = std::min<int8_t>(settings.passCount, 5);
  if (settings.fastMbPath && OrcSimdLevel() != OrcSimd::kPortable) return;
  const bool tiny = settings.passCount <= 0 && frames * OrcApiArea(settings) <= 1500;
  const uint32_t reach = tiny ? 48 : 3;
  if (settings.searchMode == OrcSearchMode::kExhaustive) settings.searchRange = std::min(settings.searchRange, reach);
  settings.searchMargin = std::min(settings.searchMargin, reach);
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

  encodeCase.adjustSettings = [frames = encodeCase.frames](OrcEncoderSettings& settings) {
    LimitEffort(settings, frames);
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
  const EncodeCase encodeCase = CaseOf(Input({data, size}));
  OrcSetSimdLevel(simd);  // One of the switches changes it for the whole process.

  LibraryEncoder session(encodeCase);
  if (!session.encoder) return 0;
  if (OrcApiLookaheadCount(*session.encoder) != 0) {
    session.CodeAllPasses();
  } else {
    session.Submit(encodeCase.frames);
    session.Drain();
  }

  const EncodedStream& stream = session.stream;
  if (stream.settings.analysisOnly && stream.status == OrcOk) return 0;
  testing::AssertionResult result = IsComplete(stream);
  if (result) result = DecoderAgrees(stream);
  if (result) return 0;
  std::cerr << encodeCase << ": " << result.message() << '\n';
  std::abort();
}
