/// @brief Central-directory headers read once each, however many end records count them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <unordered_map>
#include <vector>

#include "zip/end_record.h"
#include "zip/random_access_source.h"
#include "zip/record_problem.h"

namespace vellomark::zip {

/// Tells whether the central directory that an end record describes can be read, without
/// reading it again for every record. The headers of a file form chains (each header's end is
/// where the next one would start); a chain is read once and kept with skip links, so a record
/// that counts n headers is judged in O(log n) steps. A file with many end records pointing
/// into one long directory is thus judged in time linear in its size.
class HeaderIndex {
  public:
    HeaderIndex(RandomAccessSource& source, std::uint64_t file_size)
        : source_(source), file_size_(file_size) {}

    /// Succeeds exactly when read_central_directory would read `location`'s directory: every
    /// header it counts usable, the last one ending by its limit, every local header position
    /// within 64 bits, and the digital signature record that may follow sound.
    [[nodiscard]] std::expected<void, RecordProblem> check(
        const CentralDirectoryLocation& location);

  private:
    struct Node {
        std::uint64_t position = 0;
        std::uint64_t offset = 0;    ///< the local header's offset as recorded
        std::uint64_t run = 0;       ///< usable headers from here on, one after another (0: none)
        std::size_t next = 0;        ///< the node at this header's end; itself when run is 0
        std::size_t jump = 0;        ///< a node further along the chain (Myers' skew-binary links)
        std::uint64_t jump_max = 0;  ///< the highest offset from this node up to `jump`, exclusive
    };

    /// The node at `position`, reading the chain from there up to a known node or the first
    /// position that holds no usable header.
    [[nodiscard]] std::expected<std::size_t, RecordProblem> node_at(std::uint64_t position);
    void link(std::size_t node, std::size_t next);

    RandomAccessSource& source_;
    std::uint64_t file_size_;
    std::vector<Node> nodes_;
    std::unordered_map<std::uint64_t, std::size_t> by_position_;
};

}  // namespace vellomark::zip
