#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/c_path.h"
#include "platform/posix/file_objects.h"
#include "platform/staging_name.h"

namespace vellomark::platform {
namespace {

std::unexpected<std::string> failure(int code) { return std::unexpected(os_error_text(code)); }
std::unexpected<std::string> last_failure() { return std::unexpected(last_os_error_text()); }

/// One entry of the folder itself: no separator, no "." or "..", no NUL.
std::optional<std::string> child_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(name);
}

int open_at(int dir, const std::string& name, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

class PosixFolder final : public Folder {
  public:
    PosixFolder(posix::UniqueFd fd, std::string path)
        : fd_(std::move(fd)), path_(std::move(path)) {}

    const std::string& path() const override { return path_; }
    [[nodiscard]] int descriptor() const { return fd_.get(); }

    bool has(std::string_view name) override {
        const auto child = child_name(name);
        struct stat info {};
        return child && ::fstatat(fd_.get(), child->c_str(), &info, 0) == 0;
    }

    std::expected<std::unique_ptr<ReadableFile>, std::string> open_for_reading(
        std::string_view name) override {
        const auto child = child_name(name);
        if (!child) return failure(EINVAL);
        // What the entry is decides before it is opened: opening a device may have effects.
        struct stat info {};
        if (::fstatat(fd_.get(), child->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return last_failure();
        }
        if (S_ISLNK(info.st_mode)) return failure(ELOOP);
        if (const int error = posix::not_regular_error(info.st_mode)) return failure(error);
        // O_NONBLOCK and the check again on the handle: the entry may change in between.
        posix::UniqueFd fd(open_at(fd_.get(), *child, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        if (!fd.valid()) return last_failure();
        if (::fstat(fd.get(), &info) != 0) return last_failure();
        if (const int error = posix::not_regular_error(info.st_mode)) return failure(error);
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
            return last_failure();
        }
        return posix::make_readable_file(std::move(fd));
    }

    std::expected<void, std::string> check_replaceable(std::string_view name) override {
        const auto child = child_name(name);
        if (!child) return failure(EINVAL);
        return posix::check_replaceable_at(fd_.get(), child->c_str());
    }

    std::expected<StagingFile, std::string> create_staging_file() override {
        int error = EEXIST;
        for (int attempt = 0; attempt < kStagingAttempts && error == EEXIST; ++attempt) {
            auto drawn = staging_name();
            if (!drawn) return std::unexpected(drawn.error());
            std::string name = std::move(*drawn);
            // O_EXCL with O_NOFOLLOW: made here and now, never an entry that was there.
            const int fd = open_at(fd_.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
            if (fd >= 0) {
                return StagingFile{.file = posix::make_writable_file(posix::UniqueFd(fd)),
                                   .name = std::move(name)};
            }
            error = errno;
        }
        return failure(error);
    }

    bool sync_file_system() override {
#ifdef __linux__
        return ::syncfs(fd_.get()) == 0;
#else
        return false;
#endif
    }

    std::expected<void, std::string> sync_file(std::string_view name) override {
        const auto child = child_name(name);
        if (!child) return failure(EINVAL);
        const posix::UniqueFd fd(open_at(fd_.get(), *child, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        if (!fd.valid() || ::fsync(fd.get()) != 0) return last_failure();
        return {};
    }

    std::expected<void, std::string> sync() override {
        // Some file systems cannot flush a folder (EINVAL): their names are written through.
        if (::fsync(fd_.get()) != 0 && errno != EINVAL) return last_failure();
        return {};
    }

    std::expected<std::optional<std::string>, std::string> put_in_place(
        std::string_view from, std::string_view to) override {
        const auto source = child_name(from);
        const auto target = child_name(to);
        if (!source || !target) return failure(EINVAL);
#ifdef RENAME_EXCHANGE
        // The two names swap in one step: the earlier file then has the staging name.
        if (::renameat2(fd_.get(), source->c_str(), fd_.get(), target->c_str(), RENAME_EXCHANGE) ==
            0) {
            return *source;
        }
        if (errno == ENOENT) return move(*source, *target);
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return last_failure();
#endif
        // No exchange here: the earlier file gets a second name first, then the new one
        // replaces it in one step.
        for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
            auto drawn = staging_name();
            if (!drawn) return std::unexpected(drawn.error());
            std::string aside = std::move(*drawn);
            if (::linkat(fd_.get(), target->c_str(), fd_.get(), aside.c_str(), 0) == 0) {
                if (auto moved = move(*source, *target); !moved) {
                    ::unlinkat(fd_.get(), aside.c_str(), 0);
                    return std::unexpected(moved.error());
                }
                return aside;
            }
            if (errno == ENOENT) return move(*source, *target);
            if (errno == EEXIST) continue;
            if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return last_failure();
            // Nor links: the earlier file is moved aside, and back when the new one fails.
            // Its name is missing for that moment, but never half-written.
            if (::renameat(fd_.get(), target->c_str(), fd_.get(), aside.c_str()) != 0) {
                return last_failure();
            }
            if (auto moved = move(*source, *target); !moved) {
                ::renameat(fd_.get(), aside.c_str(), fd_.get(), target->c_str());
                return std::unexpected(moved.error());
            }
            return aside;
        }
        return failure(EEXIST);
    }

    std::expected<void, std::string> rename(std::string_view from, std::string_view to) override {
        const auto source = child_name(from);
        const auto target = child_name(to);
        if (!source || !target) return failure(EINVAL);
        if (auto moved = move(*source, *target); !moved) return std::unexpected(moved.error());
        return {};
    }

    std::expected<void, std::string> remove(std::string_view name) override {
        const auto child = child_name(name);
        if (!child) return failure(EINVAL);
        // unlinkat without AT_REMOVEDIR refuses folders; a link is removed, not its target.
        if (::unlinkat(fd_.get(), child->c_str(), 0) != 0) return last_failure();
        return {};
    }

    bool lock(bool wait) override {
        if (locked_) return true;
        int done = -1;
        do {
            done = ::flock(fd_.get(), LOCK_EX | (wait ? 0 : LOCK_NB));
        } while (done != 0 && errno == EINTR);
        locked_ = done == 0;
        return locked_;
    }

    void unlock() override {
        if (locked_) ::flock(fd_.get(), LOCK_UN);
        locked_ = false;
    }

    void remove_staging_leftovers() override {
        if (!locked_) return;
        // A listing of its own: the listing takes over the descriptor it is given.
        const int listed = open_at(fd_.get(), ".", O_RDONLY | O_DIRECTORY);
        if (listed < 0) return;
        DIR* dir = ::fdopendir(listed);
        if (dir == nullptr) {
            ::close(listed);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (!is_staging_name(entry->d_name)) continue;
            // Only what this program makes: a regular file (never a link, nor a folder).
            struct stat info {};
            if (::fstatat(fd_.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(info.st_mode)) {
                ::unlinkat(fd_.get(), entry->d_name, 0);
            }
        }
        ::closedir(dir);
    }

  private:
    std::expected<std::optional<std::string>, std::string> move(const std::string& from,
                                                                const std::string& to) {
        if (::renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str()) != 0) return last_failure();
        return std::nullopt;
    }

    posix::UniqueFd fd_;
    std::string path_;
    bool locked_ = false;
};

std::expected<std::unique_ptr<PosixFolder>, std::string> open_posix_folder(std::string_view path) {
    const auto native = posix::c_path(path);
    if (!native) return failure(EINVAL);
    // O_NOFOLLOW: a link in the folder's place is refused, not followed.
    posix::UniqueFd fd(open_at(AT_FDCWD, *native, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!fd.valid()) {
        const int error = errno;
        // With O_DIRECTORY Linux answers a link as something that is no folder; it is told
        // apart by its own text, as create_private_folders does.
        struct stat info {};
        if (error == ENOTDIR && ::lstat(native->c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            return failure(ELOOP);
        }
        return failure(error);
    }
    return std::make_unique<PosixFolder>(std::move(fd), *native);
}

}  // namespace

std::expected<std::unique_ptr<Folder>, std::string> open_folder(std::string_view path) {
    auto folder = open_posix_folder(path);
    if (!folder) return std::unexpected(folder.error());
    return std::move(*folder);
}

std::expected<std::unique_ptr<Folder>, std::string> open_private_folder(std::string_view path) {
    auto folder = open_posix_folder(path);
    if (!folder) return std::unexpected(folder.error());
    // Checked on the handle that every later step uses, so a swap after it changes nothing.
    struct stat info {};
    if (::fstat((*folder)->descriptor(), &info) != 0) return last_failure();
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return failure(EACCES);
    }
    return std::move(*folder);
}

}  // namespace vellomark::platform
