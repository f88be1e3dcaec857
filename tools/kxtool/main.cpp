// kxtool: an example client of Kestrix. It uses nothing but the public headers and the shared library.

#include <cstdio>
#include <optional>

#include "client.h"
#include "track.h"

namespace kxtool {
namespace {

// Turns a command line into an Arguments and hands it to Decode or Encode. Run picks the command,
// ParseArguments sorts the other words into files and options, and ParseOption stores one option
// with its value. A line that does not parse prints the usage and returns 2; a Failure or a lack
// of memory during the work prints one line and returns 1.
constexpr char kUsage[] =
    "usage: kxtool decode IN [OUT] [--format FOURCC] [--size WxH] [--set KEY=VALUE]...\n"
    "       kxtool encode IN.y4m OUT.mp4 [--set KEY=VALUE]...\n"
    "\n"
    "decode reads a .jpg file or the first video track of an MP4 file. OUT.y4m gets planar 4:2:0; any other OUT gets\n"
    "bare planes in the format of --format (a four-character code, or 24, 32 or 40).\n"
    "--set sets a property of the session.\n";

constexpr int kExitFailure = 1, kExitUsage = 2;

bool ParseOption(const std::string& name, const std::string& value, bool decoding, Arguments& arguments) {
  char extra;
  // Splits at the first '=', so "a=b=c" sets "a" to "b=c". Without an '=' the option falls through
  // to the last return and is refused.
  if (const size_t equals = value.find('='); name == "--set" && equals != std::string::npos) {
    arguments.settings.push_back({value.substr(0, equals), value.substr(equals + 1)});
    return true;
  }
  if (name == "--format" && decoding) {
    if (value.size() == 4) arguments.format = FourCc(value);
    // `extra` catches trailing text: "32" converts one item and passes, "32x" converts two and
    // fails.
    return value.size() == 4 || std::sscanf(value.c_str(), "%3u%c", &arguments.format, &extra) == 1;
  }
  return name == "--size" && decoding &&
         std::sscanf(value.c_str(), "%5dx%5d%c", &arguments.width, &arguments.height, &extra) == 2 &&
         arguments.width > 0 && arguments.height > 0;
}

std::optional<Arguments> ParseArguments(std::span<char*> words, bool decoding) {
  Arguments arguments;
  std::vector<std::string> files;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string word = words[i];
    // An option takes the next word whatever it looks like; an option at the end of the line has
    // no value and fails.
    if (!word.starts_with("--"))
      files.push_back(word);
    else if (++i == words.size() || !ParseOption(word, words[i], decoding, arguments))
      return std::nullopt;
  }
  // A missing output of decode becomes an empty name, so that both commands need exactly two files
  // below.
  if (decoding && files.size() == 1) files.emplace_back();
  if (files.size() != 2) return std::nullopt;
  arguments.input = files[0];
  arguments.output = files[1];
  return arguments;
}

int Run(std::span<char*> words) {
  const std::string command = words.empty() ? "" : words[0];
  const bool decoding = command == "decode";
  const auto arguments = decoding || command == "encode" ? ParseArguments(words.subspan(1), decoding) : std::nullopt;
  if (!arguments) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }

  try {
    decoding ? Decode(*arguments) : Encode(*arguments);
    return 0;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "kxtool: %s\n", failure.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kxtool: %s: out of memory\n", arguments->input.c_str());
  }
  return kExitFailure;
}

}  // namespace
}  // namespace kxtool

int main(int argc, char** argv) { return kxtool::Run(std::span(argv, argc).subspan(argc > 0)); }
