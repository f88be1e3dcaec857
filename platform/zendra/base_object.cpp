/*
 * Provides objects whose behaviour comes from a caller's table of functions and whose extra
 * storage lies right behind them in the same allocation. A class is registered under a parent
 * first, and ZDDerivedObjectCreate then makes objects from that class and a method table.
 * Finalize, Equal and Describe connect the general object system to the functions in the table and
 * the class descriptor. Registered classes stay in a list for good, so their addresses serve as
 * class IDs.
 */
#include "platform/zendra/base_object.h"

#include <cstring>
#include <forward_list>
#include <mutex>

#include "platform/cxx/never_destroyed.h"
#include "platform/cxx/values.h"

using namespace kestrix;

struct ZDBaseObject : Object {
  ZDBaseObject(const ZDClass& abstractClass, const ZDMethodTable& table) : Object(abstractClass), methods(table) {}
  ~ZDBaseObject() {
    // Runs before the members are destroyed, so the finalizer can still use the derived storage
    // and the companion.
    if (methods.baseClass->finalize) methods.baseClass->finalize(this);
  }

  // The derived storage follows the object at this alignment.
  static constexpr size_t kStorageAlignment = 16;
  // Rounds the size up to the alignment: an object of 40 bytes would have its storage at 48.
  static constexpr size_t StorageOffset() {
    return (sizeof(ZDBaseObject) + kStorageAlignment - 1) / kStorageAlignment * kStorageAlignment;
  }

  // Held by reference, so the table must outlive the object, whose destruction still reads it.
  const ZDMethodTable& methods;
  // Kept alive until this object is destroyed or another companion takes its place.
  Ref<BQTypeRef> companion;
};

namespace {

ZDBaseObjectRef AsBaseObject(const Object& object) {
  return static_cast<ZDBaseObjectRef>(const_cast<Object*>(&object));
}

void Finalize(const Object& object) { AsBaseObject(object)->~ZDBaseObject(); }

bool Equal(const Object& a, const Object& b) {
  const ZDMethodTable& methods = AsBaseObject(a)->methods;
  // Sharing one table ensures that the equal function meets only objects it was written for.
  // Without such a function, this comparison yields false.
  return &methods == &AsBaseObject(b)->methods && methods.baseClass->equal &&
         methods.baseClass->equal(AsBaseObject(a), AsBaseObject(b));
}

std::string Describe(const Object& object, bool forDebugging) {
  const ZDClassDescriptor& descriptor = static_cast<const ZDClass&>(object.Class()).descriptor;
  auto copyDescription = descriptor.copyFormattingDescription;
  if (forDebugging && descriptor.copyDebugDescription) copyDescription = descriptor.copyDebugDescription;
  // For debugging, the object's own table wins over the class's debug function, which wins over
  // its formatting function. Otherwise only the formatting function counts, and the class name
  // stands in if nothing was chosen.
  if (const auto own = AsBaseObject(object)->methods.baseClass->copyDebugDescription; forDebugging && own) {
    copyDescription = own;
  }
  if (!copyDescription) return Format("[%s]", descriptor.name);
  return std::string(TextOf(AdoptOrThrow(copyDescription(AsBaseObject(object)))));
}

constexpr ZDClass kRootClass{{"ZDBaseObject", nullptr, Finalize, Equal, Describe}, {1, "ZDBaseObject"}};

bool IsBaseObject(ZDBaseObjectRef object) { return object && Object::From(object)->IsKindOf(kRootClass); }

struct RegisteredClasses {
  std::mutex mutex;
  std::forward_list<ZDClass> classes;
};

}  // namespace

ZDClass kestrix::MakeBaseClass(const ZDClassDescriptor& descriptor, ZDClassID parent) {
  // Copies the descriptor but not the text its name points to, which must last as long as the
  // class.
  return {{descriptor.name, parent, Finalize, Equal, Describe}, descriptor};
}

void kestrix::ZDBaseObjectKeepAlive(ZDBaseObjectRef object, BQTypeRef companion) {
  object->companion = Retain(companion);
}

ZDClassID ZDBaseGetClassID() { return &kRootClass; }

BQStatus RukBaseClassRegisterClass(const ZDClassDescriptor* descriptor, ZDClassID parent, ZDClassID* classOut) {
  if (!descriptor || !descriptor->name || !parent || !classOut) return BQErrorParameter;
  return Guarded([&] {
    RegisteredClasses& registered = NeverDestroyed<RegisteredClasses>();
    const std::lock_guard lock(registered.mutex);
    *classOut = &registered.classes.emplace_front(MakeBaseClass(*descriptor, parent));
    return BQSuccess;
  });
}

BQTypeID ZDBaseClassGetBQTypeID(ZDClassID classID) { return classID ? classID->TypeID() : 0; }

BQStatus ZDDerivedObjectCreate(BQAllocatorRef allocator, const ZDMethodTable* methods, ZDClassID classID,
                               ZDBaseObjectRef* objectOut) {
  return CreateInto(objectOut, [&](Ref<ZDBaseObjectRef>& object) {
    if (!methods || !methods->baseClass || !classID) return BQErrorParameter;
    const size_t storageSize = methods->baseClass->derivedStorageSize;
    // One allocation holds both the object and its storage, so the storage needs no freeing of its
    // own.
    void* memory = AllocateObject(allocator, ZDBaseObject::StorageOffset(), storageSize);
    object = Adopt(new (memory) ZDBaseObject(*classID, *methods));
    object->StartCounting(allocator);
    // Derived storage starts as zeros, and no initializer of the class is called here.
    std::memset(ZDBaseObjectGetDerivedStorage(object), 0, storageSize);
    return BQSuccess;
  });
}

const ZDMethodTable* ZDBaseObjectGetVTable(ZDBaseObjectRef object) {
  return IsBaseObject(object) ? &object->methods : nullptr;
}

void* ZDBaseObjectGetDerivedStorage(ZDBaseObjectRef object) {
  return IsBaseObject(object) ? reinterpret_cast<uint8_t*>(object) + ZDBaseObject::StorageOffset() : nullptr;
}

// Returns the status unchanged; noinline keeps it from being merged into its callers.
[[gnu::noinline]] BQStatus RukSignalErrorAt(BQStatus status) { return status; }
