/*
 * Locates test files below the folder that KX_TEST_DATA names at build time and reads them whole
 * as bytes.
 */
#include "tests/support/test_data.h"

#include <fstream>
#include <iterator>

namespace kestrix::test {

std::string TestData(const std::string& name) { return KX_TEST_DATA "/" + name; }

std::vector<uint8_t> ReadTestData(const std::string& name) {
  std::ifstream file(TestData(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace kestrix::test
