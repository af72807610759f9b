// The path, image and resource services reached from a page in window "main": the base directories
// are the user's folders as GLib and the platform layer name them; images come back as they went
// in.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/folders.h"
#include "service_page.h"

namespace vellomark {
namespace {

using nlohmann::json;

// The page script reports each result by name. `attempt` turns a call into {"ok": value} or
// {"err": message}, and `native` asks the test's handler for data. The 18 pixel bytes do not fit 2
// x 2 (16 bytes), so that call is refused. The first 12 bytes make a 3 x 1 image of three 4-byte
// pixels. The image is closed, then used and closed again to check both errors.
constexpr std::string_view kScript = R"JS(
  const dirs = {};
  for (const name of ["Home", "Config", "Cache", "Temp", "Roaming", "AppData"]) {
    dirs[name] = await api.path.resolveDirectory({ directory: name });
  }
  await report("dirs", dirs);
  await report("rules", [await api.path.join({ paths: ["/a", "b/../c"] }), await api.path.normalize({ path: "a//b/" }),
    await api.path.dirname({ path: "/a/b" }), await api.path.basename({ path: "/a/b.txt", ext: ".txt" }),
    await api.path.extname({ path: "x.tar.gz" }), await api.path.isAbsolute({ path: "a" }),
    await api.path.resolve({ paths: ["/x", "y"] })]);

  const pixels = new Uint8Array([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6]);
  await report("bad_size", await attempt(() => api.image.fromRgba(pixels, 2, 2)));
  const small = await api.image.fromRgba(pixels.slice(0, 12), 3, 1);
  await report("rgba", Array.from(await small.rgba()));
  await report("size", await small.size());
  await report("icon", await attempt(async () => (await api.image.fromPath(native_icon)).size()));
  const png = await native("png");
  const decoded = await api.image.fromBytes(new Uint8Array(png));
  await report("decoded", [await decoded.size(), Array.from(await decoded.rgba())]);
  await report("bad_bytes", await attempt(() => api.image.fromBytes(new Uint8Array([1, 2, 3]))));
  await report("missing", await attempt(() => api.image.fromPath("/nonexistent/icon.png")));
  await small.close();
  await report("closed", await attempt(() => small.size()));
  await report("closed_twice", await attempt(() => small.close()));
)JS";

TEST(ImagePathServicesWindow, PagesReachPathsAndImages) {
    // The page needs a real window, so the test is skipped without an X display.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
    const char* source = std::getenv("VELLOMARK_SOURCE_DIR");
    // Without a source directory the icon path does not exist, and the icon check below is
    // skipped.
    const std::string icon =
        source != nullptr ? std::string(source) + "/icons/32x32.png" : "/nonexistent";
    // `dump` quotes and escapes the path, so the script reads it as a JS string constant
    // `native_icon` defined before the rest runs.
    std::string script = "const native_icon = " + json(icon).dump() + ";\n" + std::string(kScript);
    // The handler ignores the name and arguments and always answers with the same PNG bytes. The
    // script asks for them as "png".
    const auto run = test::run_service_page(
        script, test::Caller::local, [](std::string_view, const json&, shell::ShellApp&) -> json {
            // A 1 x 1 PNG, encoded by GdkPixbuf.
            const guint8 pixel[] = {9, 8, 7, 255};
            // A 1 x 1 RGB image with alpha, 8 bits per channel and a 4-byte row stride. GdkPixbuf
            // reads this stack array in place, so the pixbuf is released before the lambda
            // returns.
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixel, GDK_COLORSPACE_RGB, TRUE, 8, 1, 1,
                                                         4, nullptr, nullptr);
            gchar* buffer = nullptr;
            gsize size = 0;
            gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
            // A vector of bytes becomes a JSON array of numbers, which the script wraps in a
            // Uint8Array.
            json bytes(std::vector<std::uint8_t>(buffer, buffer + size));
            g_free(buffer);
            g_object_unref(pixbuf);
            return bytes;
        });
    ASSERT_TRUE(run.finished) << json(run.reports);
    ASSERT_FALSE(run.reports.contains("exception")) << run.reports.at("exception");
    const auto& dirs = run.reports.at("dirs");
    EXPECT_EQ(dirs["Home"], g_get_home_dir());
    EXPECT_EQ(dirs["Config"], g_get_user_config_dir());
    EXPECT_EQ(dirs["Cache"], g_get_user_cache_dir());
    // The app-data folder is the user data directory plus the app identifier that `app.identifier`
    // answers in the router test.
    EXPECT_EQ(dirs["AppData"], std::string(g_get_user_data_dir()) + "/Vellomark.Vellomark");
    EXPECT_EQ(dirs["Temp"], platform::temp_folder().value_or("?"));
    EXPECT_EQ(dirs["Roaming"], platform::roaming_app_data_folder().value_or("?"));
    // "b/../c" joins as "/a/c". The doubled slash collapses, but the trailing one stays. Only
    // ".txt" is stripped, only the last extension is returned, and "/x" then "y" resolves to
    // "/x/y".
    EXPECT_EQ(run.reports.at("rules"), json({"/a/c", "a/b/", "/a", "b", ".gz", false, "/x/y"}));
    // Two by two pixels at four bytes each need 16 bytes, and 18 were given.
    EXPECT_EQ(run.reports.at("bad_size"),
              json({{"err", "invalid RGBA image: 2 x 2 needs 16 bytes, got 18"}}));
    EXPECT_EQ(run.reports.at("rgba"), json({255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0}));
    EXPECT_EQ(run.reports.at("size"), json({{"width", 3}, {"height", 1}}));
    if (source != nullptr) {
        EXPECT_EQ(run.reports.at("icon"), json({{"ok", {{"width", 32}, {"height", 32}}}}));
    }
    // PNG decoding returns the exact pixel the handler encoded.
    EXPECT_EQ(run.reports.at("decoded"), json::parse(R"([{"width":1,"height":1},[9,8,7,255]])"));
    EXPECT_TRUE(run.reports.at("bad_bytes")["err"].get<std::string>().starts_with(
        "failed to decode image: "));
    EXPECT_EQ(run.reports.at("missing"), json({{"err",
                                                "failed to read image /nonexistent/icon.png: No "
                                                "such file or directory (os error 2)"}}));
    // A closed image fails on use, and closing it again fails with the same text, so a closed
    // image is treated like any unknown one.
    EXPECT_TRUE(run.reports.at("closed")["err"].get<std::string>().ends_with(" is invalid"));
    EXPECT_EQ(run.reports.at("closed_twice")["err"], run.reports.at("closed")["err"]);
}

}  // namespace
}  // namespace vellomark
