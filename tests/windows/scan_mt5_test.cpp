// scan_mt5 over terminal folders in the roaming folder that the system reports.
#include "mt5/scan_mt5.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <vector>

#include "links.h"
#include "mt5/terminal_json.h"
#include "mt5/uninstall_ea.h"
#include "platform/fs.h"
#include "roaming_fixture.h"
#include "win_fixture.h"

namespace vellomark::mt5 {
namespace {

using vellomark::testing::narrow;
using vellomark::testing::RoamingTerminals;
using vellomark::testing::running_under_wine;
using vellomark::testing::utf16le_with_mark;
using vellomark::testing::wide;

// Skips the test when the fixture reports the roaming folder as unusable, leaving a folder already
// there untouched.
#define REQUIRE_FRESH_ROAMING(r) \
    if (!(r).usable()) GTEST_SKIP() << "the roaming folder holds a MetaQuotes folder already"

/// Folder names of `folder` in the order FindFirstFileW gives them, dots left out.
std::vector<std::string> system_order(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    // As in the listing test: every entry of the folder except the dot entries, in the system's
    // order, and an empty list when the folder cannot be searched.
    const HANDLE find = ::FindFirstFileW(wide(folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(narrow(name));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
}

/// A path as a JSON string body: each backslash doubled.
std::string json_path(std::string_view path) {
    // Escapes only backslashes, so "C:\a" becomes "C:\\a"; every other character passes through
    // unchanged.
    std::string out;
    for (const char c : path) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A terminal id with multi-byte UTF-8 characters, used as a folder name and expected back in the
// JSON.
const std::string kCafe = "caf\xC3\xA9-\xF0\x9F\x98\x80";

TEST(ScanMt5, NoTerminalsFolderIsTheEmptyList) {
    RoamingTerminals r;
    REQUIRE_FRESH_ROAMING(r);
    auto found = scan_mt5(CommandEnv{});
    ASSERT_TRUE(found) << found.error();
    // With no terminals folder at all, the scan succeeds and serializes to an empty JSON array.
    EXPECT_EQ(terminal_list_json(*found), "[]");
    // Creating only the parent folder still yields an empty result rather than an error.
    vellomark::testing::make_folders(r.metaquotes());
    found = scan_mt5(CommandEnv{});
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(found->empty());
}

TEST(ScanMt5, TerminalAsAFileFailsWithTheSystemText) {
    RoamingTerminals r;
    REQUIRE_FRESH_ROAMING(r);
    vellomark::testing::make_folders(r.metaquotes());
    vellomark::testing::write_file(r.terminals(), "not a folder");
    // The listing error comes from list_folder itself, so the expected scan message matches
    // whatever the system reports.
    auto listing = platform::list_folder(r.terminals());
    ASSERT_FALSE(listing);
    EXPECT_EQ(scan_mt5(CommandEnv{}).error(),
              "Failed to read terminals directory: " + listing.error());
    // Windows and Wine differ in the code they give for listing a file, the same split the listing
    // test checks.
    EXPECT_TRUE(
        listing.error().ends_with(running_under_wine() ? " (os error 123)" : " (os error 267)"))
        << listing.error();
}

TEST(ScanMt5, ListsTerminalsWithNamesFromOriginAndVersionsInListingOrder) {
    RoamingTerminals r;
    REQUIRE_FRESH_ROAMING(r);
    const std::string broker = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
    r.folder(broker + "\\MQL5\\Experts");
    // origin.txt is UTF-16LE with a byte order mark. The expected name below is its last path
    // component, quotes kept, with the trailing backslash and line break dropped.
    r.file(broker + "\\origin.txt",
           utf16le_with_mark(L"C:\\Program Files\\Broker \"One\" Terminal\\\r\n"));
    r.file(broker + "\\MQL5\\Experts\\Vellomark-MT5-EA_v1.9.ex5");
    // With both v1.9 and v1.10 present, the expected installed_version is "1.9".
    r.file(broker + "\\MQL5\\Experts\\Vellomark-MT5-EA_v1.10.ex5");
    r.file(broker + "\\MQL5\\Experts\\Vellomark-MT5-DLL_v2.0.dll");
    // Test has MQL5 only as a file and no origin.txt. It is expected as a terminal with a fallback
    // name built around its id, and as not installed.
    r.folder("Test");
    r.file("Test\\MQL5");  // a file named MQL5 is enough
    r.folder(kCafe + "\\MQL5\\Experts");
    r.file(kCafe + "\\origin.txt",
           utf16le_with_mark(L"D:\\\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430\\MT5"));
    // A file with nothing after "_v" gives an installed version of the empty string rather than
    // null; the read-only attribute does not hide it.
    r.file(kCafe + "\\MQL5\\Experts\\Vellomark-MT5-EA_v.ex5", "x", FILE_ATTRIBUTE_READONLY);
    // Folders without MQL5, plain files and the stray origin.txt are not terminals and have no
    // expected object.
    r.folder("NoMql5\\Profiles");
    r.file("PlainFile");
    r.file("origin.txt");
    const std::string elsewhere = r.metaquotes() + "\\Elsewhere";
    // Elsewhere lies beside the terminals folder, so a scan can reach it only through the
    // junction.
    vellomark::testing::make_folders(elsewhere + "\\MQL5");
    // Where the system can make them, a link and a junction to a terminal are not listed.
    vellomark::testing::make_folder_symlink(r.at("Link"), r.at("Test"));
    if (!vellomark::testing::make_junction(r.at("Junction"), elsewhere)) {
        // Removes whatever a failed junction attempt left, so no plain folder named Junction is
        // scanned.
        vellomark::testing::remove_tree(r.at("Junction"));
    }

    const std::map<std::string, std::string> objects = {
        {broker, R"({"id":")" + broker + R"(","name":"Broker \"One\" Terminal","path":")" +
                     json_path(r.at(broker)) +
                     R"(","is_installed":true,"installed_version":"1.9"})"},
        {"Test", R"j({"id":"Test","name":"MetaTrader 5 (Test)","path":")j" +
                     json_path(r.at("Test")) +
                     R"j(","is_installed":false,"installed_version":null})j"},
        {kCafe, R"({"id":")" + kCafe + R"(","name":"MT5","path":")" + json_path(r.at(kCafe)) +
                    R"(","is_installed":true,"installed_version":""})"},
    };
    std::string expected = "[";
    // Expected objects are joined in the system's listing order, skipping ids that are not
    // terminals, so the test does not fix an order of its own.
    for (const std::string& id : system_order(r.terminals())) {
        if (!objects.contains(id)) continue;
        // A comma goes before every object except the first, detected by expected being longer
        // than "[".
        expected += (expected.size() > 1 ? "," : "") + objects.at(id);
    }
    expected += "]";

