#include "mt5/uninstall_ea.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "child_run.h"
#include "platform/fs.h"
#include "temp_folder.h"

namespace vellomark::mt5 {
namespace {

using vellomark::testing::run_in_child;
using vellomark::testing::TempFolder;

/// A terminal folder "T" with an Experts folder, and what is left in Experts afterwards.
struct Terminal {
    TempFolder temp;
    std::string path = temp.folder("T");
    std::string experts = temp.folder("T/MQL5/Experts");

    void add(std::string_view name) const { temp.file("T/MQL5/Experts/" + std::string(name), "x"); }
    [[nodiscard]] std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(experts)) {
            names.push_back(e.path().lexically_relative(experts).string());
        }
        std::ranges::sort(names);
        return names;
    }
    /// Entry names in the order the system lists them.
    [[nodiscard]] std::vector<std::string> listing_order() const {
        std::vector<std::string> names;
        auto listing = platform::list_folder(experts);
        platform::DirEntry entry;
        while (listing && (*listing)->next(entry)) names.push_back(entry.name);
        return names;
    }
};

const CommandEnv kEnv{};

TEST(UninstallEa, DeletesEaAndLibraryFiles) {
    Terminal t;
    t.add("Vellomark-MT5-EA_v1.2.ex5");
    t.add("Vellomark-MT5-DLL_v1.2.dll");
    EXPECT_EQ(uninstall_ea(kEnv, t.path), "Deleted 2 file(s)");
    EXPECT_TRUE(t.left().empty());
}

TEST(UninstallEa, NeedsNoVersionInTheName) {
    Terminal t;
    t.add("Vellomark-MT5-EA.ex5");
    t.add("Vellomark-MT5-DLL.dll");
    EXPECT_EQ(uninstall_ea(kEnv, t.path + "/"), "Deleted 2 file(s)");
    EXPECT_TRUE(t.left().empty());
}

TEST(UninstallEa, LeavesEveryOtherNameAndSubFoldersAlone) {
    Terminal t;
    const std::vector<std::string> kept = {
        "Vellomark-MT5-EA_v1.2.EX5",
        "vellomark-MT5-EA_v1.2.ex5",
        "Vellomark-mt5-DLL.dll",
        "Vellomark-MT5-EA_v1.2.dll",
        "Vellomark-MT5-DLL_v1.2.ex5",
        "Vellomark-MT5-EA_v1.2.ex5.bak",
        "Other-EA_v1.0.ex5",
        "Vellomark-MT5-EA",
        "Vellomark-MT5-DLL.DLL",
        "old",
        "old/Vellomark-MT5-EA_v1.0.ex5",
        "old/Vellomark-MT5-DLL.dll",
    };
    for (const std::string& name : kept) {
        if (name != "old") t.add(name);
    }
    t.add("Vellomark-MT5-EA_v2.0.ex5");
    EXPECT_EQ(uninstall_ea(kEnv, t.path), "Deleted 1 file(s)");
    auto sorted = kept;
    std::ranges::sort(sorted);
    EXPECT_EQ(t.left(), sorted);
}

TEST(UninstallEa, NothingOfTheProductIsAnError) {
    Terminal t;
    t.add("Other-EA.ex5");
    t.add("sub/Vellomark-MT5-EA_v1.ex5");
    EXPECT_EQ(uninstall_ea(kEnv, t.path).error(), "No Vellomark files found to uninstall");
    EXPECT_EQ(t.left().size(), 3u);

    Terminal empty;
    EXPECT_EQ(uninstall_ea(kEnv, empty.path).error(), "No Vellomark files found to uninstall");
}

TEST(UninstallEa, MissingExpertsFolder) {
    TempFolder t;
    t.folder("no-mql5");
    t.folder("no-experts/MQL5");
    for (const std::string& path :
         {t.at("no-mql5"), t.at("no-experts"), t.at("missing"), t.file("a-file")}) {
        EXPECT_EQ(uninstall_ea(kEnv, path).error(), "Experts directory not found") << path;
    }
}

TEST(UninstallEa, ExpertsAsAFileFailsWithTheSystemText) {
    TempFolder t;
    t.file("T/MQL5/Experts", "not a folder");
    EXPECT_EQ(uninstall_ea(kEnv, t.at("T")).error(),
              "Failed to read Experts directory: Not a directory (os error 20)");
}

