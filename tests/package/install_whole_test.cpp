// An installation is whole or changes nothing: a file that cannot be put in place after the
// earlier ones were puts them back; runs killed while they worked leave nothing behind once the
// next run in that folder ends; and the Experts and cache folders, once opened, are the ones
// used, even when swapped for a link while the package downloads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "mt5/uninstall_ea.h"
#include "net/support/http_server.h"
#include "package/download_package.h"
#include "package/install_ea.h"
#include "platform/fs.h"
#include "platform/staging_name.h"
#include "platform/support/child_run.h"
#include "platform/support/temp_folder.h"

namespace vellomark::package {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vellomark::testing::kUnprivilegedId;
using vellomark::testing::run_in_child;
using vellomark::testing::TempFolder;

/// Every name in `folder` with its content, sorted; a staging file shows as "(staging)".
std::vector<std::string> contents(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (platform::is_staging_name(name)) {
            names.push_back("(staging)");
        } else if (entry.is_regular_file()) {
            names.push_back(name + "=" + platform::read_whole_file(entry.path().string()).value());
        } else {
            names.push_back(name + "/");
        }
    }
    std::ranges::sort(names);
    return names;
}

std::string answer_of(const std::expected<std::string, std::string>& result) {
    return result ? *result : result.error();
}

/// A terminal folder, and a package that python's zipfile writes into the cache.
class InstallWhole : public ::testing::Test {
  protected:
    std::string terminal() const { return temp_.at("terminal"); }
    std::string experts() const { return temp_.at("terminal/MQL5/Experts"); }
    std::string cache() const { return temp_.at("tmp/vellomark-manager"); }
    std::string cached(std::string_view version = "1") const {
        return cache() + "/Vellomark-MT5-EA_v" + std::string(version) + ".zip";
    }
    /// A package of the given entries written to `target`, deflated unless `stored`.
    void zip(const std::string& target,
             const std::vector<std::pair<std::string, std::string>>& entries, bool stored = false) {
        fs::create_directories(fs::path(target).parent_path());
        std::string program = "import zipfile\nwith zipfile.ZipFile(r'" + target + "', 'w', " +
                              (stored ? "zipfile.ZIP_STORED" : "zipfile.ZIP_DEFLATED") +
                              ") as z:\n";
        for (const auto& [name, content] : entries) {
            program += "    z.writestr('" + name + "', '" + content + "')\n";
        }
        const std::string script = temp_.file("make.py", program);
        ASSERT_EQ(std::system(("python3 '" + script + "'").c_str()), 0) << program;
    }
    std::expected<std::string, std::string> install(std::string_view url = "http://127.0.0.1:9/") {
        return download_and_install_ea(env_, terminal(), url, "1");
    }

    TempFolder temp_;
    CommandEnv env_{.temp_folder = temp_.at("tmp")};
};

struct UnplaceableCase {
    const char* label;
    /// Makes `target` impossible to replace once checked: it opens for writing, but its name
    /// cannot be taken over. Answers why not here, or "" when done.
    std::function<std::string(const std::string& experts, const std::string& target)> make;
    const char* error;
    /// Run the installation as the unprivileged user (root passes the check that fails).
    bool unprivileged = false;
    std::function<void(const std::string& target)> undo = [](const std::string&) {};
};
void PrintTo(const UnplaceableCase& c, std::ostream* out) { *out << c.label; }

const UnplaceableCase kUnplaceable[] = {
    // Root may do anything but rename over a mount point.
    {"mount_point_as_root",
     [](const std::string&, const std::string& target) -> std::string {
         if (::geteuid() != 0) return "needs root";
         const std::string source = target + ".source";
         fs::copy_file(target, source);
         if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
             return "cannot bind-mount here";
         }
         fs::remove(source);  // the mount keeps it
         return "";
     },
     "Device or resource busy (os error 16)", false,
     [](const std::string& target) { ::umount2(target.c_str(), MNT_DETACH); }},
    // A shared folder with the sticky bit: another user's file may be written, not replaced.
    {"another_users_file_in_a_sticky_folder",
     [](const std::string& experts, const std::string& target) -> std::string {
         if (::geteuid() != 0) return "needs root to hand files to another user";
         ::chmod(experts.c_str(), 01777);
         ::chmod(target.c_str(), 0666);
         for (const auto& entry : fs::directory_iterator(experts)) {
             if (entry.path() != target) ::lchown(entry.path().c_str(), kUnprivilegedId, 0);
         }
         return "";
     },
     "Operation not permitted (os error 1)", true},
};

