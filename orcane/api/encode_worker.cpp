#include "orcane/api/encode_worker.h"

namespace orcane {

OrcEncodeWorker::~OrcEncodeWorker() {
  Await();
  quit_ = true;
  start_.Post();
  thread_.Join();
}

OrcStatus OrcEncodeWorker::StartThread() {
  return thread_.Start([this] { ThreadMain(); });
}

void OrcEncodeWorker::Dispatch() {
  state = State::kCoding;
  start_.Post();
}

void OrcEncodeWorker::Await() {
  if (state != State::kCoding) return;
  done_.Wait();
  state = State::kCoded;
}

void OrcEncodeWorker::ThreadMain() {
  for (start_.Wait(); !quit_; start_.Wait()) {
    OrcEncCodeRows(frame);
    done_.Post();
  }
}

}  // namespace orcane
