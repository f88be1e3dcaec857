#pragma once

#include <cstddef>

#include "orcane/common/nal.h"
#include "orcane/encoder/core.h"
#include "orcane/os/sync.h"
#include "orcane/os/thread.h"

namespace orcane {

// A sample under construction.
struct OrcEncOutputBuffer {
  std::span<const uint8_t> Data() const { return {bytes.data(), size}; }

  OrcBuffer<uint8_t> bytes;
  size_t size = 0;
};

// One place in the ring that pictures pass through. Only a frame worker has a thread.
class OrcEncodeWorker {
 public:
  enum class State {
    kIdle,
    kCoding,    // The frame belongs to the thread.
    kCoded,     // The core has yet to account for it.
    kFinished,  // The output waits for its turn.
  };

  explicit OrcEncodeWorker(const OrcEncStream& stream) : frame(stream) {}
  ~OrcEncodeWorker();

  [[nodiscard]] OrcStatus StartThread();

  // Hands the frame to the thread, and takes it back when it is coded.
  void Dispatch();
  void Await();

  OrcEncFrameInfo frame;
  State state = State::kIdle;
  OrcNalFormat format = OrcNalFormat::kAnnexB;
  OrcEncOutputBuffer output;

 private:
  void OrcApiEncodeThreadMain();

  OrcSem start_{1, 0};
  OrcSem done_{1, 0};
  bool quit_ = false;
  OrcThread thread_;
};

}  // namespace orcane
