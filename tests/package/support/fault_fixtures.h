/// @brief Faults a test can set up on this machine: a small disk that fills, a file or folder
/// that refuses to change.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace vellomark::testing {

/// A tmpfs of 64 KiB mounted at `path` for the test (root only), unmounted at the end.
class SmallDisk {
  public:
    explicit SmallDisk(std::string path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            why_not_ = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (why_not_.empty()) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    /// Empty when mounted, else why not.
    [[nodiscard]] const std::string& why_not() const { return why_not_; }

  private:
    std::string path_;
    std::string why_not_;
};

/// Sets or clears the immutable attribute; false when the file system or the user cannot.
inline bool set_immutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

/// A file or folder made immutable for the test's length: not even root may change, replace or
/// delete it (or, for a folder, add or remove entries). The stand-in on Linux for a file that a
/// running program holds open without sharing.
class Immutable {
  public:
    explicit Immutable(std::string path)
        : path_(std::move(path)), done_(set_immutable(path_, true)) {}
    ~Immutable() { release(); }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    /// False when this machine cannot do it (not root, or a file system without the attribute).
    [[nodiscard]] bool done() const { return done_; }
    void release() {
        if (done_) set_immutable(path_, false);
        done_ = false;
    }

  private:
    std::string path_;
    bool done_;
};

}  // namespace vellomark::testing
