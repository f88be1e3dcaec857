/*
 * Builds small H.264 streams in memory, runs them through the analyser and checks the picture
 * records, level estimates and status codes that come back. The fixture supplies a builder for
 * pictures of 2 by 2 macroblocks and the stats object that an analysis fills. Analyse joins the
 * units, with start codes for a length size of zero and with length prefixes otherwise. The last
 * two tests need no stream: they cover unescaping and the names of plane dump files.
 */
#include "orcane/tools/stream_analyser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "orcane/tools/plane_dumps.h"
#include "tests/support/h264_builder.h"

namespace kestrix::test {
namespace {

using namespace orcane;

OrcStatus Analyse(const std::vector<Bytes>& units, OrcDumpStats& stats, int lengthSize = 0) {
  const Bytes bytes = JoinUnits(units, lengthSize);
  std::stringbuf stream(std::string(bytes.begin(), bytes.end()));
  return OrcDumpAnalyseFile(stream, lengthSize != 0, stats, OrcDumpAlphaMode::kIgnored);
}

class StreamAnalyser : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OrcDumpStatsCreate(stats), OrcOk); }

  H264Builder builder{2, 2};
  std::unique_ptr<OrcDumpStats> stats;
};

TEST_F(StreamAnalyser, GroupsUnitsIntoPictures) {
  // Starting at macroblock 2 of 4 with an otherwise equal header, this slice continues the IDR
  // picture instead of opening another.
  OrcSliceHeader secondHalf = H264Builder::Idr();
  secondHalf.first_mb_in_slice = 2;
  OrcSliceHeader b = H264Builder::Header(kSliceB, 2, 2);
  b.nal_ref_idc = 0;
  std::vector units = {SpsUnit(builder.sps), PpsUnit(builder.pps), builder.Slice(H264Builder::Idr(), 2),
                       builder.Slice(secondHalf)};
  // The parameter sets count towards the picture that follows them, so this sum is also the
  // position of the second picture, which begins with its own PPS.
  const size_t firstSize = JoinUnits(units).size();
  units.insert(units.end(),
               {PpsUnit(builder.pps), builder.Slice(H264Builder::Header(kSliceI, 1, 4)), builder.Slice(b)});

  for (const int lengthSize : {0, 4}) {
    // New stats for each framing keep the count of three pictures valid for one pass alone.
    SetUp();
    ASSERT_EQ(Analyse(units, *stats, lengthSize), OrcOk);
    const std::vector<OrcDumpRecord>& pictures = stats->records;
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0].size, firstSize);
    // The 8 stands for two four-byte start codes or length prefixes, which the slice bytes leave
    // out.
    EXPECT_EQ(pictures[0].sliceBytes, JoinUnits({units[2], units[3]}).size() - 8);
    EXPECT_EQ(pictures[1].position, firstSize);
    EXPECT_EQ(pictures[2].position + pictures[2].size, JoinUnits(units).size());
    EXPECT_TRUE(pictures[0].isIdr && pictures[1].isNotB && !pictures[1].followsRecoveryPoint);
    EXPECT_TRUE(pictures[2].isNonReference && !pictures[2].isNotB && pictures[2].followsRecoveryPoint);
  }

  testing::internal::CaptureStdout();
  OrcDumpParamSets(*stats);
  std::fflush(stdout);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_NE(text.find("\tprofile_idc\t\t\t\t\t\t\t\t= 77"), text.npos);
  EXPECT_NE(text.find("###       0,  offset:        0, size:"), text.npos);
}

