// Revealing items from a page in window "main": a stand-in file manager on a private session bus
// receives ShowItems with the items' URIs; bad paths get clear errors and reach no file manager.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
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

// Introspection data for the one method the bus service exports. ShowItems takes an array of
// strings and a plain string, which is why the handler below unpacks its parameters with
// "(^a&s&s)".
constexpr const char* kFileManagerXml = R"xml(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg name="uris" type="as" direction="in"/><arg name="startup" type="s" direction="in"/></method>
  </interface>
</node>)xml";

// Holds one JSON array of URIs for each ShowItems call received. The bus handler appends to it and
// the page's "calls" hook reads it, so both take the mutex.
struct Shown {
    std::mutex mutex;
    json calls = json::array();
};

// Reveals one existing file whose name holds a space, then three bad inputs. The file manager must
// get exactly one call, carrying that file's URI.
TEST(RevealWindow, ItemsAreShownByTheFileManagerOverDBus) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    test::SessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    // The process id keeps parallel runs apart. The space in the folder name makes the URI need
    // escaping, which the expected value below gets from g_filename_to_uri.
    const auto folder =
        std::filesystem::temp_directory_path() / ("vellomark reveal " + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The file only has to exist; its one byte of content is never read.
    std::ofstream(folder / "a b.ex5") << "x";

    // json(...).dump() turns the path into a quoted, escaped JS string literal. The script
    // registers the file manager before revealing anything. It polls "calls" because ShowItems
    // reaches the handler asynchronously. calls_after then shows that the three bad inputs added
    // no call.
    const std::string script = "const folder = " + json(folder.string()).dump() + ";\n" + R"JS(
      await native("file_manager");
      await report("shown", await attempt(() => api.opener.revealItemInDir(folder + "/a b.ex5")));
      await report("calls", await until(async () => { const c = await native("calls"); return c.length ? c : null; }));
      await report("missing", await attempt(() => api.opener.revealItemInDir(folder + "/nope")));
      await report("relative", await attempt(() => api.opener.revealItemInDir("a/b")));
      await report("none", await attempt(() => api.opener.revealItemInDir([])));
      await report("calls_after", (await native("calls")).length);
    )JS";
    // The BusService is made later, inside the hook in the window's process. Both the hook's copy
    // and this test share the shared_ptr, so the service outlives each single hook call.
    auto file_manager = std::make_shared<std::unique_ptr<test::BusService>>();
    auto shown = std::make_shared<Shown>();
    const auto run = test::run_service_page(
        script, test::Caller::remote,
        [file_manager, shown](std::string_view name, const json&, shell::ShellApp&) -> json {
            // Puts the file manager's name and object on the private bus before the page reveals
            // anything; the page gets null back.
            if (name == "file_manager") {
                *file_manager = std::make_unique<test::BusService>(
                    "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    kFileManagerXml, [shown](const char*, const char*, GVariant* parameters) {
                        // g_variant_get with "^a&s" gives a new array of pointers into the
                        // variant's own strings. Only the array itself is freed below, never the
                        // strings.
                        const char** uris = nullptr;
                        const char* startup = nullptr;
                        g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
                        std::lock_guard lock(shown->mutex);
                        json call = json::array();
                        // Walks the NULL-terminated array; if no array was filled in, the call is
                        // recorded as empty.
                        for (auto* u = uris; u != nullptr && *u != nullptr; ++u) call.push_back(*u);
                        shown->calls.push_back(call);
                        g_free(uris);
                    });
                return nullptr;
            }
            // Any other name, which here is only "calls", returns every call recorded so far.
            std::lock_guard lock(shown->mutex);
            return shown->calls;
        });
    // The page has finished by now, so the folder can go before any assertion can stop the test.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    EXPECT_EQ(run.reports.at("shown"), json({{"ok", nullptr}}));
    GError* error = nullptr;
    // The expected URI comes from GLib's own conversion; error is not checked.
    gchar* uri = g_filename_to_uri((folder / "a b.ex5").c_str(), nullptr, &error);
    // json({{uri}}) is [[uri]]: one ShowItems call carrying one URI.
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
    // Only the first, valid reveal reached the file manager.
    EXPECT_EQ(run.reports.at("calls_after"), 1);
}

// A file manager that takes its time does not hold the window: while its answer is outstanding,
// the page turns red and that frame reaches the screen; the call is answered once it answers.
TEST(RevealWindow, TheWindowPaintsWhileTheFileManagerTakesItsTime) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    test::SessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    // The temporary directory itself is revealed, so the path surely exists. The script does not
    // await the reveal. It waits until the file manager has been asked, paints the page red, and
    // polls the screen until red shows. It then checks that the reveal is still unsettled and only
    // afterwards lets the answer go.
    const std::string script =
        "const path = " + json(std::filesystem::temp_directory_path().string()).dump() + ";\n" +
        R"JS(
      await native("file_manager");
      let settled = null;
      api.opener.revealItemInDir(path).then((v) => { settled = { ok: v }; }, (e) => { settled = { err: String(e) }; });
      await until(async () => (await native("calls")) > 0, "the file manager to be asked");
      document.documentElement.style.background = "rgb(255, 0, 0)";
      document.body.style.background = "rgb(255, 0, 0)";
      await report("drawn", await until(async () => {
        const p = await native("pixel");
        return p[0] > 200 && p[1] < 50 && p[2] < 50 ? p : null;
      }, "the red frame"));
      await report("pending_while_drawn", settled === null);
      await native("answer");
      await report("settled", await until(() => settled, "the answer"));
    )JS";
    auto file_manager = std::make_shared<std::unique_ptr<test::BusService>>();
    // Counts ShowItems calls. It is atomic because the bus handler and the page's hook read and
    // write it without a lock.
    auto calls = std::make_shared<std::atomic<int>>(0);
    const auto run = test::run_service_page(
        script, test::Caller::local,
        [file_manager, calls](std::string_view name, const json&, shell::ShellApp& app) -> json {
            // The final true argument goes with answer_held in the "answer" branch: the service
            // holds back its reply until then, and the handler only counts calls.
            if (name == "file_manager") {
                *file_manager = std::make_unique<test::BusService>(
                    "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    kFileManagerXml, [calls](const char*, const char*, GVariant*) { ++*calls; },
                    true);
                return nullptr;
            }
            if (name == "calls") return calls->load();
            if (name == "answer") {
                (*file_manager)->answer_held();
                return nullptr;
            }
            // (350, 275) is the centre of the 700 x 550 window that run_service_page makes. If the
            // window cannot be read, an empty array comes back, and the script's red check fails
            // on it, so it keeps polling.
            if (name == "pixel") {
                // What the X server shows in the middle of the window.
                auto* window = static_cast<GtkWidget*>(app.find_window("main")->native().window);
                GdkPixbuf* shot =
                    gdk_pixbuf_get_from_window(gtk_widget_get_window(window), 350, 275, 1, 1);
                if (shot == nullptr) return json::array();
                // The three bytes of the single pixel are R, G and B, in the order the script
                // checks them.
                const guint8* p = gdk_pixbuf_read_pixels(shot);
                json rgb = {p[0], p[1], p[2]};
                g_object_unref(shot);
                return rgb;
            }
            return nullptr;
        });
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    // True means the red frame reached the screen while the reveal was still pending, so the main
    // thread kept painting.
    EXPECT_EQ(run.reports.at("pending_while_drawn"), true);
    EXPECT_EQ(run.reports.at("settled"), json({{"ok", nullptr}}));
}

}  // namespace
}  // namespace vellomark
