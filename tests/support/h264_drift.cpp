/*
 * Decodes an encoded stream again and compares the result with the encoder's own reconstruction,
 * byte for byte. HasNoDrift first checks that each picture came out once, then runs the library's
 * decoder and then ffmpeg, and stops at the first failure. Both decoder checks build their frames
 * with ExpectedFrames and compare them with Matches, but ours goes in coding order and ffmpeg's in
 * order of frame numbers.
 */
#include "tests/support/h264_drift.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "orcane/common/nal_list.h"

namespace kestrix::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

struct ExpectedFrame {
  uint32_t frameNumber = 0;
  bool isReference = false;
  TestPicture picture;
};

// In coding order, with the fields woven.
std::vector<ExpectedFrame> ExpectedFrames(const EncodedStream& stream) {
  std::vector<ExpectedFrame> frames;
  for (auto picture = stream.pictures.begin(); picture != stream.pictures.end(); ++picture) {
    frames.push_back({picture->record.frameNumber, picture->record.isReference, picture->reconstruction});
    if (!stream.settings.fieldCoding) continue;
    const TestPicture& first = picture->reconstruction;
    const TestPicture& second = (++picture)->reconstruction;
    // The iterator now stands at the second field. If that is the bottom one, the first is the
    // top, and Weave gets the top field first either way. Field streams must therefore hold an
    // even number of pictures.
    frames.back().picture = picture->bottomField ? Weave(first, second) : Weave(second, first);
  }
  return frames;
}

