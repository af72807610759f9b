// Revealing items from a page in window "main": a stand-in file manager on a private session bus
// receives ShowItems with the items' URIs; bad paths get clear errors and reach no file manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "bus_service.h"
#include "service_page.h"

namespace vellomark {
namespace {

using nlohmann::json;

constexpr const char* kFileManagerXml = R"xml(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg name="uris" type="as" direction="in"/><arg name="startup" type="s" direction="in"/></method>
  </interface>
</node>)xml";

struct Shown {
    std::mutex mutex;
    json calls = json::array();
};

TEST(RevealWindow, ItemsAreShownByTheFileManagerOverDBus) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    test::SessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    const auto folder =
        std::filesystem::temp_directory_path() / ("vellomark reveal " + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a b.ex5") << "x";

    const std::string script = "const folder = " + json(folder.string()).dump() + ";\n" + R"JS(
      await native("file_manager");
      await report("shown", await attempt(() => api.opener.revealItemInDir(folder + "/a b.ex5")));
      await report("calls", await until(async () => { const c = await native("calls"); return c.length ? c : null; }));
      await report("missing", await attempt(() => api.opener.revealItemInDir(folder + "/nope")));
      await report("relative", await attempt(() => api.opener.revealItemInDir("a/b")));
      await report("none", await attempt(() => api.opener.revealItemInDir([])));
      await report("calls_after", (await native("calls")).length);
    )JS";
    auto file_manager = std::make_shared<std::unique_ptr<test::BusService>>();
    auto shown = std::make_shared<Shown>();
    const auto run = test::run_service_page(
        script, test::Caller::remote,
        [file_manager, shown](std::string_view name, const json&, shell::ShellApp&) -> json {
            if (name == "file_manager") {
                *file_manager = std::make_unique<test::BusService>(
                    "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    kFileManagerXml, [shown](const char*, const char*, GVariant* parameters) {
                        const char** uris = nullptr;
                        const char* startup = nullptr;
                        g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
                        std::lock_guard lock(shown->mutex);
                        json call = json::array();
                        for (auto* u = uris; u != nullptr && *u != nullptr; ++u) call.push_back(*u);
                        shown->calls.push_back(call);
                        g_free(uris);
                    });
                return nullptr;
            }
            std::lock_guard lock(shown->mutex);
            return shown->calls;
        });
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    EXPECT_EQ(run.reports.at("shown"), json({{"ok", nullptr}}));
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri((folder / "a b.ex5").c_str(), nullptr, &error);
    EXPECT_EQ(run.reports.at("calls"), json({{uri}}));
    g_free(uri);
    EXPECT_EQ(run.reports.at("missing"),
              json({{"err",
                     "cannot reveal " + (folder / "nope").string() + ": no such file or folder"}}));
    EXPECT_EQ(run.reports.at("relative"),
              json({{"err",
                     "invalid args `paths` for command `opener.reveal_item_in_dir`: `a/b` is not "
                     "an absolute path"}}));
    EXPECT_EQ(
        run.reports.at("none"),
        json({{"err",
               "invalid args `paths` for command `opener.reveal_item_in_dir`: no path given"}}));
    EXPECT_EQ(run.reports.at("calls_after"), 1);
}

}  // namespace
}  // namespace vellomark
