/*
 * Drives one encoder over synthetic frames and gathers its output in an EncodedStream. Submit
 * makes each frame and SubmitPicture describes it, or each of its two fields, to Call, which is
 * the one place that codes a picture and stores the result. Drain goes through Call too, with no
 * input, until nothing is pending. The first failure stays in stream.status and turns the later
 * steps into no-ops. CodeAllPasses repeats this per pass, and takes pictures that a pass does not
 * code again from the pass before.
 */
#include "tests/support/h264_encoding.h"

#include <algorithm>

#include "orcane/api/options.h"

namespace kestrix::test {

using namespace orcane;

namespace {

// Ticks per second. 30 frames per second make 4000 ticks a frame and 30000/1001 make 4004, both
// whole numbers.
constexpr uint32_t kTimeScale = 120000;

// More calls than an encoder can hold pictures.
constexpr int kMaxDrainCalls = 1000;

// More than any settings allow.
constexpr size_t kMaxPasses = 150;

}  // namespace

std::ostream& operator<<(std::ostream& out, const EncodeCase& encodeCase) {
  return out << '"' << encodeCase.options << "\", content " << static_cast<int>(encodeCase.content) << ", "
             << encodeCase.frames << " frames";
}

size_t EncodedStream::Bytes() const {
  size_t bytes = 0;
  for (const CodedPicture& picture : pictures) bytes += picture.data.size();
  return bytes;
}

// Needs at least one picture: without any, the result is 0 / 0, which is not a number.
double EncodedStream::MeanPsnr() const {
  double sum = 0;
  for (const CodedPicture& picture : pictures) sum += picture.record.psnr;
  return sum / static_cast<double>(pictures.size());
}

LibraryEncoder::LibraryEncoder(EncodeCase encodeCase) : case_(std::move(encodeCase)), tokens_(case_.options) {
  OrcApiSettingsInit(&stream.settings);
  stream.status = OrcApiParseOptions(OrcApiSplitOptions(tokens_), stream.settings);
  if (case_.adjustSettings) case_.adjustSettings(stream.settings);
  // Counted after adjustSettings, which may switch field coding. 12 frames are then 24 pictures.
  const uint32_t pictures = case_.frames * (stream.settings.fieldCoding ? 2 : 1);
  if (stream.status == OrcOk) stream.status = OrcApiEncoderCreate(pictures, stream.settings, encoder);
  Restart();
}

void LibraryEncoder::Restart() {
  // The new value is built from the old status and settings before it is assigned, so those two
  // survive while parameter sets, pictures and counts are emptied.
  stream = {stream.status, stream.settings};
  frames_ = 0;
  picturesKept_ = 0;
  bottomFields_.clear();
  CopyParameterSets();
}

std::vector<CodedPass> LibraryEncoder::CodeAllPasses() {
  std::vector<CodedPass> passes;
  // The loop header has no step: `pass` changes only through the library calls that take it.
  for (OrcPassState pass = OrcPassState::kMeasuring; stream.status == OrcOk && pass != OrcPassState::kFinished;) {
    // The limit turns a plan that never finishes into a failure. After a failure here the rest of
    // the turn codes nothing, but still adds an entry with no pictures and no bytes.
    stream.status = passes.size() < kMaxPasses ? OrcApiReconfigure(*encoder, pass) : OrcErrState;
    stream.settings = OrcApiEncoderSettings(*encoder);
    // Must come before Restart, which empties the pictures that Call may need in this pass.
    earlierPass_ = std::move(stream.pictures);
    Restart();
    Submit(case_.frames);
    Drain();
    passes.push_back({pass, picturesKept_, stream.Bytes()});
    if (stream.status == OrcOk) stream.status = OrcApiPlanRateControl(*encoder, pass);
  }
  CopyParameterSets();
  return passes;
}

void LibraryEncoder::CopyParameterSets() {
  if (stream.status == OrcOk) stream.status = OrcApiCopySps(*encoder, OrcNalFormat::kAnnexB, stream.sps);
  if (stream.status == OrcOk) stream.status = OrcApiCopyPps(*encoder, OrcNalFormat::kAnnexB, stream.pps);
}

void LibraryEncoder::Submit(int frames) {
  for (int i = 0; i < frames && stream.status == OrcOk; ++i, ++frames_) {
    const TestPicture frame = SyntheticFrame(case_.content, stream.settings.width, stream.settings.height, frames_);
    if (!stream.settings.fieldCoding) {
      SubmitPicture(frame, 0);
      continue;
    }
    for (int field = 0; field < 2; ++field) SubmitPicture(FieldOf(frame, field), field);
  }
}

void LibraryEncoder::Drain() {
  // At the limit the status fails first, so the Call below returns at once and the loop ends.
  for (int call = 0; stream.status == OrcOk && result_.morePending; ++call) {
    if (call == kMaxDrainCalls) stream.status = OrcErrState;
    Call(nullptr, nullptr);
  }
}

void LibraryEncoder::SubmitPicture(const TestPicture& picture, int field) {
  const OrcEncoderSettings& settings = stream.settings;
  // Dropped pictures count for the index, and so for the time, but not for the frame number. After
  // 5 accepted and 1 dropped, the index is 6 and the frame number 5.
  const int index = stream.accepted + stream.dropped;
  OrcEncodeFrameRequest request = {.bitRate = settings.bitRate, .frameRate = settings.frameRate};
  OrcInputPicture input = InputOf(picture);
  input.isField = settings.fieldCoding;
  input.bottomField = input.secondField = field == 1;
  input.timeScale = kTimeScale;
  // Rates below 1, zero among them, give a duration of 0 instead of a division by zero.
  input.duration = settings.frameRate >= 1 ? static_cast<uint32_t>(kTimeScale / settings.frameRate) : 0;
  if (settings.fieldCoding) input.duration /= 2;
  input.presentationTime = index * input.duration;
  input.frameNumber = stream.accepted;
  // Runs last, so that a test can override anything set above. The field parity is read only
  // afterwards.
  if (case_.adjustPicture) case_.adjustPicture(index, request, input);
  // Cuts off the entry of a picture that was dropped, so that the position in the list remains the
  // frame number.
  bottomFields_.resize(stream.accepted);
  bottomFields_.push_back(input.bottomField);
  Call(&request, &input);
}

void LibraryEncoder::Call(OrcEncodeFrameRequest* request, const OrcInputPicture* input) {
  if (stream.status != OrcOk) return;
  stream.status = OrcApiEncodeFrame(*encoder, request, input, OrcNalFormat::kAnnexB, result_);
  stream.accepted += result_.accepted;
  stream.dropped += result_.dropped;
  // The picture at the same place in coding order is copied from the earlier pass. Nothing is
  // taken once that list is used up, or if it is empty.
  if (result_.planStep && stream.pictures.size() < earlierPass_.size()) {
    stream.pictures.push_back(earlierPass_[stream.pictures.size()]);
    ++picturesKept_;
  }
  if (!result_.record) return;
  // Data and reconstruction are copied because the next call reuses result_. The parity is looked
  // up by frame number, since pictures may come out in another order than they went in.
  stream.pictures.push_back({*result_.record,
                             {result_.data.begin(), result_.data.end()},
                             CopyOf(result_.reconstruction),
                             bottomFields_.at(result_.record->frameNumber)});
}

EncodedStream Encode(const EncodeCase& encodeCase) {
  LibraryEncoder session(encodeCase);
  session.Submit(encodeCase.frames);
  session.Drain();
  return std::move(session.stream);
}

OrcInputPicture InputOf(const TestPicture& picture) {
  return {.width = picture.width,
          .height = picture.height,
          .luma = {picture.luma.data(), picture.width},
          .chroma = {picture.chroma.data(), picture.ChromaRowBytes()}};
}

TestPicture CopyOf(const OrcPlaneView& view) {
  TestPicture picture(view.width, view.height);
  OrcPicCopy({{picture.luma.data(), view.width}, {picture.chroma.data(), view.width}, view.width, view.height}, view);
  return picture;
}

}  // namespace kestrix::test
