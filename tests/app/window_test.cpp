// The real program in a real window under Xvfb (scripts/test runs ctest inside xvfb-run).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "net/support/http_server.h"
#include "process.h"

namespace vellomark::testing {
namespace {

using namespace std::chrono_literals;

// Viewable only: the window is named before it is mapped and placed.
std::string find_window_id(const std::string& title, std::chrono::milliseconds limit) {
    // Polls every 100 ms until the limit. The name pattern is anchored at both ends, so only this
    // exact title matches. Only the first id xdotool prints is returned, or an empty string on
    // timeout; xdotool's errors are discarded.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        auto ids = capture("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
        if (!ids.empty()) {
            return ids.substr(0, ids.find('\n'));
        }
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

// Reads the signed integer after "name:" and whitespace, for example 700 from "Width: 700". An
// absent field gives -1, so the EXPECT fails with the full text instead of throwing.
int field(const std::string& text, const std::string& name) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex(name + R"(:\s+(-?\d+))"))) {
        return std::stoi(m[1]);
    }
    return -1;
}

class RealWindow : public ::testing::Test {
  protected:
    // Each test gets its own home, named from the process id and the test name, so parallel runs
    // never share program data.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display: run under xvfb-run";
        }
        home_ = std::filesystem::temp_directory_path() /
                ("vellomark-home-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(home_ / "roaming");
        std::filesystem::create_directories(home_ / "temp");
    }
    // Removes the whole home with everything the program wrote in it.
    void TearDown() override { std::filesystem::remove_all(home_); }

    // The program's start-up with a remote manager on a loopback port where nothing listens,
    // so the probe fails at once and nothing leaves the machine; the page's data goes to the
    // test's own home.
    std::vector<std::string> program(const std::string& portal, const std::string& script = {}) {
        // Arguments in order: the test binary, the manager origin, the portal origin, the roaming
        // and temp directories under home_, and optionally a script path.
        std::vector<std::string> argv = {test_bin("loopback_program"), "https://127.0.0.1:9",
                                         portal, (home_ / "roaming").string(),
                                         (home_ / "temp").string()};
        if (!script.empty()) argv.push_back(script);
        return argv;
    }
    // HOME and the XDG data and cache directories point into home_ as well, so nothing the web
    // view stores lands outside it.
    std::vector<std::string> environment() const {
        return {"HOME=" + home_.string(), "XDG_DATA_HOME=" + (home_ / "data").string(),
                "XDG_CACHE_HOME=" + (home_ / "cache").string()};
    }

    std::filesystem::path home_;
};

TEST_F(RealWindow, OpensTitledSizedCentredWithIconAndExitsZeroWhenClosed) {
    Child program(this->program("http://127.0.0.1:9"), environment());
    ASSERT_TRUE(program.started());
    const auto id = find_window_id("Vellomark Manager", 60s);
    ASSERT_FALSE(id.empty()) << program.stderr_text();

    const auto info = capture("xwininfo -id " + id);
    EXPECT_EQ(field(info, "Width"), 700) << info;
    EXPECT_EQ(field(info, "Height"), 550) << info;
    const auto screen = capture("xwininfo -root");
    // The screen size is read from the root window instead of being assumed; on a 1280-pixel
    // screen this expects (1280 - 700) / 2 = 290.
    EXPECT_EQ(field(info, "Absolute upper-left X"), (field(screen, "Width") - 700) / 2) << info;
    EXPECT_EQ(field(info, "Absolute upper-left Y"), (field(screen, "Height") - 550) / 2) << info;

    // The property starts with the first image's width and height.
    const auto icon = capture("xprop -id " + id + " -f _NET_WM_ICON 32c -len 16 _NET_WM_ICON");
    EXPECT_NE(icon.find("= 256, 256"), std::string::npos) << icon;

    // wm_close prints nothing on success; after the close the program must exit with status 0
    // within 10 s.
    ASSERT_EQ(capture(test_bin("wm_close") + " " + id), "");
    EXPECT_EQ(program.wait_exit(10s), 0) << program.stderr_text();
}