class PutInPlaceFailure : public InstallWhole,
                          public ::testing::WithParamInterface<UnplaceableCase> {};

// A.ex5 is replaced and N.ex5 is new before C.dll cannot be put in place: A.ex5 is the old one
// again and N.ex5 is gone, and nothing staged is left.
TEST_P(PutInPlaceFailure, PutsBackWhatTheEarlierFilesReplaced) {
    const UnplaceableCase& c = GetParam();
    temp_.file("terminal/MQL5/Experts/A.ex5", "old ea");
    const std::string target = temp_.file("terminal/MQL5/Experts/C.dll", "old lib");
    ASSERT_NO_FATAL_FAILURE(zip(cached(), {{"A.ex5", "new ea"}, {"N.ex5", "n"}, {"C.dll", "lib"}}));
    if (const std::string why = c.make(experts(), target); !why.empty()) GTEST_SKIP() << why;
    if (c.unprivileged) {
        // The user reaches the terminal through folders of root's, and owns the cache.
        ::chmod(temp_.path().c_str(), 0755);
        vellomark::testing::chown_tree(temp_.at("tmp"), kUnprivilegedId);
    }

    const std::string seen =
        run_in_child({.unprivileged = c.unprivileged}, [&] { return answer_of(install()); });
    c.undo(target);
    EXPECT_EQ(seen, std::string("Failed to create C.dll: ") + c.error);
    EXPECT_THAT(contents(experts()), ElementsAre("A.ex5=old ea", "C.dll=old lib"));
}

INSTANTIATE_TEST_SUITE_P(Ways, PutInPlaceFailure, ::testing::ValuesIn(kUnplaceable),
                         [](const auto& test) { return std::string(test.param.label); });

struct KilledCase {
    const char* label;
    /// The run that is killed while it writes, in the folder that then holds its staging file.
    enum class Killed { install, download } killed;
    /// The next run, which must leave no staging file behind in either folder.
    enum class Next { install, uninstall, download } next;
    const char* answer;
};
void PrintTo(const KilledCase& c, std::ostream* out) { *out << c.label; }

const KilledCase kKilled[] = {
    {"install_then_install", KilledCase::Killed::install, KilledCase::Next::install,
     "Installed v1: A.ex5, B.dll"},
    {"install_then_uninstall", KilledCase::Killed::install, KilledCase::Next::uninstall,
     "Deleted 1 file(s)"},
    {"download_then_download", KilledCase::Killed::download, KilledCase::Next::download, "stored"},
    {"download_then_install", KilledCase::Killed::download, KilledCase::Next::install,
     "Installed v1: A.ex5, B.dll"},
};

class KilledRun : public InstallWhole, public ::testing::WithParamInterface<KilledCase> {};

