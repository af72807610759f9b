#include "package/staged_files.h"

#include <array>

#include "platform/fs.h"
#include "platform/paths.h"

namespace vellomark::package {

StagedFiles::~StagedFiles() {
    for (const Staged& file : staged_) (void)platform::delete_file(file.path);
}

std::expected<void, std::string> StagedFiles::stage(zip::ZipEntry& entry, const std::string& name) {
    // Before anything of the entry is written: a read-only file, a folder or a file held open
    // without sharing fails here, with the create step's text.
    std::string target = platform::join(folder_, name);
    if (auto replaceable = platform::check_replaceable(target); !replaceable) {
        return std::unexpected("Failed to create " + name + ": " + replaceable.error());
    }
    auto made = platform::create_new_file_in(folder_);
    if (!made) return std::unexpected("Failed to create " + name + ": " + made.error());

    const auto fail = [&](const std::string& text) -> std::expected<void, std::string> {
        made->file.reset();
        (void)platform::delete_file(made->path);
        return std::unexpected("Failed to extract " + name + ": " + text);
    };
    std::array<std::byte, 8192> piece{};
    while (true) {
        auto n = entry.read(piece);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        if (auto written = made->file->write(std::span(piece).first(*n)); !written) {
            return fail(written.error());
        }
    }
    made->file->begin_writeback();
    if (auto closed = made->file->close(); !closed) return fail(closed.error());
    staged_.push_back({.path = std::move(made->path), .target = std::move(target), .name = name});
    return {};
}

std::expected<void, std::string> StagedFiles::put_in_place() {
    std::vector<Staged> staged = std::move(staged_);
    staged_.clear();
    for (std::size_t i = 0; i < staged.size(); ++i) {
        const Staged& file = staged[i];
        std::string error;
        if (auto synced = platform::sync_file(file.path); !synced) {
            error = "Failed to extract " + file.name + ": " + synced.error();
        } else if (auto moved = platform::rename_file(file.path, file.target); !moved) {
            error = "Failed to create " + file.name + ": " + moved.error();
        }
        if (!error.empty()) {
            for (std::size_t k = i; k < staged.size(); ++k) {
                (void)platform::delete_file(staged[k].path);
            }
            return std::unexpected(std::move(error));
        }
    }
    return {};
}

}  // namespace vellomark::package
