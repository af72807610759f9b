/*
 * Helpers for the reader's tests. TempDir owns a scratch folder for the length of a test, run and
 * the file helpers fill it, and sample_bytes gives repeatable content to compare against.
 * open_bytes and open_path hand an in-memory or pread-backed source to ZipArchive::open.
 * read_entry then takes one entry and drains it in fixed pieces until a read returns zero bytes.
 */
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace vellomark::zip::test {

TempDir::TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer is passed and
    // afterwards holds the created path.
    std::string pattern = (std::filesystem::temp_directory_path() / "vm-zip-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

void run(const std::filesystem::path& folder, const std::string& command) {
    // The braces group the command so one redirection silences all of it, and "cd ... &&" makes a
    // missing folder give a nonzero status instead of running elsewhere.
    const std::string line = "cd '" + folder.string() + "' && { " + command + "; } >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    // A fatal assertion here only returns from run, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test.
    ASSERT_EQ(status, 0) << command;
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    // Parent folders are made first so nested names such as "in/sub/B.dll" can be written.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string sample_bytes(std::size_t size, std::uint32_t seed, bool compressible) {
    std::mt19937 random(seed);
    std::string bytes;
    // The slack covers the last word and number, which can run past size before the final resize.
    bytes.reserve(size + 64);
    if (!compressible) {
        while (bytes.size() < size) {
            // Each draw contributes only its low byte, so the same seed and size always give the
            // same noise.
            bytes += static_cast<char>(random() & 0xFFU);
        }
        return bytes;
    }
    static constexpr std::array<std::string_view, 8> kWords = {
        "expert ", "advisor ", "terminal ", "order ", "ticket ", "price ", "volume ", "\n"};
    // Appends a word, then a number from 0 to 999, until size is reached; resize then cuts to
    // exactly size, e.g. size 5 after "order 42" gives "order".
    while (bytes.size() < size) {
        bytes += kWords[random() % kWords.size()];
        bytes += std::to_string(random() % 1000);
    }
    bytes.resize(size);
    return bytes;
}

// A failed open leaves fd_ negative; size then reports an error, and read_at's pread fails on the
// bad descriptor.
FileSource::FileSource(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

FileSource::~FileSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::expected<std::uint64_t, std::string> FileSource::size() {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::size_t, std::string> FileSource::read_at(std::uint64_t offset,
                                                            std::span<std::byte> out) {
    // pread reads at the given offset without moving the file position, and it may return fewer
    // bytes than asked, or 0 at the end of the file.
    const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
    if (n < 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return static_cast<std::size_t>(n);
}

std::expected<ZipArchive, std::string> open_bytes(std::string bytes) {
    return ZipArchive::open(std::make_unique<MemorySource>(std::move(bytes)));
}

std::expected<ZipArchive, std::string> open_path(const std::filesystem::path& path) {
    return ZipArchive::open(std::make_unique<FileSource>(path));
}

std::expected<std::string, std::string> read_entry(ZipArchive& archive, std::size_t index,
                                                   std::size_t piece) {
    auto entry = archive.by_index(index);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    std::string content;
    std::vector<std::byte> buffer(piece);
    while (true) {
        auto n = entry->read(buffer);
        if (!n) {
            return std::unexpected(n.error());
        }
        // A read of zero bytes marks the end of the entry, so content now holds all of it.
        if (*n == 0) {
            return content;
        }
        content.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
}

}  // namespace vellomark::zip::test
