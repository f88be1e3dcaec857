/*
 * Turns a list of text tokens into encoder settings. A table pairs each switch name with a reader;
 * Parse looks a token up there, drops the name and lets the reader take its values from the same
 * token cursor. The readers store into one shared OrcOptionState, and many also mark a field as
 * given, which later defaults respect. Tokens outside the table are read as file names and picture
 * size. After the last token the mode defaults run, then the derivations and checks. The caller's
 * settings are copied in before and copied back after, also on rejection.
 */
#include "orcane/api/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "orcane/api/option_state.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/os/cpu.h"

namespace orcane {
namespace {

// The tokens that are left. The readers need at least one.
class Tokens {
 public:
  // The view ends before the first null pointer, or spans the whole list if there is none. The
  // strings are borrowed.
  explicit Tokens(std::span<const char* const> all) : rest_(all.begin(), std::find(all.begin(), all.end(), nullptr)) {}

  size_t Left() const { return rest_.size(); }
  const char* Peek() const { return rest_.front(); }

  const char* Text() {
    const char* token = Peek();
    rest_ = rest_.subspan(1);
    return token;
  }

  // Text without leading digits gives 0 and trailing characters are ignored, so "12x" is 12.
  // Larger numbers saturate: "3000000000" gives 2147483647.
  int32_t Integer() {
    return static_cast<int32_t>(std::clamp<long long>(std::strtoll(Text(), nullptr, 10), INT32_MIN, INT32_MAX));
  }

  // A whole number is cut to the field's width. A flag has the width of a byte.
  template <class T>
  void Read(T& field) {
    // A pointer field keeps the token's own address, so the caller's strings must outlive the
    // settings that name them.
    if constexpr (std::is_pointer_v<T>) {
      field = Text();
    } else if constexpr (std::is_floating_point_v<T>) {
      field = static_cast<T>(std::strtod(Text(), nullptr));
    } else if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T>) {
      // The cut to a byte comes before the conversion, so 256 reads as false and 257 as enumerator
      // value 1. No range is checked here.
      field = static_cast<T>(static_cast<uint8_t>(Integer()));
    } else {
      // In a uint8_t field 300 becomes 44; in a uint32_t field -1 becomes 4294967295.
      field = static_cast<T>(Integer());
    }
  }

  // Reads as many of the fields as there are tokens for, and rejects unless that is all of them.
  template <class... T>
  OrcStatus ReadAll(T&... fields) {
    // Counted before the reads, which shrink the list. The fold below fills the fields from left
    // to right, so with three tokens for four fields the first three are stored before the
    // rejection.
    const bool enough = Left() >= sizeof...(fields);
    ((Left() > 0 ? Read(fields) : void()), ...);
    // The default arguments take the place of this call, so any reader that runs short of values
    // here reports this same line.
    return enough ? OrcOk : OrcApiRejectOptions();
  }

