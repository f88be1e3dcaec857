#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix::test {

// The path of a file or folder below tests/data.
std::string TestData(const std::string& name);

// The bytes of that file; none when it is missing.
std::vector<uint8_t> ReadTestData(const std::string& name);

}  // namespace kestrix::test
