// All that the hardware decoder asks of the operating system, as one table that a test can replace.

#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "codecs/dxva/dxva2.h"

namespace kestrix::dxva {

using CreateVideoServiceFunction = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const GUID&, void**);
using GetActiveSchemeFunction = DWORD(STDMETHODCALLTYPE*)(void*, GUID**);

// This class itself answers as a system that has none of these things.
class SystemCalls {
 public:
  using Function = void (*)();

  static SystemCalls& Current();

  // Null brings the system's own table back. No decoder may exist at the time.
  static void Replace(SystemCalls* table);

  // Null when the library or the function is missing. Each is looked for once.
  CreateVideoServiceFunction DXVA2CreateVideoService();
  GetActiveSchemeFunction PowerGetActiveScheme();

  // The library stays loaded.
  virtual Function LoadFunction(const wchar_t* /*library*/, const char* /*name*/) { return nullptr; }
  virtual void FreeTaskMemory(void* /*fromDxva2*/) {}
  virtual void FreeLocalMemory(void* /*fromPowerGetActiveScheme*/) {}

  // False also when that is not known.
  virtual bool IsOnBattery() { return false; }

  // Reads a value below HKEY_LOCAL_MACHINE and gives its size in bytes; nothing when it is missing or does not fit.
  virtual std::optional<size_t> ReadRegistry(const wchar_t* /*key*/, const wchar_t* /*name*/,
                                             std::span<std::byte> /*value*/) {
    return std::nullopt;
  }

  virtual bool BeginTimerPeriod(uint32_t /*milliseconds*/) { return false; }
  virtual void EndTimerPeriod(uint32_t /*milliseconds*/) {}

 protected:
  ~SystemCalls() = default;

 private:
  struct LoadedOnce {
    std::once_flag attempted;
    Function function = nullptr;
  };

  Function Load(LoadedOnce& slot, const wchar_t* library, const char* name);

  LoadedOnce createVideoService_;
  LoadedOnce getActiveScheme_;
};

// Owns an array that a DXVA2 service has handed out.
template <class T>
class TaskMemory {
 public:
  TaskMemory() = default;
  TaskMemory(const TaskMemory&) = delete;
  ~TaskMemory() { SystemCalls::Current().FreeTaskMemory(data); }

  T* data = nullptr;
  UINT count = 0;
};

// Null on failure.
template <class Service>
ComRef<Service> CreateVideoService(IDirect3DDevice9& device, const GUID& id) {
  const CreateVideoServiceFunction create = SystemCalls::Current().DXVA2CreateVideoService();
  void* object = nullptr;
  ComRef<Service> service;
  if (create && Succeeded(create(&device, id, &object))) *service.Out() = static_cast<Service*>(object);
  return service;
}

}  // namespace kestrix::dxva
