// Setting a preference for the length of a scope.

#pragma once

#include <cstdlib>

namespace kestrix::test {

class ScopedPreference {
 public:
  ScopedPreference(const char* variable, const char* value) : variable_(variable) { Set(value); }
  ScopedPreference(const ScopedPreference&) = delete;
  ScopedPreference& operator=(const ScopedPreference&) = delete;
  ~ScopedPreference() { Set(""); }

 private:
  void Set(const char* value) {
#ifdef _WIN32
    _putenv_s(variable_, value);
#else
    setenv(variable_, value, 1);
#endif
  }

  const char* variable_;
};

}  // namespace kestrix::test
