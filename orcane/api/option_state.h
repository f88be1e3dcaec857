// What the stages of the option parser share during one parse.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "orcane/api/settings.h"

namespace orcane {

// The switches that stand for a whole set of defaults.
struct OrcOptionModes {
  bool quickSearch = false;
  bool basic = false;
  bool sized = false;  // Tools by picture size.
  bool conference = false;
  bool pyramid = false;
  bool flat = false;

  // Baseline streams within a small buffer. The large forms choose rates and filters by picture size.
  bool handheld = false;
  bool handheldLarge = false;
  bool handheldMultiPass = false;
  bool handheldLargeMultiPass = false;

  // Streams within the buffer of a player: for high definition, and Baseline ones.
  bool hd = false;
  bool hdMultiPass = false;
  bool hdLookahead = false;
  bool baseline = false;
  bool baselineMultiPass = false;
};

// Everything that a switch can set.
struct OrcOptionValues : OrcEncoderSettings, OrcOptionModes {
  int32_t gopFramesValue = 0;  // The pre-analysis history in frames,
  float gopSecondsA = 0.0f;    // the look-ahead in seconds,
  float gopSecondsB = 0.0f;    // and the history in seconds.
};

// The values, and which of them were given. A switch marks the first field that it stores, so that the defaults can
// speak of fields alone. Every `field` argument is a member of this object.
class OrcOptionState : public OrcOptionValues {
 public:
  template <class T>
  void Mark(const T& field) {
    given_.set(OffsetOf(&field));
  }

  template <class T>
  bool Given(const T& field) const {
    return given_.test(OffsetOf(&field));
  }

  // Stores `value` unless the field was given, and tells whether it did.
  template <class T>
  bool Default(T& field, std::type_identity_t<T> value) {
    if (Given(field)) return false;
    field = value;
    return true;
  }

  // A default that later defaults must leave alone.
  template <class T>
  void FirmDefault(T& field, std::type_identity_t<T> value) {
    Default(field, value);
    Mark(field);
  }

  int Area() const { return OrcApiArea(*this); }

  bool fileNamesDone = false;
  bool pictureSizeDone = false;

 private:
  size_t OffsetOf(const void* field) const {
    const OrcOptionValues* values = this;
    return static_cast<size_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(values));
  }

  std::bitset<sizeof(OrcOptionValues)> given_;
};

// Prints the place of the check that failed and gives OrcErrParam.
OrcStatus OrcApiRejectOptions(int line = __builtin_LINE(), const char* file = __builtin_FILE());

// The stages that follow the tokens: the defaults of the modes and of the preset, then derivations and checks.
void OrcApiApplyModes(OrcOptionState& state);
OrcStatus OrcApiFinishOptions(OrcOptionState& state);

// The presets, by letter: i; b; what c adds to b; s; m.
void OrcApiParseRateMode(OrcOptionState& state);
void OrcApiParseModeA(OrcOptionState& state);
void OrcApiParseModeB(OrcOptionState& state);
void OrcApiParseModeC(OrcOptionState& state);
void OrcApiParseModeD(OrcOptionState& state);

// Defaults that modes and presets share.
void OrcApiDefaultBFrames(OrcOptionState& state, uint8_t count);
void OrcApiDefaultBitRate(OrcOptionState& state, uint32_t upToCif, uint32_t aboveCif);

}  // namespace orcane
