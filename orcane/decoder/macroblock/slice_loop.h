// slice_data() (H.264 7.3.4) for either entropy coder, with or without MBAFF.

#pragma once

#include "orcane/decoder/macroblock/mb_layer.h"
#include "orcane/decoder/macroblock/row_parser.h"

namespace orcane {

// Parses one row per call of ParseRow and keeps its place between calls in result.endMb, the
// address of the next macroblock. The parser type settles the entropy coder and, through kMbaff,
// whether a step is a macroblock or a pair.
template <class Parser>
class OrcDecSliceLoop final : public OrcRowParser {
 public:
  // layer_ takes a reference to parser_, so parser_ must stay declared before it.
  OrcDecSliceLoop(const OrcSliceContext& slice, OrcMbRows& neighbours)
      : slice_(slice),
        neighbours_(neighbours),
        parser_(slice.input.reader, *slice.input.header),
        layer_(parser_, slice) {
    neighbours.StartSlice(slice.input.header->first_mb_in_slice);
    result.endMb = slice.input.header->firstMbAddr;
  }

  // True means that the row is full and the slice goes on. False ends the slice, and result.status
  // tells whether by a fault. Even then row.count covers the macroblocks parsed before the fault;
  // a pair counts only once both halves are through.
  bool ParseRow(OrcParsedRow& row) override {
    row.firstMb = result.endMb;
    row.count = 0;
    if (parser_.Failed()) return Fail();
    layer_.StartRow(row);
    // The first row may start anywhere: at address 250 of an MBAFF frame 120 wide, the unit is
    // 125, so the row is 1 and mbX starts at 5.
    const int unit = result.endMb / kMbsPerStep, rowIndex = unit / slice_.widthInMbs;
    for (int mbX = unit % slice_.widthInMbs; mbX < slice_.widthInMbs; ++mbX) {
      OrcRowMbRecord* out = &row.mbs[row.count];
      if (!(kMbaff ? Pair(mbX, rowIndex, out) : Single(mbX, rowIndex, *out))) return Fail();
      row.count += kMbsPerStep;
      result.endMb += kMbsPerStep;
      // Tested before the address, so a slice may end right where the next begins. Past this, the
      // return below is false either way, and Fail() is there to set the status.
      if (parser_.EndOfSlice()) return false;

      // Running into the next slice is a fault; whatever follows the last macroblock of the picture is only ignored.
      if (result.endMb >= slice_.input.endMb)
        return (result.endMb < slice_.pictureMbs || parser_.HasPendingSkips()) && Fail();
    }
    return true;
  }

 private:
  static constexpr bool kMbaff = Parser::kMbaff;
  static constexpr int kMbsPerStep = kMbaff ? 2 : 1;

  bool Fail() {
    result.status = OrcErrBadData;
    return false;
  }

  [[gnu::always_inline]] bool ReadSkip() { return slice_.sliceType != kSliceI && parser_.MbSkip(context_); }

  [[gnu::always_inline]] bool Macroblock(bool skipped, OrcRowMbRecord& out) {
    OrcPicStats* const stats = slice_.input.stats;
    const ptrdiff_t bitsBefore = stats ? parser_.BitsLeft() : 0;
    if (skipped) {
      layer_.Skipped(context_, out);
    } else {
      if (!layer_.OrcMbParse(context_, out)) return false;
      result.allSkip = false;
      // An I_PCM macroblock adds 0 to the sum but still counts in codedMbs; skipped ones enter
      // neither.
      qpSum += context_.mbCurr->IsPcm() ? 0 : layer_.Qp();
      ++codedMbs;
    }
    result.allIntra &= context_.mbCurr->IsIntra();
    if (stats)
      OrcPicStatsAccumulateMb(*stats, *context_.mbCurr, layer_.Qp(),
                              static_cast<uint32_t>(bitsBefore - parser_.BitsLeft()));
    return !parser_.Failed();
  }

  [[gnu::always_inline]] bool Single(int mbX, int mbY, OrcRowMbRecord& out) {
    neighbours_.OrcMbSetNeighbours(context_, mbX, mbY);
    return Macroblock(ReadSkip(), out);
  }

  // mb_field_decoding_flag comes with the first macroblock that is not skipped, but a skipped top macroblock needs it
  // too. Until it is read, and if it never is, the pair is of the kind of its neighbours (7.4.4).
  bool Pair(int mbX, int pairRow, OrcRowMbRecord* out) {
    const OrcMbRecord& left = neighbours_.PairMb(mbX - 1, pairRow, 0);
    const OrcMbRecord& above = neighbours_.PairMb(mbX, pairRow - 1, 0);
    bool field = (left.IsAvailable() ? left : above).mb_field_decoding_flag;
    const auto moveTo = [&](int bottom) {
      neighbours_.OrcMbSetNeighbours_Mbaff(context_, mbX, 2 * pairRow + bottom, field);
    };

    moveTo(0);
    bool skipped[2] = {ReadSkip(), false};
    if (skipped[0]) {
      // Set ahead of Macroblock(), because the bottom macroblock's skip flag is read next and may
      // depend on the top one as its neighbour.
      context_.mbCurr->mbClass = OrcMbClass::kPSkip;
      moveTo(1);
      skipped[1] = ReadSkip();
    }
    // Reached with the top coded, or with it skipped and the bottom coded. If both are skipped,
    // nothing is read and the inferred kind stands. The argument is 0 to 2, the number of
    // neighbouring field pairs.
    if (!skipped[1]) field = parser_.MbField(left.mb_field_decoding_flag + above.mb_field_decoding_flag);
    for (int bottom = 0; bottom < 2; ++bottom) {
      // After looking ahead, the context stands at the bottom macroblock and must return to the
      // top; a flag that differs from the inferred kind also changes the neighbours.
      if (context_.fieldMb != field || (context_.mbY & 1) != bottom) moveTo(bottom);
      // Below a coded top, the flag follows the top's data in the stream. Below a skipped one it
      // has been read already, and a second read would lose the place.
      if (bottom && !skipped[0]) skipped[1] = ReadSkip();
      if (!Macroblock(skipped[bottom], out[bottom])) return false;
    }
    return true;
  }

  const OrcSliceContext& slice_;
  OrcMbRows& neighbours_;
  OrcMbContext context_;
  Parser parser_;
  OrcMbLayer<Parser> layer_;
};

// Picks the MBAFF variant once per slice, which makes kMbaff a compile-time constant in the loop.
// The loop object lives only until the driver returns.
template <template <bool> class Parser>
void OrcDecRunSliceLoop(const OrcSliceContext& slice, OrcMbRows& neighbours, OrcRowDriver& driver) {
  if (slice.input.header->mbaffFrame) {
    OrcDecSliceLoop<Parser<true>> loop(slice, neighbours);
    driver.OrcDecRunRowWorkers(loop);
  } else {
    OrcDecSliceLoop<Parser<false>> loop(slice, neighbours);
    driver.OrcDecRunRowWorkers(loop);
  }
}

}  // namespace orcane
