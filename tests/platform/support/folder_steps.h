/// @brief Steps the folder tests of both systems take through platform/folder.h.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/folder.h"

namespace vellomark::testing {

inline std::span<const std::byte> bytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

/// The folder at `path`, or a failure of the test and nothing.
inline std::unique_ptr<platform::Folder> open_or_fail(const std::string& path) {
    auto folder = platform::open_folder(path);
    EXPECT_TRUE(folder) << path << ": " << folder.error();
    return folder ? std::move(*folder) : nullptr;
}

/// A file written through the folder under a staging name; its name.
inline std::string stage(platform::Folder& folder, std::string_view content) {
    auto made = folder.create_staging_file();
    EXPECT_TRUE(made) << made.error();
    if (!made) return {};
    EXPECT_TRUE(made->file->write(bytes(content)));
    EXPECT_TRUE(made->file->close());
    return made->name;
}

}  // namespace vellomark::testing
