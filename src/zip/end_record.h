/// @brief Finding and checking the end-of-central-directory records (ZIP64 included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zip/random_access_source.h"
#include "zip/record_problem.h"
#include "zip/signature_scan.h"

namespace vellomark::zip {

inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;

/// How many end-record signatures the search examines at most, from the end of the file down.
/// An archive's own record is among the first 16,384: above it lies only its comment (at most
/// 65,535 bytes, room for 16,383 signatures), and this leaves room for more behind it. Without a
/// bound, a file packed with signatures costs its size times the work of checking one.
inline constexpr std::size_t kMaxEndRecordCandidates = std::size_t{1} << 16;

/// Where the central directory lies, as one end record tells it.
struct CentralDirectoryLocation {
    std::uint64_t archive_offset = 0;  ///< bytes in front of the archive (a self-extractor stub)
    std::uint64_t start = 0;           ///< position of the first header in the source
    std::uint64_t limit = 0;           ///< the first end record: headers stop before it
    std::uint64_t entry_count = 0;
};

/// Checks the end record whose signature is at `position`, with its ZIP64 records when a
/// ZIP64 locator stands in front of it, and the first central-directory header's signature.
/// `zip64_ends` finds a ZIP64 end record that is not where its locator says; records are
/// checked from the end towards the start, so its limits only fall.
[[nodiscard]] std::expected<CentralDirectoryLocation, RecordProblem> check_end_record(
    RandomAccessSource& source, std::uint64_t file_size, std::uint64_t position,
    SignatureScan& zip64_ends);

}  // namespace vellomark::zip
