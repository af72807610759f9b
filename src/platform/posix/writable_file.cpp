/*
 * Wraps an owned descriptor in a WritableFile. write loops until every byte is written, sync waits
 * for the data to reach storage, begin_writeback asks Linux to start writing without waiting, and
 * close gives up the descriptor once. After close, each call that reports errors answers EBADF,
 * and begin_writeback does nothing.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/posix/file_objects.h"

namespace vellomark::platform {
namespace {

class PosixWritableFile final : public WritableFile {
  public:
    explicit PosixWritableFile(posix::UniqueFd fd) : fd_(std::move(fd)) {}

    std::expected<void, std::string> write(std::span<const std::byte> data) override {
        if (!fd_.valid()) return std::unexpected(os_error_text(EBADF));
        while (!data.empty()) {
            const ssize_t put = ::write(fd_.get(), data.data(), data.size());
            if (put < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(last_os_error_text());
            }
            // write may take only part of the span, so the rest is sent on the next pass.
            data = data.subspan(static_cast<std::size_t>(put));
        }
        return {};
    }

    std::expected<void, std::string> sync() override {
        if (!fd_.valid()) return std::unexpected(os_error_text(EBADF));
        if (::fsync(fd_.get()) != 0) return std::unexpected(last_os_error_text());
        return {};
    }

    void begin_writeback() override {
#ifdef __linux__
        // Offset and length 0 cover the whole file; the result is ignored, since this only starts
        // writeback early.
        if (fd_.valid()) ::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }

    std::expected<void, std::string> close() override {
        if (!fd_.valid()) return std::unexpected(os_error_text(EBADF));
        // close(2) may report a delayed write error; the descriptor is gone either way.
        if (::close(fd_.release()) != 0) return std::unexpected(last_os_error_text());
        return {};
    }

  private:
    posix::UniqueFd fd_;
};

}  // namespace

std::unique_ptr<WritableFile> posix::make_writable_file(posix::UniqueFd fd) {
    return std::make_unique<PosixWritableFile>(std::move(fd));
}

}  // namespace vellomark::platform
