/*
 * Checks the end-of-central-directory record found at a given position and works out where the
 * central directory lies, how many entries it holds and the archive's offset inside the file. If a
 * Zip64 locator sits just before the record, the Zip64 end record is read and checked instead.
 * That record is found at the position the locator gives or, when a prefix has moved it, through a
 * signature scan. Both paths refuse multi-disk archives and directories that run past their
 * record. When entries exist, they confirm a central header signature at the directory start.
 * Problems are reported either as I/O errors or as format defects.
 */
#include "zip/end_record.h"

#include <array>

#include "zip/byte_reader.h"

namespace vellomark::zip {

namespace {

constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kLocatorSize = 20;
constexpr std::uint64_t kZip64EndSize = 56;
// The Zip64 record's size field counts the bytes after its first 12 (signature and the size field
// itself), so the 56-byte fixed part declares 44.
constexpr std::uint64_t kZip64EndMinRecordSize = kZip64EndSize - 12;

/// Reads a fixed-size record; a record cut short by the end of the source is a defect
/// with `cut_text`.
template <std::size_t N>
std::expected<std::array<std::byte, N>, RecordProblem> read_record(RandomAccessSource& source,
                                                                   std::uint64_t position,
                                                                   std::string_view cut_text) {
    std::array<std::byte, N> record{};
    auto n = read_up_to(source, position, record);
    if (!n) {
        return record_io(n.error());
    }
    // A short read means the source ends inside the record.
    if (*n < N) {
        return record_defect(std::string(cut_text));
    }
    return record;
}

// Confirms that the computed directory start really holds a central header, unless the directory
// is empty.
std::expected<CentralDirectoryLocation, RecordProblem> with_first_header(
    RandomAccessSource& source, CentralDirectoryLocation location) {
    if (location.entry_count == 0) {
        return location;
    }
    auto signature = read_signature(source, location.start);
    if (!signature) {
        return record_io(signature.error());
    }
    if (*signature != kCentralHeaderSignature) {
        return record_defect("No CDFH found");
    }
    return location;
}

std::expected<CentralDirectoryLocation, RecordProblem> check_zip64(RandomAccessSource& source,
                                                                   std::uint64_t locator_position,
                                                                   std::uint16_t end_entry_count,
                                                                   SignatureScan& zip64_ends) {
    auto locator = read_record<kLocatorSize>(source, locator_position, "Could not find EOCD64");
    if (!locator) {
        return std::unexpected(locator.error());
    }
    const std::uint32_t locator_disk = le32(*locator, 4);
    const std::uint64_t relative_position = le64(*locator, 8);
    const std::uint32_t disk_count = le32(*locator, 16);
    // The 56-byte Zip64 end record must fit between the recorded position and the locator.
    if (relative_position > locator_position ||
        locator_position - relative_position < kZip64EndSize) {
        return record_defect("Invalid EOCD64 Locator CD offset");
    }

    // The locator's position is relative to the archive's start; a prefix moves the record.
    std::uint64_t position = relative_position;
    auto signature = read_signature(source, position);
    if (!signature) {
        return record_io(signature.error());
    }
    if (*signature != kZip64EndSignature) {
        // With no signature at the recorded position, a prefix is assumed and zip64_ends is asked
        // for the signature between that position and the locator.
        auto found = zip64_ends.below(relative_position, locator_position - kZip64EndSize + 4);
        if (!found) {
            return record_io(found.error());
        }
        if (!*found) {
            return record_defect("Could not find EOCD64");
        }
        position = **found;
    }
    // The shift between where the record was found and where it was recorded is the prefix length;
    // recorded at 1000 and found at 1512 gives an archive_offset of 512.
    const std::uint64_t archive_offset = position - relative_position;

    auto end = read_record<kZip64EndSize>(source, position, "Could not find EOCD64");
    if (!end) {
        return std::unexpected(end.error());
    }
    const std::uint64_t record_size = le64(*end, 4);
    if (record_size < kZip64EndMinRecordSize) {
        return record_defect("Low EOCD64 record size");
    }
    // Bounding record_size first keeps the sum in the next check from wrapping; the record must
    // end exactly where the locator begins.
    if (record_size > locator_position - position - 12) {
        return record_defect("EOCD64 extends beyond EOCD64 locator");
    }
    if (position + 12 + record_size != locator_position) {
        return record_defect("Invalid EOCD64: inconsistent length");
    }
    const std::uint32_t disk = le32(*end, 16);
    const std::uint32_t directory_disk = le32(*end, 20);
    const std::uint64_t entries_on_disk = le64(*end, 24);
    const std::uint64_t entry_count = le64(*end, 32);
    const std::uint64_t directory_size = le64(*end, 40);
    const std::uint64_t directory_offset = le64(*end, 48);
    if (locator_disk != disk) {
        return record_defect("Invalid EOCD64: inconsistency with Locator data");
    }
    if (disk_count > 1 || disk != 0 || directory_disk != 0) {
        return record_defect("Multi-disk ZIP files are not supported");
    }
    // A classic count of 0xFFFF defers to the Zip64 record, and any other value must match it.
    if (entries_on_disk != entry_count ||
        (end_entry_count != 0xFFFF && end_entry_count != entry_count)) {
        return record_defect("Invalid EOCD64: inconsistent number of files");
    }
    // Counted from the archive's start, the directory must end at or before the Zip64 record's
    // recorded position.
    if (directory_offset > relative_position ||
        directory_size > relative_position - directory_offset) {
        return record_defect("Invalid CDFH offset in EOCD");
    }
    // The directory may run up to the Zip64 end record, so limit is that record's position in the
    // file.
    return with_first_header(source, {.archive_offset = archive_offset,
                                      .start = archive_offset + directory_offset,
                                      .limit = position,
                                      .entry_count = entry_count});
}

}  // namespace

std::expected<CentralDirectoryLocation, RecordProblem> check_end_record(RandomAccessSource& source,
                                                                        std::uint64_t file_size,
                                                                        std::uint64_t position,
                                                                        SignatureScan& zip64_ends) {
    // The fixed 22-byte record must fit before the end of the file.
    if (file_size - position < kEndSize) {
        return record_defect("Invalid EOCD comment length");
    }
    auto end = read_record<kEndSize>(source, position, "Invalid EOCD comment length");
    if (!end) {
        return std::unexpected(end.error());
    }
    const std::uint16_t comment_length = le16(*end, 20);
    // The comment must fit in the bytes after the record; fewer trailing bytes than that are not
    // refused here.
    if (comment_length > file_size - position - kEndSize) {
        return record_defect("EOCD comment exceeds file boundary");
    }
    // A Zip64 locator, when present, fills the 20 bytes just before this record.
    if (position >= kLocatorSize) {
        auto locator = read_signature(source, position - kLocatorSize);
        if (!locator) {
            return record_io(locator.error());
        }
        if (*locator == kZip64LocatorSignature) {
            // The classic record's entry count is passed on so it can be checked against the Zip64
            // count.
            return check_zip64(source, position - kLocatorSize, le16(*end, 10), zip64_ends);
        }
    }
    const std::uint16_t disk = le16(*end, 4);
    const std::uint16_t directory_disk = le16(*end, 6);
    const std::uint16_t entries_on_disk = le16(*end, 8);
    const std::uint16_t entry_count = le16(*end, 10);
    const std::uint32_t directory_size = le32(*end, 12);
    const std::uint32_t directory_offset = le32(*end, 16);
    if (disk != 0 || directory_disk != 0 || entries_on_disk != entry_count) {
        return record_defect("Multi-disk ZIP files are not supported");
    }
    // Widening to 64 bits keeps offset plus size from wrapping, and it also keeps start -
    // directory_offset below from going negative.
    if (std::uint64_t{directory_offset} + directory_size > position) {
        return record_defect("Invalid CDFH offset in EOCD");
    }
    // Offsets count from the archive's start; whatever stands in front of it (a
    // self-extractor stub) shows as the gap between where the directory is and where it ends.
    const std::uint64_t start = position - directory_size;
    // With a 100-byte stub, a directory recorded at 5000 with size 200 and an end record at 5300
    // gives start 5100 and archive_offset 100.
    return with_first_header(source, {.archive_offset = start - directory_offset,
                                      .start = start,
                                      .limit = position,
                                      .entry_count = entry_count});
}

}  // namespace vellomark::zip
