/*
 * Turns the command line's settings into session properties, failed statuses into exceptions, and
 * the count of frames into a progress line. A command applies the settings once its session
 * exists, counts each frame and calls Finish at the end. If an exception ends the run first, the
 * destructor of Progress still clears the line, so that no half-written count is left in front of
 * what is printed next.
 */
#include "client.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace kxtool {
namespace {

// A boolean, an integer, a decimal or else a string.
Owned<BQTypeRef> ParseValue(const std::string& text) {
  // The constants are shared, so a reference is added for Owned to give back.
  if (text == "true" || text == "false") return Own(BQRetain(text == "true" ? kBQBooleanTrue : kBQBooleanFalse));
  // The whole text must be used up: "30" is an integer, "2.5" stops the integer parser at the
  // point and becomes a decimal, "30fps" stays a string. 3000000000 does not fit 32 bits and
  // becomes a decimal too.
  const auto parses = [&text](auto& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
  };
  if (int32_t integer; parses(integer)) return MakeNumber(integer);
  if (double decimal; parses(decimal)) return Own(BQNumberCreate(nullptr, kBQNumberFloat64, &decimal));
  return MakeString(text);
}

}  // namespace

void Check(KXStatus status, const std::string& path, const std::string& action) {
  if (status != KXSuccess) throw Failure(path, action + ": status " + std::to_string(status));
}

void ApplySettings(KXSessionRef session, const Arguments& arguments) {
  for (const auto& [key, value] : arguments.settings)
    Check(KXSessionSetProperty(session, MakeString(key).get(), ParseValue(value).get()), arguments.input,
          "setting " + key);
}

Progress::Progress(size_t expectedFrames) : expectedFrames_(expectedFrames), onTerminal_(isatty(STDERR_FILENO)) {}

Progress::~Progress() { EraseLine(); }

void Progress::CountFrame() {
  ++frames_;
  if (!onTerminal_ || Clock::now() - shown_ < std::chrono::milliseconds(100)) return;
  shown_ = Clock::now();
  // The length is kept so that EraseLine() can overwrite exactly this line with blanks; it
  // includes the carriage return, one more than needed.
  lineLength_ = std::fprintf(stderr, "\r%zu of %zu frames", frames_, expectedFrames_);
}

void Progress::EraseLine() {
  if (lineLength_ > 0) std::fprintf(stderr, "\r%*s\r", lineLength_, "");
  lineLength_ = 0;
}

void Progress::Finish(int32_t width, int32_t height, uint64_t compressedBytes, double mediaSeconds) {
  EraseLine();
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const double kilobits = static_cast<double>(compressedBytes) * 8 / 1000;
  std::fprintf(stderr, "%zu frames, %dx%d, %.1f frames/s, %.1f kbit/s\n", frames_, width, height,
               static_cast<double>(frames_) / seconds, mediaSeconds > 0 ? kilobits / mediaSeconds : 0);
}

}  // namespace kxtool
