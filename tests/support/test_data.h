#pragma once

#include <string>

namespace kestrix::test {

// The path of a file or folder below tests/data.
std::string TestData(const std::string& name);

}  // namespace kestrix::test
