// Runtime classes: how a C++ class becomes a reference-counted Brasq object.
//
//   struct KXThing : kestrix::Instance<KXThing> {
//     static constexpr char kClassName[] = "KXThing";
//     std::string Description() const;          // Optional; "[KXThing]" without it.
//     std::string DebugDescription() const;     // Optional; the description without it.
//     bool Equals(const KXThing& other) const;  // Optional; identity without it.
//   };
//
//   Ref<KXThing*> thing = Make<KXThing>(allocator, constructorArguments...);
//   KXThing* checked = Cast<KXThing*>(anyObject);
//
// The destructor runs at the last release.

#pragma once

#include <kestrix/platform/brasq.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/cxx/ref.h"

namespace kestrix {

class Object;

// The address of a class's record is its type ID, so a class needs no registration.
struct RuntimeClass {
  const char* name;
  const RuntimeClass* parent;
  void (*finalize)(const Object& object);
  bool (*equal)(const Object& a, const Object& b);
  std::string (*describe)(const Object& object, bool forDebugging);

  BQTypeID TypeID() const { return reinterpret_cast<BQTypeID>(this); }
};

// The header at the start of every object.
class Object {
 public:
  // What an abstract base class offers its subclasses as their parent.
  static constexpr const RuntimeClass* kAbstractClass = nullptr;

  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  static const Object* From(BQTypeRef object) { return static_cast<const Object*>(object); }

  const RuntimeClass& Class() const { return *class_; }
  bool IsKindOf(const RuntimeClass& ancestor) const;
  BQAllocatorRef Allocator() const { return allocator_; }

  void AddReference() const;
  void DropReference() const;

  // Starts the count of an object that was constructed in memory from the allocator. Without this call an object is a
  // constant, which retaining and releasing leave alone.
  void StartCounting(BQAllocatorRef allocator);

 protected:
  explicit constexpr Object(const RuntimeClass& runtimeClass) : class_(&runtimeClass) {}
  ~Object() = default;

 private:
  const RuntimeClass* class_;
  BQAllocatorRef allocator_ = nullptr;
  mutable std::atomic<int32_t> references_{0};
  bool counted_ = false;
};

// printf into a string.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

// An object as the argument of %p.
inline const void* AddressOf(BQTypeRef object) { return object; }

// The one-line text that stands for an object, or for null, inside a description.
std::string RukBQCopyCompactDescription(BQTypeRef object);

template <class T>
struct ClassMethods {
  static void Finalize(const Object& object) { static_cast<const T&>(object).~T(); }

  static bool Equal(const Object& a, const Object& b) {
    if constexpr (requires { &T::Equals; }) return static_cast<const T&>(a).Equals(static_cast<const T&>(b));
    return &a == &b;
  }

  static std::string Describe([[maybe_unused]] const Object& object, [[maybe_unused]] bool forDebugging) {
    if constexpr (requires { &T::DebugDescription; }) {
      if (forDebugging) return static_cast<const T&>(object).DebugDescription();
    }
    if constexpr (requires { &T::Description; }) return static_cast<const T&>(object).Description();
    return Format("[%s]", T::kClassName);
  }
};

template <class T>
inline constexpr RuntimeClass kRuntimeClass{T::kClassName, T::kAbstractClass, ClassMethods<T>::Finalize,
                                            ClassMethods<T>::Equal, ClassMethods<T>::Describe};

// The base of the class T.
template <class T, class Base = Object>
class Instance : public Base {
 public:
  static BQTypeID TypeID() { return kRuntimeClass<T>.TypeID(); }

 protected:
  constexpr Instance() : Base(kRuntimeClass<T>) {}
};

// Memory for an object with tailSize bytes behind it. Throws std::bad_alloc.
void* AllocateObject(BQAllocatorRef allocator, size_t objectSize, size_t tailSize);

// A new object followed by tailSize bytes of its own. Throws std::bad_alloc.
template <class T, class... Arguments>
Ref<T*> MakeWithTail(BQAllocatorRef allocator, size_t tailSize, Arguments&&... arguments) {
  static_assert(!std::is_polymorphic_v<T>, "the object header must lie at the object's address");
  static_assert(alignof(T) <= alignof(double), "allocators promise no more on the 32-bit target");
  void* memory = AllocateObject(allocator, sizeof(T), tailSize);
  try {
    T* object = new (memory) T(std::forward<Arguments>(arguments)...);
    object->StartCounting(allocator);
    return Adopt(object);
  } catch (...) {
    BQAllocatorDeallocate(allocator, memory);
    throw;
  }
}

// A new object. Throws std::bad_alloc.
template <class T, class... Arguments>
Ref<T*> Make(BQAllocatorRef allocator, Arguments&&... arguments) {
  return MakeWithTail<T>(allocator, 0, std::forward<Arguments>(arguments)...);
}

}  // namespace kestrix
