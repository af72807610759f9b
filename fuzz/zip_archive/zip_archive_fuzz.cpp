// The ZIP reader on any bytes: open, get every entry, read each to its end. Every refusal is one
// of the reader's texts for that step (and that method), no entry gives more than its recorded
// size, whatever passes has the recorded CRC-32, reads in other piece sizes give the same, names
// are UTF-8, and a name called safe stays inside the folder it is extracted into.
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <unordered_set>

#include "common/utf8.h"
#include "support/checks.h"
#include "zip/safe_path.h"
#include "zip/zip_archive.h"

namespace vellomark::fuzz {
namespace {

using zip::ZipArchive;
using zip::ZipEntry;

// More than any entry of a fuzzed archive needs to show its behaviour; a bzip2 or deflate64
// stream of a few bytes may stand for gigabytes, which only slows the search.
constexpr std::size_t kReadCap = std::size_t{1} << 20;

const std::set<std::string, std::less<>> kOpenTexts = {
    "invalid Zip archive: Could not find EOCD",
    "invalid Zip archive: Invalid EOCD comment length",
    "invalid Zip archive: EOCD comment exceeds file boundary",
    "invalid Zip archive: Invalid CDFH offset in EOCD",
    "invalid Zip archive: No CDFH found",
    "invalid Zip archive: Multi-disk ZIP files are not supported",
    "invalid Zip archive: Could not find EOCD64",
    "invalid Zip archive: Invalid EOCD64 Locator CD offset",
    "invalid Zip archive: Low EOCD64 record size",
    "invalid Zip archive: EOCD64 extends beyond EOCD64 locator",
    "invalid Zip archive: Invalid EOCD64: inconsistent length",
    "invalid Zip archive: Invalid EOCD64: inconsistency with Locator data",
    "invalid Zip archive: Invalid EOCD64: inconsistent number of files",
    "invalid Zip archive: Invalid digital signature header",
};

const std::set<std::string, std::less<>> kEntryTexts = {
    "unsupported Zip archive: Password required to decrypt file",
    "unsupported Zip archive: Compression method not supported",
    "invalid Zip archive: Invalid local file header",
    "The password provided is incorrect",
    "i/o error: failed to fill whole buffer",
};

const std::set<std::string, std::less<>> kLiblzmaTexts = {
    "lzma data error",
    "invalid options",
    "stream/file format not recognized",
    "memory limit reached",
    "can't allocate memory",
    "liblzma internal error",
    "no integrity check was available",
    "liblzma not built with check support",
};

/// zstd's own error names, which the reader passes on.
std::set<std::string, std::less<>> zstd_texts() {
    std::set<std::string, std::less<>> texts = {"incomplete frame", "Allocation error"};
    for (int code = 0; code < ZSTD_error_maxCode; ++code) {
        texts.insert(ZSTD_getErrorString(static_cast<ZSTD_ErrorCode>(code)));
    }
    return texts;
}

/// Whether `text` is a failure that reading content by `method` may give.
bool is_read_text(std::uint16_t method, std::string_view text) {
    static const auto kZstd = zstd_texts();
    if (text == "Invalid checksum") return true;
    switch (method) {
        case 8:
            return text == "corrupt deflate stream";
        case 9:
            return text == "invalid deflate64";
        case 12:
            return text == "bzip2: invalid data" || text == "bzip2: bz2 header missing" ||
                   text == "bzip2: sequence of operations invalid" ||
                   text == "bzip2: invalid parameters" ||
                   text == "decompression not finished but EOF reached";
        case 14:
            return text == "Invalid LZMA stream" || kLiblzmaTexts.contains(text);
        case 93:
            return kZstd.contains(text);
        case 95:
            return text == "premature eof" || text == "corrupt xz stream" ||
                   kLiblzmaTexts.contains(text);
        default:
            return false;  // stored content fails only its checksum
    }
}

/// The text of a source that fails, in the reader's i/o form.
constexpr std::string_view kSourceFailure = "i/o error: disk gone";

/// The archive's bytes, but from its `failing_from`th read on every read fails, as a file on a
/// disk that went away would: each step of the reader meets the failure in some run.
class FailingSource final : public zip::RandomAccessSource {
  public:
    FailingSource(std::string bytes, std::uint64_t failing_from)
        : bytes_(std::move(bytes)), failing_from_(failing_from) {}
    std::expected<std::uint64_t, std::string> size() override { return bytes_.size(); }
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::byte> out) override {
        if (reads_++ >= failing_from_) return std::unexpected(std::string("disk gone"));
        if (offset >= bytes_.size()) return 0;
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
        std::memcpy(out.data(), bytes_.data() + offset, n);
        return n;
    }

