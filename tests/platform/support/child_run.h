/// @brief Runs part of a test in a forked child: as an unprivileged owner of the fixture (root
/// bypasses the permission checks a user meets), or under a file-size limit that makes writes fail.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vellomark::testing {

/// The user a root test drops to: "nobody" on Debian.
inline constexpr uid_t kUnprivilegedId = 65534;

struct ChildOptions {
    /// As root: `owned_tree` is handed to the unprivileged user and the child runs as them.
    /// As another user the child runs as that user, who owns the fixture already.
    std::optional<std::string> owned_tree;
    /// As root: the child runs as the unprivileged user, owning nothing it was not given.
    bool unprivileged = false;
    /// Files may grow to this size at most; a write beyond fails with EFBIG.
    std::optional<rlim_t> file_size_limit;
    /// The child's address space holds this many bytes at most; a larger allocation fails.
    std::optional<rlim_t> address_space_limit;
    /// A write beyond `file_size_limit` ends the child at once (SIGXFSZ), as `kill -9` would:
    /// nothing of its own clean-up runs.
    bool killed_at_file_size_limit = false;
};

/// Hands `tree` (and all below it) to `uid`, without following links.
inline void chown_tree(const std::string& tree, uid_t uid) {
    ::lchown(tree.c_str(), uid, uid);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        ::lchown(entry.path().c_str(), uid, uid);
    }
}

/// The text `body` gives in the child; "child failed: ..." when the child could not run it.
inline std::string run_in_child(const ChildOptions& options,
                                const std::function<std::string()>& body) {
    const bool drop = (options.owned_tree || options.unprivileged) && ::geteuid() == 0;
    if (drop && options.owned_tree) chown_tree(*options.owned_tree, kUnprivilegedId);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "child failed: pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        std::string answer;
        if (drop && (::setgroups(0, nullptr) != 0 ||
                     ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
                     ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0)) {
            answer = "child failed: cannot drop privileges";
        } else {
            if (options.file_size_limit) {
                if (options.killed_at_file_size_limit) {
                    const rlimit no_core{0, 0};  // killed, but leaving no core file behind
                    ::setrlimit(RLIMIT_CORE, &no_core);
                } else {
                    ::signal(SIGXFSZ, SIG_IGN);
                }
                const rlimit limit{*options.file_size_limit, *options.file_size_limit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (options.address_space_limit) {
                const rlimit limit{*options.address_space_limit, *options.address_space_limit};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            answer = body();
        }
        std::size_t done = 0;
        while (done < answer.size()) {
            const ssize_t put = ::write(pipe_fds[1], answer.data() + done, answer.size() - done);
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (drop && options.owned_tree) chown_tree(*options.owned_tree, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: status " + std::to_string(status);
    return answer;
}

}  // namespace vellomark::testing
