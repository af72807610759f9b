#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/posix/open_file.h"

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

std::expected<std::unique_ptr<WritableFile>, std::string> create_file(std::string_view path) {
    auto fd = posix::open_file(path, O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (!fd) return std::unexpected(fd.error());
    return std::make_unique<PosixWritableFile>(std::move(*fd));
}

}  // namespace vellomark::platform
