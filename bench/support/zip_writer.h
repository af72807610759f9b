/// @brief Single-entry ZIP archives in every method the reader knows, packed in memory.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vellomark::bench {

/// An archive holding `content` as "A.ex5" compressed with ZIP method `method` (0, 8, 9, 12,
/// 14, 93, 95). Deflate64 comes from 7-Zip (the `7zz` tool), the rest from the libraries.
[[nodiscard]] std::expected<std::string, std::string> single_entry_zip(std::uint16_t method,
                                                                       std::string_view content);

/// `headers` central-directory headers followed by `records` end records that each claim 65,535
/// entries from the file's start: every record is unusable, and a reader that reads the
/// directory again for each takes time in headers times records.
[[nodiscard]] std::string many_end_records_zip(std::size_t headers, std::size_t records);

}  // namespace vellomark::bench
