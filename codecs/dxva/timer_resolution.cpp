/*
 * Decides whether playback should run with a finer system timer and holds that request for the
 * lifetime of one object. On mains power the answer is yes at once; on battery the registry's
 * video playback setting decides, and the active power scheme is asked only when that setting
 * cannot be read. Constructor and destructor both go through SystemCalls::Current(), so the table
 * must not change between them.
 */
#include "codecs/dxva/timer_resolution.h"

#include <algorithm>
#include <array>
#include <string>

#include "codecs/dxva/system_calls.h"

namespace kestrix::dxva {
namespace {

constexpr uint32_t kTimerPeriodMs = 4;

constexpr size_t kPathCapacity = 260;  // with the terminator
constexpr wchar_t kSchemesKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes";

// Below a scheme: the multimedia subgroup, and its setting for video playback.
constexpr wchar_t kVideoPlaybackKey[] = L"\\9596fb26-9850-41fd-ac3e-f7c3c00afd4b\\34c7b99f-9a6d-4b3c-8dc7-b6693b78cef4";
constexpr int32_t kUnreadable = -1;
constexpr int32_t kOptimizePowerSavings = 2;

constexpr GUID kPowerSaverScheme{0xa1841308, 0x3541, 0x4fab, {0xbc, 0x81, 0xf7, 0x15, 0x56, 0xf2, 0x0b, 0x4a}};

bool IsPowerSaverActive(SystemCalls& system) {
  const GetActiveSchemeFunction getActiveScheme = system.PowerGetActiveScheme();
  GUID* scheme = nullptr;
  if (!getActiveScheme || getActiveScheme(nullptr, &scheme) != 0 || !scheme) return false;
  const bool isPowerSaver = *scheme == kPowerSaverScheme;
  // The comparison comes first because scheme points into the memory released here.
  system.FreeLocalMemory(scheme);
  return isPowerSaver;
}

}  // namespace

int32_t DXVideoDecoder_ReadVideoPowerSetting() {
  SystemCalls& system = SystemCalls::Current();
  std::array<wchar_t, kPathCapacity> scheme{};
  const auto size = system.ReadRegistry(kSchemesKey, L"ActivePowerScheme", std::as_writable_bytes(std::span(scheme)));
  if (!size) return kUnreadable;
  // The size is in bytes, and the text may lack a terminator. With two-byte characters, 520 bytes
  // give index 260, which is capped to 259, the last element.
  scheme[std::min(*size / sizeof(wchar_t), kPathCapacity - 1)] = 0;

  const std::wstring key = std::wstring(kSchemesKey) + L'\\' + scheme.data() + kVideoPlaybackKey;
  if (key.size() >= kPathCapacity) return kUnreadable;
  int32_t setting = kUnreadable;
  const bool read =
      system.ReadRegistry(key.c_str(), L"DCSettingIndex", std::as_writable_bytes(std::span(&setting, 1))).has_value();
  return read ? setting : kUnreadable;
}

bool DXVideoDecoder_WantsHighTimerResolution() {
  SystemCalls& system = SystemCalls::Current();
  if (!system.IsOnBattery()) return true;
  const int32_t setting = DXVideoDecoder_ReadVideoPowerSetting();
  // A setting of 2 gives false, 0 or 1 gives true, and -1 falls back to the scheme.
  return setting >= 0 ? setting != kOptimizePowerSavings : !IsPowerSaverActive(system);
}

TimerResolution::TimerResolution()
    : raised_(DXVideoDecoder_WantsHighTimerResolution() && SystemCalls::Current().BeginTimerPeriod(kTimerPeriodMs)) {}

TimerResolution::~TimerResolution() {
  if (raised_) SystemCalls::Current().EndTimerPeriod(kTimerPeriodMs);
}

}  // namespace kestrix::dxva
