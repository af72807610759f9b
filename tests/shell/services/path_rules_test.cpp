// The path service's POSIX rules as a table, each row checked through the service as a page calls
// it.
#include "shell/services/path_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_fixture.h"
#include "shell/services/path_services.h"

namespace vellomark::shell::services {
namespace {

// `command` lacks the "path." prefix, which the loop adds; `expected` is compared with the parsed
// reply.
struct Row {
    const char* command;
    nlohmann::json args;
    nlohmann::json expected;
};

TEST(PathRules, AnswerAsThePlatformPathModuleDoes) {
    ServiceFixture fixture;
    // The working folder is fixed so resolve answers can be written as plain strings; no user
    // folders are needed here.
    add_path_services(fixture.table,
                      PathEnvironment{.folders = [] { return UserFolders{}; },
                                      .working_folder = [] { return std::string("/cwd/here"); }});
    using J = nlohmann::json;
    // Traced cases: "a//b/./c/.." collapses the doubled slash, drops "." and lets ".." cancel "c";
    // above the root ".." stops at "/", but a relative path keeps the extra ".."; normalize keeps
    // a trailing slash and resolve drops it; join skips empty parts and reads "/b" as a plain
    // part; resolve starts over at each absolute part, giving "/z/w"; basename strips ext only
    // when something is left; extname passes over a leading dot.
    const std::vector<Row> rows = {
        {"normalize", {{"path", ""}}, "."},
        {"normalize", {{"path", "/"}}, "/"},
        {"normalize", {{"path", "//"}}, "/"},
        {"normalize", {{"path", "a//b/./c/.."}}, "a/b"},
        {"normalize", {{"path", "/a/b/../../.."}}, "/"},
        {"normalize", {{"path", "../a/.."}}, ".."},
        {"normalize", {{"path", "a/b/../../.."}}, ".."},
        {"normalize", {{"path", "./"}}, "./"},
        {"normalize", {{"path", "/a/b/"}}, "/a/b/"},
        {"normalize", {{"path", "///x"}}, "/x"},
        {"join", {{"paths", J::array()}}, "."},
        {"join", {{"paths", {""}}}, "."},
        {"join", {{"paths", {"a", "", "b"}}}, "a/b"},
        {"join", {{"paths", {"/a", "../b"}}}, "/b"},
        {"join", {{"paths", {"a", "/b"}}}, "a/b"},
        {"join", {{"paths", {"..", "a"}}}, "../a"},
        {"resolve", {{"paths", J::array()}}, "/cwd/here"},
        {"resolve", {{"paths", {"a/b", "../c"}}}, "/cwd/here/a/c"},
        {"resolve", {{"paths", {"/x", "y", "/z", "w"}}}, "/z/w"},
        {"resolve", {{"paths", {"/", "..", ".."}}}, "/"},
        {"resolve", {{"paths", {"a", ""}}}, "/cwd/here/a"},
        {"resolve", {{"paths", {"/a/b/"}}}, "/a/b"},
        {"dirname", {{"path", ""}}, "."},
        {"dirname", {{"path", "/"}}, "/"},
        {"dirname", {{"path", "a"}}, "."},
        {"dirname", {{"path", "/a"}}, "/"},
        {"dirname", {{"path", "/a/b/"}}, "/a"},
        {"dirname", {{"path", "//a"}}, "//"},
        {"dirname", {{"path", "///"}}, "/"},
        {"dirname", {{"path", "a//b//"}}, "a/"},
        {"basename", {{"path", ""}}, ""},
        {"basename", {{"path", "/"}}, ""},
        {"basename", {{"path", "x/"}}, "x"},
        {"basename", {{"path", "/a/b.txt/"}, {"ext", ".txt"}}, "b"},
        {"basename", {{"path", "aaa/bbb"}, {"ext", "bbb"}}, "bbb"},
        {"basename", {{"path", "a"}, {"ext", "a"}}, "a"},
        {"basename", {{"path", "b.txt"}, {"ext", "txt"}}, "b."},
        {"extname", {{"path", ""}}, ""},
        {"extname", {{"path", ".bashrc"}}, ""},
        {"extname", {{"path", "a."}}, "."},
        {"extname", {{"path", "a.."}}, "."},
        {"extname", {{"path", ".."}}, ""},
        {"extname", {{"path", "..."}}, "."},
        {"extname", {{"path", "..a"}}, ".a"},
        {"extname", {{"path", "a.b.c"}}, ".c"},
        {"extname", {{"path", "/x.y/z"}}, ""},
        {"extname", {{"path", "/x/z.tar.gz/"}}, ".gz"},
        {"is_absolute", {{"path", "/a"}}, true},
        {"is_absolute", {{"path", "a/b"}}, false},
        {"is_absolute", {{"path", ""}}, false},
        {"is_absolute", {{"path", "~/a"}}, false},
    };
    for (const auto& row : rows) {
        const std::string name = std::string("path.") + row.command;
        // `reply.json` is JSON text, so it is parsed before comparing, and printed raw when the
        // call was refused.
        const auto reply = fixture.call(name, row.args);
        EXPECT_TRUE(reply.ok) << name << " " << row.args << ": " << reply.json;
        EXPECT_EQ(nlohmann::json::parse(reply.json), row.expected) << name << " " << row.args;
    }
}

TEST(PathRules, BadArgumentsAreNamed) {
    ServiceFixture fixture;
    add_path_services(fixture.table,
                      PathEnvironment{.folders = [] { return UserFolders{}; },
                                      .working_folder = [] { return std::string("/"); }});
    // `call` returns the rejection as a JSON string literal, so the quotes are part of the
    // expected text and no "error: " prefix is added.
    EXPECT_EQ(
        fixture.call("path.join", {{"paths", {"a", 5}}}).json,
        R"("invalid args `paths` for command `path.join`: invalid type: integer `5`, expected a string")");
    EXPECT_EQ(
        fixture.call("path.dirname", nlohmann::json::object()).json,
        R"("invalid args `path` for command `path.dirname`: command path.dirname missing required key path")");
}

TEST(BaseDirectories, NamesMapToTheUsersFolders) {
    // `runtime` is empty and `user` holds only Desktop, which gives the two "not set" rows below.
    UserFolders folders{.home = "/home/u",
                        .config = "/home/u/.config",
                        .data = "/home/u/.local/share",
                        .cache = "/home/u/.cache",
                        .state = "/home/u/.local/state",
                        .runtime = std::nullopt,
                        .executable_home = "/home/u/.local/bin",
                        .user = {{"Desktop", "/home/u/Desktop"}},
                        .resource = "/opt/vm/bin",
                        .temp = "/tmp/vm-1000",
                        .roaming = "/home/u/.wine/drive_c/users/u/AppData/Roaming",
                        .identifier = "Vellomark.Vellomark"};
    ServiceFixture fixture;
    // `folders` is declared before the fixture, so the reference the lambda captures outlives
    // every call.
    add_path_services(fixture.table,
                      PathEnvironment{.folders = [&] { return folders; },
                                      .working_folder = [] { return std::string("/"); }});
    // App folders add the identifier to their base, and AppLog also adds "logs"; "a/../b/" is
    // normalized to "b/" with its trailing slash kept; Font is taken from the data folder; a ".."
    // or absolute path that would leave the base is refused.
    const std::vector<std::pair<nlohmann::json, std::string>> rows = {
        {{{"directory", "Home"}}, R"("/home/u")"},
        {{{"directory", "AppConfig"}}, R"("/home/u/.config/Vellomark.Vellomark")"},
        {{{"directory", "AppLog"}}, R"("/home/u/.local/share/Vellomark.Vellomark/logs")"},
        {{{"directory", "AppCache"}, {"path", "a/../b/"}},
         R"("/home/u/.cache/Vellomark.Vellomark/b/")"},
        {{{"directory", "Desktop"}}, R"("/home/u/Desktop")"},
        {{{"directory", "Temp"}}, R"("/tmp/vm-1000")"},
        {{{"directory", "Roaming"}}, R"("/home/u/.wine/drive_c/users/u/AppData/Roaming")"},
        {{{"directory", "Resource"}}, R"("/opt/vm/bin")"},
        {{{"directory", "Font"}}, R"("/home/u/.local/share/fonts")"},
        {{{"directory", "Runtime"}}, R"("the base directory Runtime is not set for this user")"},
        {{{"directory", "Video"}}, R"("the base directory Video is not set for this user")"},
        {{{"directory", "Desk"}}, R"("unknown base directory `Desk`")"},
        {{{"directory", "Home"}, {"path", "../etc"}},
         R"("invalid args `path` for command `path.resolve_directory`: the path leaves the base directory")"},
        {{{"directory", "Home"}, {"path", "/etc"}},
         R"("invalid args `path` for command `path.resolve_directory`: the path leaves the base directory")"},
    };
    for (const auto& [args, expected] : rows) {
        // Each reply is compared as raw JSON text, so a string answer keeps its quotes.
        EXPECT_EQ(fixture.call("path.resolve_directory", args).json, expected) << args;
    }
}

}  // namespace
}  // namespace vellomark::shell::services
