/*
 * Builds ZIP archive bytes field by field from a HandArchive and records where each record starts,
 * so a test can overwrite one field with put16, put32 or put64. build_archive writes each entry's
 * local header and data into a body and its central header into a separate directory string. It
 * then appends the directory, an optional ZIP64 end record with its locator, and the classic end
 * record. Offsets written inside records count from the start of the body, while positions
 * reported in BuiltArchive include the prefix.
 */
#include "archive_builder.h"

#include <span>

#include "zip/crc32.h"

namespace vellomark::zip::test {

namespace {
// Sentinel written into 32-bit size and offset fields whose real value is in a ZIP64 extra field
// or end record.
constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
}

// Low byte first: le16(0x7075) gives the bytes 0x75, 0x70.
std::string le16(std::uint16_t v) {
    return {static_cast<char>(v & 0xFFU), static_cast<char>(v >> 8U)};
}
std::string le32(std::uint32_t v) {
    return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16U));
}
std::string le64(std::uint64_t v) {
    return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32U));
}
// Each put overwrites exactly its own width at `at`, so the string length and every recorded
// position stay unchanged.
void put16(std::string& bytes, std::size_t at, std::uint16_t v) { bytes.replace(at, 2, le16(v)); }
void put32(std::string& bytes, std::size_t at, std::uint32_t v) { bytes.replace(at, 4, le32(v)); }
void put64(std::string& bytes, std::size_t at, std::uint64_t v) { bytes.replace(at, 8, le64(v)); }

std::uint32_t crc_of(std::string_view bytes) {
    return crc32_update(0, std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// Data is version byte 1, then a CRC of raw_name unless crc is given, then the UTF-8 name; for a
// 2-byte utf8 the size field is 1 + 4 + 2 = 7.
std::string unicode_path_extra(std::string_view raw_name, std::string_view utf8,
                               std::optional<std::uint32_t> crc) {
    std::string body = "\x01";
    body += le32(crc.value_or(crc_of(raw_name)));
    body += utf8;
    return le16(0x7075) + le16(static_cast<std::uint16_t>(body.size())) + body;
}

// Fixed 7 data bytes: vendor version 2, vendor "AE", strength byte 3, then the method the data
// really uses.
std::string aes_extra(std::uint16_t method) {
    return le16(0x9901) + le16(7) + le16(2) + "AE" + "\x03" + le16(method);
}

BuiltArchive build_archive(const HandArchive& archive) {
    BuiltArchive built;
    std::string body;  // the archive without its prefix: offsets count from here
    std::string directory;
    for (const HandEntry& e : archive.entries) {
        // When data is compressed, an explicit crc and size describe the uncompressed content
        // instead of the stored bytes.
        const std::uint32_t crc = e.crc.value_or(crc_of(e.data));
        const std::uint64_t size = e.size.value_or(e.data.size());
        // The body-relative offset is what the central header stores; local_headers gets the
        // absolute position.
        const std::uint64_t offset = body.size();
        built.local_headers.push_back(archive.prefix.size() + body.size());
        // With zip64 both size fields are maxed, and extra field 1 (16 bytes) carries uncompressed
        // then compressed size.
        const std::uint32_t size32 = e.zip64 ? kMax32 : static_cast<std::uint32_t>(size);
        const std::uint32_t packed32 = e.zip64 ? kMax32 : static_cast<std::uint32_t>(e.data.size());
        const std::string local_extra =
            e.local_extra + (e.zip64 ? le16(1) + le16(16) + le64(size) + le64(e.data.size()) : "");
        body += le32(0x04034b50) + le16(20) + le16(e.flags) + le16(e.method) + le32(0) + le32(crc) +
                le32(packed32) + le32(size32) + le16(static_cast<std::uint16_t>(e.name.size())) +
                le16(static_cast<std::uint16_t>(local_extra.size())) + e.name + local_extra +
                e.data;

        // The central ZIP64 field also carries the local header offset, hence 24 bytes.
        const std::string central_extra =
            e.central_extra +
            (e.zip64 ? le16(1) + le16(24) + le64(size) + le64(e.data.size()) + le64(offset) : "");
        // Relative to the directory for now; shifted below once the directory's start is known.
        built.central_headers.push_back(directory.size());
        directory += le32(0x02014b50) + le16(0x031E) + le16(20) + le16(e.flags) + le16(e.method) +
                     le32(0) + le32(crc) + le32(packed32) + le32(size32) +
                     le16(static_cast<std::uint16_t>(e.name.size())) +
                     le16(static_cast<std::uint16_t>(central_extra.size())) + le16(0) + le16(0) +
                     le16(0) + le32(0) +
                     le32(e.zip64 ? kMax32 : static_cast<std::uint32_t>(offset)) + e.name +
                     central_extra;
    }
    // Appended to the directory, so the end records' directory size counts these bytes.
    directory += archive.digital_signature;
    const std::size_t base = archive.prefix.size();
    for (std::size_t& at : built.central_headers) {
        at += base + body.size();
    }
    built.directory = base + body.size();
    const std::uint64_t directory_offset = body.size();
    const std::uint64_t count = archive.entries.size();
    body += directory;

    if (archive.zip64_end) {
        const std::uint64_t end64_offset = body.size();
        built.zip64_end = base + body.size();
        // 44 counts the fixed bytes after the size field; extensible bytes add to it.
        body += le32(0x06064b50) + le64(44 + archive.zip64_extensible.size()) + le16(45) +
                le16(45) + le32(0) + le32(0) + le64(count) + le64(count) + le64(directory.size()) +
                le64(directory_offset) + archive.zip64_extensible;
        built.locator = base + body.size();
        // Locator: disk 0, the ZIP64 record's body-relative offset, total disks 1.
        body += le32(0x07064b50) + le32(0) + le64(end64_offset) + le32(1);
    }
    built.end = base + body.size();
    // With a ZIP64 end, every count, size and offset in the classic record is maxed, so a reader
    // must take them from the ZIP64 record.
    const bool big = archive.zip64_end;
    body += le32(0x06054b50) + le16(0) + le16(0) +
            le16(big ? 0xFFFF : static_cast<std::uint16_t>(count)) +
            le16(big ? 0xFFFF : static_cast<std::uint16_t>(count)) +
            le32(big ? kMax32 : static_cast<std::uint32_t>(directory.size())) +
            le32(big ? kMax32 : static_cast<std::uint32_t>(directory_offset)) +
            le16(static_cast<std::uint16_t>(archive.comment.size())) + archive.comment;
    // The prefix goes on last, so no offset written inside the archive includes it.
    built.bytes = archive.prefix + body;
    return built;
}

}  // namespace vellomark::zip::test
