// Streams for the tools that neither x264 nor the usual conformance streams use.

#pragma once

#include <string>
#include <vector>

#include "tests/support/h264_builder.h"

namespace kestrix::test {

inline constexpr auto Header = H264Builder::Header;
inline constexpr auto kSkipped = H264Builder::Content::kSkipped;

// Its frames are shown in the order in which they are decoded.
struct BuiltStream {
  std::string name;
  H264Builder builder;
  std::vector<std::vector<Bytes>> samples;  // the units of each
};

// The pictures are the same whether a pair of fields is made long-term by a later picture or each field marks itself.
// ffmpeg forgets the first field in the second case, so its checksum is of the first.
BuiltStream LongTermFields(bool fieldsMarkThemselves = false);

// Second fields whose co-located field is the first of their own frame. The pictures are the same whether the motion is
// left to direct prediction or spelt out. In the first case ffmpeg's vary with its number of threads, so its checksum
// is of the second.
BuiltStream ColocatedFirstField(bool direct = false);

BuiltStream MbaffExplicitWeights();
BuiltStream SeveralSlices();
BuiltStream Monochrome();
BuiltStream OrderCountRestarts();
BuiltStream FrameNumGaps();

// One Intra_16x16 macroblock whose only level, its luma DC, brings the transform's output to 32736, the most that the
// rounding of H.264 8.5.12.2 meets.
BuiltStream LumaDcAtTheLimit();

// CABAC intra pictures of I_PCM macroblocks, which restart the arithmetic decoder, among others that predict from them;
// in MBAFF frames in pairs of either kind.
BuiltStream CabacPcm();
BuiltStream MbaffCabacPcm();

// Field pairs and a frame of a stream that crops on every side, the top by a field's two rows.
BuiltStream CroppedFields();

inline std::vector<BuiltStream> AllBuiltStreams() {
  return {LongTermFields(), ColocatedFirstField(), MbaffExplicitWeights(), SeveralSlices(),
          Monochrome(),     OrderCountRestarts(),  FrameNumGaps(),         LumaDcAtTheLimit(),
          CabacPcm(),       MbaffCabacPcm(),       CroppedFields()};
}

}  // namespace kestrix::test
