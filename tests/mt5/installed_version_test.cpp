/*
 * Checks how the installed expert version is found in a MetaTrader 5 terminal folder.
 * ea_version_from_name is tested on single file names, and find_installed_version on temporary
 * terminal folders that terminal_with fills with entries under MQL5/Experts. Among several
 * versions the greatest by bytes must win, and folders that lack a usable Experts folder must give
 * no version.
 */
#include "mt5/installed_version.h"

#include <gtest/gtest.h>

#include <vector>

#include "temp_folder.h"

namespace vellomark::mt5 {
namespace {

using vellomark::testing::TempFolder;

TEST(EaVersionFromName, IsTheTextAfterTheFirstUnderscoreV) {
    // The cases expect the exact prefix, case included, and a lowercase ".ex5" ending, with the
    // version taken after the first "_v" anywhere in the name. So "_Pro_v2.0" gives "2.0", a later
    // "_v" stays in the version, and "_v.ex5" gives the empty version, which differs from none.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"Vellomark-MT5-EA_v1.2.3.ex5", "1.2.3"},
        {"Vellomark-MT5-EA_Pro_v2.0.ex5", "2.0"},
        {"Vellomark-MT5-EA_v1.0_v2.ex5", "1.0_v2"},
        {"Vellomark-MT5-EA_v.ex5", ""},
        {"Vellomark-MT5-EA.ex5", std::nullopt},
        {"Vellomark-MT5-EA_V1.0.ex5", std::nullopt},
        {"Vellomark-MT5-EA_v1.0.EX5", std::nullopt},
        {"Vellomark-MT5-DLL_v1.0.dll", std::nullopt},
        {"Vellomark-MT5-DLL_v1.0.ex5", std::nullopt},
        {"vellomark-MT5-EA_v1.0.ex5", std::nullopt},
        {"Vellomark-MT5-EA_v1.0.ex5.bak", std::nullopt},
        {"Other-EA_v1.0.ex5", std::nullopt},
    };
    for (const auto& [name, version] : cases) {
        // Streaming the name labels which case failed.
        EXPECT_EQ(ea_version_from_name(name), version) << name;
    }
}

/// A terminal folder whose Experts folder holds files (and folders, ending in "/") by name.
std::string terminal_with(const TempFolder& t, const std::vector<std::string_view>& names) {
    // The terminal folder is T, and its returned path is what find_installed_version is given.
    const std::string terminal = t.folder("T");
    for (const std::string_view name : names) {
        const std::string relative = "T/MQL5/Experts/" + std::string(name);
        // A trailing "/" makes a folder and anything else a file; both results are cast to void so
        // the two arms of the conditional have one type.
        name.ends_with('/') ? (void)t.folder(relative) : (void)t.file(relative, "ex5");
    }
    return terminal;
}

// what labels a case, names fill Experts and version is the expected result.
struct FolderCase {
    std::string_view what;
    std::vector<std::string_view> names;
    std::optional<std::string> version;
};

TEST(FindInstalledVersion, TakesTheBytewiseGreatestVersion) {
    const FolderCase cases[] = {
        {"1.9 beats 1.10", {"Vellomark-MT5-EA_v1.10.ex5", "Vellomark-MT5-EA_v1.9.ex5"}, "1.9"},
        {"a longer text beats its beginning",
         {"Vellomark-MT5-EA_v1.2.ex5", "Vellomark-MT5-EA_v1.2.1.ex5"},
         "1.2.1"},
        {"2.0 beats 10.0", {"Vellomark-MT5-EA_v10.0.ex5", "Vellomark-MT5-EA_v2.0.ex5"}, "2.0"},
        {"bytes above 0x7F are greatest",
         {"Vellomark-MT5-EA_v\xC3\xA9.ex5", "Vellomark-MT5-EA_vz.ex5"},
         "\xC3\xA9"},
        {"the empty version", {"Vellomark-MT5-EA_v.ex5"}, ""},
        {"libraries alone give none", {"Vellomark-MT5-DLL_v1.0.dll"}, std::nullopt},
        {"names without a version give none",
         {"Vellomark-MT5-EA.ex5", "Vellomark-MT5-EA_V1.ex5"},
         std::nullopt},
        {"a folder counts like a file", {"Vellomark-MT5-EA_v3.0.ex5/"}, "3.0"},
        {"sub-folders are not entered", {"old/Vellomark-MT5-EA_v9.ex5"}, std::nullopt},
        {"empty Experts", {}, std::nullopt},
    };
    for (const FolderCase& c : cases) {
        // Each case gets a fresh folder, and Experts is made first so the empty case still has the
        // folder.
        TempFolder t;
        t.folder("T/MQL5/Experts");
        EXPECT_EQ(find_installed_version(terminal_with(t, c.names)), c.version) << c.what;
    }
}

TEST(FindInstalledVersion, NoExpertsFolderGivesNone) {
    // It covers four shapes: no MQL5, MQL5 without Experts, Experts as a regular file, and a
    // terminal path that was never created.
    TempFolder t;
    t.folder("no-mql5");
    t.folder("no-experts/MQL5");
    t.file("experts-file/MQL5/Experts", "not a folder");
    EXPECT_EQ(find_installed_version(t.at("no-mql5")), std::nullopt);
    EXPECT_EQ(find_installed_version(t.at("no-experts")), std::nullopt);
    EXPECT_EQ(find_installed_version(t.at("experts-file")), std::nullopt);
    EXPECT_EQ(find_installed_version(t.at("missing")), std::nullopt);
}

}  // namespace
}  // namespace vellomark::mt5
