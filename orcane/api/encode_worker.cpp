/*
 * Codes one frame at a time on a thread of its own, passing the frame over and back through two
 * semaphores; the thread itself never touches state.
 */
#include "orcane/api/encode_worker.h"

namespace orcane {

OrcEncodeWorker::~OrcEncodeWorker() {
  Await();
  // Set before the post, so the woken thread sees it and leaves its loop.
  quit_ = true;
  start_.OrcOsSemPost();
  thread_.OrcOsThreadJoin();
}

OrcStatus OrcEncodeWorker::StartThread() {
  return thread_.OrcOsThreadCreate([this] { OrcApiEncodeThreadMain(); });
}

void OrcEncodeWorker::Dispatch() {
  state = State::kCoding;
  start_.OrcOsSemPost();
}

void OrcEncodeWorker::Await() {
  if (state != State::kCoding) return;
  done_.OrcOsSemWait();
  state = State::kCoded;
}

void OrcEncodeWorker::OrcApiEncodeThreadMain() {
  for (start_.OrcOsSemWait(); !quit_; start_.OrcOsSemWait()) {
    OrcEncCodeRows(frame);
    done_.OrcOsSemPost();
  }
}

}  // namespace orcane
