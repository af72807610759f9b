#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/join_rules.h"
#include "platform/posix/c_path.h"
#include "platform/posix/unique_fd.h"
#include "platform/staging_name.h"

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

std::expected<void, std::string> sync_file(std::string_view path) {
    const auto native = posix::c_path(path);
    if (!native) return std::unexpected(os_error_text(EINVAL));
    const posix::UniqueFd fd(
        ::open(native->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(last_os_error_text());
    if (::fsync(fd.get()) != 0) return std::unexpected(last_os_error_text());
    return {};
}

std::expected<NewFile, std::string> create_new_file_in(std::string_view folder) {
    if (!posix::c_path(folder)) return std::unexpected(os_error_text(EINVAL));
    int error = EEXIST;
    for (int attempt = 0; attempt < kStagingAttempts && error == EEXIST; ++attempt) {
        std::string path = join_posix(folder, staging_name());
        // O_EXCL with O_NOFOLLOW: made here and now, never an entry that was there, nor a link.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            return NewFile{.file = std::make_unique<PosixWritableFile>(posix::UniqueFd(fd)),
                           .path = std::move(path)};
        }
        error = errno;
        if (error == EINTR) error = EEXIST;
    }
    return std::unexpected(os_error_text(error));
}

}  // namespace vellomark::platform
