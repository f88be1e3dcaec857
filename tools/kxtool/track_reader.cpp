/*
 * Reads the video track of an MP4 file, or presents a JPEG file as a track of one sample. Fields
 * is a cursor over bytes it does not own, so the Bytes behind it must outlive it; the Track
 * receives copies. Running past the end throws Damaged, which the two public functions turn into a
 * Failure that names the file. For MP4, ReadMovieBox loads just the movie box, and ReadMedia fills
 * the samples in a fixed order: ReadSizes creates them, ReadOffsets needs their sizes, and times
 * and sync flags come after.
 */
#include <algorithm>
#include <optional>

#include "track.h"

namespace kxtool {
namespace {

struct Damaged {};

// Big-endian fields of a run of bytes. Reading past the end throws Damaged.
class Fields {
 public:
  explicit Fields(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  std::span<const uint8_t> rest() const { return bytes_; }

  Fields Take(uint64_t count) {
    // Compared in 64 bits before the casts, so a huge count cannot be cut down to one that fits.
    if (count > bytes_.size()) throw Damaged();
    const Fields taken(bytes_.first(static_cast<size_t>(count)));
    bytes_ = bytes_.subspan(static_cast<size_t>(count));
    return taken;
  }

  Fields& Skip(size_t count) {
    Take(count);
    return *this;
  }

  uint64_t Number(size_t size) {
    uint64_t value = 0;
    for (const uint8_t byte : Take(size).rest()) value = value << 8 | byte;
    return value;
  }

  uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Number(4)); }

