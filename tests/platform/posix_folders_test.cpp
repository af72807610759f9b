// The roaming folder inside the Wine prefix, and the temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/folders.h"
#include "platform/posix/wine_folders.h"
#include "temp_folder.h"

namespace vellomark::platform {
namespace {

using posix::WineInputs;
using vellomark::testing::TempFolder;

// An empty optional expects that no folder can be derived from the inputs.
struct Case {
    std::string_view name;
    WineInputs in;
    std::optional<std::string> roaming;
    std::optional<std::string> temp;
};

TEST(WineFolders, ComeFromThePrefixAndTheUserName) {
    // The prefix, when set and not empty, wins over home even when ~/.mt5 is a prefix. Without a
    // prefix, home/.mt5 is used when it is a prefix, else home/.wine. Both results are
    // <prefix>/drive_c/users/<user>/ followed by AppData/Roaming or Temp. A trailing slash on the
    // prefix adds no second one. A missing or empty user name, or no usable prefix and no usable
    // home, gives no folder.
    const Case cases[] = {
        {"prefix wins",
         {.wine_prefix = "/opt/mt5",
          .home = "/home/ann",
          .user_name = "ann",
          .home_mt5_is_prefix = true},
         "/opt/mt5/drive_c/users/ann/AppData/Roaming",
         "/opt/mt5/drive_c/users/ann/Temp"},
        {"prefix with slash",
         {.wine_prefix = "/opt/mt5/", .home = {}, .user_name = "ann"},
         "/opt/mt5/drive_c/users/ann/AppData/Roaming",
         "/opt/mt5/drive_c/users/ann/Temp"},
        {"the installer's prefix in ~/.mt5",
         {.wine_prefix = {}, .home = "/home/ann", .user_name = "ann", .home_mt5_is_prefix = true},
         "/home/ann/.mt5/drive_c/users/ann/AppData/Roaming",
         "/home/ann/.mt5/drive_c/users/ann/Temp"},
        {"default prefix",
         {.wine_prefix = {}, .home = "/home/ann", .user_name = "ann"},
         "/home/ann/.wine/drive_c/users/ann/AppData/Roaming",
         "/home/ann/.wine/drive_c/users/ann/Temp"},
        {"empty prefix counts as none",
         {.wine_prefix = "", .home = "/root", .user_name = "root"},
         "/root/.wine/drive_c/users/root/AppData/Roaming",
         "/root/.wine/drive_c/users/root/Temp"},
        {"no user name", {.wine_prefix = "/opt/mt5", .home = "/home/ann", .user_name = {}}, {}, {}},
        {"empty user name", {.wine_prefix = "/opt/mt5", .home = {}, .user_name = ""}, {}, {}},
        {"no prefix, no home", {.wine_prefix = {}, .home = {}, .user_name = "ann"}, {}, {}},
        {"empty home", {.wine_prefix = {}, .home = "", .user_name = "ann"}, {}, {}},
    };
    // Both functions take the same inputs and fail in the same cases.
    for (const Case& c : cases) {
        EXPECT_EQ(posix::wine_roaming_folder(c.in), c.roaming) << c.name;
        EXPECT_EQ(posix::wine_temp_folder(c.in), c.temp) << c.name;
    }
}

/// Sets or clears one environment variable for the life of a test and puts it back after.
class ScopedEnv {
  public:
    // The old value is saved before the change so the destructor can restore it; a null value
    // unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable when it was unset at construction, so the
    // process environment is left as it was found.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    // Holds no value when the variable was unset at construction.
    std::optional<std::string> old_;
};

TEST(UserFolders, UseWineprefixFromTheEnvironment) {
    ScopedEnv prefix("WINEPREFIX", "/srv/prefix");
    const auto roaming = roaming_app_data_folder();
    const auto temp = temp_folder();
    ASSERT_TRUE(roaming && temp);
    EXPECT_TRUE(roaming->starts_with("/srv/prefix/drive_c/users/")) << *roaming;
    EXPECT_TRUE(roaming->ends_with("/AppData/Roaming")) << *roaming;
    // Cutting "Temp" from the temp path and "AppData/Roaming" from the roaming path must leave the
    // same user folder, e.g. "/srv/prefix/drive_c/users/ann/" for both.
    EXPECT_EQ(temp->substr(0, temp->size() - 4),
              roaming->substr(0, roaming->size() - std::string_view("AppData/Roaming").size()));
    EXPECT_TRUE(temp->ends_with("/Temp")) << *temp;
}

// Without $WINEPREFIX: ~/.mt5 when it holds a prefix (a "drive_c" folder), else ~/.wine; the
// shared TMPDIR is never the temporary folder.
TEST(UserFolders, TakeTheMt5PrefixInTheHomeFolderWhenItIsOne) {
    // HOME points at an empty fresh folder and WINEPREFIX is unset, so only what is placed in that
    // folder decides the prefix.
    TempFolder home;
    ScopedEnv prefix("WINEPREFIX", nullptr);
    ScopedEnv home_env("HOME", home.path().c_str());
    // TMPDIR is set to a real folder to show that temp_folder still answers from inside the
    // prefix.
    ScopedEnv tmpdir("TMPDIR", "/tmp");
    // A .mt5 folder without drive_c is not a prefix yet, so both folders come from ~/.wine.
    home.file(".mt5/not-a-prefix-yet");
    EXPECT_TRUE(roaming_app_data_folder()->starts_with(home.path() + "/.wine/drive_c/users/"));
    EXPECT_TRUE(temp_folder()->starts_with(home.path() + "/.wine/drive_c/users/"));
    // Once drive_c exists, the next calls answer ~/.mt5, so the choice is made again on each call
    // and not kept from the first.
    home.folder(".mt5/drive_c");
    EXPECT_TRUE(roaming_app_data_folder()->starts_with(home.path() + "/.mt5/drive_c/users/"));
    EXPECT_TRUE(temp_folder()->starts_with(home.path() + "/.mt5/drive_c/users/"));
}

}  // namespace
}  // namespace vellomark::platform
