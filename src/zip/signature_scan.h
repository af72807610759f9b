/// @brief Finding a record signature backwards through a source, each byte read at most once.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>

#include "zip/random_access_source.h"

namespace vellomark::zip {

/// Answers "where is the highest `signature` below this limit" for limits that fall from one
/// question to the next, as they do while candidate records are tried from the end towards the
/// start. Every part of the source is read once, however many questions are asked, so a file
/// packed with signatures costs time in its size, not in its size times its signatures.
class SignatureScan {
  public:
    SignatureScan(RandomAccessSource& source, std::uint32_t signature)
        : source_(source), signature_(signature) {}

    /// The highest position p with low <= p and p + 4 <= limit where the signature starts.
    /// Errors are in the reader's "i/o error: {}" form.
    [[nodiscard]] std::expected<std::optional<std::uint64_t>, std::string> below(
        std::uint64_t low, std::uint64_t limit);

  private:
    /// Scans the piece just below what was scanned so far, not below `low`.
    [[nodiscard]] std::expected<void, std::string> scan_piece(std::uint64_t low);

    RandomAccessSource& source_;
    std::uint32_t signature_;
    std::optional<std::uint64_t> top_;  ///< the first question's limit: nothing above is read
    std::uint64_t scanned_from_ = 0;    ///< every start in [scanned_from_, top_) is known
    std::deque<std::uint64_t> found_;   ///< starts found and not yet passed, highest first
};

}  // namespace vellomark::zip