 private:
  std::span<const char* const> rest_;
};

using State = OrcOptionState;
using S = OrcOptionValues;
using R = OrcInertSettings;

// Reaches a member given by pointer. The pointer's class is the one that declares the member:
// &S::handheld is a pointer into OrcOptionModes, not into S. That is why the test singles out R,
// which lives inside `inert`, and lets all other classes go through the state itself.
template <class T, class Record>
T& FieldOf(State& s, T Record::*member) {
  if constexpr (std::is_same_v<Record, R>) {
    return s.inert.*member;
  } else {
    return s.*member;
  }
}

// One value for each member.
template <auto First, auto... Rest>
OrcStatus Values(State& s, Tokens& tokens) {
  // Marks before reading, so the field counts as given even when its value is missing. With "-73 1
  // 0", gopAnalysis is marked and sceneCutKeys is stored without a mark.
  s.Mark(FieldOf(s, First));
  return tokens.ReadAll(FieldOf(s, First), FieldOf(s, Rest)...);
}

// No value: the switch itself stores one.
template <auto Member, auto Value = true>
OrcStatus Sets(State& s, Tokens&) {
  // The mark matters for false too: after "-51" a later Default cannot switch pSkipOn back on. No
  // token is consumed.
  s.Mark(FieldOf(s, Member));
  FieldOf(s, Member) = Value;
  return OrcOk;
}

// One whole number, which `Convert` turns into the member's value.
template <auto Member, auto Convert>
OrcStatus Converted(State& s, Tokens& tokens) {
  // Reads into a local first, so a missing value leaves the field neither marked nor changed,
  // unlike in Values.
  int32_t value = 0;
  ORC_TRY(tokens.ReadAll(value));
  s.Mark(s.*Member);
  s.*Member = Convert(value);
  return OrcOk;
}

// Compares the low byte alone: 1 and 257 give true, 2 and -1 give false.
bool IsOne(int32_t value) { return static_cast<uint8_t>(value) == 1; }
bool IsPositive(int32_t value) { return value > 0; }
// Saturates where a plain read would wrap: 300 gives 255, not 44, and -5 gives 0.
uint8_t ClampedByte(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }
// The unsigned comparison sends negative numbers to the cap as well: both -1 and 70000 give 65535.
uint16_t CappedWord(int32_t value) { return static_cast<uint16_t>(std::min(static_cast<uint32_t>(value), 65535u)); }

// The count is stored before it is judged: "-32 5" passes, while "-32 6" is rejected with 6 left
// in the settings.
template <auto Member>
OrcStatus ReferenceCount(State& s, Tokens& tokens) {
  ORC_TRY(Values<Member>(s, tokens));
  return static_cast<int8_t>(FieldOf(s, Member)) > 5 ? OrcApiRejectOptions() : OrcOk;
}

// Being in the table keeps such a switch from being read as a bare token, for instance as the
// input file's name.
OrcStatus Refuse(State&, Tokens&) { return OrcApiRejectOptions(); }

// The statistics mode is cleared without a mark, so order decides: a "-61" after this switch wins,
// one before it is overwritten.
OrcStatus Quiet(State& s, Tokens& tokens) {
  s.statisticsMode = 0;
  return Sets<&R::quiet>(s, tokens);
}

// The final checks refuse each of these values.
OrcStatus PreSearch(State& s, Tokens&) {
  s.intraTrialMode = OrcIntraTrialMode::kEstimateWithHint;
  s.searchMode = OrcSearchMode::kPreSearch;
  s.intraCheckMode = s.subPartitionMode = 1;
  return OrcOk;
}

// Takes effect during the parse and leaves the state alone, so a rejection further on does not
// undo it here.
OrcStatus PortableKernels(State&, Tokens&) {
  OrcSetSimdLevel(OrcSimd::kPortable);
  return OrcOk;
}

// Mode 1 turns frame threads on; other modes turn them off, and those above 1 are rejected too.
// The request flag accumulates: after "-190 1 -190 0" frameThreads is false and
// frameThreadsRequested still true.
OrcStatus FrameThreads(State& s, Tokens& tokens) {
  int32_t mode = 0;
  ORC_TRY(tokens.ReadAll(mode));
  s.frameThreads = mode == 1;
  s.frameThreadsRequested |= s.frameThreads;
  return mode > 1 ? OrcApiRejectOptions() : OrcOk;
}

// Zero is accepted and means off. A value above 12 is stored, but leaves the tag disabled and is
// rejected.
OrcStatus NoiseTag(State& s, Tokens& tokens) {
  ORC_TRY(tokens.ReadAll(s.noiseTagValue));
  const bool valid = s.noiseTagValue <= 12;
  s.noiseTagEnabled = valid && s.noiseTagValue != 0;
  return valid ? OrcOk : OrcApiRejectOptions();
}

OrcStatus Slices(State& s, Tokens& tokens) {
  ORC_TRY(Values<&S::sliceCount>(s, tokens));
  s.unevenSlices = false;
  return OrcOk;
}

// Cropping is switched on before the four values are read, so a short list leaves it on along with
// the rejection.
OrcStatus Crop(State& s, Tokens& tokens) {
  s.cropEnabled = true;
  return tokens.ReadAll(s.cropValues.left, s.cropValues.right, s.cropValues.top, s.cropValues.bottom);
}

// The two offsets belong to one mode alone. In the others they are not consumed, and numbers
// standing there would reach the main loop as bare tokens.
OrcStatus Deblocking(State& s, Tokens& tokens) {
  ORC_TRY(Values<&S::deblockMode>(s, tokens));
  if (s.deblockMode != OrcDeblockMode::kOnWithOffsets) return OrcOk;
  return tokens.ReadAll(s.deblockAlphaOffset, s.deblockBetaOffset);
}

// Takes one token, or three when the first announces an explicit width and height.
OrcStatus AspectRatio(State& s, Tokens& tokens) {
  ORC_TRY(tokens.ReadAll(s.aspectRatioIdc));
  return s.aspectRatioIdc == kExtendedSar ? tokens.ReadAll(s.sarWidth, s.sarHeight) : OrcOk;
}

// Asking for all five tokens at the start means that a short list stores nothing.
OrcStatus Buffer(State& s, Tokens& tokens) {
  if (tokens.Left() < 5) return OrcApiRejectOptions();
  ORC_TRY((Values<&S::cpbSeconds, &S::cpbBitRate>(s, tokens)));
  // Compares the text itself, so "01" is refused. The two values before it are already stored by
  // then; the two flags after it accept any number.
  if (const std::string_view flag = tokens.Peek(); flag != "0" && flag != "1") return OrcApiRejectOptions();
  s.cpbPartialDelay = tokens.Integer() != 0;
  s.cpbMinimumMargin = tokens.Integer() != 0;
  s.cpbIntraOverrunCheck = tokens.Integer() != 0;
  return OrcOk;
}

// A count, and then that many entries, each with one value for every list. There is room for at least one entry.
template <class... Lists>
OrcStatus ReadLists(Tokens& tokens, uint8_t& count, Lists&... lists) {
  // One entry must follow even a count of 0. With two lists, "0 5 7" passes this check, reads
  // nothing more and leaves 5 and 7 in the token list.
  if (tokens.Left() < 1 + sizeof...(lists)) return OrcApiRejectOptions();
  tokens.Read(count);
  // Cuts the count to the shortest list, which keeps the writes below in bounds. Values beyond
  // that stay in the token list.
  count = static_cast<uint8_t>(std::min({size_t{count}, lists.size()...}));
  if (tokens.Left() < count * sizeof...(lists)) return OrcApiRejectOptions();
  // Entries are interleaved: for two lists "2 a b c d" puts a and c into the first, b and d into
  // the second.
  for (size_t i = 0; i < count; ++i) (tokens.Read(lists[i]), ...);
  return OrcOk;
}

OrcStatus Schedules(State& s, Tokens& tokens) {
  s.Mark(s.scheduleCount);
  return ReadLists(tokens, s.scheduleCount, s.scheduleCapBits, s.scheduleWindowMs);
}

OrcStatus InertList(State& s, Tokens& tokens) { return ReadLists(tokens, s.inert.listCount, s.inert.list); }

// The flag follows from whether a token is left at all. That token becomes the name, even if it
// looks like a switch.
OrcStatus Export(State& s, Tokens& tokens) {
  s.exportName = nullptr;
  s.exportPictures = tokens.Left() > 0;
  return tokens.ReadAll(s.exportName);
}

OrcStatus Preset(State& s, Tokens& tokens) {
  constexpr std::string_view kLetters = "ibcsm";  // In the order of OrcPresetKind.
  s.presetKind = OrcPresetKind::kNone;
  if (tokens.Left() == 0) return OrcOk;
  // The first character decides: "slow" finds s at index 3 and gives kind 4. An empty token or an
  // unknown letter keeps kNone, yet is accepted and marked.
  const size_t index = kLetters.find(tokens.Text()[0]);
  if (index != kLetters.npos) s.presetKind = static_cast<OrcPresetKind>(index + 1);
  s.Mark(s.presetKind);
  return OrcOk;
}

struct Switch {
  std::string_view name;
  OrcStatus (*read)(State&, Tokens&);
};

// Names are compared whole, so "-42" and "-42.0" stay apart and the order of rows is free. The
// first match wins, so a repeated name would hide the later row. A number without a row, such as
// "-70", is treated as a bare token.
constexpr Switch kSwitches[] = {
    {"-00", Refuse},
    {"-01", Values<&R::shortWord>},
    {"-08", Values<&S::qp>},
    {"-09", Values<&S::planFileName>},
    {"-10", Values<&S::passCount>},
    {"-11", Values<&S::cpbOption>},
    {"-13", Quiet},
    {"-14", Values<&S::intraTrialMode>},
    {"-15", Values<&S::searchMode>},
    {"-16", Values<&S::intraCheckMode>},
    {"-17", Values<&S::subPartitionMode>},
    {"-18", Values<&S::skipTestMode>},
    {"-19", Values<&S::skipFallbackMode>},
    {"-20", Values<&S::bitRate>},
    {"-21", Values<&S::frameRate>},
    {"-22", Values<&S::keyInterval>},
    {"-23", Values<&S::iPeriod>},
    {"-24", Deblocking},
    {"-25", Values<&S::searchRange>},
    {"-26", Values<&S::searchMargin>},
    {"-27", Values<&S::qpI>},
    {"-28", Values<&S::qpP>},
    {"-29", Values<&S::qpB>},
    {"-30", Values<&S::rcMode>},
    {"-31", Sets<&S::rcContinuous>},
    {"-32", ReferenceCount<&S::refCount>},
    {"-33", PreSearch},
    {"-34", Slices},
    {"-35", Values<&S::threadCount>},
    {"-36", Values<&R::wordA>},
    {"-37", Values<&S::cabac>},
    {"-38", Converted<&S::rcIntraOffset, IsPositive>},
    {"-39", Sets<&R::preSearchOption>},
    {"-40", Values<&S::refreshMode>},
    {"-41", Sets<&S::intra16x16Only>},
    {"-42", Sets<&S::intra4x4Only>},
    {"-42.0", Sets<&S::noFastIntra4x4>},
    {"-43", Sets<&S::skipNonRefDeblock>},
    {"-44", Values<&S::directSpatial>},
    {"-45", Sets<&S::analysisOnly>},
    {"-46", Values<&S::lookaheadDepth>},
    {"-47", Sets<&S::direct8x8Inference>},
    {"-48", Sets<&S::noInter>},
    {"-49", Sets<&S::noIntraInP>},
    {"-50", Sets<&S::noIntraInB>},
    {"-51", Sets<&S::pSkipOn, false>},
    {"-52", Sets<&S::bSkipOn, false>},
    {"-53", Sets<&S::bDirectOn, false>},
    {"-54", Sets<&S::b8x8On, false>},
    {"-55", Sets<&S::pNoSub8x8>},
    {"-56", Sets<&S::bNoSub8x8>},
    {"-57", Sets<&S::pNo16x8>},
    {"-58", Sets<&S::bNo16x8>},
    {"-59", Sets<&S::excludedDirection, OrcExcludedDirection::kBi>},
    {"-60", Values<&S::topListSize>},
    {"-61", Values<&S::statisticsMode>},
    {"-62", Values<&S::measureTarget>},
    {"-63", Values<&S::chromaQpOffset>},
    {"-64", Values<&S::mbQpModulation>},
    {"-65", Values<&S::gopFramesValue>},
    {"-66", Values<&S::lookaheadMotion>},
    {"-67", Sets<&S::quickSearch>},
    {"-68", Sets<&S::basic>},
    {"-69", Crop},
    {"-71", Values<&S::temporalStatistics>},
    {"-72", Buffer},
    {"-73", Values<&S::gopAnalysis, &S::sceneCutKeys>},
    {"-74", Sets<&S::sized>},
    {"-75", Values<&S::keyIntervalSeconds>},
    {"-76", Values<&S::iPeriodSeconds>},
    {"-77", Values<&S::gopSecondsB>},
    {"-88", Values<&S::gopSecondsA>},
    {"-89", Values<&S::planScheduleSeries>},
    {"-90", Converted<&S::cbrFlag, IsOne>},
    {"-91", Sets<&S::flatIntraSkip>},
    {"-92", Sets<&S::vuiPresent>},
    {"-93", Sets<&S::intra8x8Only>},
    {"-95", Sets<&S::transform8x8Only>},
    {"-96", Sets<&S::iSliceIntra8x8Only>},
    {"-97", ReferenceCount<&R::secondRefCount>},
    {"-101", Preset},
    {"-102", Values<&R::modeMarker>},
    {"-103", Values<&S::bitLimitFactor>},
    {"-104", Values<&S::honourSkipTable>},
    {"-105", Values<&S::maxVerticalMv>},
    {"-106", Converted<&S::rcRollover, OrcApiIsNonZero>},
    {"-108", Converted<&S::rcModel, OrcApiIsNonZero>},
    {"-109", Converted<&S::rcSceneHints, OrcApiIsNonZero>},
    {"-110", Values<&S::quality>},
    {"-111", Values<&S::bFrames>},
    {"-112", Values<&S::planBitsTarget>},
    {"-113", Values<&S::deblockQpThreshold>},
    {"-114", Values<&R::text>},
    {"-115", Values<&S::reencode>},
    {"-116", Sets<&S::handheld>},
    {"-117", Sets<&S::handheldMultiPass>},
    {"-118", Values<&S::bPyramidDepth>},
    {"-119", Values<&S::levelQpStep>},
    {"-120", Values<&S::pInsteadOfB>},
    {"-121", Values<&S::decodeCostControl>},
    {"-122", Values<&S::decodeCostBudget>},
    {"-123", Values<&S::fullDensityLookahead>},
    {"-124", Values<&S::diffusionIterations>},
    {"-125", Values<&S::planMode>},
    {"-126", Values<&S::pipelineDepth>},
    {"-127", Values<&S::blurStrength, &S::blurIterations>},
    {"-128", Sets<&S::handheldLargeMultiPass>},
    {"-129", Sets<&S::handheldLarge>},
    {"-130", PortableKernels},
    {"-131", Converted<&S::lambdaCap, CappedWord>},
    {"-132", Values<&S::skipDistortionScale>},
    {"-133", Values<&S::ditherTagSei>},
    {"-134", Values<&R::motionOptionA>},
    {"-135", Values<&R::motionOptionB>},
    {"-136", Values<&S::intraWeight, &S::interWeight>},
    {"-137", Values<&S::planUnderflowMode>},
    {"-138", Values<&S::bufferChecks>},
    {"-139", Sets<&S::hd>},
    {"-140", Sets<&S::hdMultiPass>},
    {"-141", Sets<&S::baseline>},
    {"-142", Sets<&S::baselineMultiPass>},
    {"-144", NoiseTag},
    {"-145", Values<&S::lumaPsnr>},
    {"-148", Export},
    {"-150", Values<&S::fieldCoding>},
    {"-151", Converted<&S::monochrome, IsOne>},
    {"-152", Values<&S::transform8x8>},
    {"-153", Values<&S::profileIdc>},
    {"-156", Values<&S::scalingMatrices>},
    {"-160", Sets<&S::fastMbPath>},
    {"-170", Values<&R::byteA>},
    {"-171", Values<&R::skipOption>},
    {"-172", Values<&R::byteB>},
    {"-173", Values<&R::byteC>},
    {"-174", Values<&R::byteD>},
    {"-180", Schedules},
    {"-181", Values<&S::scheduleChecks>},
    {"-182", Values<&S::planFrameTypes>},
    {"-183", Values<&S::decodeCostBucketLength>},
    {"-184", Values<&S::nonRefQpOffset>},
    {"-186", AspectRatio},
    {"-190", FrameThreads},
    {"-191", Values<&S::wsadDenoise>},
    {"-192", Values<&S::explicitMarking>},
    {"-193", Values<&R::wordB>},
    {"-195", Values<&S::quarterPelSteps>},
    {"-196", Values<&S::halfPelSteps>},
    {"-197", Values<&S::hexagonSteps>},
    {"-198", Values<&S::unsharpLevel>},
    {"-199", Values<&S::medianFilter>},
    {"-200", Values<&S::weightedP>},
    {"-201", Values<&S::weightedB>},
    {"-202", Values<&S::searchWeights>},
    {"-203", Values<&S::chromaWeights>},
    {"-204", Values<&S::mbDenoiseMode>},
    {"-205", Values<&S::motionMasking>},
    {"-208", Values<&S::frameThreadSlices>},
    {"-209", Values<&S::workerCount>},
    {"-210", Converted<&S::planComplexAnchors, IsOne>},
    {"-211", Values<&S::planStructure>},
    {"-212", Converted<&S::biDiscount, ClampedByte>},
    {"-213", Converted<&S::bInterDiscount, ClampedByte>},
    {"-214", InertList},
    {"-215", Converted<&S::planKindsByLevel, IsOne>},
    {"-216", Sets<&S::pyramid>},
    {"-217", Sets<&S::flat>},
    {"-220", Sets<&S::conference>},
    {"-221", Sets<&S::hdLookahead>},
    {"-230", Sets<&S::secondCabacPps>},
};

// A token that is no switch: the file names and the size, or the size alone, and either only once.
OrcStatus ReadBareTokens(State& s, Tokens& tokens) {
  if (!s.fileNamesDone) {
    ORC_TRY(tokens.ReadAll(s.inputName, s.outputName, s.width, s.height));
    // Reset first, so that a command line without a frame count gives 0 and not the value that the
    // caller's settings held.
    s.frameCount = 0;
    // A leading minus marks the next switch, which must stay in the list. After "in out 640 480",
    // "30" is taken as the count and "-08" is left.
    if (tokens.Left() > 0 && tokens.Peek()[0] != '-') tokens.Read(s.frameCount);
  } else if (!s.pictureSizeDone) {
    ORC_TRY(tokens.ReadAll(s.width, s.height));
  } else {
    return OrcApiRejectOptions();
  }
  // Closes both forms at once; a further bare token is then rejected instead of overwriting the
  // size.
  s.fileNamesDone = s.pictureSizeDone = true;
  return OrcOk;
}

OrcStatus Parse(State& s, Tokens tokens, OrcParseMode mode) {
  // Drops any pointer that the caller's settings brought along; "-114" can set it anew.
  s.inert.text = nullptr;
  if (!mode.expectFileNames) {
    s.fileNamesDone = true;
    s.inputName = s.outputName = nullptr;
  } else if (!mode.skipProgramName) {
    // Bare tokens still reach the file-name form in this mode, because ReadBareTokens tests that
    // flag first.
    s.pictureSizeDone = true;
  } else if (tokens.Left() > 0) {
    tokens.Text();
  }

  while (tokens.Left() > 0) {
    const Switch* match = std::ranges::find(kSwitches, std::string_view(tokens.Peek()), &Switch::name);
    if (match == std::end(kSwitches)) {
      // The token is itself the first value here, so it must not be dropped before the call.
      ORC_TRY(ReadBareTokens(s, tokens));
      continue;
    }
    tokens.Text();
    ORC_TRY(match->read(s, tokens));
  }
  // Runs once the marks are complete, so a default never displaces a marked value, whether the
  // mode switch stood before or after it. A rejection in the loop returns earlier and leaves the
  // defaults unapplied.
  OrcApiApplyModes(s);
  return OrcApiFinishOptions(s);
}

}  // namespace

