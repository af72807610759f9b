/// @brief Reading every central-directory header that an end record counts.
#pragma once

#include <expected>
#include <vector>

#include "zip/end_record.h"
#include "zip/entry_info.h"
#include "zip/random_access_source.h"
#include "zip/record_problem.h"

namespace vellomark::zip {

/// The entries in central-directory order; a later header with the same decoded name takes
/// the earlier one's place. A header that cannot be used makes the whole record unusable.
[[nodiscard]] std::expected<std::vector<EntryInfo>, RecordProblem> read_central_directory(
    RandomAccessSource& source, const CentralDirectoryLocation& location);

}  // namespace vellomark::zip
