/*
 * Reads a Zip central directory into a list of entries. read_central_directory walks the directory
 * with one SourceCursor, and read_directory_header decodes each fixed 46-byte header, its name and
 * extra fields, and skips its comment. apply_extra_fields fills ZIP64 sizes and offset, a Unicode
 * path name and the AES method. Headers are read strictly in order because the cursor only moves
 * forward. A later entry with the same name replaces the earlier one in place. Problems come back
 * as RecordProblem values: i/o failures, defects or unusable records.
 */
#include "zip/central_directory.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/utf8.h"
#include "zip/byte_reader.h"
#include "zip/crc32.h"
#include "zip/entry_name.h"

namespace vellomark::zip {

namespace {

// Fixed part of a central directory header, before the name, extra field and comment.
constexpr std::size_t kHeaderSize = 46;
constexpr std::uint32_t kDigitalSignature = 0x05054b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kUnicodePathExtra = 0x7075;
constexpr std::uint16_t kAesExtra = 0x9901;
constexpr std::uint16_t kUtf8Flag = 0x0800;
// A 32-bit size or offset of all ones means the real value is in the ZIP64 extra field.
constexpr std::uint32_t kMax32 = 0xFFFFFFFF;

std::span<const std::byte> bytes_of(const std::string& s) { return std::as_bytes(std::span(s)); }

/// Reads `length` bytes as text; nothing when the directory ends first.
std::expected<std::optional<std::string>, RecordProblem> read_text(SourceCursor& cursor,
                                                                   std::size_t length) {
    // The string is sized first and read into directly; a short read means the directory ended
    // early, which gives no text rather than an error.
    std::string text(length, '\0');
    auto n = cursor.read(std::as_writable_bytes(std::span(text)));
    if (!n) {
        return record_io(n.error());
    }
    if (*n < length) {
        return std::optional<std::string>{};
    }
    return std::optional<std::string>{std::move(text)};
}

struct Zip64Fields {
    std::uint64_t* uncompressed;
    std::uint64_t* compressed;
    std::uint64_t* offset;
};

/// Fills the values that the header marks as too large from the ZIP64 extra field, in the
/// field's fixed order; false when one of them is missing.
bool apply_zip64(std::span<const std::byte> data, const Zip64Fields& fields) {
    std::size_t at = 0;
    // 8-byte values appear only for fields marked all ones, in this order, so a header with only
    // the offset marked takes it from the first 8 bytes of data.
    for (std::uint64_t* value : {fields.uncompressed, fields.compressed, fields.offset}) {
        if (*value != kMax32) {
            continue;
        }
        // Subtracting keeps the check free of overflow, since at never exceeds data.size().
        if (data.size() - at < 8) {
            return false;
        }
        *value = le64(data, at);
        at += 8;
    }
    return true;
}

/// Applies the extra fields that the reader understands; false when one proves unusable.
bool apply_extra_fields(const std::string& extra, const std::string& raw_name, EntryInfo& entry,
                        std::uint64_t& offset, std::optional<std::string>& unicode_name) {
    const auto bytes = bytes_of(extra);
    std::size_t at = 0;
    // Each field is a 2-byte id and a 2-byte length followed by its data; fewer than 4 bytes left
    // end the walk.
    while (bytes.size() - at >= 4) {
        const std::uint16_t id = le16(bytes, at);
        const std::uint16_t length = le16(bytes, at + 2);
        at += 4;
        if (length > bytes.size() - at) {
            break;  // padding or a writer's slip after the last whole field: ignored
        }
        const auto data = bytes.subspan(at, length);
        at += length;
        if (id == kZip64Extra) {
            if (!apply_zip64(data, {.uncompressed = &entry.uncompressed_size,
                                    .compressed = &entry.compressed_size,
                                    .offset = &offset})) {
                return false;
            }
        } else if (id == kUnicodePathExtra) {
            // The Unicode path field holds a version byte, a CRC-32 that must equal that of the
            // raw header name, and then the name; a field that fails any check makes the whole
            // header unusable.
            if (data.size() < 5) {
                return false;
            }
            if (std::to_integer<unsigned>(data[0]) != 1) {
                continue;  // a version we do not know says nothing about the name
            }
            if (le32(data, 1) != crc32_update(0, bytes_of(raw_name))) {
                return false;
            }
            std::string name(reinterpret_cast<const char*>(data.data()) + 5, data.size() - 5);
            if (!is_valid_utf8(name)) {
                return false;
            }
            unicode_name = std::move(name);
        } else if (id == kAesExtra && data.size() >= 7) {
            entry.aes_method = le16(data, 5);
        }
    }
    return true;
}

}  // namespace

std::expected<std::optional<DirectoryHeader>, RecordProblem> read_directory_header(
    SourceCursor& cursor) {
    std::array<std::byte, kHeaderSize> header{};
    auto n = cursor.read(header);
    if (!n) {
        return record_io(n.error());
    }
    // A short read or a wrong signature gives no header rather than an error, and the caller
    // treats that as an unusable record.
    if (*n < kHeaderSize || le32(header, 0) != kCentralHeaderSignature) {
        return std::nullopt;
    }
    DirectoryHeader read;
    EntryInfo& entry = read.entry;
    entry.flags = le16(header, 8);
    entry.method = le16(header, 10);
    entry.crc32 = le32(header, 16);
    entry.compressed_size = le32(header, 20);
    entry.uncompressed_size = le32(header, 24);
    // The 32-bit local header offset; apply_extra_fields replaces it from ZIP64 data when it is
    // all ones.
    read.offset = le32(header, 42);

    const std::size_t name_length = le16(header, 28);
    const std::size_t extra_length = le16(header, 30);
    const std::size_t comment_length = le16(header, 32);
    // Name and extra field are read in one cursor call and then split.
    auto variable = read_text(cursor, name_length + extra_length);
    if (!variable) {
        return std::unexpected(variable.error());
    }
    // The comment is passed over unread: nothing looks at it, it only has to be there.
    if (!*variable || cursor.skip(comment_length) < comment_length) {
        return std::nullopt;
    }
    const std::string raw_name = (*variable)->substr(0, name_length);
    const std::string extra = (*variable)->substr(name_length, extra_length);
    std::optional<std::string> unicode_name;
    if (!apply_extra_fields(extra, raw_name, entry, read.offset, unicode_name)) {
        return std::nullopt;
    }
    // A verified Unicode path field wins; otherwise the UTF-8 flag picks lossy UTF-8 decoding, and
    // without it the name is read as code page 437.
    if (unicode_name) {
        entry.name = std::move(*unicode_name);
    } else if ((entry.flags & kUtf8Flag) != 0) {
        entry.name = utf8_lossy(raw_name);
    } else {
        entry.name = cp437_to_utf8(raw_name);
    }
    return read;
}

std::expected<void, RecordProblem> check_digital_signature(SourceCursor& cursor,
                                                           std::uint64_t limit) {
    // A 4-byte signature followed by a 2-byte data length.
    std::array<std::byte, 6> header{};
    auto n = cursor.read(std::span(header).first(4));
    if (!n) {
        return record_io(n.error());
    }
    // A missing digital signature record is not an error; the directory simply ends.
    if (*n < 4 || le32(header, 0) != kDigitalSignature) {
        return {};
    }
    auto m = cursor.read(std::span(header).subspan(4));
    if (!m) {
        return record_io(m.error());
    }
    // The length must fit between the cursor and the directory limit; with 10 bytes left, a length
    // of 11 is a defect.
    if (*m < 2 || le16(header, 4) > limit - cursor.position()) {
        return record_defect("Invalid digital signature header");
    }
    return {};
}

std::expected<std::vector<EntryInfo>, RecordProblem> read_central_directory(
    RandomAccessSource& source, const CentralDirectoryLocation& location) {
    SourceCursor cursor(source, location.start, location.limit);
    std::vector<EntryInfo> entries;
    // The reservation is capped by how many 46-byte headers could fit, e.g. a 4600-byte directory
    // reserves at most 100, whatever entry_count claims.
    entries.reserve(static_cast<std::size_t>(
        std::min(location.entry_count, (location.limit - location.start) / kHeaderSize)));
    std::unordered_map<std::string, std::size_t> by_name;

    // Exactly entry_count headers are read; a missing or bad one makes the whole read unusable.
    for (std::uint64_t i = 0; i < location.entry_count; ++i) {
        auto header = read_directory_header(cursor);
        if (!header) {
            return std::unexpected(header.error());
        }
        // The header offset plus the archive offset must not overflow 64 bits.
        if (!*header || (*header)->offset >
                            std::numeric_limits<std::uint64_t>::max() - location.archive_offset) {
            return record_unusable();
        }
        EntryInfo& entry = (*header)->entry;
        entry.local_header_position = location.archive_offset + (*header)->offset;
        // For a repeated name, the entry keeps the list position of the first occurrence but takes
        // the contents of the last.
        auto [place, inserted] = by_name.try_emplace(entry.name, entries.size());
        if (inserted) {
            entries.push_back(std::move(entry));
        } else {
            entries[place->second] = std::move(entry);
        }
    }
    // Checked only after all headers, where the cursor stands just past the last one.
    if (auto signature = check_digital_signature(cursor, location.limit); !signature) {
        return std::unexpected(signature.error());
    }
    return entries;
}

}  // namespace vellomark::zip
