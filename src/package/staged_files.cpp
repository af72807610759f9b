#include "package/staged_files.h"

#include <array>

namespace vellomark::package {

StagedFiles::StagedFiles(platform::Folder& folder) : folder_(folder) {
    // Held until the folder is closed; without such locks (some network file systems) the
    // installation goes on and leftovers are left alone.
    if (folder_.lock(true)) folder_.remove_staging_leftovers();
}

StagedFiles::~StagedFiles() {
    for (const Staged& file : staged_) {
        if (!file.placed) (void)folder_.remove(file.staging);
        if (file.placed && file.earlier) (void)folder_.remove(*file.earlier);
    }
}

std::expected<void, std::string> StagedFiles::stage(zip::ZipEntry& entry, const std::string& name) {
    // Before anything of the entry is written: a read-only file, a folder or a file held open
    // without sharing fails here, with the create step's text.
    if (auto replaceable = folder_.check_replaceable(name); !replaceable) {
        return std::unexpected("Failed to create " + name + ": " + replaceable.error());
    }
    auto made = folder_.create_staging_file();
    if (!made) return std::unexpected("Failed to create " + name + ": " + made.error());

    const auto fail = [&](const std::string& text) -> std::expected<void, std::string> {
        made->file.reset();
        (void)folder_.remove(made->name);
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
    staged_.push_back({.staging = std::move(made->name), .name = name});
    return {};
}

std::expected<void, std::string> StagedFiles::put_in_place() {
    // One flush of the file system for all files; only when that fails (or the system has no
    // such call) each file is flushed alone, which names the one at fault.
    if (!folder_.sync_file_system()) {
        for (const Staged& file : staged_) {
            if (auto synced = folder_.sync_file(file.staging); !synced) {
                return std::unexpected("Failed to extract " + file.name + ": " + synced.error());
            }
        }
    }
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        Staged& file = staged_[i];
        auto placed = folder_.put_in_place(file.staging, file.name);
        if (!placed) {
            take_back(i);
            return std::unexpected("Failed to create " + file.name + ": " + placed.error());
        }
        file.earlier = std::move(*placed);
        file.placed = true;
    }
    // The new names reach the disk before success is answered.
    if (auto synced = folder_.sync(); !synced && !staged_.empty()) {
        take_back(staged_.size());
        return std::unexpected("Failed to create " + staged_.front().name + ": " + synced.error());
    }
    return {};
}

void StagedFiles::take_back(std::size_t count) {
    for (std::size_t k = count; k-- > 0;) {
        Staged& file = staged_[k];
        // The new file goes with it: renamed over, or removed where nothing was. Should even
        // that fail, the earlier file is not removed: it stays under its staging name.
        (void)(file.earlier ? folder_.rename(*file.earlier, file.name) : folder_.remove(file.name));
        file.earlier.reset();
    }
}

}  // namespace vellomark::package
