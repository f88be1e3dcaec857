/*
 * Writes an MP4 file with a single video track. The constructor writes the file type and a media
 * data header of size zero, AppendSample adds the samples behind it, and Finish appends the movie
 * box and then goes back to fill in the size. The offsets that AppendSample returns are the ones
 * the track's samples must carry when Finish is called, which has to come last because it closes
 * the file. Boxes are built in memory from the inside out, since each starts with the length of
 * its content.
 */
#include <algorithm>
#include <utility>

#include "track.h"

namespace kxtool {
namespace {

// Big-endian fields, appended one after the other.
struct Content {
  Bytes bytes;

  Content& Number(uint64_t value, int size) {
    // The most significant byte goes first: Number(0x1234, 2) appends 0x12, then 0x34. Bits above
    // `size` bytes are dropped.
    for (int i = size - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(value >> 8 * i));
    return *this;
  }
  Content& U16(uint64_t value) { return Number(value, 2); }
  Content& U32(uint64_t value) { return Number(value, 4); }
  Content& U64(uint64_t value) { return Number(value, 8); }
  Content& Code(std::string_view code) { return U32(FourCc(code)); }
  Content& Zeros(size_t count) { return Add({Bytes(count)}); }

  Content& Add(const Content& more) {
    for (const uint8_t byte : more.bytes) bytes.push_back(byte);
    return *this;
  }

  // The size counts the eight bytes of the header too, so 16 bytes of content give a size of 24.
  Content& Box(std::string_view type, const Content& content) {
    return U32(8 + content.bytes.size()).Code(type).Add(content);
  }
};

constexpr uint32_t kFixedOne = 0x10000;  // 16.16
constexpr uint32_t kTrackId = 1;

Content FullBox(uint32_t version = 0, uint32_t flags = 0) { return Content().U32(version << 24 | flags); }

// Nine numbers in 36 bytes. The last column is 2.30 fixed point, which is why its one is 1 << 30
// and not kFixedOne.
Content UnityMatrix() { return Content().U32(kFixedOne).Zeros(12).U32(kFixedOne).Zeros(12).U32(1 << 30); }

// A table of (count, value) runs.
Content RunTable(const std::vector<int64_t>& values) {
  // The values 1, 1, 2 become the runs (2, 1) and (1, 2). A run takes eight bytes, so the length
  // divided by eight is the count of runs.
  Content runs;
  for (auto run = values.begin(); run != values.end();) {
    const auto end = std::find_if(run, values.end(), [&](int64_t value) { return value != *run; });
    runs.U32(end - run).U32(*run);
    run = end;
  }
  return FullBox().U32(runs.bytes.size() / 8).Add(runs);
}

// The file wants no sample shown before it is decoded, so all are shown `delay` later and an edit takes that back.
struct Timeline {
  int64_t delay = 0;
  int64_t duration = 0;
  std::vector<int64_t> steps, offsets;

