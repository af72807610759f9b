#include "zip/zip_archive.h"

#include <array>

#include "zip/archive_error.h"
#include "zip/byte_reader.h"
#include "zip/central_directory.h"
#include "zip/decoders/decoders.h"
#include "zip/end_record.h"

namespace vellomark::zip {

namespace {
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderSize = 30;
}  // namespace

std::expected<ZipArchive, std::string> ZipArchive::open(
    std::unique_ptr<RandomAccessSource> source) {
    std::shared_ptr<RandomAccessSource> shared = std::move(source);
    auto file_size = shared->size();
    if (!file_size) {
        return std::unexpected(io_error(file_size.error()));
    }
    // Each candidate end record is tried from the end towards the start; one that fails
    // is set aside and the search goes on below it.
    std::string last_defect = "Could not find EOCD";
    std::uint64_t limit = *file_size;
    while (true) {
        auto position = find_signature_backward(*shared, kEndSignature, 0, limit);
        if (!position) {
            return std::unexpected(position.error());
        }
        if (!*position) {
            return std::unexpected(invalid_archive(last_defect));
        }
        limit = **position + 3;
        auto location = check_end_record(*shared, *file_size, **position);
        auto entries = location ? read_central_directory(*shared, *location)
                                : std::expected<std::vector<EntryInfo>, RecordProblem>(
                                      std::unexpect, location.error());
        if (entries) {
            return ZipArchive(std::move(shared), std::move(*entries));
        }
        if (entries.error().kind == RecordProblem::Kind::io) {
            return std::unexpected(entries.error().text);
        }
        if (entries.error().kind == RecordProblem::Kind::defect) {
            last_defect = entries.error().text;
        }
    }
}

std::expected<ZipEntry, std::string> ZipArchive::by_index(std::size_t index) {
    if (index >= entries_.size()) {
        return std::unexpected(std::string(kFileNotFound));
    }
    const EntryInfo& entry = entries_[index];
    if (entry.encrypted()) {
        return std::unexpected(unsupported_archive("Password required to decrypt file"));
    }
    std::array<std::byte, kLocalHeaderSize> header{};
    auto n = read_up_to(*source_, entry.local_header_position, header);
    if (!n) {
        return std::unexpected(n.error());
    }
    if (*n < 4) {
        return std::unexpected(io_error(kFailedToFill));
    }
    if (le32(header, 0) != kLocalHeaderSignature) {
        return std::unexpected(invalid_archive("Invalid local file header"));
    }
    if (*n < header.size()) {
        return std::unexpected(io_error(kFailedToFill));
    }
    if (entry.aes_method) {
        // An AES field on an entry not marked encrypted: without a password it cannot be
        // taken either way.
        return std::unexpected(std::string(kInvalidPassword));
    }
    // The local header's own sizes may be zero (data descriptor); the directory's count.
    const std::uint64_t data_start =
        entry.local_header_position + kLocalHeaderSize + le16(header, 26) + le16(header, 28);
    auto decoder = make_decoder(entry.effective_method(),
                                CompressedInput(source_, data_start, entry.compressed_size),
                                entry.uncompressed_size);
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    return ZipEntry(entry, std::move(*decoder));
}

}  // namespace vellomark::zip
