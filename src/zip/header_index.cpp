/*
 * Reads central-directory headers into nodes keyed by source position, so a header shared by
 * several candidate directories is read once. node_at reads a chain and link gives each node a
 * skip link. check walks those links to count a record's headers, find their highest local offset
 * and where the last one ends, then runs the digital-signature check.
 */
#include "zip/header_index.h"

#include <algorithm>
#include <limits>

#include "zip/byte_reader.h"
#include "zip/central_directory.h"

namespace vellomark::zip {

// A known node is returned without reading. Otherwise reading stops at a known node, whose chain
// is reused, or at a position without a usable header, which becomes a terminal node with run 0
// pointing to itself.
std::expected<std::size_t, RecordProblem> HeaderIndex::node_at(std::uint64_t position) {
    if (auto known = by_position_.find(position); known != by_position_.end()) {
        return known->second;
    }
    SourceCursor cursor(source_, position, file_size_);
    std::vector<std::size_t> read;
    std::size_t end = 0;
    for (std::uint64_t at = position;; at = cursor.position()) {
        if (auto known = by_position_.find(at); known != by_position_.end()) {
            end = known->second;
            break;
        }
        auto header = read_directory_header(cursor);
        if (!header) {
            return std::unexpected(header.error());
        }
        const std::size_t index = nodes_.size();
        by_position_.emplace(at, index);
        if (!*header) {
            nodes_.push_back({.position = at, .next = index, .jump = index});
            end = index;
            break;
        }
        nodes_.push_back({.position = at, .offset = (*header)->offset});
        read.push_back(index);
    }
    // Linked from the far end back, so each header's successor is complete when it is linked.
    for (auto node = read.rbegin(); node != read.rend(); ++node) {
        link(*node, end);
        end = *node;
    }
    return end;
}

void HeaderIndex::link(std::size_t node, std::size_t next) {
    Node& n = nodes_[node];
    const Node& after = nodes_[next];
    const Node& far = nodes_[after.jump];
    n.next = next;
    n.run = after.run + 1;
    // The jump doubles up when the next two spans are equal. Traced from terminal node T: A jumps
    // to T (0 vs 0), B only to A (1 vs 0), and C past B and A to T (1 vs 1).
    if (after.run - far.run == far.run - nodes_[far.jump].run) {
        n.jump = far.jump;
        n.jump_max = std::max({n.offset, after.jump_max, far.jump_max});
    } else {
        n.jump = next;
        n.jump_max = n.offset;
    }
}

std::expected<void, RecordProblem> HeaderIndex::check(const CentralDirectoryLocation& location) {
    std::uint64_t end = location.start;
    // With no entries nothing is read, and the signature check starts at the directory start.
    if (location.entry_count > 0) {
        auto first = node_at(location.start);
        if (!first) {
            return std::unexpected(first.error());
        }
        if (nodes_[*first].run < location.entry_count) {
            return record_unusable();
        }
        // The last header counted is where the run has fallen by entry_count - 1.
        const std::uint64_t last_run = nodes_[*first].run - (location.entry_count - 1);
        std::uint64_t highest_offset = 0;
        std::size_t at = *first;
        // A jump is taken only when it lands at or before the last counted node. jump_max excludes
        // its target, so that node's offset is added after the loop.
        while (nodes_[at].run > last_run) {
            const Node& node = nodes_[at];
            if (nodes_[node.jump].run >= last_run) {
                highest_offset = std::max(highest_offset, node.jump_max);
                at = node.jump;
            } else {
                highest_offset = std::max(highest_offset, node.offset);
                at = node.next;
            }
        }
        highest_offset = std::max(highest_offset, nodes_[at].offset);
        end = nodes_[nodes_[at].next].position;
        // Adding the prefix length to the highest recorded offset must stay within 64 bits.
        if (end > location.limit ||
            highest_offset > std::numeric_limits<std::uint64_t>::max() - location.archive_offset) {
            return record_unusable();
        }
    }
    SourceCursor cursor(source_, end, location.limit);
    return check_digital_signature(cursor, location.limit);
}

}  // namespace vellomark::zip