// The killed run dies in a write beyond a size limit, with no clean-up of its own (as after
// kill -9); its staging file stays until the next run in that folder, as the files' owner.
TEST_P(KilledRun, LeavesNoStagingFileOnceTheNextRunEnds) {
    const KilledCase& c = GetParam();
    const std::string big(300'000, 'x');
    test::HttpServer server;
    // Stored, so that the package is as large as its content in the cache too.
    ASSERT_NO_FATAL_FAILURE(zip(temp_.at("package.zip"), {{"A.ex5", big}, {"B.dll", "lib"}}, true));
    server.on("/pkg.zip",
              test::Reply{.body = platform::read_whole_file(temp_.at("package.zip")).value()});
    temp_.file("terminal/MQL5/Experts/Vellomark-MT5-EA_v0.ex5", "installed before");
    fs::create_directories(cache());
    ::chmod(cache().c_str(), 0700);
    if (c.killed == KilledCase::Killed::install) {
        fs::copy_file(temp_.at("package.zip"), cached());
    }
    const std::string killed = run_in_child(
        {.owned_tree = temp_.path(), .file_size_limit = 100'000, .killed_at_file_size_limit = true},
        [&] { return answer_of(install(server.url("/pkg.zip"))); });
    EXPECT_THAT(killed, ::testing::StartsWith("child failed: status"));
    const std::string where = c.killed == KilledCase::Killed::install ? experts() : cache();
    ASSERT_THAT(contents(where), ::testing::Contains("(staging)")) << "not killed while writing";

    const std::string next = run_in_child({.owned_tree = temp_.path()}, [&] {
        switch (c.next) {
            case KilledCase::Next::install:
                return answer_of(install(server.url("/pkg.zip")));
            case KilledCase::Next::uninstall:
                return answer_of(mt5::uninstall_ea(env_, terminal()));
            case KilledCase::Next::download:
                break;
        }
        auto stored = download_package(env_, server.url("/pkg.zip"), "1");
        return stored ? std::string("stored") : stored.error();
    });
    EXPECT_EQ(next, c.answer);
    for (const std::string& folder : {experts(), cache()}) {
        EXPECT_THAT(contents(folder), ::testing::Not(::testing::Contains("(staging)"))) << folder;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledRun, ::testing::ValuesIn(kKilled),
                         [](const auto& test) { return std::string(test.param.label); });

// Another user who may rename entries in a parent swaps the folder for a link to one of theirs
// while the package downloads, after the folder was checked: the run goes on in the folder it
// opened (now under another name), and nothing is read from or written to theirs.
TEST_F(InstallWhole, TheExpertsFolderSwappedDuringTheDownloadIsNotFollowed) {
    temp_.file("terminal/MQL5/Experts/A.ex5", "old ea");
    temp_.folder("theirs");
    ASSERT_NO_FATAL_FAILURE(zip(temp_.at("package.zip"), {{"A.ex5", "new ea"}}));
    test::HttpServer server;
    server.on("/pkg.zip",
              test::Reply{.body = platform::read_whole_file(temp_.at("package.zip")).value(),
                          .before_answer = [&] {
                              fs::rename(experts(), temp_.at("terminal/MQL5/moved"));
                              fs::create_directory_symlink(temp_.at("theirs"), experts());
                          }});
    EXPECT_EQ(install(server.url("/pkg.zip")), "Installed v1: A.ex5");
    EXPECT_THAT(contents(temp_.at("terminal/MQL5/moved")), ElementsAre("A.ex5=new ea"));
    EXPECT_THAT(contents(temp_.at("theirs")), IsEmpty());
}

TEST_F(InstallWhole, TheCacheFolderSwappedDuringTheDownloadIsNotFollowed) {
    temp_.file("theirs/Vellomark-MT5-EA_v1.zip", "their package");
    ASSERT_NO_FATAL_FAILURE(zip(temp_.at("package.zip"), {{"A.ex5", "ea"}}));
    const std::string package = platform::read_whole_file(temp_.at("package.zip")).value();
    test::HttpServer server;
    server.on("/pkg.zip", test::Reply{.body = package, .before_answer = [&] {
                                          fs::rename(cache(), temp_.at("tmp/moved"));
                                          fs::create_directory_symlink(temp_.at("theirs"), cache());
                                      }});
    EXPECT_EQ(install(server.url("/pkg.zip")), "Installed v1: A.ex5");
    EXPECT_THAT(contents(experts()), ElementsAre("A.ex5=ea"));
    EXPECT_EQ(platform::read_whole_file(temp_.at("tmp/moved/Vellomark-MT5-EA_v1.zip")), package);
    EXPECT_THAT(contents(temp_.at("theirs")), ElementsAre("Vellomark-MT5-EA_v1.zip=their package"));
}

// A link in the Experts folder's place is refused, whatever the link leads to.
TEST_F(InstallWhole, ALinkInPlaceOfTheExpertsFolderIsRefused) {
    temp_.folder("theirs");
    temp_.folder("terminal/MQL5");
    fs::create_directory_symlink(temp_.at("theirs"), experts());
    ASSERT_NO_FATAL_FAILURE(zip(cached(), {{"A.ex5", "ea"}}));
    EXPECT_EQ(answer_of(install()),
              "Failed to create A.ex5: Too many levels of symbolic links (os error 40)");
    EXPECT_THAT(contents(temp_.at("theirs")), IsEmpty());
}

}  // namespace
}  // namespace vellomark::package
