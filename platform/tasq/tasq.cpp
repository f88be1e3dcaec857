#include "platform/tasq/tasq.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <variant>

#include "platform/cxx/barrier.h"
#include "platform/zendra/activity.h"

namespace kestrix {

struct TasqGroup::State {
  void Enter() {
    const std::lock_guard lock(mutex);
    ++members;
  }

  void RunAndLeave(std::function<void()>& work) {
    ActivityList<std::monostate>::Activity activity;
    std::unique_lock lock(mutex);
    running.Begin(activity);
    lock.unlock();
    work();
    work = nullptr;
    lock.lock();
    running.End(activity);
    if (--members == 0) emptied.notify_all();
  }

  std::mutex mutex;
  std::condition_variable emptied;
  int members = 0;
  ActivityList<std::monostate> running;
};

struct TasqQueue::State {
  struct Item {
    std::function<void()> work;
    std::shared_ptr<TasqGroup::State> group;
  };

  bool IsFree() const { return runner == std::thread::id(); }

  template <class Work>
  void TakeTurn(std::unique_lock<std::mutex>& lock, Work&& work) {
    runner = std::this_thread::get_id();
    lock.unlock();
    work();
    lock.lock();
    runner = {};
    changed.notify_all();
  }

  void Serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return items.empty() ? closed : IsFree(); });
      if (items.empty()) return;
      Item item = std::move(items.front());
      items.pop_front();
      TakeTurn(lock, [&] { item.group->RunAndLeave(item.work); });
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::list<Item> items;
  std::thread::id runner;  // The thread whose turn it is.
  bool closed = false;
};

TasqGroup::TasqGroup() : state_(std::make_shared<State>()) {}

TasqQueue::TasqQueue(const char* label) : label_(label), state_(std::make_shared<State>()) {}

void TasqQueue::RukDispatchQueueSetPriorityAndClientPID(const RukThreadProperties& properties) {
  const std::lock_guard lock(state_->mutex);
  if (!state_->closed) thread_.RukThreadSetProperty(properties);
}

void TasqQueue::Close() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->changed.notify_all();
  }
  thread_.RukThreadJoin();
}

BQStatus TasqQueue::Enqueue(const TasqGroup& group, std::function<void()> work) {
  std::list<State::Item> item;
  item.push_back({std::move(work), group.state_});
  const std::lock_guard lock(state_->mutex);
  if (state_->closed) return BQErrorParameter;
  if (!thread_.IsStarted()) KX_RETURN_IF_FAILED(thread_.RukThreadCreate(label_, [state = state_] { state->Serve(); }));
  group.state_->Enter();
  state_->items.splice(state_->items.end(), item);
  state_->changed.notify_all();
  return BQSuccess;
}

BQStatus TasqQueue::RunInTurn(const std::function<void()>& work) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  if (state.runner == std::this_thread::get_id()) return BQErrorParameter;
  state.changed.wait(lock, [&] { return state.items.empty() && state.IsFree(); });
  state.TakeTurn(lock, work);
  return BQSuccess;
}

BQStatus tasq_group_async_f(const TasqGroup& group, TasqQueue& queue, std::function<void()> work) {
  return Guarded([&] { return queue.Enqueue(group, std::move(work)); });
}

void tasq_group_wait(const TasqGroup& group) {
  TasqGroup::State& state = *group.state_;
  std::unique_lock lock(state.mutex);
  if (state.running.Any([](const auto& activity) { return activity.IsOnThisThread(); })) return;
  state.emptied.wait(lock, [&] { return state.members == 0; });
}

}  // namespace kestrix
