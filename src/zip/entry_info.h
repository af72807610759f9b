/// @brief What the central directory says about one entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellomark::zip {

struct EntryInfo {
    std::string name;  ///< decoded: Unicode path field, else UTF-8 (flag bit 11) or code page 437
    std::uint16_t flags = 0;
    std::uint16_t method = 0;                 ///< as recorded (99 for AES)
    std::optional<std::uint16_t> aes_method;  ///< the method inside an AES extra field
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_position = 0;  ///< in the source, any prefix included

    [[nodiscard]] bool encrypted() const noexcept { return (flags & 0x0001U) != 0; }
    /// The method that decodes the content: an AES entry names it in its extra field.
    [[nodiscard]] std::uint16_t effective_method() const noexcept {
        return method == 99 && aes_method ? *aes_method : method;
    }
};

}  // namespace vellomark::zip
