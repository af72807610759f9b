/*
 * Builds the Wine roaming application data folder from a WineRoamingInputs value, and gathers that
 * value for the running process. The prefix here is only WINEPREFIX or home + "/.wine", and the
 * file system is never probed.
 */
#include "platform/posix/wine_roaming.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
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
    // When sysconf gives no size hint, 16384 bytes are used; if getpwuid_r fails or finds no
    // entry, both fields stay empty.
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

}  // namespace

std::optional<std::string> wine_roaming_folder(const WineRoamingInputs& inputs) {
    const auto user = non_empty(inputs.user_name);
    // The user name is checked before the prefix, so a missing name answers nothing even when
    // WINEPREFIX is set.
    if (!user) return std::nullopt;
    std::string prefix;
    if (const auto wine_prefix = non_empty(inputs.wine_prefix)) {
        prefix = *wine_prefix;
    } else if (const auto home = non_empty(inputs.home)) {
        prefix = join_posix(*home, ".wine");
    } else {
        return std::nullopt;
    }
    std::string folder = join_posix(prefix, "drive_c");
    // With WINEPREFIX "/opt/w" and user "user", this gives
    // "/opt/w/drive_c/users/user/AppData/Roaming".
    for (const std::string_view part : {std::string_view("users"), std::string_view(*user),
                                        std::string_view("AppData"), std::string_view("Roaming")}) {
        folder = join_posix(folder, part);
    }
    return folder;
}

WineRoamingInputs current_wine_roaming_inputs() {
    const PasswdEntry passwd = own_passwd_entry();
    WineRoamingInputs inputs{.wine_prefix = environment("WINEPREFIX"),
                             .home = environment("HOME"),
                             .user_name = passwd.name};
    // HOME comes before the database's home, while the database's login name comes before USER.
    if (!inputs.home) inputs.home = passwd.home;
    if (!inputs.user_name) inputs.user_name = environment("USER");
    return inputs;
}

}  // namespace vellomark::platform::posix
