// The bytes that the caller gets: the samples of coded pictures, and the parameter sets.

#include <algorithm>
#include <array>

#include "orcane/api/encoder_alpha.h"
#include "orcane/api/encoder_state.h"
#include "orcane/common/nal_writer.h"
#include "orcane/encoder/bitstream/header_writers.h"
#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

// A parameter set or SEI message before it is framed.
class RawUnit {
 public:
  // The writer is handed the address of buffer_, which is why the class cannot be copied: a copy's
  // writer would still point to the first object's bytes.
  RawUnit() { OrcBitsWriterInit(buffer_.data(), writer); }
  RawUnit(const RawUnit&) = delete;

  // The span points into this object, so it must be used up before the unit goes out of scope. It
  // ends at what the writer has written, as the rest of buffer_ is not initialised.
  std::span<const uint8_t> Bytes() const { return {buffer_.data(), writer.BytesWritten()}; }

  OrcBitWriter writer;

 private:
  std::array<uint8_t, kOrcMaxHeaderBytes> buffer_;
};

// Computed afresh at each call, because output.size moves as units are appended. It checks no
// room: OrcApiPackNals has to reserve enough for the whole picture before the first append.
uint8_t* End(OrcEncOutputBuffer& output) { return output.bytes.data() + output.size; }

// OrcErrBadData when the unit is too long for the format's length prefix.
OrcStatus AppendEscaped(OrcEncOutputBuffer& output, std::span<const uint8_t> unit, OrcNalFormat format) {
  // A result of 0 means failure and leaves output.size as it was, so the units appended earlier
  // stay intact.
  const size_t written = OrcNalWriteEscaped(End(output), unit, format);
  output.size += written;
  return written > 0 ? OrcOk : OrcErrBadData;
}

// The size field comes first and counts the header too: a unit of 100 bytes is stored as 100 +
// kOrcChunkHeaderBytes. The unit follows unescaped, and output.size moves last because End()
// depends on it.
void AppendChunk(OrcEncOutputBuffer& output, std::span<const uint8_t> unit) {
  const size_t size = kOrcChunkHeaderBytes + unit.size();
  StoreUnaligned(End(output), OrcOsByteSwap32(static_cast<uint32_t>(size)));
  std::copy_n("mbzw", 4, End(output) + 4);
  std::copy(unit.begin(), unit.end(), End(output) + kOrcChunkHeaderBytes);
  output.size += size;
}

// Of the first schedule, in 90 kHz ticks.
struct CpbRemovalDelay {
  int64_t delay = 0;
  int64_t offset = 0;
};

// Without the buffer model of a plan only the first picture has a buffering period, which fills the level's buffer.
std::optional<CpbRemovalDelay> BufferingPeriod(const OrcEncoder& encoder, const OrcEncOutputRecord& record) {
  // The run's own copy is read, since the handle's settings may already have been changed for the
  // next run.
  const OrcEncoderSettings& settings = encoder.run->Settings();
  const OrcEncCore& core = encoder.run->core;
  const OrcRcCpbModel* model = encoder.lookahead ? core.rateControl.Buffer() : nullptr;
  if (!record.isIdr || !settings.vuiPresent || (!model && record.frameNumber != 0)) return std::nullopt;

  // One second stands in for the delay when there is neither a buffer model nor a bit rate.
  int64_t delay = kOrcRcTicksPerSecond;
  int64_t offset = 0;
  if (model) {
    // The first picture starts from the model's initial delay, a later IDR picture from its
    // arrival window. The offset is the remainder, so that both add up to the buffer size: 90000
    // ticks with a delay of 60000 leave 30000.
    delay = record.frameNumber == 0 ? model->initialDelayTicks_ : model->arrivalWindowTicks_;
    offset = model->cpbSizeTicks_ - delay;
  } else if (settings.bitRate != 0) {
    // The time to fill the level's buffer at the bit rate, rounded to the nearest tick: 2,000,000
    // bits at 1,000,000 bit/s give 180000. Starting the product as a double keeps it from
    // overflowing an integer.
    delay = OrcRcTruncate<int64_t>(double{kOrcRcTicksPerSecond} * settings.levelCpbSize / settings.bitRate + 0.5);
  }
  return CpbRemovalDelay{delay, offset};
}

// The buffering-period SEI NAL unit.
OrcStatus OrcApiWriteNals(OrcEncOutputBuffer& output, OrcNalFormat format, const OrcSps& sps,
                          const CpbRemovalDelay& cpb) {
  if (format == OrcNalFormat::kTaggedChunks) return OrcErrBadData;
  RawUnit unit;
  OrcEncSetCpbRemovalDelay(sps, cpb.delay, cpb.offset, unit.writer);
  return AppendEscaped(output, unit.Bytes(), format);
}

// The buffering period goes first because H.264 wants it ahead of the other SEI messages of an
// access unit.
OrcStatus AppendSeiMessages(const OrcEncoder& encoder, OrcEncodeWorker& worker) {
  const OrcEncoderSettings& settings = encoder.run->Settings();
  OrcEncOutputBuffer& output = worker.output;
  if (const auto cpb = BufferingPeriod(encoder, worker.frame.record))
    ORC_TRY(OrcApiWriteNals(output, worker.format, encoder.run->core.stream.sets.sps, *cpb));
  if (settings.ditherTagSei || encoder.ditherFlags.deblockOnOutput || encoder.ditherFlags.ditherOutput) {
    output.size += OrcSeiWriteDitherTagByFlags(End(output), worker.format, encoder.ditherFlags);
  }
  if (settings.noiseTagEnabled && worker.frame.record.isIdr) {
    ORC_TRY(OrcSeiBuildDitherTag({true, settings.noiseTagValue}, End(output), worker.format));
    output.size += kDitherTagSize;
  }
  return OrcOk;
}

