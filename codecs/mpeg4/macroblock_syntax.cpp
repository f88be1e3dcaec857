/*
 * Reads the header elements of a macroblock one at a time, so that each kind of packet can call
 * for them in its own order. The mcbpc step has to come first, because it resets the macroblock
 * and sets the type that the cbpy, dquant and vector steps depend on. The quantiser runs on from
 * one macroblock to the next through the caller's runningQuant, and vectors are predicted from the
 * motion field and written back to it.
 */
#include "codecs/mpeg4/macroblock_syntax.h"

#include "codecs/mpeg4/macroblock_codes.h"
#include "codecs/mpeg4/quantisation.h"

namespace kestrix::mpeg4 {
namespace {

constexpr VlcTable<Mcbpc, 9> kIntraMcbpc(kIntraMcbpcCodes), kInterMcbpc(kInterMcbpcCodes);
constexpr VlcTable<uint8_t, 6> kCbpy(kCbpyCodes);
constexpr VlcTable<uint8_t, 12> kMvdMagnitudes(kMvdCodes);

// The difference that a magnitude code stands for, with the sign and the residual bits that follow the code.
inline int MPEG4Core_ScaleMVDifference(MPEG4BitReader& reader, const MPEG4VopHeader& header, int magnitude) {
  if (magnitude == 0) return 0;
  // The sign comes before the residual bits. With vop_fcode_forward 2 there is one residual bit:
  // magnitude 3, a set sign bit and residual 1 give -((2 << 1) + 1 + 1) = -6.
  const int residualBits = header.vop_fcode_forward - 1;
  const int sign = 1 - 2 * reader.MPEG4Core_GetBit();
  return sign * (((magnitude - 1) << residualBits) + static_cast<int>(reader.MPEG4Core_GetBits(residualBits)) + 1);
}

// Adds a coded difference to a predicted component, modulo the range of the VOP's vectors (7.6.3).
inline bool AddMVDifference(MPEG4BitReader& reader, const MPEG4VopHeader& header, int16_t& component) {
  const uint8_t* code = kMvdMagnitudes.Read(reader);
  if (!code) return false;
  const int value = component + MPEG4Core_ScaleMVDifference(reader, header, *code);
  const int limit = header.MvLimit();
  // With a limit of 32, a prediction of 30 and a difference of 5 make 35, which wraps to -29.
  component = static_cast<int16_t>(value < -limit ? value + 2 * limit : value >= limit ? value - 2 * limit : value);
  return true;
}

inline bool AddMVDifference(MPEG4BitReader& reader, const MPEG4VopHeader& header, MotionVector& vector) {
  return AddMVDifference(reader, header, vector.x) && AddMVDifference(reader, header, vector.y);
}

}  // namespace

Status MPEG4Core_DecodeMcbpc(MPEG4BitReader& reader, const MPEG4VopHeader& header, MPEG4MacroblockParams& mb) {
  const bool predicted = header.IsPredicted();
  do {
    // Runs again after stuffing, so in a predicted VOP each stuffing code is followed by a new
    // not_coded bit. A macroblock that is not coded keeps the defaults: kInter and no coded
    // blocks.
    mb = {.notCoded = predicted && reader.MPEG4Core_GetBit()};
    if (mb.notCoded) break;
    const Mcbpc* mcbpc = (predicted ? kInterMcbpc : kIntraMcbpc).Read(reader);
    if (!mcbpc) return Status::kBadMcbpc;
    mb.mbType = mcbpc->mbType;
    mb.codedBlocks = mcbpc->cbpc;
  } while (mb.mbType == MbType::kStuffing);
  return Status::kOk;
}

Status MPEG4Core_DecodeCbpy(MPEG4BitReader& reader, MPEG4MacroblockParams& mb) {
  mb.acPredFlag = mb.IsIntra() && reader.MPEG4Core_GetBit();
  const uint8_t* pattern = kCbpy.Read(reader);
  if (!pattern) return Status::kBadCbpy;
  // Inter macroblocks use the same codes for the complementary patterns: "11" means all four luma
  // blocks for intra and none for inter.
  mb.codedBlocks |= (mb.IsIntra() ? *pattern : *pattern ^ 0b1111) << (kBlocksPerMb - kLumaBlocks);
  return Status::kOk;
}

void MPEG4Core_DecodeDquant(MPEG4BitReader& reader, int& runningQuant, MPEG4MacroblockParams& mb) {
  constexpr int kSteps[] = {-1, -2, 1, 2};
  if (mb.HasDquant())
    runningQuant = std::clamp(runningQuant + kSteps[reader.MPEG4Core_GetBits(2)], kMinQuant, kMaxQuant);
  // Set even without a dquant, since the macroblock then inherits the running value.
  mb.quant = static_cast<uint8_t>(runningQuant);
}

bool UsesAcVlcForDc(const MPEG4VopHeader& header, int quant) {
  constexpr int kNever = kMaxQuant + 1;
  // Indexed by intra_dc_vlc_thr: 0 is never reached, 1 takes effect from quantiser 13, and 7 holds
  // for every quantiser.
  static constexpr int kThresholds[] = {kNever, 13, 15, 17, 19, 21, 23, 0};
  return quant >= kThresholds[header.intra_dc_vlc_thr];
}

Status MPEG4Core_DecodeMotionVectors(MPEG4BitReader& reader, const MPEG4VopHeader& header, const MbPosition& position,
                                     MbType mbType, MotionField& field, BlockVectors& vectors) {
  if (mbType != MbType::kInter4V) {
    MotionVector vector = field.MPEG4Core_PredictMV(position, 0);
    if (!AddMVDifference(reader, header, vector)) return Status::kBadMotionVector;
    field.SetMacroblock(position, vector);
    vectors.fill(vector);
    return Status::kOk;
  }
  for (int block = 0; block < kLumaBlocks; ++block) {
    vectors[block] = field.MPEG4Core_PredictMV(position, block);
    if (!AddMVDifference(reader, header, vectors[block])) return Status::kBadMotionVector;
    // Must be entered before the next pass, because block 1 is predicted from block 0, and blocks
    // 2 and 3 from both.
    field.SetBlock(position, block, vectors[block]);
  }
  return Status::kOk;
}

}  // namespace kestrix::mpeg4
