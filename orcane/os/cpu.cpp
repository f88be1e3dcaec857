/*
 * Answers what the processor and the system offer, and holds the kernel level shared by the whole
 * process. The level starts from the SSE2 test on first use and can be replaced at run time.
 * Processor count and clock come from system calls or the registry on Windows, and from the
 * affinity mask and system files elsewhere.
 */
#include "orcane/os/cpu.h"

#include <cpuid.h>

#include <atomic>
#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace orcane {
namespace {

std::atomic<OrcSimd>& SimdSwitch() {
  // A function-local static is initialised once, even when several threads arrive together.
  static std::atomic<OrcSimd> level{OrcOsHasSse2() ? OrcSimd::kSse2 : OrcSimd::kPortable};
  return level;
}

#ifndef _WIN32
// The number on the first line of a file that matches the scanf `format`, or 0.
unsigned ScanFile(const char* path, const char* format) {
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "re"), std::fclose);
  char line[256];
  unsigned value = 0;
  while (file && std::fgets(line, sizeof line, file.get()))
    if (std::sscanf(line, format, &value) == 1) return value;
  return 0;
}
#endif

}  // namespace

OrcSimd OrcSimdLevel() { return SimdSwitch().load(std::memory_order_relaxed); }

void OrcSetSimdLevel(OrcSimd level) { SimdSwitch().store(level, std::memory_order_relaxed); }

bool OrcOsHasSse2() {
  unsigned eax, ebx, ecx, edx;
  // The test of edx is skipped when leaf 1 is not supported, as edx is then not filled in.
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2);
}

#ifdef _WIN32

int OrcOsProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<int>(info.dwNumberOfProcessors);
}

uint32_t OrcOsProcessorMhz() {
  DWORD mhz = 0;
  DWORD size = sizeof mhz;
  const LSTATUS result = RegGetValueA(HKEY_LOCAL_MACHINE, "Hardware\\Description\\System\\CentralProcessor\\0", "~MHz",
                                      RRF_RT_DWORD, nullptr, &mhz, &size);
  return result == ERROR_SUCCESS ? mhz : 0;
}

#else

int OrcOsProcessorCount() {
  cpu_set_t allowed;
  // Counts the processors in the affinity mask, so a process pinned to 2 of 16 gets 2.
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

uint32_t OrcOsProcessorMhz() {
  // With frequency scaling /proc/cpuinfo shows the clock of the moment, so it comes second.
  const unsigned kilohertz = ScanFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "%u");
  // 3600000 kHz gives 3600. In the other file %u stops at the decimal point, so 2893.202 gives
  // 2893.
  return kilohertz ? kilohertz / 1000 : ScanFile("/proc/cpuinfo", "cpu MHz : %u");
}

#endif

}  // namespace orcane
