/*
 * Checks dispatch_command against a fake table of four recording commands, so each case shows both
 * the reply the page gets and which command ran with which arguments. One test runs a table of
 * call cases; the other makes a command throw and then checks that the next call is still
 * answered.
 */
#include "commands/dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "one_command.h"

namespace vellomark {
namespace {

// A table of recording commands shaped like the real ones, so only the dispatcher is under test.
struct Recorder {
    // One line per call: the command name, then each argument after a "|".
    std::vector<std::string> calls;
};

std::vector<CommandSpec> fake_table(Recorder& recorder) {
    // Static, so the key lists outlive this function and the table it returns.
    static constexpr std::array<std::string_view, 0> no_keys{};
    static constexpr std::array<std::string_view, 1> path_key{"terminalPath"};
    static constexpr std::array<std::string_view, 3> install_keys{"terminalPath", "downloadUrl",
                                                                  "version"};
    // Each command captures the recorder by reference, so the recorder must outlive the table; the
    // result is copied into the lambda.
    auto record = [&recorder](std::string_view name, CommandResult result) {
        return [&recorder, name, result](const CommandEnv&, std::span<const std::string> args) {
            std::string line(name);
            for (const auto& a : args) line += "|" + a;
            recorder.calls.push_back(line);
            return result;
        };
    };
    return {
        {"scan_mt5", no_keys, record("scan_mt5", "[]")},
        {"uninstall_ea", path_key,
         record("uninstall_ea", std::unexpected("Experts directory not found"))},
        {"fetch_and_cache_latest", no_keys, record("fetch_and_cache_latest", "{}")},
        {"download_and_install_ea", install_keys,
         record("download_and_install_ea", "\"Installed v2.1: A.ex5\"")},
    };
}

struct Case {
    const char* name;
    const char* payload;
    bool is_bytes;
    Reply reply;
    const char* ran;  // the recorded call, or nullptr when no command may run
};

TEST(DispatchCommand, AnswersEveryCallWithTheTextsThePageSees) {
    // Names must match exactly and are quoted back unchanged; extra keys are ignored; a command
    // with no keys accepts even a bytes payload. A wrong type is named with its value. Keys are
    // checked in list order: with a null downloadUrl, that error is the one reported, though
    // version 5 is also no string.
    const Case cases[] = {
        {"scan_mt5", "{}", false, Reply{true, "[]"}, "scan_mt5"},
        {"scan_mt5", R"({"extra":1,"terminalPath":null})", false, Reply{true, "[]"}, "scan_mt5"},
        {"scan_mt5", "not json", true, Reply{true, "[]"}, "scan_mt5"},
        {"Scan_mt5", "{}", false, Reply{false, R"("Command Scan_mt5 not found")"}, nullptr},
        {"scan_mt5 ", "{}", false, Reply{false, R"("Command scan_mt5  not found")"}, nullptr},
        {"", "{}", false, Reply{false, R"("Command  not found")"}, nullptr},
        {"download_and_install_ea", "{}", false,
         Reply{
             false,
             R"("invalid args `terminalPath` for command `download_and_install_ea`: command download_and_install_ea missing required key terminalPath")"},
         nullptr},
        {"download_and_install_ea", R"({"terminalPath":"C:\\T","downloadUrl":null,"version":5})",
         false,
         Reply{
             false,
             R"("invalid args `downloadUrl` for command `download_and_install_ea`: invalid type: null, expected a string")"},
         nullptr},
        {"uninstall_ea", R"({"terminalPath":5})", false,
         Reply{
             false,
             R"("invalid args `terminalPath` for command `uninstall_ea`: invalid type: integer `5`, expected a string")"},
         nullptr},
        {"uninstall_ea", R"(["C:\\T"])", false,
         Reply{
             false,
             R"("invalid args `terminalPath` for command `uninstall_ea`: command uninstall_ea missing required key terminalPath")"},
         nullptr},
        {"uninstall_ea", R"({"terminalPath":true})", false,
         Reply{
             false,
             R"("invalid args `terminalPath` for command `uninstall_ea`: invalid type: boolean `true`, expected a string")"},
         nullptr},
        {"uninstall_ea", R"({"terminalPath":-7})", false,
         Reply{
             false,
             R"("invalid args `terminalPath` for command `uninstall_ea`: invalid type: integer `-7`, expected a string")"},
         nullptr},
        {"uninstall_ea", R"({"terminalPath":1.5})", false,
         Reply{
             false,
             R"("invalid args `terminalPath` for command `uninstall_ea`: invalid type: floating point `1.5`, expected a string")"},
         nullptr},
        {"uninstall_ea", R"({"terminalPath":1.0})", false,
         Reply{
             false,
             R"("invalid args `terminalPath` for command `uninstall_ea`: invalid type: floating point `1.0`, expected a string")"},
         nullptr},
        {"uninstall_ea", R"({"terminalPath":[]})", false,
         Reply{
             false,
             R"("invalid args `terminalPath` for command `uninstall_ea`: invalid type: sequence, expected a string")"},
         nullptr},
        {"uninstall_ea", R"({"terminalPath":{}})", false,
         Reply{
             false,
             R"("invalid args `terminalPath` for command `uninstall_ea`: invalid type: map, expected a string")"},
         nullptr},
        {"uninstall_ea", "\x01\x02", true,
         Reply{
             false,
             R"("invalid args `terminalPath` for command `uninstall_ea`: command uninstall_ea expected a value for key terminalPath but the IPC call used a bytes payload")"},
         nullptr},
        // The command's own error text reaches the page unchanged; an empty text is a valid value.
        {"uninstall_ea", R"({"terminalPath":""})", false,
         Reply{false, R"("Experts directory not found")"}, "uninstall_ea|"},
        {"download_and_install_ea",
         R"({"version":"2.1","downloadUrl":"https://x/p.zip","terminalPath":"C:\\T"})", false,
         Reply{true, R"("Installed v2.1: A.ex5")"},
         "download_and_install_ea|C:\\T|https://x/p.zip|2.1"},
    };
    // A fresh recorder and table for each case, so no case sees calls from another.
    for (const auto& c : cases) {
        Recorder recorder;
        const auto table = fake_table(recorder);
        const auto reply = dispatch_command(
            table, CommandEnv{},
            CommandCall{.name = c.name, .payload = c.payload, .is_bytes = c.is_bytes});
        EXPECT_EQ(reply, c.reply) << c.name << " " << c.payload;
        if (c.ran) {
            EXPECT_EQ(recorder.calls, std::vector<std::string>{c.ran}) << c.name;
        } else {
            EXPECT_TRUE(recorder.calls.empty()) << c.name << " " << c.payload;
        }
    }
}

// Whatever a command meets instead of an error value ends that call with a text; the caller
// (and with it the program) goes on and answers the next call.
TEST(DispatchCommand, AnExceptionInACommandIsAnsweredAsAnErrorText) {
    struct ThrowCase {
        const char* what;
        std::function<CommandResult()> body;
        const char* json;
    };
    // bad_alloc gives "Out of memory" and a standard exception gives its message. An empty
    // message, or a thrown value that is no standard exception, gives "Unexpected error".
    const ThrowCase cases[] = {
        {"allocation failure", []() -> CommandResult { throw std::bad_alloc(); },
         R"("Out of memory")"},
        {"library exception",
         []() -> CommandResult { throw std::runtime_error("decoder gave up"); },
         R"("decoder gave up")"},
        {"exception without a message", []() -> CommandResult { throw std::runtime_error(""); },
         R"("Unexpected error")"},
        {"no standard exception", []() -> CommandResult { throw 42; }, R"("Unexpected error")"},
    };
    using vellomark::testing::one_command;
    for (const ThrowCase& c : cases) {
        const auto table = one_command(c.body);
        const auto reply = dispatch_command(table, CommandEnv{}, CommandCall{.name = "scan_mt5"});
        EXPECT_EQ(reply, (Reply{false, c.json})) << c.what;
        // A call that succeeds right after each throw shows the dispatcher goes on answering.
        const auto next = one_command([] { return CommandResult("[]"); });
        EXPECT_EQ(dispatch_command(next, CommandEnv{}, CommandCall{.name = "scan_mt5"}),
                  (Reply{true, "[]"}))
            << c.what;
    }
}

}  // namespace
}  // namespace vellomark
