#include "zip/zip_archive.h"

#include <array>

#include "zip/archive_error.h"
#include "zip/byte_reader.h"
#include "zip/central_directory.h"
#include "zip/decoders/decoders.h"
#include "zip/end_record.h"
#include "zip/header_index.h"
#include "zip/signature_scan.h"

namespace vellomark::zip {

namespace {
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderSize = 30;

/// The entries of the directory that the end record at `position` describes; the index answers
/// first, so a directory is read whole only when it is the one taken.
std::expected<std::vector<EntryInfo>, RecordProblem> directory_of(RandomAccessSource& source,
                                                                  std::uint64_t file_size,
                                                                  std::uint64_t position,
                                                                  SignatureScan& zip64_ends,
                                                                  HeaderIndex& headers) {
    auto location = check_end_record(source, file_size, position, zip64_ends);
    if (!location) {
        return std::unexpected(location.error());
    }
    if (auto usable = headers.check(*location); !usable) {
        return std::unexpected(usable.error());
    }
    return read_central_directory(source, *location);
}

}  // namespace

std::expected<ZipArchive, std::string> ZipArchive::open(
    std::unique_ptr<RandomAccessSource> source) {
    std::shared_ptr<RandomAccessSource> shared = std::move(source);
    auto file_size = shared->size();
    if (!file_size) {
        return std::unexpected(io_error(file_size.error()));
    }
    // Each candidate end record is tried from the end towards the start; one that fails is set
    // aside and the search goes on below it, up to kMaxEndRecordCandidates. The scans and the
    // header index keep what one candidate read for the next, so the whole search reads each
    // part of the file about once however many candidates it holds.
    SignatureScan ends(*shared, kEndSignature);
    SignatureScan zip64_ends(*shared, kZip64EndSignature);
    HeaderIndex headers(*shared, *file_size);
    std::string last_defect = "Could not find EOCD";
    std::uint64_t limit = *file_size;
    for (std::size_t examined = 0; examined < kMaxEndRecordCandidates; ++examined) {
        auto position = ends.below(0, limit);
        if (!position) {
            return std::unexpected(position.error());
        }
        if (!*position) {
            return std::unexpected(invalid_archive(last_defect));
        }
        limit = **position + 3;
        auto entries = directory_of(*shared, *file_size, **position, zip64_ends, headers);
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
    return std::unexpected(invalid_archive(last_defect));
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
    auto decoder =
        make_decoder(entry.effective_method(),
                     CompressedInput(source_, data_start, entry.compressed_size, buffers_), states_,
                     entry.uncompressed_size);
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    return ZipEntry(entry, std::move(*decoder));
}

}  // namespace vellomark::zip
