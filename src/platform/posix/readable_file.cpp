/*
 * Wraps a descriptor from open_regular_for_reading in a ReadableFile that owns it through
 * UniqueFd. The ReadableFile answers its size from fstat and reads at absolute offsets with pread,
 * so reads never move the descriptor's file position. open_for_reading opens and wraps a file, and
 * make_readable_file wraps a descriptor opened elsewhere.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/fs.h"
#include "platform/posix/file_objects.h"
#include "platform/posix/open_file.h"

namespace vellomark::platform {
namespace {

class PosixReadableFile final : public ReadableFile {
  public:
    explicit PosixReadableFile(posix::UniqueFd fd) : fd_(std::move(fd)) {}

    std::expected<std::uint64_t, std::string> size() override {
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0) return std::unexpected(last_os_error_text());
        return static_cast<std::uint64_t>(info.st_size);
    }

    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::byte> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            const std::uint64_t at = offset + done;
            // Refuses a position that wrapped past 2^64 or that off_t cannot hold, before it is
            // cast for pread.
            if (at < offset || at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
                return std::unexpected(os_error_text(EINVAL));
            }
            const ssize_t got =
                ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(at));
            if (got < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(last_os_error_text());
            }
            // At end of file the count read so far is returned, so a result smaller than the span
            // means the file ended.
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

  private:
    posix::UniqueFd fd_;
};

}  // namespace

std::expected<std::unique_ptr<ReadableFile>, std::string> open_for_reading(std::string_view path) {
    auto fd = posix::open_regular_for_reading(path);
    if (!fd) return std::unexpected(fd.error());
    return posix::make_readable_file(std::move(*fd));
}

std::unique_ptr<ReadableFile> posix::make_readable_file(posix::UniqueFd fd) {
    return std::make_unique<PosixReadableFile>(std::move(fd));
}

}  // namespace vellomark::platform
