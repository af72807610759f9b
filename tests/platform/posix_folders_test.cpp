// The roaming folder inside the Wine prefix, and the temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/folders.h"
#include "platform/posix/wine_roaming.h"

namespace vellomark::platform {
namespace {

using posix::WineRoamingInputs;

struct Case {
    std::string_view name;
    WineRoamingInputs in;
    std::optional<std::string> out;
};

TEST(WineRoamingFolder, ComesFromThePrefixOrHomeAndTheUserName) {
    const Case cases[] = {
        {"prefix wins",
         {.wine_prefix = "/opt/mt5", .home = "/home/ann", .user_name = "ann"},
         "/opt/mt5/drive_c/users/ann/AppData/Roaming"},
        {"prefix with slash",
         {.wine_prefix = "/opt/mt5/", .home = {}, .user_name = "ann"},
         "/opt/mt5/drive_c/users/ann/AppData/Roaming"},
        {"default prefix",
         {.wine_prefix = {}, .home = "/home/ann", .user_name = "ann"},
         "/home/ann/.wine/drive_c/users/ann/AppData/Roaming"},
        {"empty prefix counts as none",
         {.wine_prefix = "", .home = "/root", .user_name = "root"},
         "/root/.wine/drive_c/users/root/AppData/Roaming"},
        {"no user name", {.wine_prefix = "/opt/mt5", .home = "/home/ann", .user_name = {}}, {}},
        {"empty user name", {.wine_prefix = "/opt/mt5", .home = {}, .user_name = ""}, {}},
        {"no prefix, no home", {.wine_prefix = {}, .home = {}, .user_name = "ann"}, {}},
        {"empty home", {.wine_prefix = {}, .home = "", .user_name = "ann"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(posix::wine_roaming_folder(c.in), c.out) << c.name;
    }
}

/// Sets or clears one environment variable for the life of a test and puts it back after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RoamingAppDataFolder, UsesWineprefixFromTheEnvironment) {
    ScopedEnv prefix("WINEPREFIX", "/srv/prefix");
    const auto folder = roaming_app_data_folder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->starts_with("/srv/prefix/drive_c/users/")) << *folder;
    EXPECT_TRUE(folder->ends_with("/AppData/Roaming")) << *folder;
}

TEST(TempFolderLookup, IsTmpdirOrElseSlashTmp) {
    {
        ScopedEnv tmpdir("TMPDIR", "/var/tmp/mine");
        EXPECT_EQ(temp_folder(), "/var/tmp/mine");
    }
    {
        ScopedEnv tmpdir("TMPDIR", "");
        EXPECT_EQ(temp_folder(), "/tmp");
    }
    {
        ScopedEnv tmpdir("TMPDIR", nullptr);
        EXPECT_EQ(temp_folder(), "/tmp");
    }
}

}  // namespace
}  // namespace vellomark::platform
