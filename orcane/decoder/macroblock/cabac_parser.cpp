/*
 * Turns CABAC bins into macroblock syntax elements: types, prediction modes, QP changes, reference
 * indices, motion vector differences and PCM samples. The constructor sets the contexts for the
 * slice and starts the engine, and the other methods then walk a binarisation, picking the next
 * context from the neighbours or the bins so far. A context-coded bin changes both the engine and
 * its context, so elements must be read in bitstream order. A bad engine start or too little PCM
 * data sets failed_, which Failed() combines with a check for overrun.
 */
#include "orcane/decoder/macroblock/cabac_parser.h"

#include "orcane/common/transform_tables.h"

namespace orcane {
namespace {

// The engine loads past the end of the span it is given, so the padding promised after a unit must
// cover that.
static_assert(OrcCabacEngine::kOverread <= kBitReaderPadding);

// Table 9-39 for an Intra_16x16 mb_type: the bins for luma, for chroma at all, for chroma AC, and the two of the mode.
constexpr uint8_t kIntraContextsI[5] = {kOrcCtxMbTypeI + 3, kOrcCtxMbTypeI + 4, kOrcCtxMbTypeI + 5, kOrcCtxMbTypeI + 6,
                                        kOrcCtxMbTypeI + 7};
template <int kOffset>
constexpr uint8_t kIntraSuffixContexts[5] = {kOffset + 1, kOffset + 2, kOffset + 2, kOffset + 3, kOffset + 3};

// |mvd| after a first bin of 1: prefix bins 1 to 8, and the Exp-Golomb suffix after a prefix of nine ones.
[[gnu::always_inline]] inline int OrcCabacDecodeMvdSuffix(OrcCabacEngine& engine, OrcCabacModel* contexts) {
  constexpr int kLongestPrefix = 9;
  int magnitude = 1;
#pragma GCC unroll 1
  // The context offsets run 3, 4, 5, then stay at 6; offsets 0 to 2 belong to the first bin, which
  // the caller reads.
  for (; magnitude < kLongestPrefix; ++magnitude)
    if (!engine.OrcCabacDecodeDecision(contexts[std::min(2 + magnitude, 6)])) break;
  if (magnitude == kLongestPrefix) magnitude += engine.OrcCabacDecodeExpGolombBypass(3);
  return magnitude;
}

}  // namespace

OrcCabacElements::OrcCabacElements(OrcBitReader reader, const OrcSliceHeader& header)
    : skipContext_(header.Type() == kSliceB ? kOrcCtxMbSkipB : kOrcCtxMbSkipP) {
  OrcCabacInitSlice(header);
  // The reader is a copy, so aligning it does not move the caller's position.
  reader.AlignToByte();
  failed_ = !engine_.OrcCabacStart(reader.RemainingBytes());
}

void OrcCabacElements::OrcCabacInitSlice(const OrcSliceHeader& header) {
  // One model per 7-bit state, built at compile time, so starting a slice takes just a lookup per
  // context.
  static constexpr auto kModels = [] {
    std::array<OrcCabacModel, 128> models = {};
    for (unsigned state = 0; state < models.size(); ++state) models[state] = OrcCabacModel::Of(state);
    return models;
  }();
  OrcCabacContexts states;
  OrcCabacInitContexts(header.Type() == kSliceI, header.cabac_init_idc, header.sliceQp, states);
  for (size_t i = 0; i < states.size(); ++i) contexts_[i] = kModels[states[i]];
}

// For the long tails of the binarisations, where a copy of the engine's code in place would only fill the cache.
[[gnu::noinline]] int OrcCabacElements::RareBin(int context) { return Bin(context); }

unsigned OrcCabacElements::IntraMbType(int firstBinContext, const uint8_t (&contexts)[5]) {
  if (!RareBin(firstBinContext)) return kOrcINxN;
  if (engine_.OrcCabacDecodeTerminate()) return kOrcIPcm;
  const int luma = RareBin(contexts[0]);
  const int chroma = RareBin(contexts[1]) ? 1 + RareBin(contexts[2]) : 0;
  // Kept apart from the next bin because C++ does not fix the order in which the operands of an
  // addition are evaluated.
  const int modeHigh = RareBin(contexts[3]);
  return OrcIntra16x16Type(2 * modeHigh + RareBin(contexts[4]), luma, chroma);
}

inline unsigned OrcCabacElements::MbTypeP() {
  if (Bin(kOrcCtxMbTypeP))
    return kOrcFirstIntraTypeP + IntraMbType(kOrcCtxMbTypePIntra, kIntraSuffixContexts<kOrcCtxMbTypePIntra>);
  const int twoPartitions = Bin(kOrcCtxMbTypeP + 1);
  const int last = Bin(kOrcCtxMbTypeP + 2 + twoPartitions);
  // After the leading 0, bins 00 give 0, 01 give kOrcP8x8, 11 give 1 and 10 give 2.
  return twoPartitions ? 2 - last : kOrcP8x8 * last;
}

// Table 9-37.
inline unsigned OrcCabacElements::MbTypeB(const OrcMbContext& context) {
  constexpr int kLaterBins = kOrcCtxMbTypeB + 5;
  if (!Bin(kOrcCtxMbTypeB + OrcCabacIncMbTypeB(context))) return kOrcBDirect16x16;
  if (!Bin(kOrcCtxMbTypeB + 3)) return 1 + Bin(kLaterBins);
  int bins = RareBin(kOrcCtxMbTypeB + 4);
  for (int i = 0; i < 3; ++i) bins = 2 * bins + RareBin(kLaterBins);
  switch (bins) {
    case 0b1101:
      return kOrcFirstIntraTypeB + IntraMbType(kOrcCtxMbTypeBIntra, kIntraSuffixContexts<kOrcCtxMbTypeBIntra>);
    case 0b1110:
      return 11;
    case 0b1111:
      return kOrcB8x8;
    default:
      // Values 0 to 7 give types 3 to 10. Values 8 to 12 take one more bin and give 12 to 21:
      // 0b1010 and then 1 is 12 + 4 + 1 = 17.
      return bins < 0b1000 ? 3 + bins : 12 + 2 * (bins - 0b1000) + RareBin(kLaterBins);
  }
}

unsigned OrcCabacElements::OrcCabacDecodeMbType(const OrcMbContext& context, OrcSliceType sliceType) {
  if (sliceType == kSliceP) return MbTypeP();
  if (sliceType == kSliceB) return MbTypeB(context);
  return IntraMbType(kOrcCtxMbTypeI + OrcCabacIncMbTypeI(context), kIntraContextsI);
}

// Table 9-38.
inline unsigned OrcCabacElements::SubMbTypeP() {
  if (Bin(kOrcCtxSubMbTypeP)) return 0;
  // Bins 00 give 1, 011 give 2 and 010 give 3.
  return RareBin(kOrcCtxSubMbTypeP + 1) ? 3 - RareBin(kOrcCtxSubMbTypeP + 2) : 1;
}

inline unsigned OrcCabacElements::SubMbTypeB() {
  constexpr int kLaterBins = kOrcCtxSubMbTypeB + 3;
  if (!RareBin(kOrcCtxSubMbTypeB)) return 0;
  if (!RareBin(kOrcCtxSubMbTypeB + 1)) return 1 + RareBin(kLaterBins);
  // Two final bins are added to a base of 3 or 7, giving 3 to 6 or 7 to 10; the branch that
  // returns early gives 11 or 12.
  int type = 3;
  if (RareBin(kOrcCtxSubMbTypeB + 2)) {
    if (RareBin(kLaterBins)) return 11 + RareBin(kLaterBins);
    type = 7;
  }
  type += 2 * RareBin(kLaterBins);
  return type + RareBin(kLaterBins);
}

void OrcCabacElements::OrcCabacDecodeSubMbType(OrcSliceType sliceType, unsigned (&types)[4]) {
  if (sliceType == kSliceP) {
    for (unsigned& type : types) type = SubMbTypeP();
  } else {
    for (unsigned& type : types) type = SubMbTypeB();
  }
}

int OrcCabacElements::IntraMode(int predicted) {
  if (Bin(kOrcCtxPrevIntraPredMode)) return predicted;
  int remainder = 0;
  for (int bit = 0; bit < 3; ++bit) remainder |= Bin(kOrcCtxRemIntraPredMode) << bit;
  // The remainder, sent lowest bit first, skips the predicted mode, which has its own flag: with 2
  // predicted, 1 stays 1 but 2 becomes 3.
  return remainder + (remainder >= predicted);
}

unsigned OrcCabacElements::OrcCabacDecodeChromaPredMode(const OrcMbContext& context) {
  if (!RareBin(kOrcCtxChromaPredMode + OrcCabacIncChromaPredMode(context))) return 0;
  return RareBin(kOrcCtxChromaPredMode + 3) ? 2 + RareBin(kOrcCtxChromaPredMode + 3) : 1;
}

int OrcCabacElements::OrcCabacDecodeQpDelta(bool previousHadOne) {
  if (!Bin(kOrcCtxQpDelta + previousHadOne)) return 0;
  int code = 1;
  while (code < 2 * kOrcMaxQp && Bin(kOrcCtxQpDelta + std::min(code + 1, 3))) ++code;
  // Codes 1, 2, 3, 4 map to 1, -1, 2, -2. The loop's bound keeps the result within kOrcMaxQp
  // either way, even on damaged data.
  return code & 1 ? (code + 1) / 2 : -(code / 2);
}

// Unary: the caller's increment serves the first bin, 4 the second and 5 the rest. Damaged data
// can return kMaxRefIdxCount itself, so the caller has to check the range.
unsigned OrcCabacElements::OrcCabacDecodeRefIdx(int increment) {
  int index = 0;
  while (Bin(kOrcCtxRefIdx + increment) && ++index < kMaxRefIdxCount) increment = std::min(3 + index, 5);
  return index;
}

// UEG3 with a prefix of at most nine bins.
OrcMv OrcCabacElements::OrcCabacDecodeMvd(OrcMvdIncs increments) {
  // Work on this copy until it is stored back below; Bin() would advance engine_ instead, and its
  // progress would be lost.
  OrcCabacEngine engine = engine_;
  int mvd[2] = {};
#pragma GCC unroll 2
  for (int c = 0; c < 2; ++c) {
    OrcCabacModel* contexts = &contexts_[kOrcCtxMvd[c]];
    // A zero component has no sign bin.
    if (!engine.OrcCabacDecodeDecision(contexts[increments.component[c]])) continue;
    mvd[c] = engine.Signed(OrcCabacDecodeMvdSuffix(engine, contexts));
  }
  engine_ = engine;
  return {mvd[0], mvd[1]};
}

void OrcCabacElements::OrcCabacDecodePcm(std::span<uint8_t> samples) {
  // This must precede RemainingBytes(), which would turn a negative bit count into a huge size. On
  // failure the samples are left unwritten.
  if (engine_.BitsLeft() < static_cast<ptrdiff_t>(8 * samples.size())) {
    failed_ = true;
    return;
  }
  const std::span<const uint8_t> bytes = engine_.RemainingBytes();
  std::copy_n(bytes.begin(), samples.size(), samples.begin());
  // Restarting resets the engine but keeps the adapted contexts, and the |= preserves an earlier
  // failure.
  failed_ |= !engine_.OrcCabacStart(bytes.subspan(samples.size()));
}

}  // namespace orcane
