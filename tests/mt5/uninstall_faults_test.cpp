// Removal under faults: a product file held open, one that cannot be deleted, a folder that refuses
// deletions. Files are deleted whole or left whole, never emptied or cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "../package/support/fault_fixtures.h"
#include "mt5/uninstall_ea.h"
#include "platform/fs.h"
#include "temp_folder.h"

namespace vellomark::mt5 {
namespace {

namespace fs = std::filesystem;
using vellomark::testing::Immutable;
using vellomark::testing::TempFolder;

/// Experts of terminal "T" holding four product files of distinct contents.
struct Terminal {
    TempFolder temp;
    std::string path = temp.folder("T");
    std::string experts = temp.folder("T/MQL5/Experts");
    std::vector<std::string> files = {"Vellomark-MT5-EA_v1.ex5", "Vellomark-MT5-DLL_a.dll",
                                      "Vellomark-MT5-EA_v2.ex5", "Vellomark-MT5-DLL_b.dll"};

    Terminal() {
        for (const std::string& name : files) temp.file("T/MQL5/Experts/" + name, content(name));
    }
    static std::string content(const std::string& name) { return name + std::string(5000, '#'); }
    [[nodiscard]] std::string at(const std::string& name) const { return experts + "/" + name; }
    /// Entry names in the order the system lists them (readdir's, as the command sees them).
    [[nodiscard]] std::vector<std::string> listing_order() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(experts)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
    /// Every file left is one of ours, whole.
    [[nodiscard]] std::vector<std::string> left_whole() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(experts)) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(platform::read_whole_file(e.path().string()), content(name)) << name;
            names.push_back(name);
        }
        std::ranges::sort(names);
        return names;
    }
};

const CommandEnv kEnv{};

// A running terminal keeps its EA open: on POSIX the name goes, and the open file stays whole
// for whoever holds it.
TEST(UninstallFaults, FileHeldOpen) {
    Terminal t;
    std::ifstream held(t.at("Vellomark-MT5-EA_v1.ex5"), std::ios::binary);
    ASSERT_TRUE(held);
    EXPECT_EQ(uninstall_ea(kEnv, t.path), "Deleted 4 file(s)");
    EXPECT_TRUE(t.left_whole().empty());
    const std::string seen{std::istreambuf_iterator<char>(held), {}};
    EXPECT_EQ(seen, Terminal::content("Vellomark-MT5-EA_v1.ex5"));
}

// A file that cannot be deleted (the POSIX stand-in for one held open without sharing) stops the
// command: what came before it in the listing is gone, it and the rest stay whole.
TEST(UninstallFaults, FileThatCannotBeDeleted) {
    Terminal t;
    const auto order = t.listing_order();
    const std::string blocker = order[2];
    Immutable lock(t.at(blocker));
    if (!lock.done()) GTEST_SKIP() << "cannot make a file immutable here (needs root)";
    const auto result = uninstall_ea(kEnv, t.path);
    lock.release();
    EXPECT_EQ(result.error(),
              "Failed to delete " + blocker + ": Operation not permitted (os error 1)");
    std::vector<std::string> expected(order.begin() + 2, order.end());
    std::ranges::sort(expected);
    EXPECT_EQ(t.left_whole(), expected);
}

// A folder that refuses deletions: the first product file stops the command and every file stays.
TEST(UninstallFaults, FolderThatRefusesDeletions) {
    Terminal t;
    const auto order = t.listing_order();
    std::string expected;
    std::optional<Immutable> lock;
    if (::geteuid() == 0) {
        lock.emplace(t.experts);
        if (!lock->done()) GTEST_SKIP() << "cannot make a folder immutable here";
        expected = "Failed to delete " + order[0] + ": Operation not permitted (os error 1)";
    } else {
        fs::permissions(t.experts, fs::perms::owner_read | fs::perms::owner_exec);
        expected = "Failed to delete " + order[0] + ": Permission denied (os error 13)";
    }
    const auto result = uninstall_ea(kEnv, t.path);
    lock.reset();
    fs::permissions(t.experts, fs::perms::owner_all);
    EXPECT_EQ(result.error(), expected);
    auto all = t.files;
    std::ranges::sort(all);
    EXPECT_EQ(t.left_whole(), all);
}

}  // namespace
}  // namespace vellomark::mt5
