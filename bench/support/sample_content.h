/// @brief Deterministic benchmark inputs: mixed content like a compiled EA, temp folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vellomark::bench {

/// Text-like lines, table-like binary records and noise, in proportions that vary with `seed`.
[[nodiscard]] std::string mixed_content(std::size_t size, std::uint32_t seed);

/// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

  private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vellomark::bench