  private:
    std::string bytes_;
    std::uint64_t failing_from_;
    std::uint64_t reads_ = 0;
};

struct Outcome {
    std::string content;
    std::optional<std::string> error;
    bool capped = false;
};

/// Reads the entry to its end (or the cap) in pieces of `piece` bytes.
Outcome read_all(ZipEntry& entry, std::size_t piece) {
    Outcome outcome;
    std::vector<std::byte> buffer(piece);
    while (true) {
        auto n = entry.read(buffer);
        if (!n) {
            outcome.error = n.error();
            auto again = entry.read(buffer);
            check(!again && again.error() == n.error(), "a failed entry read on differently");
            return outcome;
        }
        if (*n == 0) {
            check(entry.read(buffer) == std::size_t{0}, "a finished entry gave more");
            return outcome;
        }
        check(*n <= piece, "the entry filled more than the piece it was given");
        outcome.content.append(reinterpret_cast<const char*>(buffer.data()), *n);
        if (outcome.content.size() >= kReadCap) {
            outcome.capped = true;
            return outcome;
        }
    }
}

/// Independently of the reader's own rule: a relative name stays inside a folder when, joined to
/// it and normalized, it is still below it.
bool stays_inside(std::string_view name) {
    if (name.empty()) return true;
    if (name.find('\0') != std::string_view::npos) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
        return false;
    }
    std::string slashes(name);
    std::ranges::replace(slashes, '\\', '/');
    const auto normal = (std::filesystem::path("top") / slashes).lexically_normal();
    return !normal.empty() && *normal.begin() == "top";
}

void check_entry(ZipArchive& archive, std::size_t index, bool failing) {
    const auto info = archive.info(index);
    check(is_valid_utf8(info.name), "an entry name is not UTF-8");
    const auto safe = zip::safe_relative_path(info.name);
    check(!safe || *safe == info.name, "the safe path is not the name itself");
    if (safe.has_value() != stays_inside(info.name)) {
        fail("safe path rule disagrees with normalization for \"" + info.name + "\"");
    }

    auto entry = archive.by_index(index);
    if (!entry) {
        check(kEntryTexts.contains(entry.error()) || (failing && entry.error() == kSourceFailure),
              "not an entry refusal: " + entry.error());
        if (failing) return;  // the source may have gone since
        auto again = archive.by_index(index);
        check(!again && again.error() == entry.error(), "an entry refused differently twice");
        return;
    }
    check(entry->name() == info.name, "the entry's name differs from the directory's");
    const std::uint16_t method = info.effective_method();
    // An LZMA entry gets the dictionary its header asks for, up to its recorded size: one that
    // records gigabytes may take them, more than a fuzzing run can give.
    if (method == 14 && info.uncompressed_size > (std::uint64_t{1} << 30)) return;
    const Outcome outcome = read_all(*entry, 8192);
    check(outcome.content.size() <= info.uncompressed_size,
          "an entry gave more than its recorded size");
    if (outcome.error) {
        if (!is_read_text(method, *outcome.error) &&
            !(failing && *outcome.error == kSourceFailure)) {
            fail("method " + std::to_string(method) + " failed with " + *outcome.error);
        }
    } else if (!outcome.capped) {
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(outcome.content.data()),
                               static_cast<uInt>(outcome.content.size()));
        check(crc == info.crc32, "content passed with another CRC-32 than the recorded one");
    }

    // Small pieces through a fresh entry: the same bytes and the same end (while the source lasts).
    if (failing || outcome.capped || outcome.content.size() > 65536) return;
    auto fresh = archive.by_index(index);
    check(fresh.has_value(), "the entry could not be got a second time");
    const Outcome small = read_all(*fresh, 1 + index % 13);
    check(small.error == outcome.error, "the end depends on the piece size");
    // A read that fails drops what it had put into its own piece: before a failure the smaller
    // pieces may have handed out more.
    if (outcome.error) {
        check(small.content.starts_with(outcome.content), "content depends on the piece size");
    } else {
        check(small.content == outcome.content, "content depends on the piece size");
    }
}

/// Opens the archive and reads every entry; `failing`: the source may fail with kSourceFailure.
void check_archive(std::unique_ptr<zip::RandomAccessSource> source, bool failing) {
    auto archive = zip::ZipArchive::open(std::move(source));
    if (!archive) {
        check(
            kOpenTexts.contains(archive.error()) || (failing && archive.error() == kSourceFailure),
            "not an opening refusal: " + archive.error());
        return;
    }
    std::unordered_set<std::string> names;
    for (std::size_t i = 0; i < archive->size(); ++i) {
        check(names.insert(archive->info(i).name).second, "two entries share a name");
        check_entry(*archive, i, failing);
    }
    check(!archive->by_index(archive->size()).has_value(), "an entry past the count");
}

}  // namespace
}  // namespace vellomark::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vellomark;
    using namespace vellomark::fuzz;
    check_archive(std::make_unique<zip::MemorySource>(text_of(data, size)), false);
    // Again from a disk that goes away part-way: its failure is the only new text.
    if (size > 0) {
        const std::uint64_t failing_from = (data[0] * 257U + data[size - 1]) % 97;
        check_archive(std::make_unique<FailingSource>(text_of(data, size), failing_from), true);
    }
    return 0;
}