 private:
  std::span<const uint8_t> bytes_;
};

constexpr size_t kBoxHeaderSize = 8, kLargeBoxHeaderSize = 16, kVersionAndFlagsSize = 4;

struct BoxHeader {
  std::string type;
  uint64_t contentSize;
};

// `available` counts the bytes from the start of the box to the end of its container.
BoxHeader ReadBoxHeader(Fields& fields, uint64_t available) {
  uint64_t size = fields.U32();
  const auto type = fields.Take(4).rest();
  // A size of 1 means that a 64-bit size follows the type, and 0 means that the box reaches to the
  // end of its container. The size includes the header: 24 in the short form leaves 16 bytes of
  // content.
  const size_t headerSize = size == 1 ? kLargeBoxHeaderSize : kBoxHeaderSize;
  if (size <= 1) size = size == 1 ? fields.Number(8) : available;
  // The first test keeps the subtraction below from wrapping around, the second keeps the box
  // inside its container.
  if (size < headerSize || size > available) throw Damaged();
  return {{type.begin(), type.end()}, size - headerSize};
}

struct Box {
  std::string type;
  Fields content;
};

std::vector<Box> Children(Fields container) {
  std::vector<Box> boxes;
  // Fewer than eight bytes at the end cannot hold a header; they are ignored and not treated as
  // damage.
  while (container.rest().size() >= kBoxHeaderSize) {
    const BoxHeader header = ReadBoxHeader(container, container.rest().size());
    boxes.push_back({header.type, container.Take(header.contentSize)});
  }
  return boxes;
}

std::optional<Fields> FindChild(Fields container, std::string_view type) {
  for (const Box& box : Children(container))
    if (box.type == type) return box.content;
  return std::nullopt;
}

Fields Child(Fields container, std::string_view type) {
  if (const auto child = FindChild(container, type)) return *child;
  throw Damaged();
}

Bytes ReadMovieBox(InputFile& file) {
  // Reads at most 16 bytes of each top-level box and steps over its content, so large media data
  // is not loaded on the way to the movie box.
  for (uint64_t offset = 0; offset < file.size();) {
    const Bytes start = file.Read(offset, std::min<uint64_t>(kLargeBoxHeaderSize, file.size() - offset));
    Fields fields(start);
    const BoxHeader header = ReadBoxHeader(fields, file.size() - offset);
    // The difference is what the header used, 8 or 16 bytes; the rest of `start` already belongs
    // to the content.
    offset += start.size() - fields.rest().size();
    if (header.type == "moov") return file.Read(offset, header.contentSize);
    offset += header.contentSize;
  }
  throw Damaged();
}

// VisualSampleEntry, 14496-12 12.1.3.
void ReadSampleEntry(Fields stsd, Track& track) {
  // The entry count is skipped, as the boxes themselves show how many there are. Only the first
  // one is used.
  const std::vector<Box> entries = Children(stsd.Skip(kVersionAndFlagsSize + 4));
  if (entries.empty()) throw Damaged();
  Fields entry = entries.front().content;
  track.codec = FourCc(entries.front().type);
  // 24 bytes cover the reserved fields and the data reference index; the 46 after the height cover
  // resolution, frame count and compressor name.
  track.width = entry.Skip(24).U16();
  track.height = entry.U16();
  track.depth = entry.Skip(46).U16();
  // If a type occurs twice, try_emplace keeps the first.
  for (const Box& atom : Children(entry.Skip(2)))
    track.atoms.try_emplace(atom.type, atom.content.rest().begin(), atom.content.rest().end());
}

// The count is bounded by what the file can hold, so that a damaged table costs no more memory than the file does
// several times over: a table of sizes needs four bytes a sample, and a sample of any codec read here at least a length
// prefix or a start code.
std::vector<Sample> ReadSizes(Fields stsz, uint64_t fileSize) {
  constexpr uint32_t kSmallestSample = 4;
  const uint32_t commonSize = stsz.Skip(kVersionAndFlagsSize).U32(), count = stsz.U32();
  // With a common size of 1, a file of 4000 bytes has room for 1000 samples, since at least 4
  // bytes are reckoned for each.
  const uint64_t room = commonSize ? fileSize / std::max(commonSize, kSmallestSample) : stsz.rest().size() / 4;
  if (count > room) throw Damaged();
  std::vector<Sample> samples(count);
  for (Sample& sample : samples) sample.size = commonSize ? commonSize : stsz.U32();
  return samples;
}

void ReadOffsets(Fields stbl, std::vector<Sample>& samples, uint64_t fileSize) {
  const auto co64 = FindChild(stbl, "co64");
  Fields offsets = co64 ? *co64 : Child(stbl, "stco"), runs = Child(stbl, "stsc");
  const uint32_t chunkCount = offsets.Skip(kVersionAndFlagsSize).U32();
  uint32_t runsLeft = runs.Skip(kVersionAndFlagsSize).U32(), samplesInChunk = 0;

  auto sample = samples.begin();
  for (uint64_t chunk = 1; chunk <= chunkCount; ++chunk) {
    // Reads through a copy, so the run stays in place until its first chunk comes up. A run holds
    // until the next one starts: with (1, 3) and (3, 2), chunks 1 and 2 have three samples each
    // and later ones two.
    if (runsLeft > 0 && Fields(runs).U32() == chunk) {
      // A run is three 32-bit fields: first chunk, samples per chunk and description index. The
      // last is not used.
      samplesInChunk = runs.Take(12).Skip(4).U32();
      --runsLeft;
    }
    uint64_t offset = offsets.Number(co64 ? 8 : 4);
    for (uint32_t i = 0; i < samplesInChunk && sample != samples.end(); ++i, ++sample) {
      // The size is compared with what is left of the file, because the sum of offset and size
      // could overflow.
      if (offset > fileSize || sample->size > fileSize - offset) throw Damaged();
      sample->offset = offset;
      offset += sample->size;
    }
  }
  // Chunks beyond the last sample do no harm, but a sample without an offset makes the table
  // unusable.
  if (sample != samples.end()) throw Damaged();
}

// Expands a table of (count, value) runs over the samples.
template <class Assign>
void ReadRuns(Fields table, std::vector<Sample>& samples, Assign assign) {
  // Runs that reach past the last sample are cut short. Samples that the table does not reach keep
  // the values they had.
  auto sample = samples.begin();
  for (uint32_t runs = table.Skip(kVersionAndFlagsSize).U32(); runs > 0; --runs) {
    const uint32_t count = table.U32(), value = table.U32();
    for (uint32_t i = 0; i < count && sample != samples.end(); ++i) assign(*sample++, value);
  }
}

void ReadTimes(Fields stbl, std::vector<Sample>& samples) {
  int64_t time = 0;
  ReadRuns(Child(stbl, "stts"), samples, [&time](Sample& sample, uint32_t duration) {
    // Presentation starts out equal to decoding. Runs (2, 10) and (1, 20) give the times 0, 10 and
    // 20.
    sample.decodeTime = sample.presentationTime = time;
    sample.duration = duration;
    time += duration;
  });
  // Must follow the pass above, as it adds to the times set there. Offsets are taken as signed:
  // 0xFFFFFFFF moves a sample back by one tick.
  if (const auto ctts = FindChild(stbl, "ctts"))
    ReadRuns(*ctts, samples,
             [](Sample& sample, uint32_t offset) { sample.presentationTime += static_cast<int32_t>(offset); });
}

void ReadSyncSamples(Fields stss, std::vector<Sample>& samples) {
  // Samples start out as sync samples, which holds for a track without this table. Once there is a
  // table, only the listed ones count.
  for (Sample& sample : samples) sample.sync = false;
  // Numbers start at 1. A 0 wraps to the largest index and fails the range test, as do numbers
  // past the end.
  for (uint32_t count = stss.Skip(kVersionAndFlagsSize).U32(); count > 0; --count)
    if (const uint32_t index = stss.U32() - 1; index < samples.size()) samples[index].sync = true;
}

Track ReadMedia(Fields mdia, uint64_t fileSize) {
  Track track;
  Fields mdhd = Child(mdia, "mdhd");
  // Version 1 stores the creation and modification times in 8 bytes each, other versions in 4,
  // which moves the timescale.
  const bool wideTimes = mdhd.U32() >> 24 == 1;
  track.timescale = static_cast<int32_t>(mdhd.Skip(wideTimes ? 16 : 8).U32());
  // Also catches timescales of 2^31 and more, which the cast has made negative.
  if (track.timescale <= 0) throw Damaged();

  const Fields stbl = Child(Child(mdia, "minf"), "stbl");
  ReadSampleEntry(Child(stbl, "stsd"), track);
  track.samples = ReadSizes(Child(stbl, "stsz"), fileSize);
  ReadOffsets(stbl, track.samples, fileSize);
  ReadTimes(stbl, track.samples);
  if (const auto stss = FindChild(stbl, "stss")) ReadSyncSamples(*stss, track.samples);
  return track;
}

// SOF0..SOF15, among which DHT, JPG and DAC lie (T.81 Table B.1).
bool StartsFrame(uint64_t marker) {
  return (marker & 0xF0) == 0xC0 && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

Track ReadMp4Track(InputFile& file) try {
  const Bytes movie = ReadMovieBox(file);
  if (FindChild(Fields(movie), "mvex")) throw Failure(file.path(), "is a fragmented MP4 file, which is not read");
  for (const Box& box : Children(Fields(movie))) {
    if (box.type != "trak") continue;
    const Fields mdia = Child(box.content, "mdia");
    // The handler type tells video from other tracks; the first match ends the search.
    if (Child(mdia, "hdlr").Skip(kVersionAndFlagsSize + 4).U32() == FourCc("vide")) return ReadMedia(mdia, file.size());
  }
  // A Failure thrown inside this block is not a Damaged, so it keeps its own message.
  throw Failure(file.path(), "has no video track");
} catch (const Damaged&) {
  throw Failure(file.path(), "is not a sound MP4 file");
}

Track ReadJpegTrack(InputFile& file) try {
  constexpr uint16_t kStartOfImage = 0xFFD8;
  constexpr int kFill = 0xFF;
  const Bytes image = file.Read(0, file.size());
  Fields fields(image);
  if (fields.U16() != kStartOfImage || image.size() > INT32_MAX) throw Damaged();
  for (;;) {
    // Skips the 0xFF that introduces a marker, with any fill bytes after it.
    uint64_t marker = fields.Number(1);
    while (marker == kFill) marker = fields.Number(1);
    // The length counts its own two bytes. Reading it through a copy leaves them in the segment,
    // so Take covers exactly the whole segment.
    Fields segment = fields.Take(Fields(fields).U16());
    if (!StartsFrame(marker)) continue;

    // The sample is the whole file from offset 0, headers included. With the default timescale of
    // 1 it lasts one second.
    Track track{.codec = FourCc("jpeg"), .samples = {{.size = static_cast<uint32_t>(image.size()), .duration = 1}}};
    // Skips the length and the byte of sample precision. The height comes before the width.
    track.height = segment.Skip(3).U16();
    track.width = segment.U16();
    return track;
  }
} catch (const Damaged&) {
  throw Failure(file.path(), "is not a sound JPEG file");
}

}  // namespace kxtool
