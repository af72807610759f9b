#include "zip/signature_scan.h"

#include <algorithm>
#include <vector>

#include "zip/byte_reader.h"

namespace vellomark::zip {

namespace {
constexpr std::uint64_t kPiece = 8192;
}  // namespace

std::expected<std::optional<std::uint64_t>, std::string> SignatureScan::below(std::uint64_t low,
                                                                              std::uint64_t limit) {
    if (!top_ || limit > *top_) {
        // A limit above an earlier one starts over; the search of an archive never asks that.
        top_ = limit;
        scanned_from_ = limit;
        found_.clear();
    }
    for (;;) {
        while (!found_.empty() && found_.front() + 4 > limit) {
            found_.pop_front();  // limits only fall: passed starts are never asked for again
        }
        if (!found_.empty()) {
            // Everything between this start and the limit has been scanned.
            return found_.front() >= low ? std::optional(found_.front()) : std::nullopt;
        }
        if (scanned_from_ <= low) {
            return std::nullopt;
        }
        if (auto scanned = scan_piece(low); !scanned) {
            return std::unexpected(scanned.error());
        }
    }
}

std::expected<void, std::string> SignatureScan::scan_piece(std::uint64_t low) {
    // Three bytes above what is left to scan, for a signature that starts below and ends there.
    const std::uint64_t end = std::min(*top_, scanned_from_ + 3);
    const std::uint64_t begin = std::max(low, end > kPiece ? end - kPiece : 0);
    std::vector<std::byte> piece(static_cast<std::size_t>(end - begin));
    auto n = read_up_to(source_, begin, piece);
    if (!n) {
        return std::unexpected(n.error());
    }
    const std::uint64_t starts = scanned_from_ - begin;
    for (std::uint64_t at = std::min<std::uint64_t>(starts, *n >= 4 ? *n - 3 : 0); at-- > 0;) {
        if (le32(piece, static_cast<std::size_t>(at)) == signature_) {
            found_.push_back(begin + at);
        }
    }
    scanned_from_ = begin;
    return {};
}

}  // namespace vellomark::zip
