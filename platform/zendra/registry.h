// A registry of plug-in classes.

#pragma once

#include <kestrix/platform/zendra_object.h>

#include <mutex>
#include <vector>

#include "platform/cxx/values.h"

namespace kestrix {

// The entries of an item's description.
inline constexpr BQStringRef kZDClassID = "ZDClassID"_bq;
inline constexpr BQStringRef kZDClassImplementationID = "ZDClassImplementationID"_bq;
inline constexpr BQStringRef kZDClassImplementationName = "ZDClassImplementationName"_bq;
inline constexpr BQStringRef kZDClassImplementationVersion = "ZDClassImplementationVersion"_bq;
inline constexpr BQStringRef kZDMatchingInfo = "ZDMatchingInfo"_bq;

struct RukRegistryItem {
  using Factory = BQStatus (*)(uint32_t type, BQAllocatorRef allocator, ZDBaseObjectRef* objectOut);

  Ref<BQDictionaryRef> description;  // Never changed once it is registered.
  Factory factory;

  Ref<BQDictionaryRef> RukRegistryItemCopyMatchingInfo() const {
    return Retain(GetAs<BQDictionaryRef>(description, kZDMatchingInfo));
  }
};

// Keeps its items in the order of their registration. Usable from any thread; its methods throw std::bad_alloc.
class RukRegistry {
 public:
  void RukRegistryAddItem(const RukRegistryItem& item) {
    const std::lock_guard lock(mutex_);
    items_.push_back(item);
  }

  std::vector<RukRegistryItem> RukRegistryCopyItemList() const {
    const std::lock_guard lock(mutex_);
    return items_;
  }

  template <class Filter>
  std::vector<RukRegistryItem> RukRegistryCopyFilteredItemList(Filter&& keep) const {
    std::vector<RukRegistryItem> items = RukRegistryCopyItemList();
    std::erase_if(items, [&](const RukRegistryItem& item) { return !keep(item); });
    return items;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RukRegistryItem> items_;
};

}  // namespace kestrix
