#include "tests/support/test_data.h"

namespace kestrix::test {

std::string TestData(const std::string& name) { return KX_TEST_DATA "/" + name; }

}  // namespace kestrix::test