// As the owner of the files, not only as root, whom no mode stops.
TEST(UninstallEa, DeletesReadOnlyFiles) {
    Terminal t;
    t.add("Vellomark-MT5-EA_v1.ex5");
    ASSERT_EQ(::chmod((t.experts + "/Vellomark-MT5-EA_v1.ex5").c_str(), 0444), 0);
    const std::string seen = run_in_child({.owned_tree = t.temp.path()}, [&] {
        auto answer = uninstall_ea(kEnv, t.path);
        return answer ? *answer : answer.error();
    });
    EXPECT_EQ(seen, "Deleted 1 file(s)");
    EXPECT_TRUE(t.left().empty());
}

// Names are matched as UTF-8 with U+FFFD in place of bad bytes, but deleted by the system's own
// bytes, so a product file whose name is not UTF-8 goes like any other.
TEST(UninstallEa, DeletesProductFilesWhoseNamesAreNotUtf8) {
    Terminal t;
    t.add("Vellomark-MT5-EA_v1\xFF.ex5");
    t.add("Vellomark-MT5-DLL_caf\xE9.dll");
    t.add("Other\xFF.ex5");
    EXPECT_EQ(uninstall_ea(kEnv, t.path), "Deleted 2 file(s)");
    EXPECT_EQ(t.left(), std::vector<std::string>{"Other\xFF.ex5"});
}

TEST(UninstallEa, RemovesALinkNamedLikeAnEaFileButNotItsTarget) {
    Terminal t;
    const std::string target = t.temp.file("precious.ex5", "keep");
    std::filesystem::create_symlink(target, t.experts + "/Vellomark-MT5-EA_v1.ex5");
    EXPECT_EQ(uninstall_ea(kEnv, t.path), "Deleted 1 file(s)");
    EXPECT_EQ(platform::read_whole_file(target), "keep");
}

// A folder named like an EA file, or a link to a folder, cannot be deleted as a file: the
// command stops there, and what it deleted before stays deleted while what comes after is left.
TEST(UninstallEa, AFolderOrALinkToOneNamedLikeAnEaFileStopsTheCommand) {
    const std::string blocker = "Vellomark-MT5-EA_v9.ex5";
    struct Case {
        const char* kind;
        std::function<void(const Terminal&)> make;
    };
    const Case cases[] = {
        {"folder", [&](const Terminal& t) { t.temp.folder("T/MQL5/Experts/" + blocker); }},
        {"link to a folder",
         [&](const Terminal& t) {
             std::filesystem::create_directory_symlink(t.temp.folder("elsewhere"),
                                                       t.experts + "/" + blocker);
         }},
    };
    for (const Case& c : cases) {
        Terminal t;
        const std::vector<std::string> files = {
            "Vellomark-MT5-EA_v1.ex5", "Vellomark-MT5-DLL_a.dll", "Vellomark-MT5-EA_v2.ex5",
            "Vellomark-MT5-DLL_b.dll", "Vellomark-MT5-EA_v3.ex5", "Vellomark-MT5-DLL_c.dll"};
        for (const std::string& name : files) t.add(name);
        c.make(t);
        const auto order = t.listing_order();
        const auto at = std::ranges::find(order, blocker);

        EXPECT_EQ(uninstall_ea(kEnv, t.path).error(),
                  "Failed to delete " + blocker + ": Is a directory (os error 21)")
            << c.kind;
        std::vector<std::string> expected_left(at, order.end());
        std::ranges::sort(expected_left);
        EXPECT_EQ(t.left(), expected_left) << c.kind;
        EXPECT_TRUE(std::filesystem::is_directory(t.experts + "/" + blocker)) << c.kind;
    }
}

TEST(UninstallEa, AnEmptyPathMeansTheCurrentFolder) {
    Terminal t;
    t.add("Vellomark-MT5-EA_v1.ex5");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(t.path);
    const auto result = uninstall_ea(kEnv, "");
    std::filesystem::current_path(previous);
    EXPECT_EQ(result, "Deleted 1 file(s)");
    EXPECT_TRUE(t.left().empty());
}

}  // namespace
}  // namespace vellomark::mt5
