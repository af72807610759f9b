/// @brief A fresh temporary folder for one test, removed with all it holds at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellomark::testing {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellomark-test-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    [[nodiscard]] const std::string& path() const { return path_; }
    /// The path of `relative` inside the folder.
    [[nodiscard]] std::string at(std::string_view relative) const {
        return path_ + "/" + std::string(relative);
    }
    /// Makes the folder `relative` with its parents; answers its path.
    std::string folder(std::string_view relative) const {
        const std::string p = at(relative);
        std::filesystem::create_directories(p);
        return p;
    }
    /// Writes `content` to the file `relative`, making its parents; answers its path.
    std::string file(std::string_view relative, std::string_view content = {}) const {
        const std::filesystem::path p = at(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) throw std::runtime_error("cannot write " + p.string());
        return p;
    }

  private:
    std::string path_;
};

}  // namespace vellomark::testing
