/*
 * Checks scan_mt5, which lists the terminal folders under the roaming folder's
 * MetaQuotes/Terminal. Roaming bundles a temporary roaming folder, the path of its terminals
 * folder and a CommandEnv pointing at it. Tests fill that tree and compare the TerminalInfo
 * records, or their JSON from terminal_list_json, with the expected values in the order the system
 * lists the folder. Further tests cover a folder name that is not UTF-8, an origin.txt that cannot
 * be read, the roaming folder taken from WINEPREFIX, and the error when no roaming folder exists.
 */
#include "mt5/scan_mt5.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "child_run.h"
#include "mt5/terminal_json.h"
#include "origin_bytes.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "temp_folder.h"

namespace vellomark::mt5 {
namespace {

using vellomark::testing::run_in_child;
using vellomark::testing::TempFolder;
using vellomark::testing::utf16le_with_mark;

// Setting roaming_folder overrides the system lookup of the roaming folder.
CommandEnv with_roaming(std::string folder) {
    CommandEnv env;
    env.roaming_folder = std::move(folder);
    return env;
}

/// A roaming folder with "MetaQuotes/Terminal" inside, and the surroundings that point at it.
struct Roaming {
    // Members initialise in declaration order, so temp must come first for temp.at and temp.path
    // to be usable; terminals is only a path, and the first test relies on it not existing yet.
    TempFolder temp;
    std::string terminals = temp.at("MetaQuotes/Terminal");
    CommandEnv env = with_roaming(temp.path());

    std::string terminal(std::string_view id) const {
        return temp.folder("MetaQuotes/Terminal/" + std::string(id));
    }
    void file(std::string_view relative, std::string_view content = "x") const {
        temp.file("MetaQuotes/Terminal/" + std::string(relative), content);
    }
    /// Folder names of the terminals folder in the order the system lists them.
    std::vector<std::string> listing_order() const {
        std::vector<std::string> names;
        auto listing = platform::list_folder(terminals);
        platform::DirEntry entry;
        while (listing && (*listing)->next(entry)) names.push_back(entry.name);
        return names;
    }
};

std::vector<std::string> ids_of(const std::vector<TerminalInfo>& terminals) {
    std::vector<std::string> ids;
    for (const TerminalInfo& t : terminals) ids.push_back(t.id);
    return ids;
}

TEST(ScanMt5, NoTerminalsFolderIsTheEmptyList) {
    Roaming r;
    // A missing MetaQuotes, a missing Terminal inside it and a missing roaming folder all give an
    // empty list, not an error.
    auto found = scan_mt5(r.env);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(terminal_list_json(*found), "[]");

    r.temp.folder("MetaQuotes");
    found = scan_mt5(r.env);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());

