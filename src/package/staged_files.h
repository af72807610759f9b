/// @brief The installer's entries on their way into the Experts folder: each written to a new
/// file beside its target, then all flushed and renamed into place in the order written.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "zip/zip_archive.h"

namespace vellomark::package {

/// Entries are written to new files of short unguessable names in the folder and only put in
/// place together, so the disk writes one entry back while the next is decompressed and one
/// flush covers them all. What is not put in place is removed by the destructor.
class StagedFiles {
  public:
    explicit StagedFiles(std::string folder) : folder_(std::move(folder)) {}
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles();

    /// Checks that the file `name` in the folder can be replaced ("Failed to create {}: {}"),
    /// then streams the entry, CRC-32 checked, into a new file ("Failed to extract {}: {}");
    /// on a failure nothing of this entry stays.
    [[nodiscard]] std::expected<void, std::string> stage(zip::ZipEntry& entry,
                                                         const std::string& name);

    /// Flushes each staged file to the disk ("Failed to extract {}: {}") and renames it over its
    /// target ("Failed to create {}: {}"), in the order staged; at a failure the rest is removed.
    [[nodiscard]] std::expected<void, std::string> put_in_place();

  private:
    struct Staged {
        std::string path;
        std::string target;
        std::string name;
    };
    std::string folder_;
    std::vector<Staged> staged_;
};

}  // namespace vellomark::package
