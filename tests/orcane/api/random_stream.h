// Streams of random macroblock syntax: every type, mode and size of level, far beyond what a mode decision chooses.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orcane/common/nal_writer.h"
#include "orcane/encoder/bitstream/header_writers.h"
#include "orcane/encoder/bitstream/mb_writer.h"

namespace orcane {

struct RandomStreamKind {
  bool cabac = false;
  bool transform8x8 = false;
  bool fields = false;
  bool monochrome = false;
};

// The macroblocks follow from the seed alone, so the two entropy coders get the same ones.
class RandomStream {
 public:
  using Bytes = std::vector<uint8_t>;
  // Frames 5, 7, 9 and 11 become B slices. The even height gives a field whole macroblock rows, 4
  // of the 8.
  static constexpr int kWidthInMbs = 7, kHeightInMbs = 8, kFrames = 12;

  RandomStream(RandomStreamKind kind, unsigned seed) : kind_(kind), random_(seed) {
    WriteParameterSets();
    EXPECT_EQ(mbWriter_.Allocate(kWidthInMbs), OrcOk);
    for (int frame = 0; frame < kFrames; ++frame) {
      samples.emplace_back();
      for (int field = 0; field <= kind.fields; ++field) WritePicture(frame, field);
    }
  }

  Bytes sps, pps;              // Bare.
  std::vector<Bytes> samples;  // A frame each, with start codes.

 private:
  static constexpr int kReferenceFrames = 3;

  // The limit must be above zero; a limit of 1 gives 0 but still uses up a draw. No draw may hang
  // on kind_.cabac, or the streams of the two entropy coders would part.
  int Below(int limit) { return static_cast<int>(random_() % static_cast<unsigned>(limit)); }
  int Signed(int magnitude) { return Below(2) ? magnitude : -magnitude; }

  template <class Write>
  static Bytes Unit(size_t room, Write write) {
    // The writer gets a bare pointer without a size, so room has to cover the longest output. The
    // unit is cut to what was written afterwards.
    Bytes unit(room);
    OrcBitWriter writer;
    OrcBitsWriterInit(unit.data(), writer);
    write(writer);
    unit.resize(writer.BytesWritten());
    return unit;
  }

  void WriteParameterSets() {
    sps_.profile_idc = kProfileHigh;
    sps_.level_idc = 41;
    sps_.chroma_format_idc = !kind_.monochrome;
    // POC values get 4 + 2 = 6 bits, enough for 64 of them, and the last field needs only 2 * 11 +
    // 1 = 23.
    sps_.log2_max_pic_order_cnt_lsb_minus4 = 2;
    sps_.num_ref_frames = kReferenceFrames;
    sps_.pic_width_in_mbs_minus1 = kWidthInMbs - 1;
    sps_.pic_height_in_map_units_minus1 = (kHeightInMbs >> kind_.fields) - 1;
    sps_.frame_mbs_only_flag = !kind_.fields;
    // H.264 demands this flag wherever frame_mbs_only_flag is 0. It is also what lets direct
    // sub-macroblocks in MakeInter go with the 8x8 transform.
    sps_.direct_8x8_inference_flag = true;
    pps_.entropy_coding_mode_flag = kind_.cabac;
    pps_.transform_8x8_mode_flag = kind_.transform8x8;
    sps = Unit(kOrcMaxHeaderBytes, [&](OrcBitWriter& w) { EXPECT_EQ(OrcNalWriteSps(sps_, w), OrcOk); });
    pps = Unit(kOrcMaxHeaderBytes, [&](OrcBitWriter& w) { EXPECT_EQ(OrcNalWritePps(pps_, kProfileHigh, w), OrcOk); });
  }

  void WritePicture(int frame, int field) {
    const int mbCount = kWidthInMbs * sps_.PicHeightInMapUnits();
    const int cut = 1 + Below(mbCount - 1);
    header_ = {};
    header_.nal_ref_idc = 1;
    header_.nal_unit_type = frame + field == 0 ? kNalIdrSlice : kNalSlice;
    header_.slice_type = frame == 0 ? kSliceI : frame > kReferenceFrames && frame % 2 ? kSliceB : kSliceP;
    header_.frame_num = frame;
    header_.field_pic_flag = kind_.fields;
    header_.bottom_field_flag = field;
    header_.pic_order_cnt_lsb = 2 * frame + field;
    header_.direct_spatial_mv_pred_flag = header_.num_ref_idx_active_override_flag = true;
    WriteSlice(0, cut, frame);
    WriteSlice(cut, mbCount, frame);
  }

  void WriteSlice(int first, int end, int frame) {
    header_.first_mb_in_slice = first;
    // No slice asks for more reference frames than have been coded: frame 2 draws 0 or 1 here,
    // which stands for one or two.
    for (int& largest : header_.num_ref_idx_active_minus1) largest = Below(std::clamp(frame, 1, kReferenceFrames));
    qp_ = Below(30);
    header_.slice_qp_delta = qp_ - 26;
    const Bytes unit = Unit(kOrcMaxHeaderBytes + (end - first) * kOrcMaxMbBytes, [&](OrcBitWriter& writer) {
      EXPECT_EQ(OrcNalWriteSliceHeader(header_, sps_, pps_, writer), OrcOk);
      mbWriter_.BeginSlice(sps_, pps_, header_, writer);
      for (int address = first; address < end; ++address) {
        // The strict comparison puts the upper left neighbour inside the slice too. With first =
        // 10, address 18 has its corner at 10 and passes, while address 17 has its corner at 9 and
        // fails.
        WriteMb(MakeMb(address % kWidthInMbs > 0 && address - kWidthInMbs > first));
      }
      mbWriter_.EndSlice();
    });
    Bytes& sample = samples.back();
    const size_t size = sample.size();
    sample.resize(size + OrcNalMaxEscapedSize(unit.size()));
    sample.resize(size + OrcNalWriteAnnexB(&sample[size], unit));
  }