    const CommandEnv missing_roaming = with_roaming(r.temp.at("nowhere"));
    found = scan_mt5(missing_roaming);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
}

TEST(ScanMt5, TerminalAsAFileFailsWithTheSystemText) {
    Roaming r;
    r.temp.file("MetaQuotes/Terminal", "not a folder");
    // The exact wording, including the system text and error number, is pinned.
    EXPECT_EQ(scan_mt5(r.env).error(),
              "Failed to read terminals directory: Not a directory (os error 20)");
}

TEST(ScanMt5, ListsFoldersHoldingMql5AndSkipsEverythingElse) {
    Roaming r;
    // An MQL5 entry counts as a folder or a plain file alike, so both WithFolder and WithFile are
    // listed. Folders without MQL5, plain files and links to folders, inside or outside the tree,
    // are skipped.
    r.terminal("WithFolder/MQL5/Experts");
    r.file("WithFile/MQL5");
    r.terminal("NoMql5/Profiles");
    r.file("origin.txt");
    r.file("PlainFile");
    const std::string outside = r.temp.folder("elsewhere/Linked");
    r.temp.folder("elsewhere/Linked/MQL5");
    std::filesystem::create_directory_symlink(r.terminal("WithFolder"), r.terminals + "/Link");
    std::filesystem::create_directory_symlink(outside, r.terminals + "/LinkOutside");

    auto found = scan_mt5(r.env);
    ASSERT_TRUE(found) << found.error();
    std::vector<std::string> expected;
    for (const std::string& name : r.listing_order()) {
        if (name == "WithFolder" || name == "WithFile") expected.push_back(name);
    }
    EXPECT_EQ(ids_of(*found), expected);
    for (const TerminalInfo& t : *found) {
        EXPECT_EQ(t.path, r.terminals + "/" + t.id);
        // With no origin.txt the name falls back to the first 8 characters of the id.
        EXPECT_EQ(t.name, "MetaTrader 5 (" + t.id.substr(0, 8) + ")");
        EXPECT_FALSE(t.is_installed) << t.id << ": Experts is empty or missing";
        EXPECT_EQ(t.installed_version, std::nullopt);
    }
}

TEST(ScanMt5, KeepsTheListingOrderOfManyTerminals) {
    Roaming r;
    // The folders are made in scrambled order, so a match with the listing order shows the scan
    // neither sorts nor reorders.
    for (const char* id : {"C3", "A1", "E5", "B2", "D4", "F6", "0"})
        r.terminal(std::string(id) + "/MQL5");
    auto found = scan_mt5(r.env);
    ASSERT_TRUE(found);
    EXPECT_EQ(ids_of(*found), r.listing_order());
}

TEST(ScanMt5, WritesTheExactJsonForThreeTerminals) {
    Roaming r;
    const std::string a = r.terminal("A1B2C3D4E5F60718293A4B5C6D7E8F90");
    r.temp.folder("MetaQuotes/Terminal/A1B2C3D4E5F60718293A4B5C6D7E8F90/MQL5/Experts");
    // Bytewise, 1.9 beats 1.10, and the DLL is ignored.
    r.file("A1B2C3D4E5F60718293A4B5C6D7E8F90/MQL5/Experts/Vellomark-MT5-EA_v1.9.ex5");
    r.file("A1B2C3D4E5F60718293A4B5C6D7E8F90/MQL5/Experts/Vellomark-MT5-EA_v1.10.ex5");
    r.file("A1B2C3D4E5F60718293A4B5C6D7E8F90/MQL5/Experts/Vellomark-MT5-DLL_v2.0.dll");
    r.file("A1B2C3D4E5F60718293A4B5C6D7E8F90/origin.txt",
           utf16le_with_mark(u"C:\\Program Files\\Broker \"One\" Terminal\\\r\n"));
    const std::string b = r.terminal("Test");
    r.file("Test/MQL5/Experts/Vellomark-MT5-EA_v.ex5");
    const std::string c = r.terminal("Plain");
    r.terminal("Plain/MQL5/Experts");
    r.file("Plain/MQL5/Experts/Vellomark-MT5-DLL_v1.0.dll");
    r.file("Plain/origin.txt", utf16le_with_mark(u"D:\\MT5"));

    // Test has only an empty version and still counts as installed, while Plain's Experts holds
    // just a DLL, so it is not installed and its version is null. The j delimiter is needed
    // because "(Test)" followed by a quote would end a plain raw string early.
    const std::map<std::string, std::string> objects = {
        {"A1B2C3D4E5F60718293A4B5C6D7E8F90",
         R"({"id":"A1B2C3D4E5F60718293A4B5C6D7E8F90","name":"Broker \"One\" Terminal","path":")" +
             a + R"(","is_installed":true,"installed_version":"1.9"})"},
        {"Test", R"j({"id":"Test","name":"MetaTrader 5 (Test)","path":")j" + b +
                     R"j(","is_installed":true,"installed_version":""})j"},
        {"Plain", R"({"id":"Plain","name":"MT5","path":")" + c +
                      R"(","is_installed":false,"installed_version":null})"},
    };
    std::string expected = "[";
    for (const std::string& id : r.listing_order()) {
        // After "[" the size is 1, so only objects after the first get a leading comma.
        expected += (expected.size() > 1 ? "," : "") + objects.at(id);
    }
    expected += "]";

    auto found = scan_mt5(r.env);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(terminal_list_json(*found), expected);
}