    auto found = scan_mt5(CommandEnv{});
    ASSERT_TRUE(found) << found.error();
    // Only three of the folders count as terminals.
    EXPECT_EQ(found->size(), 3u);
    EXPECT_EQ(terminal_list_json(*found), expected);
}

// The page hands the scanned path back to uninstall_ea; the next scan shows nothing installed.
TEST(ScanMt5, ATerminalsRecordedPathServesTheRemoval) {
    RoamingTerminals r;
    REQUIRE_FRESH_ROAMING(r);
    r.folder("T1\\MQL5\\Experts");
    r.file("T1\\MQL5\\Experts\\Vellomark-MT5-EA_v1.2.ex5");
    r.file("T1\\MQL5\\Experts\\Vellomark-MT5-DLL_v1.2.dll");
    r.file("T1\\MQL5\\Experts\\Other.ex5");
    auto before = scan_mt5(CommandEnv{});
    ASSERT_TRUE(before && before->size() == 1);
    EXPECT_EQ((*before)[0].installed_version, "1.2");

    // Two files are deleted, the EA and the DLL of version 1.2; Other.ex5 stays, as the final
    // listing checks.
    EXPECT_EQ(uninstall_ea(CommandEnv{}, (*before)[0].path), "Deleted 2 file(s)");
    auto after = scan_mt5(CommandEnv{});
    ASSERT_TRUE(after && after->size() == 1);
    EXPECT_FALSE((*after)[0].is_installed);
    EXPECT_EQ(system_order(r.at("T1\\MQL5\\Experts")), std::vector<std::string>{"Other.ex5"});
}

}  // namespace
}  // namespace vellomark::mt5