OrcStatus OrcApiRejectOptions(int line, const char* file) {
  const std::string_view path = file;
  // Searches from the end, so "/build/orcane/orcane/api/options.cpp" prints as
  // "orcane/api/options.cpp". A path without the name is printed whole.
  const size_t root = path.rfind("orcane");  // Where the library was built is of no use to the reader.
  std::printf("SetErrAndBail() in line #%d in %s\n", line, root == path.npos ? file : file + root);
  return OrcErrParam;
}

OrcStatus OrcApiParseOptions(std::span<const char* const> tokens, OrcEncoderSettings& settings, OrcParseMode mode) {
  OrcOptionState state;
  // The reference narrows both assignments to the settings part: mode switches and marks start out
  // clear and are not handed back.
  OrcEncoderSettings& parsed = state;
  parsed = settings;
  const OrcStatus status = Parse(state, Tokens(tokens), mode);
  // Must precede the status check, since callers are promised what was stored before a rejection.
  settings = parsed;
  if (status != OrcOk && mode.exitOnError) std::exit(EXIT_FAILURE);
  return status;
}

// Each blank becomes a terminator, and a token starts at a character that follows a terminator or
// the start. "-08  26" gives two tokens, at offsets 0 and 5; the last one ends at the string's own
// terminator. Changing or destroying `text` invalidates the pointers. Tabs do not separate.
std::vector<const char*> OrcApiSplitOptions(std::string& text) {
  std::vector<const char*> tokens;
  bool inToken = false;
  for (char& character : text) {
    if (character == ' ') character = '\0';
    if (character != '\0' && !inToken) tokens.push_back(&character);
    inToken = character != '\0';
  }
  return tokens;
}

}  // namespace orcane
