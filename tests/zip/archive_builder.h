/// @brief Hand-built ZIP bytes for the cases no tool writes (ZIP64 records, odd fields).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomark::zip::test {

[[nodiscard]] std::string le16(std::uint16_t v);
[[nodiscard]] std::string le32(std::uint32_t v);
[[nodiscard]] std::string le64(std::uint64_t v);
void put16(std::string& bytes, std::size_t at, std::uint16_t v);
void put32(std::string& bytes, std::size_t at, std::uint32_t v);
void put64(std::string& bytes, std::size_t at, std::uint64_t v);
[[nodiscard]] std::uint32_t crc_of(std::string_view bytes);

/// Extra field 0x7075 naming `utf8`, checked against `raw_name` (or a given CRC).
[[nodiscard]] std::string unicode_path_extra(std::string_view raw_name, std::string_view utf8,
                                             std::optional<std::uint32_t> crc = {});
/// Extra field 0x9901 naming the method of an AES entry.
[[nodiscard]] std::string aes_extra(std::uint16_t method);

struct HandEntry {
    std::string name{};  ///< raw bytes
    std::string data{};  ///< as stored: already compressed when `method` is not 0
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::optional<std::uint32_t> crc{};   ///< default: CRC-32 of `data`
    std::optional<std::uint64_t> size{};  ///< uncompressed size; default: `data`'s size
    std::string central_extra{};
    std::string local_extra{};
    bool zip64 = false;  ///< sizes and offset only in a ZIP64 extra field
};

struct HandArchive {
    std::string prefix{};  ///< bytes in front, as a self-extractor stub; offsets ignore it
    std::vector<HandEntry> entries{};
    std::string comment{};
    bool zip64_end = false;           ///< ZIP64 end record and locator, 32-bit fields maxed
    std::string zip64_extensible{};   ///< bytes inside the ZIP64 end record after its fields
    std::string digital_signature{};  ///< bytes after the headers, counted in the directory
};

/// The bytes and where each record starts, for tests that damage one field.
struct BuiltArchive {
    std::string bytes{};
    std::vector<std::size_t> local_headers;
    std::vector<std::size_t> central_headers;
    std::size_t directory = 0;
    std::size_t zip64_end = 0;
    std::size_t locator = 0;
    std::size_t end = 0;
};

[[nodiscard]] BuiltArchive build_archive(const HandArchive& archive);

}  // namespace vellomark::zip::test
