/*
 * Reads NAL units from in-memory streams and runs the dump helpers against files, then compares
 * the bytes or text that result. Captured links the two sides: it lets a dump write to a temporary
 * file and returns the content as a string, which a test can search or feed to the reader.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "orcane/tools/decoder_dumps.h"
#include "orcane/tools/nal_reader.h"

namespace orcane {
namespace {

using namespace std::string_literals;

std::string UnitOf(const OrcNalReader& reader) { return {reader.Unit().begin(), reader.Unit().end()}; }

// What `dump` writes to a file.
template <class Dump>
std::string Captured(Dump dump) {
  // Two captures in one test share this path, so the file is emptied on opening and removed at the
  // end.
  const std::string path = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name();
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  dump(file);
  // The file position after the dump serves as the size, so the dump must finish at the end of
  // what it wrote.
  std::string text(std::ftell(file), 0);
  std::rewind(file);
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  std::remove(path.c_str());
  return text;
}

TEST(NalReader, ReadsBackADumpedStream) {
  const uint8_t first[] = {0x67, 0, 0, 1}, second[] = {0x68, 9};
  const std::span<const uint8_t> units[] = {first, second};
  std::stringbuf stream("junk" + Captured([&](std::FILE* file) { OrcDumpNalsToFile(units, file); }) + "\0\0\1e"s);
  OrcNalReader reader;
  ASSERT_EQ(reader.OrcNalReaderCreate(16), OrcOk);

  // Four bytes of junk, a four-byte start code, and five bytes of unit: the dump put an escape
  // byte into 0, 0, 1, which the step below takes out again.
  EXPECT_EQ(reader.OrcNalReadStartCode(stream), 4 + 4 + 5u);
  reader.OrcNalReaderStep();
  EXPECT_EQ(UnitOf(reader), "g\0\0\1"s);
  EXPECT_EQ(reader.OrcNalReadStartCode(stream), 4 + 2u);
  EXPECT_EQ(reader.OrcNalReadStartCode(stream), 3 + 1u);
  EXPECT_EQ(reader.OrcNalReadStartCode(stream), 0u);
}

TEST(NalReader, NeverReadsMoreThanItHolds) {
  OrcNalReader reader;
  ASSERT_EQ(reader.OrcNalReaderCreate(3), OrcOk);
  std::stringbuf prefixed("\0\0\0\2ab\0\0\0\4\0\0\0\2c"s), full("\0\0\1abc"s);
  EXPECT_EQ(reader.OrcNalReadPrefixed4(prefixed), 6u);
  EXPECT_EQ(UnitOf(reader), "ab");
  // The prefix announces four bytes but the reader holds three: all eight are consumed and the
  // fourth is not kept.
  EXPECT_EQ(reader.OrcNalReadPrefixed4(prefixed), 8u);
  EXPECT_EQ(UnitOf(reader), "\0\0\0"s);
  EXPECT_EQ(reader.OrcNalReadPrefixed4(prefixed), 0u);
  EXPECT_EQ(reader.OrcNalReadStartCode(full), 0u);
}

TEST(DumpFile, HasANameWithoutBlanksOrColonsAndIsOpenedOnce) {
  const std::string name = OrcDumpFileName(OrcDumpKind::kEncoder);
  EXPECT_TRUE(name.starts_with("\\ORCComp_") && name.ends_with(".26l")) << name;
  EXPECT_EQ(name.find_first_of(" :"), std::string::npos);

  std::FILE* file = OrcFirstNonNull<std::FILE>(nullptr, stdout);
  OrcDumpFileOpen(OrcDumpKind::kPlain, file);
  EXPECT_EQ(OrcFirstNonNull(file, stderr), stdout);
}

TEST(MbDump, PrintsOneFieldUntilItsLimit) {
  OrcPicturePlanes planes;
  ASSERT_EQ(planes.OrcPicPlanesCreate(16, 32), OrcOk);
  OrcPicFill(planes.Field(1), 7);
  // The lambda keeps this counter across both captures; 9999 is the last value that still prints.
  int counter = 9999;
  const auto dump = [&](std::FILE* file) { OrcDumpMbInfo(planes, kBottomField, 0, 0, counter, file); };
  EXPECT_TRUE(
      Captured(dump).starts_with("\n\nPer Macroblock Info: mbX = 0, mbY = 0, count = 9999\nLuma Values:\n  7:  7:"));
  EXPECT_EQ(Captured(dump), "");
}

}  // namespace
}  // namespace orcane
