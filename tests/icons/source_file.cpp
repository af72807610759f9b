#include "source_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace vellomark::icons::test {

std::vector<std::uint8_t> read_source_file(std::string_view relative) {
    // The compiled-in folder stands in while the test harness loses every variable of its
    // ENVIRONMENT list but the first (gtest_discover_tests splits the list at ";").
    const char* root = std::getenv("VELLOMARK_SOURCE_DIR");
    const std::string path = std::string(root != nullptr ? root : VELLOMARK_ICONS_SOURCE_DIR) +
                             "/" + std::string(relative);
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vellomark::icons::test
