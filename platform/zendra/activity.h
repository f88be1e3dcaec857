// Knowing which threads are in the middle of something, so that another can wait for them.

#pragma once

#include <thread>

namespace kestrix {

// The activities that are going on, each with a tag. They live on their threads' stacks, so nothing is allocated. The
// owner guards the list with its own mutex.
template <class Tag>
class ActivityList {
 public:
  struct Activity {
    Tag tag{};
    std::thread::id thread = std::this_thread::get_id();
    Activity* next = nullptr;

    bool IsOnThisThread() const { return thread == std::this_thread::get_id(); }
  };

  void Begin(Activity& activity) {
    activity.next = first_;
    first_ = &activity;
  }

  void End(const Activity& activity) {
    Activity** link = &first_;
    while (*link != &activity) link = &(*link)->next;
    *link = activity.next;
  }

  template <class Predicate>
  bool Any(Predicate&& matches) const {
    for (const Activity* activity = first_; activity; activity = activity->next) {
      if (matches(*activity)) return true;
    }
    return false;
  }

 private:
  Activity* first_ = nullptr;
};

}  // namespace kestrix
