/// @brief The installer's entries on their way into the Experts folder: each written to a new
/// file beside its target, and only when all are written and checked, all put in place.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder.h"
#include "zip/zip_archive.h"

namespace vellomark::package {

/// Entries are written to new files of staging names in the folder and put in place together,
/// so that the disk writes one entry back while the next is decompressed and one flush covers
/// them all, and so that a failure at any step leaves the folder as it was. The folder's
/// staging lock is held from the start (the leftovers of killed runs are removed then). What is
/// not put in place, and every file that was replaced, is removed by the destructor.
class StagedFiles {
  public:
    explicit StagedFiles(platform::Folder& folder);
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles();

    /// Checks that the file `name` in the folder can be replaced ("Failed to create {}: {}"),
    /// then streams the entry, CRC-32 checked, into a new file ("Failed to extract {}: {}");
    /// on a failure nothing of this entry stays.
    [[nodiscard]] std::expected<void, std::string> stage(zip::ZipEntry& entry,
                                                         const std::string& name);

    /// Flushes the staged files to the disk ("Failed to extract {}: {}"), puts each in place
    /// of its target in the order staged and flushes the folder ("Failed to create {}: {}").
    /// When one cannot be put in place, those before it are taken back: each target holds
    /// again what it held before (or nothing, as before).
    [[nodiscard]] std::expected<void, std::string> put_in_place();

  private:
    struct Staged {
        std::string staging;  ///< the new file's staging name, until it is put in place
        std::string name;     ///< its target in the folder
        std::optional<std::string> earlier;  ///< where the replaced file waits, once placed
        bool placed = false;
    };
    /// Puts back what the first `count` staged files replaced, the last one first.
    void take_back(std::size_t count);

    platform::Folder& folder_;
    std::vector<Staged> staged_;
};

}  // namespace vellomark::package
