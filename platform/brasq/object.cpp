/*
 * Carries out the life cycle of runtime objects, their comparison and description, and the
 * allocators that supply their memory. An object is an uncounted constant until StartCounting;
 * from then on the last release runs the finaliser of its class and gives the memory back.
 * Behaviour that differs by class is reached through the RuntimeClass record to which each object
 * points.
 */
#include "platform/brasq/object.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/cxx/values.h"

using namespace kestrix;

struct BQAllocator : Instance<BQAllocator> {
  static constexpr char kClassName[] = "BQAllocator";

  explicit BQAllocator(const BQAllocatorContext& functions) : context(functions) {}

  BQAllocatorContext context;
};

namespace kestrix {

bool Object::IsKindOf(const RuntimeClass& ancestor) const {
  // Starts at the object's own class, so a class counts as a kind of itself.
  const RuntimeClass* candidate = class_;
  while (candidate && candidate != &ancestor) candidate = candidate->parent;
  return candidate != nullptr;
}

void Object::StartCounting(BQAllocatorRef allocator) {
  // The object holds a reference to its allocator, which it needs again to free its memory.
  // DropReference takes this reference over.
  allocator_ = Retain(Cast<BQAllocatorRef>(allocator)).Detach();
  references_.store(1, std::memory_order_relaxed);
  counted_ = true;
}

void Object::AddReference() const {
  // Relaxed order is enough: the caller already holds a reference, so the count cannot reach zero
  // meanwhile.
  if (counted_) references_.fetch_add(1, std::memory_order_relaxed);
}

void Object::DropReference() const {
  // fetch_sub returns the count before the subtraction, so 1 marks the last reference. The acquire
  // and release order makes writes by other former holders visible to the finaliser.
  if (!counted_ || references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // A finaliser may run callbacks that retain and release the object; they must not finalise it again.
  references_.store(INT32_MAX / 2, std::memory_order_relaxed);
  // Read before the finaliser ends the object's life. The local reference also keeps the allocator
  // alive until the memory has been returned to it.
  const Ref<BQAllocatorRef> allocator = Adopt(allocator_);
  void* memory = const_cast<Object*>(this);
  class_->finalize(*this);
  BQAllocatorDeallocate(allocator, memory);
}

void* AllocateObject(BQAllocatorRef allocator, size_t objectSize, size_t tailSize) {
  // Comparing by subtraction avoids a sum that wraps round and yields a block that is too small.
  void* memory = tailSize <= SIZE_MAX - objectSize ? BQAllocatorAllocate(allocator, objectSize + tailSize) : nullptr;
  if (!memory) throw std::bad_alloc();
  return memory;
}

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The first pass only measures. It uses up the argument list, which is why va_start is called
  // again for the second.
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);

  std::string text(std::max(length, 0), '\0');
  va_start(arguments, format);
  // The extra byte is the string's own terminator, which vsnprintf overwrites with another zero.
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

static std::string Describe(BQTypeRef object, bool forDebugging) {
  return object ? Object::From(object)->Class().describe(*Object::From(object), forDebugging) : "(null)";
}

std::string RukBQCopyCompactDescription(BQTypeRef object) { return Describe(object, false); }

}  // namespace kestrix

BQTypeRef BQRetain(BQTypeRef object) {
  if (object) Object::From(object)->AddReference();
  return object;
}

void BQRelease(BQTypeRef object) {
  if (object) Object::From(object)->DropReference();
}

BQTypeID BQGetTypeID(BQTypeRef object) { return object ? Object::From(object)->Class().TypeID() : 0; }

BQAllocatorRef BQGetAllocator(BQTypeRef object) { return object ? Object::From(object)->Allocator() : nullptr; }

bool BQEqual(BQTypeRef a, BQTypeRef b) {
  if (a == b) return true;
  // The class's equal function casts both objects to its own type, so the type IDs must agree
  // first. Null has ID 0, so null against an object ends here as unequal.
  return BQGetTypeID(a) == BQGetTypeID(b) && Object::From(a)->Class().equal(*Object::From(a), *Object::From(b));
}

BQStringRef BQCopyDescription(BQTypeRef object) {
  return GuardedCreate([&] { return MakeString(Describe(object, true)); });
}

BQStringRef BQCopyFormattingDescription(BQTypeRef object) {
  return GuardedCreate([&] { return MakeString(Describe(object, false)); });
}

BQTypeID BQAllocatorGetTypeID() { return BQAllocator::TypeID(); }

BQAllocatorRef BQAllocatorCreate(const BQAllocatorContext* context) {
  if (!context || !context->allocate || !context->deallocate) return nullptr;
  // The allocator's own memory comes from operator new, not from the functions it wraps.
  return GuardedCreate([&] { return Make<BQAllocator>(nullptr, *context); });
}

void* BQAllocatorAllocate(BQAllocatorRef allocator, size_t size) {
  if (IsValid(allocator)) return allocator->context.allocate(allocator->context.info, size);
  return size <= PTRDIFF_MAX ? operator new(size, std::nothrow) : nullptr;
}

void BQAllocatorDeallocate(BQAllocatorRef allocator, void* memory) {
  if (!memory) return;
  // Has to choose as BQAllocatorAllocate does, so memory must go back through the allocator it
  // came from.
  if (IsValid(allocator)) return allocator->context.deallocate(allocator->context.info, memory);
  operator delete(memory);
}
