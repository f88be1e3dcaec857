// Whole streams against the checksums of other decoders: the fixtures, the streams of the folder that KX_VECTORS names,
// and the built streams. Each folder lists its streams in index.tsv: file, width, height, frames, MD5.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "orcane/decoder/syntax/geometry.h"
#include "tests/codecs/h264/built_streams.h"
#include "tests/support/h264_session.h"
#include "tests/support/md5.h"
#include "tests/support/simd_level.h"
#include "tests/support/test_data.h"
#include "tools/kxtool/track.h"

namespace kestrix::test {
namespace {

using orcane::OrcSimd;

// Decodes whole H.264 streams and compares the MD5 of their pixels with listed values. An MP4 file
// and a BuiltStream both become a Clip, a format with timed samples in decoding order. Checksum
// runs a Clip through a new session and hashes the frames in presentation order; ExpectChecksum
// does so with two sets of kernels and two thread counts, which must give the same pictures.
const std::string kFixtures = kestrix::test::TestData("h264");

struct Listed {
  std::string folder;
  std::string file;
  std::string md5;

  friend void PrintTo(const Listed& stream, std::ostream* out) { *out << stream.file; }
};

// A line that does not parse into all five fields is skipped, and a file that cannot be opened
// gives an empty list, not an error.
std::vector<Listed> ReadIndex(const std::string& folder, const std::string& index) {
  std::vector<Listed> streams;
  std::ifstream lines(folder + "/" + index);
  for (std::string line; std::getline(lines, line);) {
    Listed stream{folder};
    int width = 0, height = 0, frames = 0;
    if (std::istringstream(line) >> stream.file >> width >> height >> frames >> stream.md5) streams.push_back(stream);
  }
  return streams;
}

std::vector<Listed> ListedStreams() {
  std::vector<Listed> streams = ReadIndex(kFixtures, "index.tsv");
  if (const char* folder = std::getenv("KX_VECTORS")) {
    for (const Listed& stream : ReadIndex(folder, "index.tsv")) streams.push_back(stream);
  }
  return streams;
}

struct TimedSample {
  Bytes bytes;
  int64_t time;
};

struct Clip {
  Ref<ZDFormatDescriptionRef> format;
  std::vector<TimedSample> samples;
};

Clip ReadClip(const std::string& path) {
  kxtool::InputFile file(path);
  const kxtool::Track track = kxtool::ReadMp4Track(file);
  Clip clip{MakeH264Format(track.atoms.at("avcC"), track.width, track.height)};
  for (const kxtool::Sample& sample : track.samples) {
    clip.samples.push_back({file.Read(sample.offset, sample.size), sample.presentationTime});
  }
  return clip;
}

// A sample's time is its index, since built frames are shown in decoding order. The size is that
// of the cropped picture.
Clip ClipOf(const BuiltStream& stream) {
  const orcane::OrcPicGeometry geometry = orcane::OrcDecPictureGeometry(stream.builder.sps);
  Clip clip{MakeH264Format(stream.builder.Record(), geometry.VisibleWidth(), geometry.VisibleHeight())};
  for (const std::vector<Bytes>& units : stream.samples)
    clip.samples.push_back({JoinUnits(units), std::ssize(clip.samples)});
  return clip;
}

// Of the frames in presentation order.
std::string Checksum(const Clip& clip, OrcSimd kernels, int threads) {
  // Declared before the session so that the chosen kernels stay in force until the session is
  // gone.
  const ScopedSimdLevel level(kernels);
  H264Session session(clip.format);
  session.Set(kKXDecompressionPropertyKey_ThreadCount, threads);

  std::multiset<int64_t> due;
  for (const TimedSample& sample : clip.samples) due.insert(sample.time);
  std::multimap<int64_t, DecodedFrame> waiting;
  Md5 md5;
  for (const TimedSample& sample : clip.samples) {
    const DecodedFrame frame = session.Decode(sample.bytes);
    // This text can equal no MD5, so the failed comparison shows the status and the time.
    if (!frame.image) return "status " + std::to_string(frame.status) + " at time " + std::to_string(sample.time);
    waiting.emplace(sample.time, frame);
    // A frame is hashed once no earlier time is still due. With times 0, 3, 1, 2 in decoding
    // order, frame 3 waits until 1 and 2 are done. `due` keeps an entry for each waiting frame, so
    // it is not empty when read here.
    for (; !waiting.empty() && waiting.begin()->first == *due.begin(); due.erase(due.begin())) {
      md5.Add(waiting.extract(waiting.begin()).mapped().Pixels());
    }
  }
  return md5.Finish();
}

void ExpectChecksum(const Clip& clip, const std::string& md5) {
  EXPECT_EQ(Checksum(clip, OrcSimd::kSse2, 1), md5) << "SSE2 kernels";
  EXPECT_EQ(Checksum(clip, OrcSimd::kPortable, 3), md5) << "portable kernels on three threads";
}

std::string BuiltChecksum(const std::string& name) {
  for (const Listed& stream : ReadIndex(kFixtures, "built.tsv")) {
    if (stream.file == name) return stream.md5;
  }
  // Matches no checksum, so a stream missing from built.tsv fails its test.
  return "not listed";
}

class H264Stream : public testing::TestWithParam<Listed> {};

TEST_P(H264Stream, DecodesExactly) {
  ExpectChecksum(ReadClip(GetParam().folder + "/" + GetParam().file), GetParam().md5);
}

// The list is read as the tests are registered, so KX_VECTORS must be set before the program
// starts. The part of the file name before the first dot becomes the test's name and must be
// unique and valid as one.
INSTANTIATE_TEST_SUITE_P(Listed, H264Stream, testing::ValuesIn(ListedStreams()),
                         [](const auto& test) { return test.param.file.substr(0, test.param.file.find('.')); });

// An empty or missing index would merely add no H264Stream tests; this makes it a failure.
TEST(H264Vectors, AreListedWhereKxVectorsPoints) {
  const char* folder = std::getenv("KX_VECTORS");
  if (!folder) GTEST_SKIP() << "KX_VECTORS is not set";
  EXPECT_FALSE(ReadIndex(folder, "index.tsv").empty());
}

TEST(H264BuiltStreams, DecodeExactly) {
  for (const BuiltStream& stream : AllBuiltStreams()) {
    SCOPED_TRACE(stream.name);
    ExpectChecksum(ClipOf(stream), BuiltChecksum(stream.name));
  }
  // The other way of coding these two streams must give the same pictures, hence the same
  // checksums.
  ExpectChecksum(ClipOf(LongTermFields(true)), BuiltChecksum("long_term_fields"));
  ExpectChecksum(ClipOf(ColocatedFirstField(true)), BuiltChecksum("colocated_first_field"));
}

// Rows of the window come from pictures that several threads finish band by band.
TEST(H264CroppedStreams, DecodeExactlyOnEightThreads) {
  for (const Listed& stream : ReadIndex(kFixtures, "index.tsv")) {
    if (stream.file.starts_with("cropped")) {
      EXPECT_EQ(Checksum(ReadClip(stream.folder + "/" + stream.file), OrcSimd::kSse2, 8), stream.md5) << stream.file;
    }
  }
  EXPECT_EQ(Checksum(ClipOf(CroppedFields()), OrcSimd::kSse2, 8), BuiltChecksum("cropped_fields"));
}

TEST(H264BuiltStreams, DecodeTheSameInAnySliceOrder) {
  BuiltStream stream = SeveralSlices();
  std::minstd_rand random;
  for (int round = 0; round < 4; ++round) {
    // Only the slices within a sample change places; the pictures keep their order. The generator
    // has its default seed, so each run tries the same orders, each round shuffling the result of
    // the last.
    for (std::vector<Bytes>& units : stream.samples) std::shuffle(units.begin(), units.end(), random);
    ExpectChecksum(ClipOf(stream), BuiltChecksum(stream.name));
  }
}

// Run by scripts/fixtures/h264, which has them decoded for built.tsv.
TEST(H264BuiltStreams, DISABLED_WriteToCurrentFolder) {
  for (const BuiltStream& stream : AllBuiltStreams()) {
    // The parameter sets go first because the samples hold slices alone; a session gets them
    // through the format instead.
    std::vector<Bytes> units = {SpsUnit(stream.builder.sps), PpsUnit(stream.builder.pps)};
    for (const std::vector<Bytes>& sample : stream.samples) units.insert(units.end(), sample.begin(), sample.end());
    const Bytes bytes = JoinUnits(units, 0);
    std::ofstream(stream.name + ".264", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
}

}  // namespace
}  // namespace kestrix::test