// Clears `out` before the checks, so that a refused state or format, or a failure of `write`,
// leaves it empty instead of holding an earlier unit.
template <class Write>
OrcStatus CopyUnit(const OrcEncoder& encoder, OrcNalFormat format, std::vector<uint8_t>& out, Write write) noexcept {
  out.clear();
  if (!encoder.run) return OrcErrState;
  if (format != OrcNalFormat::kAnnexB && format != OrcNalFormat::kRaw) return OrcErrBadData;
  // The function is noexcept, so an exception from growing the vector must be turned into a status
  // in here; escaping, it would end the program.
  return CatchNoMemory([&] {
    RawUnit unit;
    ORC_TRY(write(encoder.run->core.stream.sets, unit.writer));
    if (format == OrcNalFormat::kRaw) {
      out.assign(unit.Bytes().begin(), unit.Bytes().end());
    } else {
      // Sized for the worst case of escaping, then cut to the bytes that were really written.
      out.resize(OrcNalMaxEscapedSize(unit.Bytes().size()));
      out.resize(OrcNalWriteAnnexB(out.data(), unit.Bytes()));
    }
    return OrcOk;
  });
}

// CopyUnit refuses length prefixes, so a PPS asked for with kLength4 comes out as Annex B. The SPS
// functions do not use this mapping and return OrcErrBadData for kLength4.
OrcNalFormat PpsFormat(OrcNalFormat format) {
  return format == OrcNalFormat::kLength4 ? OrcNalFormat::kAnnexB : format;
}

}  // namespace

bool OrcApiIsFrameFormat(OrcNalFormat format) {
  return format == OrcNalFormat::kAnnexB || format == OrcNalFormat::kTaggedChunks || NalLengthSize(format) > 0;
}

// Reserves for the whole picture at once, as the append functions do not grow the output. The room
// is counted from the start of the buffer, so output.size has to be 0 on entry.
OrcStatus OrcApiPackNals(const OrcEncoder& encoder, OrcEncodeWorker& worker) {
  constexpr size_t kRoomForSei = 256;
  const std::span<const OrcEncSliceJobRecord> slices = worker.frame.coder.Slices();
  size_t room = kRoomForSei;
  // Each slice is counted with both a chunk header and its worst escaped size, which covers either
  // way of framing. A sum of 3000 bytes is then rounded up to 4096, so small changes in picture
  // size need no new allocation.
  for (const OrcEncSliceJobRecord& slice : slices) room += kOrcChunkHeaderBytes + OrcNalMaxEscapedSize(slice.nalBytes);
  ORC_TRY(worker.output.bytes.EnsureSize(std::bit_ceil(room)));

  // SEI messages belong to the primary picture, and must come before it.
  if (!worker.frame.job.picture->auxiliary) ORC_TRY(AppendSeiMessages(encoder, worker));
  for (const OrcEncSliceJobRecord& slice : slices) {
    if (worker.format == OrcNalFormat::kTaggedChunks) {
      AppendChunk(worker.output, slice.Nal());
    } else {
      ORC_TRY(AppendEscaped(worker.output, slice.Nal(), worker.format));
    }
  }
  return OrcOk;
}

OrcStatus OrcApiCopySps(const OrcEncoder& encoder, OrcNalFormat format, std::vector<uint8_t>& unit) noexcept {
  return CopyUnit(encoder, format, unit, [&](const OrcEncParameterSets& sets, OrcBitWriter& writer) {
    // The level may have been derived anew since the coding began. No slice depends on it.
    OrcSps sps = sets.sps;
    // Patches a local copy with the handle's present level; the sets that the run codes with stay
    // as they are.
    sps.level_idc = encoder.settings.spsLevelIdc;
    sps.constraint_set3_flag = encoder.settings.constraintSet3Flag;
    return OrcNalWriteSps(sps, writer);
  });
}

OrcStatus OrcApiCopyPps(const OrcEncoder& encoder, OrcNalFormat format, std::vector<uint8_t>& unit) noexcept {
  return CopyUnit(encoder, PpsFormat(format), unit, OrcEncWritePps);
}

OrcStatus OrcApiCopyPpsB(const OrcEncoder& encoder, OrcNalFormat format, std::vector<uint8_t>& unit) noexcept {
  return CopyUnit(encoder, PpsFormat(format), unit, [](const OrcEncParameterSets& sets, OrcBitWriter& writer) {
    OrcPps pps = sets.ActivePps();
    // The copy takes id 1 and refers to SPS 1, while the run's own PPS keeps its ids.
    pps.pic_parameter_set_id = pps.seq_parameter_set_id = 1;
    return OrcNalWritePps(pps, sets.sps.profile_idc, writer);
  });
}

OrcStatus OrcApiCopySpsExt(const OrcEncoder& encoder, OrcNalFormat format, std::vector<uint8_t>& sps,
                           std::vector<uint8_t>& extension) noexcept {
  extension.clear();
  // When the SPS fails, the extension has already been cleared and stays empty. When just the
  // extension fails, `sps` keeps its valid unit.
  ORC_TRY(OrcApiCopySps(encoder, format, sps));
  return CopyUnit(encoder, format, extension, [](const OrcEncParameterSets& sets, OrcBitWriter& writer) {
    OrcSps withAlpha = sets.sps;
    withAlpha.aux_format_idc = 1;
    withAlpha.alpha_opaque_value = UINT8_MAX;
    OrcNalWriteSpsExt(withAlpha, writer);
    return OrcOk;
  });
}

}  // namespace orcane