// Thirty pictures of four I_PCM macroblocks have 372 kbit. Level 1b takes in 124 kbit while they play, and holds 350;
// level 1 has half of either, and 1.2 times that for the whole stream.
TEST_F(StreamAnalyser, FindsTheLevelThatTheBitsNeed) {
  builder.sps.level_idc = 10;
  std::vector units = {SpsUnit(builder.sps), PpsUnit(builder.pps), builder.Slice(H264Builder::Idr())};
  // Both numbers wrap at 16: i = 15 gives 15 and 14, i = 16 gives 0 and 0.
  for (int i = 1; i < 30; ++i) units.push_back(builder.Slice(H264Builder::Header(kSliceI, i % 16, 2 * i % 16)));
  stats->estimateLevels = true;
  ASSERT_EQ(Analyse(units, *stats), OrcOk);
  EXPECT_EQ(stats->vclLevel, OrcFindLevel(11, true));
  EXPECT_EQ(stats->nalLevel, OrcFindLevel(11, true));

  // The estimates can be repeated from the collected stats without reading the stream again; only
  // the frame rate has changed.
  stats->frameRate = 12;
  OrcDumpLevelEstimateVcl(*stats);
  OrcDumpLevelEstimateNal(*stats);
  EXPECT_NE(stats->vclLevel, nullptr);
  EXPECT_EQ(stats->nalLevel, nullptr);
}

TEST_F(StreamAnalyser, RefusesWhatItCannotFollow) {
  Bytes longSps = SpsUnit(builder.sps);
  // The filler is 1 because zero bytes could form a start code inside the unit.
  longSps.resize(501, 1);
  EXPECT_EQ(Analyse({longSps}, *stats), OrcErrBadData);

  H264Builder larger(3, 2);
  larger.sps.seq_parameter_set_id = larger.pps.seq_parameter_set_id = 1;
  EXPECT_EQ(Analyse({SpsUnit(builder.sps), SpsUnit(larger.sps), PpsUnit(larger.pps), larger.Slice(H264Builder::Idr())},
                    *stats),
            OrcErrFormat);
}

TEST(DumpUnescape, WorksInPlace) {
  // The first 3 follows two zeros and is removed; the last follows a 1 and stays, so the size goes
  // from 5 to 4.
  uint8_t bytes[] = {0, 0, 3, 1, 3};
  size_t size = std::size(bytes);
  ASSERT_EQ(OrcDumpUnescape(bytes, &size), OrcOk);
  EXPECT_EQ(Bytes(bytes, bytes + size), (Bytes{0, 0, 1, 3}));
  size = 0;
  EXPECT_EQ(OrcDumpUnescape(bytes, &size), -1);
}

TEST(PlaneDumps, TakeNoNameThatIsInUse) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kestrix-dumps-" + std::to_string(std::random_device()()));
  ASSERT_TRUE(fs::create_directory(folder));
#ifndef _WIN32
  // The link points to nothing, so a check that follows links would call the name free, and
  // opening it for writing would create the victim.
  fs::create_symlink(folder / "victim", folder / "in_Y_-00000_32x16_25Hz_8b_P444.Y.raw");
#endif
  const fs::path taken = folder / "in_Y_-00001_32x16_25Hz_8b_P444.U.raw";
  std::ofstream(taken) << "old";

  const std::vector<uint8_t> plane(32 * 16);
  const uint8_t* const maps[] = {plane.data()};
  const OrcDumpPlanes planes = {32, 16, {plane.data(), plane.data(), plane.data()}, maps};
  OrcDumpYuvFrame(planes, folder.string().c_str());
  OrcDumpSadFrame(planes, 0, folder.string().c_str());
  EXPECT_FALSE(fs::exists(folder / "victim"));
  EXPECT_EQ(fs::file_size(taken), 3u);
  EXPECT_EQ(fs::file_size(folder / "in_Y_-00002_32x16_25Hz_8b_P444.V.raw"), plane.size());
  // The difference map has one byte per macroblock of 16 by 16 pixels, so a 32 by 16 picture gives
  // 2 by 1.
  EXPECT_EQ(fs::file_size(folder / "dsad_Y_-00000_2x1_25Hz_8b_P444.Y.raw"), 2u);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kestrix::test
