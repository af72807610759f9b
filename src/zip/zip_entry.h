/// @brief One entry of an open archive, ready to be read piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "zip/entry_info.h"

namespace vellomark::zip {

class Decoder;

class ZipEntry {
  public:
    ZipEntry(EntryInfo info, std::unique_ptr<Decoder> decoder);
    ~ZipEntry();
    ZipEntry(ZipEntry&&) noexcept;
    ZipEntry& operator=(ZipEntry&&) noexcept;
    ZipEntry(const ZipEntry&) = delete;
    ZipEntry& operator=(const ZipEntry&) = delete;

    [[nodiscard]] const EntryInfo& info() const noexcept { return info_; }
    [[nodiscard]] const std::string& name() const noexcept { return info_.name; }
    /// The name when it stays inside the folder it is extracted into (see safe_path.h).
    [[nodiscard]] std::optional<std::string> safe_relative_path() const;

    /// Fills up to `out.size()` bytes of content; 0 at the end, where the CRC-32 of
    /// everything given is compared with the recorded one ("Invalid checksum"). Content
    /// never runs past the recorded size: an entry that would is refused the same way.
    /// After a failure every later call gives the same text.
    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::byte> out);

  private:
    std::expected<std::size_t, std::string> finish();

    EntryInfo info_;
    std::unique_ptr<Decoder> decoder_;
    std::uint64_t remaining_;
    std::uint32_t crc_ = 0;
    bool finished_ = false;
    std::optional<std::string> failure_;
};

}  // namespace vellomark::zip