// The folder's own bytes reach the system for every look inside it; only the record is UTF-8.
TEST(ScanMt5, ListsATerminalFolderWhoseNameIsNotUtf8) {
    Roaming r;
    // The byte that is not valid UTF-8 must come out as the same three bytes in the id, the path
    // and the version alike.
    const std::string folder = r.terminal("T\xFF");
    r.file("T\xFF/MQL5/Experts/Vellomark-MT5-EA_v2\xE9.ex5");
    r.file("T\xFF/origin.txt", utf16le_with_mark(u"C:\\Broker"));
    auto found = scan_mt5(r.env);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(
        terminal_list_json(*found),
        "[{\"id\":\"T\xEF\xBF\xBD\",\"name\":\"Broker\",\"path\":\"" + r.terminals +
            "/T\xEF\xBF\xBD\",\"is_installed\":true,\"installed_version\":\"2\xEF\xBF\xBD\"}]");
}

// Whatever "origin.txt" is, the scan reads it only when it is a regular file it may read, and
// never waits on it: anything else gives the fallback name.
TEST(ScanMt5, AnOriginTxtThatIsNoReadableFileGivesTheFallback) {
    Roaming r;
    r.terminal("Fifo/MQL5");
    // The test stops at once if the FIFO cannot be made.
    ASSERT_EQ(::mkfifo((r.terminals + "/Fifo/origin.txt").c_str(), 0600), 0);
    r.terminal("Folder/MQL5");
    r.terminal("Folder/origin.txt");
    r.terminal("Device/MQL5");
    // Here origin.txt is a link to a character device, not a regular file.
    std::filesystem::create_symlink("/dev/zero", r.terminals + "/Device/origin.txt");
    r.terminal("Locked/MQL5");
    r.file("Locked/origin.txt", utf16le_with_mark(u"C:\\Secret"));
    ::chmod((r.terminals + "/Locked/origin.txt").c_str(), 0);
    const std::string seen = run_in_child({.owned_tree = r.temp.path()}, [&] {
        auto found = scan_mt5(r.env);
        if (!found) return found.error();
        std::map<std::string, std::string> names;
        // std::map orders by id, so the output does not depend on listing order.
        for (const TerminalInfo& t : *found) names[t.id] = t.name;
        std::string out;
        for (const auto& [id, name] : names) out += id + ": " + name + "\n";
        return out;
    });
    EXPECT_EQ(seen,
              "Device: MetaTrader 5 (Device)\nFifo: MetaTrader 5 (Fifo)\n"
              "Folder: MetaTrader 5 (Folder)\nLocked: MetaTrader 5 (Locked)\n");
}

TEST(ScanMt5, WithoutAnOverrideAsksTheSystemForTheRoamingFolder) {
    TempFolder prefix;
    // The old WINEPREFIX is saved so it can be restored afterwards.
    const char* old = std::getenv("WINEPREFIX");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("WINEPREFIX", prefix.path().c_str(), 1);
    const auto roaming = platform::roaming_app_data_folder();
    std::optional<std::expected<std::vector<TerminalInfo>, std::string>> found;
    if (roaming) {
        std::filesystem::create_directories(*roaming + "/MetaQuotes/Terminal/T/MQL5");
        // With no override in CommandEnv, scan_mt5 must reach the same folder the platform lookup
        // found.
        found = scan_mt5(CommandEnv{});
    }
    // The variable is restored before any ASSERT can return early and leave it changed.
    saved ? ::setenv("WINEPREFIX", saved->c_str(), 1) : ::unsetenv("WINEPREFIX");
    ASSERT_TRUE(roaming);
    ASSERT_TRUE(found && *found);
    ASSERT_EQ((*found)->size(), 1u);
    // The one terminal must sit under the roaming folder the system reported.
    EXPECT_EQ((**found)[0].path, *roaming + "/MetaQuotes/Terminal/T");
}

// With no user name anywhere there is no roaming folder. Only root can become a user the
// password database does not know, so the check runs in a child process as such a user.
TEST(ScanMt5, NoRoamingFolderFails) {
    // Without root, switching to another user fails, so the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unknown user";
    // The body runs in a separate death-test process, so dropping privileges leaves the test
    // runner unchanged. setgid comes before setuid because a process that is no longer root cannot
    // change its group. Exit code 2 marks a failed switch, 1 a wrong result, and only 0 passes.
    EXPECT_EXIT(
        {
            ::unsetenv("USER");
            ::unsetenv("WINEPREFIX");
            if (::setgid(64999) != 0 || ::setuid(64999) != 0) std::_Exit(2);
            const auto result = scan_mt5(CommandEnv{});
            std::_Exit(!result && result.error() == "Could not find AppData directory" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vellomark::mt5
