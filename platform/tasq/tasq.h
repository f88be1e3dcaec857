// libtasq: serial work queues, and groups that tell when queued work is done.

#pragma once

#include <functional>
#include <memory>

#include "platform/zendra/thread.h"

namespace kestrix {

// Counts work items from the moment they are queued until they have run and been destroyed.
class TasqGroup {
 public:
  // Throws std::bad_alloc.
  TasqGroup();

 private:
  struct State;
  friend class TasqQueue;
  friend void tasq_group_wait(const TasqGroup& group);

  // Shared with the items, so that a member may destroy the group's owner.
  std::shared_ptr<State> state_;
};

// Runs its items one at a time in the order in which they were queued. Items must not throw.
class TasqQueue {
 public:
  // The label must be a constant. The thread starts with the first asynchronous item. Throws std::bad_alloc.
  explicit TasqQueue(const char* label);
  ~TasqQueue() { Close(); }

  void RukDispatchQueueSetPriorityAndClientPID(const RukThreadProperties& properties);

  // Lets the queued items run and ends the thread; nothing may be queued afterwards. An item may close its own queue.
  void Close();

 private:
  struct State;
  template <class Work>
  friend BQStatus tasq_sync_f(TasqQueue& queue, Work&& work);
  friend BQStatus tasq_group_async_f(const TasqGroup& group, TasqQueue& queue, std::function<void()> work);

  BQStatus RunInTurn(const std::function<void()>& work);
  BQStatus Enqueue(const TasqGroup& group, std::function<void()> work);

  const char* label_;
  std::shared_ptr<State> state_;  // Shared with the thread; its mutex also guards thread_.
  RukThread thread_;
};

// Waits until the queue is idle and runs the work in the queue's turn, on the calling thread. Refuses with
// BQErrorParameter when that thread is already running one of the queue's items.
template <class Work>
BQStatus tasq_sync_f(TasqQueue& queue, Work&& work) {
  return queue.RunInTurn(std::ref(work));  // A reference needs no allocation.
}

// Queues the work as a member of the group. Fails when there is no memory or no thread for it.
BQStatus tasq_group_async_f(const TasqGroup& group, TasqQueue& queue, std::function<void()> work);

// Waits until the group is empty. A member cannot wait for itself, so for one it returns at once.
void tasq_group_wait(const TasqGroup& group);

}  // namespace kestrix
