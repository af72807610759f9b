/*
 * Guesses a MIME type from a file's leading bytes, looking at the first 1445 bytes at most. Checks
 * run in a fixed order: HTML and XML markup after leading whitespace, then the signature table
 * from offset zero, then MP4, WebM and MP3 frame rules; the first match wins. Returns nothing when
 * no rule matches.
 */
#include "shell/mime_sniff.h"

#include <array>

namespace vellomark::shell {
namespace {

using Bytes = std::span<const std::uint8_t>;

/// The standard looks at no more than the first 1445 bytes (the "resource header").
constexpr std::size_t kHeaderSize = 1445;

// Only tab, line feed, form feed, carriage return and space count; vertical tab does not.
bool is_whitespace(std::uint8_t b) {
    return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20;
}

/// Bytes to match at the start; where `any` holds "?", the byte may be anything.
struct Signature {
    std::string_view pattern;
    std::string_view type;
    std::string_view any = {};  ///< same length as pattern; '?' marks a wildcard byte
};

// False when the pattern would run past the data. An empty `any` means every byte must match
// exactly.
bool matches_at(Bytes bytes, std::size_t offset, const Signature& sig) {
    if (bytes.size() < offset + sig.pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < sig.pattern.size(); ++i) {
        if (!sig.any.empty() && sig.any[i] == '?') {
            continue;
        }
        if (bytes[offset + i] != static_cast<std::uint8_t>(sig.pattern[i])) {
            return false;
        }
    }
    return true;
}

using namespace std::string_view_literals;

// HTML: "<" + tag (any letter case) + a tag-terminating byte (space or ">"), after white space.
constexpr std::array<std::string_view, 17> kHtmlTags = {"<!DOCTYPE HTML",
                                                        "<HTML",
                                                        "<HEAD",
                                                        "<SCRIPT",
                                                        "<IFRAME",
                                                        "<H1",
                                                        "<DIV",
                                                        "<FONT",
                                                        "<TABLE",
                                                        "<A",
                                                        "<STYLE",
                                                        "<TITLE",
                                                        "<B",
                                                        "<BODY",
                                                        "<BR",
                                                        "<P",
                                                        "<!--"};

// Skips leading whitespace, so "  <html>" is tested from offset 2.
std::optional<std::string_view> sniff_markup(Bytes bytes) {
    std::size_t start = 0;
    while (start < bytes.size() && is_whitespace(bytes[start])) {
        ++start;
    }
    for (const std::string_view tag : kHtmlTags) {
        // A tag needs one byte after it for the terminator. A tag too long for the data is
        // skipped, not failed.
        if (bytes.size() < start + tag.size() + 1) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < tag.size() && same; ++i) {
            auto b = bytes[start + i];
            // Only the data is folded to upper case; the tags are already upper case, so "<html"
            // matches "<HTML".
            if (b >= 'a' && b <= 'z') {
                b = static_cast<std::uint8_t>(b - 'a' + 'A');
            }
            same = b == static_cast<std::uint8_t>(tag[i]);
        }
        // The terminator keeps short tags from matching longer names: "<BODY>" fails "<B" on 'O'
        // but then matches "<BODY".
        const auto terminator = bytes[start + tag.size()];
        if (same && (terminator == ' ' || terminator == '>')) {
            return "text/html";
        }
    }
    // Unlike the HTML tags, "<?xml" is case-sensitive and needs no terminator.
    if (matches_at(bytes, start, {"<?xml", "text/xml"})) {
        return "text/xml";
    }
    return std::nullopt;
}

// First match wins, in this order. The "...." runs are wildcards: for "RIFF....WAVE", bytes 4 to 7
// may be anything.
constexpr std::array kSignatures = {
    // documents
    Signature{"%PDF-", "application/pdf"},
    Signature{"%!PS-Adobe-", "application/postscript"},
    // images
    Signature{"\x00\x00\x01\x00"sv, "image/x-icon"},
    Signature{"\x00\x00\x02\x00"sv, "image/x-icon"},
    Signature{"BM", "image/bmp"},
    Signature{"GIF87a", "image/gif"},
    Signature{"GIF89a", "image/gif"},
    Signature{"RIFF....WEBPVP", "image/webp", "    ????      "},
    Signature{"\x89PNG\r\n\x1A\n", "image/png"},
    Signature{"\xFF\xD8\xFF", "image/jpeg"},
    // audio and video (MP4, WebM and MP3 without ID3 have rules of their own)
    Signature{"FORM....AIFF", "audio/aiff", "    ????    "},
    Signature{"ID3", "audio/mpeg"},
    Signature{"OggS\x00"sv, "application/ogg"},
    Signature{"MThd\x00\x00\x00\x06"sv, "audio/midi"},
    Signature{"RIFF....AVI ", "video/avi", "    ????    "},
    Signature{"RIFF....WAVE", "audio/wave", "    ????    "},
    // fonts (not Embedded OpenType: "LP" at offset 34 turns up in ordinary text)
    Signature{"\x00\x01\x00\x00"sv, "font/ttf"},
    Signature{"OTTO", "font/otf"},
    Signature{"ttcf", "font/collection"},
    Signature{"wOFF", "font/woff"},
    Signature{"wOF2", "font/woff2"},
    // archives
    Signature{"\x1F\x8B\x08", "application/x-gzip"},
    Signature{"PK\x03\x04", "application/zip"},
    Signature{"Rar \x1A\x07\x00"sv, "application/x-rar-compressed"},
};

std::uint32_t read_be32(Bytes bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

bool is_mp4(Bytes bytes) {
    if (bytes.size() < 12) {
        return false;
    }
    // The first box's size is read big-endian. The whole box must fit in the bytes, which are
    // capped at 1445, so a larger box fails.
    const std::uint32_t box_size = read_be32(bytes, 0);
    if (bytes.size() < box_size || box_size % 4 != 0 || !matches_at(bytes, 4, {"ftyp", ""})) {
        return false;
    }
    // The major brand sits at offset 8. The compatible brands start at 16 and are checked every 4
    // bytes up to the box's end, which skips the version word at 12.
    if (matches_at(bytes, 8, {"mp4", ""})) {
        return true;
    }
    for (std::size_t read = 16; read < box_size; read += 4) {
        if (matches_at(bytes, read, {"mp4", ""})) {
            return true;
        }
    }
    return false;
}

/// Size in bytes of the EBML variable-length integer at `at`: one plus the leading zero bits.
std::size_t vint_size(Bytes bytes, std::size_t at) {
    // Counts the leading zero bits of the first byte, up to 8: 0x81 gives 1 and 0x40 gives 2.
    unsigned mask = 128;
    std::size_t size = 1;
    while (size < 8 && (bytes[at] & mask) == 0) {
        mask >>= 1;
        ++size;
    }
    return size;
}

bool is_webm(Bytes bytes) {
    if (!matches_at(bytes, 0, {"\x1A\x45\xDF\xA3", ""})) {
        return false;
    }
    // Only bytes 4 to 37 are searched for the element ID, and the first hit decides the result.
    for (std::size_t i = 4; i < bytes.size() && i < 38; ++i) {
        if (i + 1 < bytes.size() && bytes[i] == 0x42 && bytes[i + 1] == 0x82) {
            i += 2;
            if (i >= bytes.size()) {
                return false;
            }
            i += vint_size(bytes, i);
            // Needs at least five bytes after the size field; otherwise it is not WebM.
            if (i + 4 >= bytes.size()) {
                return false;
            }
            while (i < bytes.size() && bytes[i] == 0x00) {  // the DocType may be padded
                ++i;
            }
            return matches_at(bytes, i, {"webm", ""});
        }
    }
    return false;
}

/// An MPEG audio frame header at `at`; its frame size when it is one.
std::optional<std::size_t> mp3_frame_size(Bytes bytes, std::size_t at) {
    // A frame header starts with 0xFF and the next byte's top three bits set.
    if (bytes.size() < at + 4 || bytes[at] != 0xFF || (bytes[at + 1] & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const unsigned layer = (bytes[at + 1] & 0x06u) >> 1;
    const unsigned bitrate_index = (bytes[at + 2] & 0xF0u) >> 4;
    const unsigned sample_rate_index = (bytes[at + 2] & 0x0Cu) >> 2;
    // A zero layer, a bitrate index of 15 or a sample-rate index of 3 is rejected, which also
    // keeps both table indexes in range.
    if (layer == 0 || bitrate_index == 15 || sample_rate_index == 3) {
        return std::nullopt;
    }
    constexpr std::array<unsigned, 15> kMp3Rates = {0,      32000,  40000,  48000,  56000,
                                                    64000,  80000,  96000,  112000, 128000,
                                                    160000, 192000, 224000, 256000, 320000};
    constexpr std::array<unsigned, 15> kMp25Rates = {0,     8000,   16000,  24000,  32000,
                                                     40000, 48000,  56000,  64000,  80000,
                                                     96000, 112000, 128000, 144000, 160000};
    constexpr std::array<unsigned, 3> kSampleRates = {44100, 48000, 32000};
    // An odd version field selects the second bitrate table, and version field 1 selects scale 72
    // instead of 144.
    const unsigned version = (bytes[at + 1] & 0x18u) >> 3;
    const unsigned bitrate =
        (version & 0x01u) != 0 ? kMp25Rates[bitrate_index] : kMp3Rates[bitrate_index];
    const unsigned scale = version == 1 ? 72 : 144;
    // Index 9 in the first table at rate index 0 gives 128000 × 144 / 44100 = 417 after
    // truncation; the padding bit makes it 418.
    std::size_t size = bitrate * scale / kSampleRates[sample_rate_index];
    if ((bytes[at + 2] & 0x02u) != 0) {
        ++size;
    }
    return size;
}

bool is_mp3_without_id3(Bytes bytes) {
    const auto size = mp3_frame_size(bytes, 0);
    // A frame that is impossibly small or longer than the bytes ends the check.
    if (!size || *size < 4 || *size > bytes.size()) {
        return false;
    }
    // A second valid frame header must start right where the first frame ends.
    return mp3_frame_size(bytes, *size).has_value();
}

}  // namespace

std::optional<std::string_view> sniff_mime_type(Bytes bytes) {
    // Everything past the 1445-byte header is dropped, so no rule reads beyond it.
    bytes = bytes.first(std::min(bytes.size(), kHeaderSize));
    if (const auto markup = sniff_markup(bytes)) {
        return markup;
    }
    for (const Signature& signature : kSignatures) {
        if (matches_at(bytes, 0, signature)) {
            return signature.type;
        }
    }
    if (is_mp4(bytes)) {
        return "video/mp4";
    }
    if (is_webm(bytes)) {
        return "video/webm";
    }
    if (is_mp3_without_id3(bytes)) {
        return "audio/mpeg";
    }
    return std::nullopt;
}

}  // namespace vellomark::shell