// A program whose context build fails must exit with 101, print the report on stderr, and show no
// window (checked for 500 ms).
TEST_F(RealWindow, FailingContextBuildEndsWith101AndTheReport) {
    Child program({test_bin("failing_context_program")});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait_exit(10s), 101);
    const auto report = program.stderr_text();
    EXPECT_NE(report.find("the generated application context failed during its creation"),
              std::string::npos)
        << report;
    EXPECT_TRUE(find_window_id("Vellomark Manager", 500ms).empty());
}

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Added to the program's page: once the test has narrowed the window to 640 pixels, it presses
// the card's Install button, the way a user's click does.
constexpr std::string_view kInstallOnSignal = R"JS(
(() => {
  if (location.protocol !== "app:") return;
  const press = () => {
    const button = document.querySelector(".install-button");
    if (innerWidth === 640 && button && !button.disabled) {
      button.click();
      return;
    }
    setTimeout(press, 100);
  };
  addEventListener("DOMContentLoaded", press);
})();
)JS";

// The window is closed while the installation's download is held back, and the program must wait
// for it, then exit 0 with the EA written in full.
TEST_F(RealWindow, ClosedDuringASlowInstallExitsZeroAfterTheInstallHasAnsweredWithTheEaWhole) {
    namespace fs = std::filesystem;
    const fs::path terminal = home_ / "roaming/MetaQuotes/Terminal/T1";
    fs::create_directories(terminal / "MQL5");
    // 512 * 1024 = 524288, the same count the Python script writes, so the installed file must
    // equal this string byte for byte.
    const std::string ea(512 * 1024, 'E');
    const fs::path package = home_ / "pkg.zip";
    // Builds a deflated zip holding one EA file with system python3; any non-zero status stops the
    // test here.
    ASSERT_EQ(std::system(("python3 -c \"import sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                           "    z.writestr('Vellomark-MT5-EA_v1.3.0.ex5', 'E' * 524288)\n\" " +
                           package.string())
                              .c_str()),
              0);
    const fs::path script = home_ / "install.js";
    std::ofstream(script) << kInstallOnSignal;

    // The version check's download finds nothing, so the installation has to download the
    // package itself, slowly.
    test::HttpServer portal;
    // The info reply points downloadUrl at /pkg.zip on this same server, so both downloads come
    // here and are counted.
    portal.on("/api/downloads/vellomark-ea/info",
              test::Reply::text(
                  200, R"({"version":"1.3.0","downloadUrl":")" + portal.url("/pkg.zip") + R"("})"));
    Child program(this->program(portal.origin(), script.string()), environment());
    ASSERT_TRUE(program.started());
    const auto id = find_window_id("Vellomark Manager", 60s);
    ASSERT_FALSE(id.empty()) << program.stderr_text();

    // Polls the server's hit count every 20 ms for up to 120 s and reports whether it reached the
    // wanted count.
    const auto wait_for_hits = [&](std::size_t hits) {
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (portal.hits("/pkg.zip") < hits && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
        }
        return portal.hits("/pkg.zip") >= hits;
    };
    // The first hit comes from the version check, before any reply for /pkg.zip is set.
    ASSERT_TRUE(wait_for_hits(1)) << "the version check never asked for the package";
    // Set only after that first hit, so the 10 s delay holds back just the installation's request.
    portal.on("/pkg.zip", test::Reply{.status = 200,
                                      .headers = {{"content-type", "application/zip"}},
                                      .body = read_file(package),
                                      .delay = 10s});
    // Narrowing to 640 pixels is the signal the injected script waits for before it presses
    // Install.
    capture("xdotool windowsize " + id + " 640 550");
    ASSERT_TRUE(wait_for_hits(2)) << "the installation never asked for the package";

    ASSERT_EQ(capture(test_bin("wm_close") + " " + id), "");
    // The close waits for the installation's answer, which the server holds back for 10 s.
    EXPECT_FALSE(program.wait_exit(1s).has_value()) << "the program ended before the answer";
    EXPECT_EQ(find_window_id("Vellomark Manager", 1ms), id) << "the window went before the answer";
    EXPECT_EQ(program.wait_exit(120s), 0) << program.stderr_text();
    EXPECT_EQ(read_file(terminal / "MQL5/Experts/Vellomark-MT5-EA_v1.3.0.ex5"), ea);
}

}  // namespace
}  // namespace vellomark::testing