  explicit Timeline(const std::vector<Sample>& samples) {
    // Decode times 0, 1, 2 with presentation times 0, 2, 1 give a delay of 1 and the offsets 1, 2,
    // 0. Taking the largest lead keeps each offset from going negative.
    for (const Sample& sample : samples) delay = std::max(delay, sample.decodeTime - sample.presentationTime);
    for (size_t i = 0; i < samples.size(); ++i) {
      // A step is the distance to the next decode time. The last sample has no successor, so its
      // own duration stands in.
      steps.push_back(i + 1 < samples.size() ? samples[i + 1].decodeTime - samples[i].decodeTime : samples[i].duration);
      offsets.push_back(samples[i].presentationTime + delay - samples[i].decodeTime);
      duration += steps.back();
    }
  }
};

// VisualSampleEntry, 14496-12 12.1.3.
Content SampleDescription(const Track& track) {
  constexpr uint32_t k72Dpi = 72 * kFixedOne;
  Content entry;
  // The 1 after the reserved bytes is the data reference index; it points to the single entry that
  // Media puts into "dref".
  entry.Zeros(6).U16(1).Zeros(16).U16(track.width).U16(track.height).U32(k72Dpi).U32(k72Dpi);
  entry.Zeros(4).U16(1).Zeros(32).U16(track.depth).U16(0xFFFF);
  for (const auto& [type, atom] : track.atoms) entry.Box(type, {atom});
  // The entry's header is written by hand because the codec is already a number, while Box takes
  // its type as text.
  return FullBox().U32(1).U32(8 + entry.bytes.size()).U32(track.codec).Add(entry);
}

// Every sample is a chunk of its own.
Content SampleTable(const Track& track, const Timeline& timeline) {
  Content sizes, offsets, syncNumbers;
  for (size_t i = 0; i < track.samples.size(); ++i) {
    sizes.U32(track.samples[i].size);
    offsets.U64(track.samples[i].offset);
    // Sample numbers in this table count from 1.
    if (track.samples[i].sync) syncNumbers.U32(i + 1);
  }
  Content table;
  table.Box("stsd", SampleDescription(track)).Box("stts", RunTable(timeline.steps));
  if (timeline.delay > 0) table.Box("ctts", RunTable(timeline.offsets));
  table.Box("stss", FullBox().U32(syncNumbers.bytes.size() / 4).Add(syncNumbers));
  // One run: from chunk 1 on, each chunk has 1 sample, which uses description 1.
  table.Box("stsc", FullBox().U32(1).U32(1).U32(1).U32(1));
  // A common size of 0 says that a size for each sample follows.
  table.Box("stsz", FullBox().U32(0).U32(track.samples.size()).Add(sizes));
  return table.Box("co64", FullBox().U32(track.samples.size()).Add(offsets));
}

Content Media(const Track& track, const Timeline& timeline) {
  constexpr uint16_t kUndeterminedLanguage = 0x55C4;
  constexpr uint32_t kDataInThisFile = 1;
  Content information;
  information.Box("vmhd", FullBox(0, 1).Zeros(8));
  // With this flag set the samples lie in the same file, so the box carries no location.
  information.Box("dinf", Content().Box("dref", FullBox().U32(1).Box("url ", FullBox(0, kDataInThisFile))));
  information.Box("stbl", SampleTable(track, timeline));

  Content media;
  // Version 1 makes the times 64 bits wide; the 16 zero bytes are the creation and modification
  // times.
  media.Box("mdhd", FullBox(1).Zeros(16).U32(track.timescale).U64(timeline.duration).U16(kUndeterminedLanguage).U16(0));
  return media.Box("hdlr", FullBox().U32(0).Code("vide").Zeros(13)).Box("minf", information);
}

Content Movie(const Track& track) {
  constexpr uint32_t kEnabledAndInMovie = 3;
  constexpr uint16_t kFullVolume = 0x100;
  const Timeline timeline(track.samples);

  Content trackHeader = FullBox(1, kEnabledAndInMovie).Zeros(16).U32(kTrackId).U32(0).U64(timeline.duration);
  trackHeader.Zeros(16).Add(UnityMatrix()).U32(track.width * kFixedOne).U32(track.height * kFixedOne);
  // The single edit starts at media time `delay`, which cancels the shift in the composition
  // offsets. Its duration counts in the movie's timescale, so the movie header has to use the
  // track's timescale.
  const Content edits = FullBox(1).U32(1).U64(timeline.duration).U64(timeline.delay).U32(kFixedOne);
  Content trak;
  trak.Box("tkhd", trackHeader).Box("edts", Content().Box("elst", edits)).Box("mdia", Media(track, timeline));

  Content movieHeader = FullBox(1).Zeros(16).U32(track.timescale).U64(timeline.duration);
  movieHeader.U32(kFixedOne).U16(kFullVolume).Zeros(10).Add(UnityMatrix()).Zeros(24).U32(kTrackId + 1);
  return Content().Box("mvhd", movieHeader).Box("trak", trak);
}

// A 32-bit size of 1 means that the real size follows the type in 64 bits. The header is thus 16
// bytes for any size and can be overwritten in place.
Content MediaDataHeader(uint64_t boxSize) { return Content().U32(1).Code("mdat").U64(boxSize); }

}  // namespace

Mp4Writer::Mp4Writer(const std::string& path) : file_(path) {
  Content start = Content().Box("ftyp", Content().Code("isom").U32(0).Code("isom").Code("avc1"));
  mediaStart_ = start.bytes.size();
  // Going through AppendSample makes position_ count these headers, so the first sample's offset
  // is already right.
  AppendSample(start.Add(MediaDataHeader(0)).bytes);
}

uint64_t Mp4Writer::AppendSample(std::span<const uint8_t> data) {
  file_.Write(data);
  return std::exchange(position_, position_ + data.size());
}

// The movie box goes straight to the file and leaves position_ alone, so position_ - mediaStart_
// is the size of the media data box with its header: 16 if there are no samples. Seeking before
// the movie box is written would put that box over the samples.
void Mp4Writer::Finish(const Track& track) {
  file_.Write(Content().Box("moov", Movie(track)).bytes);
  file_.Seek(mediaStart_);
  file_.Write(MediaDataHeader(position_ - mediaStart_).bytes);
  file_.Close();
}

}  // namespace kxtool
