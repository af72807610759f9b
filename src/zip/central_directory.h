/// @brief Reading every central-directory header that an end record counts.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "zip/byte_reader.h"
#include "zip/end_record.h"
#include "zip/entry_info.h"
#include "zip/random_access_source.h"
#include "zip/record_problem.h"

namespace vellomark::zip {

/// One central-directory header as read, its local header position still counted from the
/// archive's start.
struct DirectoryHeader {
    EntryInfo entry;
    std::uint64_t offset = 0;
};

/// Reads the header at the cursor and passes over its comment. Nothing when it cannot be used:
/// no header signature, cut short by the cursor's limit, or an extra field that proves unusable.
[[nodiscard]] std::expected<std::optional<DirectoryHeader>, RecordProblem> read_directory_header(
    SourceCursor& cursor);

/// Checks the digital signature record that may follow the last header, at the cursor.
[[nodiscard]] std::expected<void, RecordProblem> check_digital_signature(SourceCursor& cursor,
                                                                         std::uint64_t limit);

/// The entries in central-directory order; a later header with the same decoded name takes
/// the earlier one's place. A header that cannot be used makes the whole record unusable.
[[nodiscard]] std::expected<std::vector<EntryInfo>, RecordProblem> read_central_directory(
    RandomAccessSource& source, const CentralDirectoryLocation& location);

}  // namespace vellomark::zip
