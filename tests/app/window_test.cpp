// The real program in a real window under Xvfb (scripts/test runs ctest inside xvfb-run).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "process.h"

namespace vellomark::testing {
namespace {

using namespace std::chrono_literals;

std::string find_window_id(const std::string& title, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        auto ids = capture("xdotool search --name '^" + title + "$' 2>/dev/null");
        if (!ids.empty()) {
            return ids.substr(0, ids.find('\n'));
        }
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

int field(const std::string& text, const std::string& name) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex(name + R"(:\s+(-?\d+))"))) {
        return std::stoi(m[1]);
    }
    return -1;
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display: run under xvfb-run";
        }
        home_ = std::filesystem::temp_directory_path() /
                ("vellomark-home-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(home_);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    std::filesystem::path home_;
};

TEST_F(RealWindow, OpensTitledSizedCentredWithIconAndExitsZeroWhenClosed) {
    Child program({test_bin("vellomark-manager")},
                  {"HOME=" + home_.string(), "WINEPREFIX=" + (home_ / "wine").string()});
    ASSERT_TRUE(program.started());
    const auto id = find_window_id("Vellomark Manager", 30s);
    ASSERT_FALSE(id.empty()) << program.stderr_text();

    const auto info = capture("xwininfo -id " + id);
    EXPECT_EQ(field(info, "Width"), 700) << info;
    EXPECT_EQ(field(info, "Height"), 550) << info;
    const auto screen = capture("xwininfo -root");
    EXPECT_EQ(field(info, "Absolute upper-left X"), (field(screen, "Width") - 700) / 2) << info;
    EXPECT_EQ(field(info, "Absolute upper-left Y"), (field(screen, "Height") - 550) / 2) << info;

    // The property starts with the first image's width and height.
    const auto icon = capture("xprop -id " + id + " -f _NET_WM_ICON 32c -len 16 _NET_WM_ICON");
    EXPECT_NE(icon.find("= 256, 256"), std::string::npos) << icon;

    ASSERT_EQ(capture(test_bin("wm_close") + " " + id), "");
    EXPECT_EQ(program.wait_exit(10s), 0) << program.stderr_text();
}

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

}  // namespace
}  // namespace vellomark::testing
