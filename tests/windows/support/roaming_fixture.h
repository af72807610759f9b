/// @brief Terminal folders made in the user's real roaming folder (of a fresh Wine prefix).
#pragma once

#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <string_view>

#include "win_fixture.h"

namespace vellomark::testing {

/// "MetaQuotes\Terminal" under the roaming folder that SHGetKnownFolderPath reports. It refuses
/// (`usable` false) when a MetaQuotes folder is there already: that one is not the tests' to
/// touch. What it made is removed at the end.
class RoamingTerminals {
  public:
    RoamingTerminals() {
        wchar_t* raw = nullptr;
        if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw) == S_OK) {
            roaming_ = narrow(raw);
        }
        ::CoTaskMemFree(raw);
        usable_ = !roaming_.empty() && !exists_no_follow(metaquotes());
    }
    RoamingTerminals(const RoamingTerminals&) = delete;
    RoamingTerminals& operator=(const RoamingTerminals&) = delete;
    ~RoamingTerminals() {
        if (usable_) remove_tree(metaquotes());
    }

    [[nodiscard]] bool usable() const { return usable_; }
    [[nodiscard]] std::string metaquotes() const { return roaming_ + "\\MetaQuotes"; }
    [[nodiscard]] std::string terminals() const { return metaquotes() + "\\Terminal"; }
    [[nodiscard]] std::string at(std::string_view relative) const {
        return terminals() + "\\" + std::string(relative);
    }
    std::string folder(std::string_view relative) const {
        make_folders(at(relative));
        return at(relative);
    }
    void file(std::string_view relative, std::string_view content = "x",
              DWORD attributes = FILE_ATTRIBUTE_NORMAL) const {
        write_file(at(relative), content, attributes);
    }

  private:
    std::string roaming_;
    bool usable_ = false;
};

/// origin.txt as MetaTrader 5 writes it: UTF-16LE behind a byte-order mark.
inline std::string utf16le_with_mark(std::wstring_view text) {
    std::string bytes = "\xFF\xFE";
    for (const wchar_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    return bytes;
}

}  // namespace vellomark::testing