  void WriteMb(const OrcMbSyntax& mb) {
    const uint32_t counted = mbWriter_.CountBits(mb);
    OrcMbBits bits;
    EXPECT_EQ(mbWriter_.Write(mb, bits), OrcOk);
    // In CAVLC a skipped macroblock only lengthens a run that is coded later, so its count need
    // not match its own bits.
    EXPECT_TRUE(counted == bits.total || (mb.IsSkipped() && !kind_.cabac));
  }

  // Where a neighbour is missing, only DC prediction is sure to be allowed.
  OrcMbSyntax MakeMb(bool hasNeighbours) {
    OrcMbSyntax mb;
    const bool isB = header_.Type() == kSliceB;
    const int choice = header_.Type() == kSliceI ? 0 : Below(6);
    if (choice == 1) return {.mbClass = isB ? OrcMbClass::kBSkip : OrcMbClass::kPSkip, .transform_size_8x8_flag = true};

    mb.luma.pattern = static_cast<uint8_t>(Below(4) ? Below(16) : 0);
    mb.chroma.pattern = static_cast<uint8_t>(kind_.monochrome ? 0 : Below(3));
    mb.transform_size_8x8_flag = kind_.transform8x8 && Below(2);
    choice == 0 ? MakeIntra(mb, hasNeighbours) : MakeInter(mb, isB);

    // H.264 allows deltas from -26 to 25. A step from QP 29 to 0 is cut to -26 and ends at 3, so
    // qp_ stays within 0 to 29.
    if (mb.HasQpDelta() && Below(2)) mb.mb_qp_delta = static_cast<int8_t>(std::clamp(Below(30) - qp_, -26, 25));
    qp_ += mb.mb_qp_delta;
    const int lumaCount = mb.transform_size_8x8_flag ? 64 : 16;
    for (int at = 0; at < 256; at += lumaCount) MakeLevels(&mb.luma.block[at], lumaCount);
    for (int at = 0; at < 128; at += 16) MakeLevels(&mb.chroma.ac[at], 16);
    MakeLevels(mb.luma.dc, 16);
    for (int at : {0, 4}) MakeLevels(&mb.chroma.dc[at], 4);
    return mb;
  }

  void MakeIntra(OrcMbSyntax& mb, bool hasNeighbours) {
    mb.intra_chroma_pred_mode = static_cast<uint8_t>(hasNeighbours ? Below(4) : 0);
    for (uint8_t& mode : mb.intraModes) mode = static_cast<uint8_t>(Below(2) ? Below(9) : 0);
    if (hasNeighbours && Below(3)) return;
    // An Intra 16x16 macroblock codes its luma AC levels all or not at all. Its type carries the
    // patterns and the mode, which is why the type is set last. Mode 2 is DC.
    mb.luma.pattern = Below(2) ? 15 : 0;
    OrcMbSetI16Type(mb, hasNeighbours ? Below(4) : 2);
  }

  void MakeInter(OrcMbSyntax& mb, bool isB) {
    mb.mbClass = isB ? OrcMbClass::kB : OrcMbClass::kP;
    mb.mbTypeInClass = static_cast<uint8_t>(isB ? std::min(Below(30), kOrcB8x8) : Below(5));
    // The 8x8 transform cannot cross smaller partitions, so with it only the undivided types, and
    // in B slices the direct one, are drawn.
    const int subTypes = mb.transform_size_8x8_flag ? (isB ? 4 : 1) : (isB ? 13 : 4);
    for (uint8_t& subType : mb.subMbType) subType = static_cast<uint8_t>(Below(subTypes));
    const auto component = [this] { return Signed(Below(1 << Below(8))); };
    for (int list = 0; list < 2; ++list) {
      for (uint8_t& index : mb.refIdx[list])
        index = static_cast<uint8_t>(Below(header_.num_ref_idx_active_minus1[list] + 1));
      for (auto& partition : mb.mvd[list]) {
        for (OrcMv& mvd : partition) mvd = {component(), component()};
      }
    }
  }

  // From empty to full, and at a low QP sometimes with one level that needs the longest codes.
  void MakeLevels(int16_t* levels, int count) {
    const int density = Below(3) ? Below(4) : Below(17);
    // The scale doubles every 6 QP, so levels of up to 32 are kept to low QPs, and elsewhere they
    // stop at 2.
    const int sizes = qp_ < 12 ? 6 : 2;
    for (int i = 0; i < count; ++i) {
      if (Below(16) < density) levels[i] = static_cast<int16_t>(Signed(1 + Below(1 << Below(sizes))));
    }
    if (qp_ == 0 && density == 0 && count == 16) levels[0] = static_cast<int16_t>(Signed(Below(2500)));
    // CABAC in 4:2:0 sends no coded_block_flag for an 8x8 luma block, so a coded one must hold at
    // least one level.
    if (count == 64) levels[Below(64)] = 1;
  }

  RandomStreamKind kind_;
  std::mt19937 random_;
  OrcSps sps_;
  OrcPps pps_;
  OrcSliceHeader header_;
  OrcMbWriter mbWriter_;
  int qp_ = 0;
};

}  // namespace orcane
