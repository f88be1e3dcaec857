/*
 * Gives the decoder its operating system functions through a table of virtual calls that can be
 * swapped. Current() hands out the table set by Replace(), or the native one if there is none. The
 * two functions at the end go through Load(), which asks LoadFunction() of the same table once and
 * keeps the answer. Outside Windows the native table overrides nothing, so the base class decides
 * what happens.
 */
#include "codecs/dxva/system_calls.h"

#include <atomic>

#ifdef _WIN32
#include <mmsystem.h>
#endif

#include "platform/cxx/never_destroyed.h"

namespace kestrix::dxva {
namespace {

#ifdef _WIN32

class NativeCalls final : public SystemCalls {
 public:
  Function LoadFunction(const wchar_t* library, const char* name) override {
    const HMODULE module = LoadLibraryW(library);
    // The library is not freed here, since that could leave the returned pointer dangling.
    return module ? reinterpret_cast<Function>(GetProcAddress(module, name)) : nullptr;
  }

  void FreeTaskMemory(void* memory) override { CoTaskMemFree(memory); }
  void FreeLocalMemory(void* memory) override { LocalFree(memory); }

  bool IsOnBattery() override {
    SYSTEM_POWER_STATUS status{};
    // An unknown line status is 255 and so does not count as battery.
    return GetSystemPowerStatus(&status) && status.ACLineStatus == 0;
  }

  std::optional<size_t> ReadRegistry(const wchar_t* key, const wchar_t* name, std::span<std::byte> value) override {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return std::nullopt;
    // Goes in as the capacity and comes back as the bytes written; a value that does not fit
    // yields nullopt.
    DWORD size = value.size();
    const LONG result = RegQueryValueExW(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS ? std::optional<size_t>(size) : std::nullopt;
  }

  bool BeginTimerPeriod(uint32_t milliseconds) override { return timeBeginPeriod(milliseconds) == TIMERR_NOERROR; }
  void EndTimerPeriod(uint32_t milliseconds) override { timeEndPeriod(milliseconds); }
};

#else

class NativeCalls final : public SystemCalls {};

#endif

std::atomic<SystemCalls*> replacement{nullptr};

}  // namespace

SystemCalls& SystemCalls::Current() {
  // One read serves both the test and the use, so a Replace() in between cannot turn the result
  // null.
  SystemCalls* const table = replacement;
  return table ? *table : NeverDestroyed<NativeCalls>();
}

void SystemCalls::Replace(SystemCalls* table) { replacement = table; }

CreateVideoServiceFunction SystemCalls::DXVA2CreateVideoService() {
  return reinterpret_cast<CreateVideoServiceFunction>(
      Load(createVideoService_, L"dxva2.dll", "DXVA2CreateVideoService"));
}

GetActiveSchemeFunction SystemCalls::PowerGetActiveScheme() {
  return reinterpret_cast<GetActiveSchemeFunction>(Load(getActiveScheme_, L"PowrProf.dll", "PowerGetActiveScheme"));
}

SystemCalls::Function SystemCalls::Load(LoadedOnce& slot, const wchar_t* library, const char* name) {
  // A failed lookup is remembered too, so later calls return null without another try.
  std::call_once(slot.attempted, [&] { slot.function = LoadFunction(library, name); });
  return slot.function;
}

}  // namespace kestrix::dxva
