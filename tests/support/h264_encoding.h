// Runs the H.264 encoder on synthetic content, and keeps all that it gives out.

#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "orcane/api/encoder.h"
#include "orcane/api/encoder_passes.h"
#include "tests/support/synthetic_video.h"

namespace kestrix::test {

struct EncodeCase {
  std::string options;  // "WIDTH HEIGHT SWITCHES...".
  Content content = Content::kScene;
  int frames = 8;

  // Optional: after the options are parsed, and before each picture (a field, with field coding) is submitted.
  std::function<void(orcane::OrcEncoderSettings&)> adjustSettings;
  std::function<void(int index, orcane::OrcEncodeFrameRequest&, orcane::OrcInputPicture&)> adjustPicture;
};

std::ostream& operator<<(std::ostream& out, const EncodeCase& encodeCase);

struct CodedPicture {
  orcane::OrcEncOutputRecord record;
  std::vector<uint8_t> data;   // Behind start codes.
  TestPicture reconstruction;  // The whole coded area.
  bool bottomField = false;
};

struct EncodedStream {
  size_t Bytes() const;
  double MeanPsnr() const;  // Needs "-61 1" with the presets, which turn the statistics off.

  orcane::OrcStatus status = orcane::OrcOk;  // The first failure.
  orcane::OrcEncoderSettings settings;
  std::vector<uint8_t> sps, pps;       // Behind start codes.
  std::vector<CodedPicture> pictures;  // In coding order.
  int accepted = 0;
  int dropped = 0;
};

struct CodedPass {
  orcane::OrcPassState kind = orcane::OrcPassState::kNone;
  int picturesKept = 0;  // From the pass before.
  size_t bytes = 0;      // With those.
};

// One encoder, a step at a time.
class LibraryEncoder {
 public:
  explicit LibraryEncoder(EncodeCase encodeCase);

  // Submit the next frames, or drain. Both do nothing after a failure.
  void Submit(int frames);
  void Drain();

  // For a caller that reconfigures the encoder: starts the content and `stream` afresh.
  void Restart();

  // Measures, and then follows the plan to its end. `stream` holds the last coding of every picture.
  std::vector<CodedPass> CodeAllPasses();

  orcane::OrcEncoderHandle encoder;
  EncodedStream stream;

 private:
  void CopyParameterSets();
  void SubmitPicture(const TestPicture& picture, int field);
  void Call(orcane::OrcEncodeFrameRequest* request, const orcane::OrcInputPicture* input);

  EncodeCase case_;
  std::string tokens_;
  int frames_ = 0;
  std::vector<bool> bottomFields_;  // By frame number.
  std::vector<CodedPicture> earlierPass_;
  int picturesKept_ = 0;
  orcane::OrcEncodeResult result_;
};

// Submits all the frames and drains.
EncodedStream Encode(const EncodeCase& encodeCase);

// Describes `picture`, which must outlive the result.
orcane::OrcInputPicture InputOf(const TestPicture& picture);

TestPicture CopyOf(const orcane::OrcPlaneView& view);

}  // namespace kestrix::test
