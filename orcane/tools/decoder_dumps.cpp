/*
 * Writes debugging dumps: NAL units as an escaped byte stream, and the samples of single
 * macroblocks as text. The caller keeps the state between calls, namely the file, which is opened
 * once, and the counter that limits the text. Without a file the stream dump does nothing and
 * reports success, so a caller can go on after a failed open.
 */
#include "orcane/tools/decoder_dumps.h"

#include <array>
#include <ctime>

#include "orcane/common/nal_writer.h"

namespace orcane {
namespace {

constexpr int kMaxFrameDumps = 50000;
constexpr int kMaxFieldDumps = 10000;

// Without blanks and colons, which not every file system likes.
std::string DateText() {
  const std::time_t now = std::time(nullptr);
  std::array<char, 64> text{};
  std::strftime(text.data(), text.size(), "%a_%b_%d_%H_%M_%S_%Y", std::localtime(&now));
  return text.data();
}

void PrintBlock(std::FILE* out, const char* title, Block<const uint8_t> block, int rows) {
  std::fprintf(out, "%s\n", title);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < kMbSize; ++x) std::fprintf(out, "%3d:", block(x, y));
    std::fputs(":\n", out);
  }
}

}  // namespace

std::string OrcDumpFileName(OrcDumpKind kind) {
  if (kind == OrcDumpKind::kPlain) return "\\ORCDump.26l";
  return (kind == OrcDumpKind::kDecoder ? "\\ORCDeco_" : "\\ORCComp_") + DateText() + ".26l";
}

void OrcDumpFileOpen(OrcDumpKind kind, std::FILE*& file) {
  if (!file) file = std::fopen(OrcDumpFileName(kind).c_str(), "wb");
}

OrcStatus OrcDumpNalsToFile(std::span<const std::span<const uint8_t>> units, std::FILE* file) {
  if (!file) return OrcOk;
  size_t room = 0;
  for (const std::span<const uint8_t> unit : units) room += OrcNalMaxEscapedSize(unit.size());
  OrcBuffer<uint8_t> stream;
  // `room` is the sum of the worst cases, so the writes below need no bounds checks. The extra
  // byte keeps the request above zero when there are no units.
  ORC_TRY(stream.Allocate(room + 1));

  size_t size = 0;
  for (const std::span<const uint8_t> unit : units) size += OrcNalWriteAnnexB(stream.data() + size, unit);
  // The flush hands the units to the system now, so they survive a later crash of the process.
  return std::fwrite(stream.data(), 1, size, file) == size && std::fflush(file) == 0 ? OrcOk : OrcErrState;
}

void OrcDumpMbInfo(const OrcPicturePlanes& planes, OrcStructure structure, int mbX, int mbY, int& counter,
                   std::FILE* out) {
  if (counter >= (structure == kFrame ? kMaxFrameDumps : kMaxFieldDumps)) return;
  const OrcPlaneView mb = planes.View(structure).Macroblock(mbX, mbY);
  std::fprintf(out, "\n\nPer Macroblock Info: mbX = %d, mbY = %d, count = %d\n", mbX, mbY, counter++);
  PrintBlock(out, "Luma Values:", mb.luma, kMbSize);
  PrintBlock(out, "Chroma Values:", mb.chroma, kMbSize / 2);
  std::fputs("\n\n", out);
}

}  // namespace orcane
