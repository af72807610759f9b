/*
 * Works out the Wine prefix and the per-user folders inside it from a WineInputs value, and builds
 * that value for the running process. current_wine_inputs reads the environment and the password
 * database and probes home + "/.mt5" on disk. wine_prefix_folder and the user folders use only the
 * inputs they are given, and non_empty treats an empty string as absent at each step.
 */
#include "platform/posix/wine_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/join_rules.h"

namespace vellomark::platform::posix {
namespace {

std::optional<std::string> non_empty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return non_empty(std::string(value));
}

struct PasswdEntry {
    std::optional<std::string> name;
    std::optional<std::string> home;
};

PasswdEntry own_passwd_entry() {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // When sysconf gives no size hint, 16384 bytes are used; if getpwuid_r fails (for example,
    // with a too-small buffer) or finds no entry, both fields stay empty.
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    PasswdEntry out;
    if (entry.pw_name != nullptr) out.name = non_empty(std::string(entry.pw_name));
    if (entry.pw_dir != nullptr) out.home = non_empty(std::string(entry.pw_dir));
    return out;
}

/// A Wine prefix has its C: drive in "drive_c".
bool holds_wine_prefix(const std::string& folder) {
    struct stat info {};
    return ::stat(join_posix(folder, "drive_c").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> user_folder(const WineInputs& inputs,
                                       std::initializer_list<std::string_view> below) {
    const auto user = non_empty(inputs.user_name);
    const auto prefix = wine_prefix_folder(inputs);
    // Both a user name and a prefix are needed; for user "user" and prefix "/home/user/.wine",
    // below {"Temp"} gives "/home/user/.wine/drive_c/users/user/Temp".
    if (!user || !prefix) return std::nullopt;
    std::string folder = join_posix(join_posix(join_posix(*prefix, "drive_c"), "users"), *user);
    for (const std::string_view part : below) folder = join_posix(folder, part);
    return folder;
}

}  // namespace

std::optional<std::string> wine_prefix_folder(const WineInputs& inputs) {
    if (const auto wine_prefix = non_empty(inputs.wine_prefix)) return wine_prefix;
    const auto home = non_empty(inputs.home);
    if (!home) return std::nullopt;
    return join_posix(*home, inputs.home_mt5_is_prefix ? ".mt5" : ".wine");
}

std::optional<std::string> wine_roaming_folder(const WineInputs& inputs) {
    return user_folder(inputs, {"AppData", "Roaming"});
}

std::optional<std::string> wine_temp_folder(const WineInputs& inputs) {
    return user_folder(inputs, {"Temp"});
}

WineInputs current_wine_inputs() {
    const PasswdEntry passwd = own_passwd_entry();
    WineInputs inputs{.wine_prefix = environment("WINEPREFIX"),
                      .home = environment("HOME"),
                      .user_name = passwd.name};
    // HOME comes before the database's home, while for the login name the order is reversed:
    // database first, then USER.
    if (!inputs.home) inputs.home = passwd.home;
    if (!inputs.user_name) inputs.user_name = environment("USER");
    // The disk is probed only when a home is known; a .mt5 that is a file, or a folder without
    // drive_c, leaves this false.
    inputs.home_mt5_is_prefix = inputs.home && holds_wine_prefix(join_posix(*inputs.home, ".mt5"));
    return inputs;
}

}  // namespace vellomark::platform::posix
