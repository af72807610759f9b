// The page passes back the `path` that scan_mt5 showed it: for a folder whose name (or a folder
// above it) is no UTF-8 that path holds U+FFFD, and the commands must still reach that very
// folder, or fail, never install into a folder of their own making.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "commands/dispatch.h"
#include "commands/native_commands.h"
#include "common/json_string.h"
#include "common/utf8.h"
#include "temp_folder.h"
#include "zip/archive_builder.h"

namespace vellomark {

// Replies print as what the page sees, for this binary's tests.
void PrintTo(const Reply& reply, std::ostream* out) {
    *out << (reply.ok ? "ok " : "rejected ") << reply.json;
}

namespace {

namespace fs = std::filesystem;
using vellomark::testing::TempFolder;

constexpr const char* kEa = "Vellomark-MT5-EA_v2.0.ex5";

/// A user whose folder name is no UTF-8, terminals in their roaming folder, and the package of
/// version 2.0 in the cache already, so that installing asks no portal.
struct Fixture {
    TempFolder temp;
    std::string roaming = temp.folder("J\xF6rg/AppData/Roaming");
    std::string terminals = temp.folder("J\xF6rg/AppData/Roaming/MetaQuotes/Terminal");
    CommandEnv env{.roaming_folder = roaming, .temp_folder = temp.folder("J\xF6rg/Temp")};

    Fixture() {
        const std::string cache = temp.folder("J\xF6rg/Temp/vellomark-manager");
        ::chmod(cache.c_str(), 0700);
        temp.file("J\xF6rg/Temp/vellomark-manager/Vellomark-MT5-EA_v2.0.zip",
                  zip::test::build_archive({.entries = {{.name = kEa, .data = "ea"}}}).bytes);
    }
    std::string terminal(std::string_view id) const {
        return temp.folder("J\xF6rg/AppData/Roaming/MetaQuotes/Terminal/" + std::string(id) +
                           "/MQL5/Experts");
    }
    /// What the command answers, as the page would see it (ok, then the JSON).
    Reply call(std::string_view name, const nlohmann::json& args) const {
        return dispatch_command(native_commands(), env,
                                {.name = std::string(name), .payload = args.dump()});
    }
    /// The `path` of every terminal that scan_mt5 lists.
    std::vector<std::string> shown_paths() const {
        std::vector<std::string> paths;
        for (const auto& t :
             nlohmann::json::parse(call("scan_mt5", nlohmann::json::object()).json)) {
            paths.push_back(t["path"].get<std::string>());
        }
        return paths;
    }
    /// Every folder below the terminals folder, by native name.
    std::vector<std::string> folders() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(terminals))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

nlohmann::json install_args(const std::string& path) {
    return {
        {"terminalPath", path}, {"downloadUrl", "http://127.0.0.1:9/p.zip"}, {"version", "2.0"}};
}

TEST(ShownTerminalPath, InstallAndRemovalReachTheFolderTheScanShowed) {
    Fixture f;
    const std::string experts = f.terminal(
        "Term\xFF"
        "1");
    const auto paths = f.shown_paths();
    ASSERT_EQ(paths.size(), 1U);
    EXPECT_EQ(paths[0].find("\xF6"), std::string::npos);  // shown, not native

    EXPECT_EQ(f.call("download_and_install_ea", install_args(paths[0])),
              (Reply{true, "\"Installed v2.0: " + std::string(kEa) + "\""}));
    EXPECT_TRUE(fs::exists(experts + "/" + kEa));
    EXPECT_EQ(f.call("uninstall_ea", {{"terminalPath", paths[0]}}),
              (Reply{true, "\"Deleted 1 file(s)\""}));
    EXPECT_FALSE(fs::exists(experts + "/" + kEa));
    EXPECT_EQ(f.folders(), std::vector<std::string>{"Term\xFF"
                                                    "1"});
}

// Two folders that show alike: the path cannot say which one is meant, so neither is touched.
TEST(ShownTerminalPath, APathThatShowsTwoFoldersAlikeChangesNothing) {
    Fixture f;
    f.terminal(
        "Term\xFF"
        "1");
    f.temp.file(
        "J\xF6rg/AppData/Roaming/MetaQuotes/Terminal/Term\xFE"
        "1/MQL5/Experts/" +
            std::string(kEa),
        "old");
    const auto paths = f.shown_paths();
    ASSERT_EQ(paths.size(), 2U);
    ASSERT_EQ(paths[0], paths[1]);
    // The user's folder shows as U+FFFD too: the text names the folder as shown.
    const std::string text = json_string("Several folders in " + f.terminals +
                                         "/ show as Term\xEF\xBF\xBD"
                                         "1; the path cannot tell which one is meant");
    for (const char* command : {"download_and_install_ea", "uninstall_ea"}) {
        EXPECT_EQ(f.call(command, install_args(paths[0])), (Reply{false, text})) << command;
    }
    EXPECT_EQ(f.folders(), (std::vector<std::string>{"Term\xFE"
                                                     "1",
                                                     "Term\xFF"
                                                     "1"}));
    EXPECT_FALSE(fs::exists(f.terminals +
                            "/Term\xFF"
                            "1/MQL5/Experts/" +
                            kEa));
    EXPECT_TRUE(fs::exists(f.terminals +
                           "/Term\xFE"
                           "1/MQL5/Experts/" +
                           kEa));
}

// A shown path that leads to no folder fails; a plain path that names none is made, as before.
TEST(ShownTerminalPath, OnlyAPlainPathIsMadeWhenMissing) {
    Fixture f;
    // As the page has them: the user's folder shown with U+FFFD as well.
    const std::string shown_terminals = utf8_lossy(f.terminals);
    const std::string gone = shown_terminals + "/Gone\xEF\xBF\xBD";
    EXPECT_EQ(f.call("download_and_install_ea", install_args(gone)),
              (Reply{false, json_string("Folder not found: " + gone)}));
    EXPECT_EQ(f.call("uninstall_ea", {{"terminalPath", gone}}),
              (Reply{false, "\"Experts directory not found\""}));
    EXPECT_TRUE(f.folders().empty());

    EXPECT_EQ(f.call("download_and_install_ea", install_args(shown_terminals + "/New")),
              (Reply{true, "\"Installed v2.0: " + std::string(kEa) + "\""}));
    EXPECT_EQ(f.folders(), std::vector<std::string>{"New"});
    EXPECT_TRUE(fs::exists(f.terminals + "/New/MQL5/Experts/" + kEa));
}

}  // namespace
}  // namespace vellomark
