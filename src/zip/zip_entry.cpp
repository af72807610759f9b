/*
 * Streams one entry's content out of its decoder. Each read counts down the size recorded for the
 * entry and folds every chunk into a running CRC-32. finish compares that CRC with the recorded
 * one once the decoder ends or the recorded size is used up. A failure is stored, so each later
 * read returns the same text, and finished_ makes later reads return 0.
 */
#include "zip/zip_entry.h"

#include <algorithm>

#include "zip/archive_error.h"
#include "zip/crc32.h"
#include "zip/decoders/decoder.h"
#include "zip/safe_path.h"

namespace vellomark::zip {

ZipEntry::ZipEntry(EntryInfo info, std::unique_ptr<Decoder> decoder)
    : info_(std::move(info)), decoder_(std::move(decoder)), remaining_(info_.uncompressed_size) {}
ZipEntry::~ZipEntry() = default;
ZipEntry::ZipEntry(ZipEntry&&) noexcept = default;
ZipEntry& ZipEntry::operator=(ZipEntry&&) noexcept = default;

std::optional<std::string> ZipEntry::safe_relative_path() const {
    return zip::safe_relative_path(info_.name);
}

std::expected<std::size_t, std::string> ZipEntry::finish() {
    if (crc_ != info_.crc32) {
        failure_ = std::string(kInvalidChecksum);
        return std::unexpected(*failure_);
    }
    finished_ = true;
    return 0;
}

std::expected<std::size_t, std::string> ZipEntry::read(std::span<std::byte> out) {
    if (failure_) {
        return std::unexpected(*failure_);
    }
    // An empty `out` gives 0 without reading from the decoder or checking anything.
    if (finished_ || out.empty()) {
        return 0;
    }
    if (remaining_ == 0) {
        // The recorded size is reached: the stream must end here, not run on.
        std::byte probe{};
        // Asking for one byte past the recorded size tells a stream that ends here (0 bytes) from
        // one that carries more, which is refused like a bad checksum.
        auto n = decoder_->read(std::span(&probe, 1));
        if (!n) {
            failure_ = n.error();
            return std::unexpected(*failure_);
        }
        if (*n > 0) {
            failure_ = std::string(kInvalidChecksum);
            return std::unexpected(*failure_);
        }
        return finish();
    }
    // want never exceeds remaining_: with 10 bytes left and a 4096-byte buffer, only 10 are asked
    // for. The cast stays in range because the min is at most out.size().
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
    auto n = decoder_->read(out.first(want));
    if (!n) {
        failure_ = n.error();
        return std::unexpected(*failure_);
    }
    // A decoder that ends before remaining_ reaches 0 is judged by the CRC comparison alone.
    if (*n == 0) {
        return finish();
    }
    crc_ = crc32_update(crc_, out.first(*n));
    remaining_ -= *n;
    return *n;
}

}  // namespace vellomark::zip
