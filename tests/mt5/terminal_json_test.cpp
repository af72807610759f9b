#include "mt5/terminal_json.h"

#include <gtest/gtest.h>

#include <vector>

namespace vellomark::mt5 {
namespace {

TEST(SerializeTerminalInfo, WritesFiveKeysInOrderCompactly) {
    const TerminalInfo installed{.id = "ABC",
                                 .name = "Broker \"X\"",
                                 .path = "C:\\Users\\me\\Terminal\\ABC",
                                 .is_installed = true,
                                 .installed_version = "1.2.3"};
    std::string out;
    serialize_terminal_info(installed, out);
    EXPECT_EQ(out, R"({"id":"ABC","name":"Broker \"X\"","path":"C:\\Users\\me\\Terminal\\ABC",)"
                   R"("is_installed":true,"installed_version":"1.2.3"})");

    const TerminalInfo bare{
        .id = "T", .name = "", .path = "/p/T", .is_installed = false, .installed_version = {}};
    out.clear();
    serialize_terminal_info(bare, out);
    EXPECT_EQ(
        out, R"({"id":"T","name":"","path":"/p/T","is_installed":false,"installed_version":null})");

    const TerminalInfo empty_version{
        .id = "E", .name = "n", .path = "p", .is_installed = true, .installed_version = ""};
    out.clear();
    serialize_terminal_info(empty_version, out);
    EXPECT_EQ(out,
              R"({"id":"E","name":"n","path":"p","is_installed":true,"installed_version":""})");
}

TEST(TerminalListJson, IsAnArrayInListOrder) {
    EXPECT_EQ(terminal_list_json({}), "[]");
    const std::vector<TerminalInfo> two = {
        {.id = "b", .name = "B", .path = "/b", .is_installed = false, .installed_version = {}},
        {.id = "a", .name = "A", .path = "/a", .is_installed = false, .installed_version = {}}};
    EXPECT_EQ(
        terminal_list_json(two),
        R"([{"id":"b","name":"B","path":"/b","is_installed":false,"installed_version":null},)"
        R"({"id":"a","name":"A","path":"/a","is_installed":false,"installed_version":null}])");
}

}  // namespace
}  // namespace vellomark::mt5
