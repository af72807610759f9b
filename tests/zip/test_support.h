/// @brief Shared helpers for the reader's tests: temp folders, tools, sources, reading out.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "zip/random_access_source.h"
#include "zip/zip_archive.h"

namespace vellomark::zip::test {

/// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

/// Runs a shell command line in `folder`; fails the test when it does not exit 0.
void run(const std::filesystem::path& folder, const std::string& command);
void write_file(const std::filesystem::path& path, std::string_view bytes);
[[nodiscard]] std::string read_file(const std::filesystem::path& path);
/// Deterministic bytes: `compressible` gives text-like lines, else noise.
[[nodiscard]] std::string sample_bytes(std::size_t size, std::uint32_t seed, bool compressible);

/// Reads a file by position through pread, as the program reads its packages.
class FileSource final : public RandomAccessSource {
  public:
    explicit FileSource(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    [[nodiscard]] std::expected<std::uint64_t, std::string> size() override;
    [[nodiscard]] std::expected<std::size_t, std::string> read_at(
        std::uint64_t offset, std::span<std::byte> out) override;

  private:
    int fd_;
};

[[nodiscard]] std::expected<ZipArchive, std::string> open_bytes(std::string bytes);
[[nodiscard]] std::expected<ZipArchive, std::string> open_path(const std::filesystem::path& path);
/// Gets the entry and reads it to its end in pieces of `piece` bytes.
[[nodiscard]] std::expected<std::string, std::string> read_entry(ZipArchive& archive,
                                                                 std::size_t index,
                                                                 std::size_t piece = 8192);

}  // namespace vellomark::zip::test