AssertionResult Matches(const ExpectedFrame& expected, const TestPicture& decoded, bool monochrome) {
  for (const bool chroma : {false, true}) {
    const std::vector<uint8_t>& ours = chroma ? expected.picture.chroma : expected.picture.luma;
    const std::vector<uint8_t>& theirs = chroma ? decoded.chroma : decoded.luma;
    // The chroma of a monochrome stream is not compared.
    if (ours == theirs || (chroma && monochrome)) continue;
    // Chroma is interleaved, so its rows are as many bytes wide as those of luma. At a width of
    // 64, offset 130 is byte 2 of row 2.
    const auto at = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end()).first - ours.begin();
    return AssertionFailure() << "frame " << expected.frameNumber << " differs first in "
                              << (chroma ? "chroma" : "luma") << " at byte " << at % decoded.width << " of row "
                              << at / decoded.width;
  }
  return AssertionSuccess();
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::random_device random;
    // create_directory returns false for a folder that exists, so a name already taken leads to
    // another draw and no two tests share files.
    do {
      path_ = std::filesystem::temp_directory_path() / ("kestrix-test-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path_); }

  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A file that can't be opened reads as empty, so a missing output fails the size check in
// FfmpegAgrees.
std::string ReadFile(const std::string& path) {
  std::ostringstream contents;
  contents << std::ifstream(path, std::ios::binary).rdbuf();
  return contents.str();
}

void WriteAnnexB(const EncodedStream& stream, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  const auto write = [&](const std::vector<uint8_t>& bytes) {
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // The units already have their start codes, so they are written as they are, with the parameter
  // sets first.
  write(stream.sps);
  write(stream.pps);
  for (const CodedPicture& picture : stream.pictures) write(picture.data);
}

// Where this is false, FfmpegAgrees passes without a comparison. The search runs once per process
// and its result is kept.
bool HasFfmpeg() {
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  static const bool found = std::system("command -v ffmpeg >/dev/null") == 0;
  return found;
#endif
}

TestPicture FromPlanar(const char* samples, int width, int height) {
  TestPicture picture(width, height);
  std::copy_n(samples, picture.luma.size(), picture.luma.begin());
  const size_t planeSize = picture.chroma.size() / 2;
  for (size_t i = 0; i < picture.chroma.size(); ++i) {
    // Even bytes come from the first chroma plane and odd ones from the second. With planes of 64
    // samples, byte 5 is sample 64 + 2 = 66 after luma.
    picture.chroma[i] = samples[picture.luma.size() + i % 2 * planeSize + i / 2];
  }
  return picture;
}

}  // namespace

AssertionResult IsComplete(const EncodedStream& stream) {
  if (stream.status != orcane::OrcOk) return AssertionFailure() << "the encoder failed with " << stream.status;
  std::vector<int> timesOut(stream.accepted);
  // A frame number not below the count of accepted pictures makes at() throw instead of returning
  // a failure.
  for (const CodedPicture& picture : stream.pictures) ++timesOut.at(picture.record.frameNumber);
  for (size_t i = 0; i < timesOut.size(); ++i) {
    if (timesOut[i] != 1) return AssertionFailure() << "picture " << i << " came out " << timesOut[i] << " times";
  }
  return AssertionSuccess();
}

orcane::OrcDecoderPtr DecoderFor(const EncodedStream& stream) {
  const auto bare = [](std::vector<uint8_t> unit) {
    // Skips the 4-byte start code and removes the escapes, since the decoder takes bare parameter
    // sets here. The result is a view, so it is copied before `unit` goes away.
    const std::span<uint8_t> unescaped = orcane::OrcNalUnescape(std::span(unit).subspan(4), orcane::OrcSimd::kSse2);
    return std::vector(unescaped.begin(), unescaped.end());
  };
  orcane::OrcDecoderPtr decoder;
  const orcane::OrcParameterSets sets = {{bare(stream.sps)}, {bare(stream.pps)}};
  return OrcApiDecoderCreate(decoder, sets, {.threads = 1}) == orcane::OrcOk ? std::move(decoder) : nullptr;
}

AssertionResult DecoderAgrees(const EncodedStream& stream) {
  const orcane::OrcDecoderPtr decoder = DecoderFor(stream);
  if (!decoder) return AssertionFailure() << "our decoder refuses the parameter sets";
  auto picture = stream.pictures.begin();
  for (const ExpectedFrame& expected : ExpectedFrames(stream)) {
    std::vector<uint8_t> sample;
    // Both fields of a frame go into one sample, so that each sample yields one whole frame to
    // compare.
    for (int i = 0; i < (stream.settings.fieldCoding ? 2 : 1); ++i, ++picture) {
      sample.insert(sample.end(), picture->data.begin(), picture->data.end());
    }
    TestPicture decoded(expected.picture.width, expected.picture.height);
    const orcane::OrcOutputBuffer buffer = {.plane0 = {decoded.luma.data(), decoded.width},
                                            .plane1 = {decoded.chroma.data(), decoded.width},
                                            .rows = decoded.height,
                                            .width = decoded.width,
                                            .height = decoded.height};
    orcane::OrcOutputInfo info;
    orcane::OrcStatus status = OrcApiDecodeSample(*decoder, sample, {.format = orcane::OrcNalFormat::kAnnexB});
    if (status == orcane::OrcOk) status = OrcApiDecodeAndOutput(*decoder, buffer, info);
    // A concealed frame counts as a failure even when the decoder reports success, because
    // concealment would cover up a broken stream.
    if (status != orcane::OrcOk || !info.pictureWritten || info.concealed) {
      return AssertionFailure() << "our decoder fails at frame " << expected.frameNumber << " with " << status;
    }

    // The noise tag has the decoder add noise to what it writes out.
    const bool unfiltered = stream.settings.skipNonRefDeblock && !expected.isReference;
    if (unfiltered || stream.settings.noiseTagEnabled) continue;
    if (AssertionResult result = Matches(expected, decoded, stream.settings.monochrome); !result) return result;
  }
  return AssertionSuccess();
}

AssertionResult FfmpegAgrees(const EncodedStream& stream) {
  if (!HasFfmpeg()) return AssertionSuccess();
  const TemporaryFolder folder;
  WriteAnnexB(stream, folder.File("in.264"));

  // The stream does not say how many pictures it reorders; "strict" has ffmpeg allow for all that the level does.
  const std::string command = std::string("ffmpeg -nostdin -v error -threads 1 -strict strict -flags2 ignorecrop") +
                              (stream.settings.skipNonRefDeblock ? " -skip_loop_filter noref" : "") + " -f h264 -i " +
                              folder.File("in.264") + " -vf setpts=N/TB -fps_mode passthrough -f rawvideo " +
                              folder.File("out.yuv") + " 2>" + folder.File("log");
  const int exitCode = std::system(command.c_str());
  const std::string log = ReadFile(folder.File("log"));
  // The log holds only errors, and ffmpeg can report some and still exit with 0, so either sign is
  // enough to fail.
  if (exitCode != 0 || !log.empty()) return AssertionFailure() << "ffmpeg says: " << log;

  const std::string decoded = ReadFile(folder.File("out.yuv"));
  std::vector<ExpectedFrame> frames = ExpectedFrames(stream);
  // ffmpeg gives frames in output order, while ExpectedFrames gives them in coding order.
  std::sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.frameNumber < b.frameNumber; });
  const TestPicture& size = frames.at(0).picture;
  const size_t frameBytes = size.luma.size() + size.chroma.size();
  // This must come before the loop, which cuts the output into frames by offset and relies on its
  // full size.
  if (decoded.size() != frames.size() * frameBytes) {
    return AssertionFailure() << "ffmpeg gives " << decoded.size() << " bytes for " << frames.size() << " frames";
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    const TestPicture picture = FromPlanar(&decoded[i * frameBytes], size.width, size.height);
    if (AssertionResult result = Matches(frames[i], picture, stream.settings.monochrome); !result) {
      return result << " under ffmpeg";
    }
  }
  return AssertionSuccess();
}

AssertionResult HasNoDrift(const EncodedStream& stream) {
  AssertionResult result = IsComplete(stream);
  // Decoding is compared only for a complete stream; a lost or doubled picture would otherwise
  // show up as a misleading mismatch.
  if (result) result = DecoderAgrees(stream);
  if (result) result = FfmpegAgrees(stream);
  return result;
}

}  // namespace kestrix::test
