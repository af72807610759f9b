// Removal under faults: a product file held open, one that cannot be deleted, a folder that refuses
// deletions. Files are deleted whole or left whole, never emptied or cut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "mt5/uninstall_ea.h"
#include "platform/fs.h"
#include "temp_folder.h"

namespace vellomark::mt5 {
namespace {

namespace fs = std::filesystem;
using vellomark::testing::TempFolder;

/// Sets or clears the immutable attribute; false when the file system or the user cannot.
bool set_immutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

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
    /// Entry names in the order the system lists them.
    [[nodiscard]] std::vector<std::string> listing_order() const {
        std::vector<std::string> names;
        auto listing = platform::list_folder(experts);
        platform::DirEntry entry;
        while (listing && (*listing)->next(entry)) names.push_back(entry.name);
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
    if (!set_immutable(t.at(blocker), true)) {
        GTEST_SKIP() << "cannot make a file immutable here (needs root)";
    }
    const auto result = uninstall_ea(kEnv, t.path);
    set_immutable(t.at(blocker), false);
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
    bool locked = false;
    if (::geteuid() == 0) {
        locked = set_immutable(t.experts, true);
        if (!locked) GTEST_SKIP() << "cannot make a folder immutable here";
        expected = "Failed to delete " + order[0] + ": Operation not permitted (os error 1)";
    } else {
        fs::permissions(t.experts, fs::perms::owner_read | fs::perms::owner_exec);
        expected = "Failed to delete " + order[0] + ": Permission denied (os error 13)";
    }
    const auto result = uninstall_ea(kEnv, t.path);
    if (locked) set_immutable(t.experts, false);
    fs::permissions(t.experts, fs::perms::owner_all);
    EXPECT_EQ(result.error(), expected);
    auto all = t.files;
    std::ranges::sort(all);
    EXPECT_EQ(t.left_whole(), all);
}

}  // namespace
}  // namespace vellomark::mt5
