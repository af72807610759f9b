// Measures start-up as the user sees it: from exec of a program to the first frame on the X
// screen that shows the page as it ends up drawn, found by grabbing the screen every few
// milliseconds. Nothing in the program is changed or asked, so the program and the baseline
// are measured the same way.
//
//   vellomark-bench-first-paint [--size WxH] [--timeout S] [--save DIR] -- PROGRAM [ARGS...]
//
// The watched area is a WxH rectangle (default 700x550) centred on the screen, where both
// windows open. The screen is grabbed until it has stayed still for a second showing more than
// one colour (a window of one colour has not drawn its page yet); the last frame is the page
// drawn (for the program: its terminal list). "Drawn" is the first frame that differs
// from that last one in at most 0.5% of the area, so a page that shows a loading screen first
// is timed to its list, and one that draws the list at once to its first frame.
// Prints "drawn_ms=... settle_ms=... rss_kib=...": settle is the last change before the screen
// stayed still; rss is the resident memory of the program's process group (the web view's own
// processes included) at that point. --save writes the drawn and the last frame as PPM.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

std::optional<Frame> grab(Display* display, int x, int y, int width, int height) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Frame frame{width, height,
                std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            frame.pixels[static_cast<std::size_t>(row * width + col)] =
                static_cast<std::uint32_t>(XGetPixel(image, col, row) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return frame;
}

/// Every second pixel of every second row: what is kept of each changed frame.
Frame halved(const Frame& frame) {
    Frame half{frame.width / 2, frame.height / 2, {}};
    half.pixels.reserve(static_cast<std::size_t>(half.width * half.height));
    for (int row = 0; row < half.height; ++row) {
        for (int col = 0; col < half.width; ++col) {
            half.pixels.push_back(
                frame.pixels[static_cast<std::size_t>(row * 2 * frame.width + col * 2)]);
        }
    }
    return half;
}

/// At most 0.5% of the pixels differ.
bool same_page(const Frame& a, const Frame& b) {
    if (a.pixels.size() != b.pixels.size()) return false;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) differ += a.pixels[i] != b.pixels[i];
    return differ * 200 <= a.pixels.size();
}

void save(const Frame& frame, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << frame.width << ' ' << frame.height << "\n255\n";
    for (const std::uint32_t p : frame.pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                             static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

/// Resident KiB of every process in process group `group`.
long group_rss_kib(pid_t group) {
    long total = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    while (const dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + name + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // Fields after the command: state ppid pgrp ...
        char state = 0;
        int ppid = 0;
        int pgrp = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
        if (pgrp != group) continue;
        std::ifstream status("/proc/" + name + "/status");
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) total += std::atol(line.c_str() + 6);
        }
    }
    closedir(proc);
    return total;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int width = 700;
    int height = 550;
    double timeout_s = 20;
    std::string save_dir;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
        const std::string arg = argv[first];
        if (first + 1 >= argc) break;
        if (arg == "--size") {
            std::sscanf(argv[++first], "%dx%d", &width, &height);
        } else if (arg == "--timeout") {
            timeout_s = std::atof(argv[++first]);
        } else if (arg == "--save") {
            save_dir = argv[++first];
        }
    }
    if (first + 1 >= argc) {
        std::fprintf(stderr,
                     "usage: %s [--size WxH] [--timeout S] [--save DIR] -- PROGRAM [ARGS...]\n",
                     argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const int x = (DisplayWidth(display, DefaultScreen(display)) - width) / 2;
    const int y = (DisplayHeight(display, DefaultScreen(display)) - height) / 2;

    // The pointer out of the area, so no page is drawn under it (a hovered button) in some runs.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 0, 0);
    XSync(display, False);

    // The area must be back to the bare screen (an earlier window gone) before we start.
    std::uint32_t background = 0;
    Frame bare;
    for (int tries = 0;; ++tries) {
        auto frame = grab(display, x, y, width, height);
        if (!frame) return 2;
        background = frame->pixels.front();
        bool flat = true;
        for (const std::uint32_t p : frame->pixels) flat = flat && p == background;
        bare = *frame;
        if (flat) break;
        if (tries > 300) {
            std::fprintf(stderr, "the screen area never cleared\n");
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const Clock::time_point start = Clock::now();
    if (posix_spawn(&child, argv[first + 1], nullptr, &attributes, argv + first + 1, environ) !=
        0) {
        std::perror("posix_spawn");
        return 2;
    }
    posix_spawnattr_destroy(&attributes);

    // Every frame that changed, with its time: the drawn one is only known once the screen stays.
    std::vector<std::pair<double, Frame>> changes;
    double settle_ms = 0;
    Frame last = bare;
    bool settled = false;
    // A frame of one colour is the bare screen or a window whose page is not drawn yet (its
    // background, or the web view's before its first paint): never the page, however long it
    // stays. A slow web process start (a session bus started on demand) can hold it for seconds.
    const auto is_flat = [](const Frame& frame) {
        return std::ranges::all_of(frame.pixels, [&](auto p) { return p == frame.pixels.front(); });
    };
    int exit_status = 0;
    bool exited = false;
    while (ms_since(start) < timeout_s * 1000) {
        if (waitpid(child, &exit_status, WNOHANG) == child) {
            exited = true;
            break;
        }
        auto frame = grab(display, x, y, width, height);
        if (!frame) break;
        const double now = ms_since(start);
        if (frame->pixels != last.pixels) {
            settle_ms = now;
            last = *frame;
            changes.emplace_back(now, halved(last));
        } else if (!is_flat(last) && now - settle_ms > 1000) {
            settled = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const bool exited_early = exited;
    const long rss = exited ? 0 : group_rss_kib(child);

    kill(-child, SIGTERM);
    for (int i = 0; i < 200 && !exited; ++i) {
        exited = waitpid(child, &exit_status, WNOHANG) == child;
        if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exited) {
        kill(-child, SIGKILL);
        waitpid(child, &exit_status, 0);
    }
    XCloseDisplay(display);

    if (!settled) {
        std::fprintf(stderr, "the page did not settle within %.0f s%s\n", timeout_s,
                     exited_early ? " (the program exited)" : "");
        return 1;
    }
    const Frame final_frame = changes.back().second;
    const auto drawn = std::ranges::find_if(
        changes, [&](const auto& change) { return same_page(change.second, final_frame); });
    if (!save_dir.empty()) {  // at half the size
        save(drawn->second, save_dir + "/drawn.ppm");
        save(final_frame, save_dir + "/settled.ppm");
    }
    std::printf("drawn_ms=%.1f settle_ms=%.1f rss_kib=%ld\n", drawn->first, settle_ms, rss);
    return 0;
}
