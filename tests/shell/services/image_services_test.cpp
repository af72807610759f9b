// Images held by id: made from RGBA, from encoded bytes and from files, read back, closed.
#include "shell/services/image_services.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "service_fixture.h"
#include "shell/services/image.h"

namespace vellomark::shell::services {
namespace {

// A 2 x 1 PNG with a transparent second pixel, encoded by GdkPixbuf itself.
std::vector<std::uint8_t> png_bytes() {
    static const guint8 pixels[] = {255, 0, 0, 255, 0, 0, 255, 0};
    // Each row is 8 bytes, 2 pixels of 4 channels, so the rowstride is 8; no destroy function is
    // passed because the static array outlives the pixbuf.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, 2, 1, 8, nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    // The bytes are copied out before g_free, since the encoded buffer belongs to the caller and
    // is released right after.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// A PNG that is all header: it claims `width` x `height` pixels and carries a few bytes of data,
// the way a small file can promise an image of gigabytes.
std::vector<std::uint8_t> png_header(std::uint32_t width, std::uint32_t height) {
    // Runs from `from` to the current end of `bytes`, so a call made right after a chunk's type
    // and data are appended covers exactly those.
    const auto crc = [](const std::vector<std::uint8_t>& bytes, std::size_t from) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t i = from; i < bytes.size(); ++i) {
            c ^= bytes[i];
            // `0u - (c & 1u)` is all ones when the low bit is set and zero otherwise, so the
            // constant is XORed in only on a set bit, with no branch.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // Writes big-endian, most significant byte first: 1025 becomes 00 00 04 01.
    const auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // The fixed PNG signature, which any decoder checks before reading chunks.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Lays out one chunk as length, type, data, then checksum, the order PNG readers expect.
    const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        put32(png, static_cast<std::uint32_t>(data.size()));
        // Taken after the length is written, so the checksum covers type and data but not the
        // length field.
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        put32(png, crc(png, start));
    };
    std::vector<std::uint8_t> header;
    // Width comes before height in the header, both as 4 big-endian bytes.
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk("IHDR", header);
    // Only a few bytes follow the header, so the test's expected "too large" answer has to come
    // from the header's dimensions.
    chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00});
    return png;
}

// Image and resource services share one ResourceTable, so `resources.close` frees image ids and
// `resources.size()` counts them. `resources` is built before the constructor body runs, so the
// references passed there are live.
struct ImageFixture : ServiceFixture {
    ImageFixture() {
        add_image_services(table, resources);
        add_resource_services(table, resources);
    }
    ResourceTable resources;
};

TEST(ImageServices, RgbaRoundTripsAndCloseFreesTheId) {
    ImageFixture f;
    // 12 values for a 3 x 1 image at 4 bytes per pixel.
    const std::vector<int> rgba{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto rid = f.value("image.new", {{"rgba", rgba}, {"width", 3}, {"height", 1}});
    ASSERT_TRUE(rid.is_number()) << rid;
    EXPECT_EQ(f.value("image.rgba", {{"rid", rid}}), nlohmann::json(rgba));
    EXPECT_EQ(f.value("image.size", {{"rid", rid}}), (nlohmann::json{{"width", 3}, {"height", 1}}));
    // Closing answers null and leaves the table empty.
    EXPECT_EQ(f.value("resources.close", {{"rid", rid}}), nullptr);
    EXPECT_EQ(f.resources.size(), 0u);
    // `rid.dump()` writes the bare number, so an id of 1 gives "resource id 1 is invalid"; reads
    // and a second close of a freed id both get this text.
    const auto gone = "error: resource id " + rid.dump() + " is invalid";
    EXPECT_EQ(f.value("image.size", {{"rid", rid}}), gone);
    EXPECT_EQ(f.value("resources.close", {{"rid", rid}}), gone);
}

TEST(ImageServices, BadInputGetsClearErrors) {
    ImageFixture f;
    // Length must equal width x height x 4: 1 x 1 needs 4, 3 were given.
    EXPECT_EQ(f.value("image.new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}),
              "error: invalid RGBA image: 1 x 1 needs 4 bytes, got 3");
    // A 0 x 0 image is refused even though its 0 bytes match.
    EXPECT_EQ(
        f.value("image.new", {{"rgba", nlohmann::json::array()}, {"width", 0}, {"height", 0}}),
        "error: invalid RGBA image: 0 x 0 needs 0 bytes, got 0");
    // A value over 255 fails argument parsing before any image is made, and the message names the
    // key.
    EXPECT_EQ(f.value("image.new", {{"rgba", {256, 0, 0, 0}}, {"width", 1}, {"height", 1}}),
              "error: invalid args `rgba` for command `image.new`: invalid type: integer `256`, "
              "expected u8");
    // The signature starts right and then breaks off; only the prefix is checked because the
    // decoder's own text follows it.
    const auto bad = f.value("image.from_bytes", {{"bytes", {0x89, 'P', 'N', 'G', 0, 1, 2}}});
    ASSERT_TRUE(bad.is_string());
    EXPECT_TRUE(bad.get<std::string>().starts_with("error: failed to decode image: ")) << bad;
    EXPECT_EQ(f.value("image.from_bytes", {{"bytes", nlohmann::json::array()}}),
              "error: failed to decode image: no bytes");
    const auto missing = f.value("image.from_path", {{"path", "/nonexistent/x.png"}});
    EXPECT_EQ(
        missing,
        "error: failed to read image /nonexistent/x.png: No such file or directory (os error 2)");
    // A directory fails as a read, with the rest of the message left to the system.
    const auto folder = f.value("image.from_path", {{"path", "/tmp"}});
    EXPECT_TRUE(folder.get<std::string>().starts_with("error: failed to read image /tmp: "))
        << folder;
    // None of the refused calls left an id behind.
    EXPECT_EQ(f.resources.size(), 0u);
}

TEST(ImageServices, DecodesPngBytesAndTheIconFile) {
    ImageFixture f;
    const auto rid = f.value("image.from_bytes", {{"bytes", png_bytes()}});
    ASSERT_TRUE(rid.is_number()) << rid;
    // The second pixel comes back as 0, 0, 255, 0: its colour survives though its alpha is zero.
    EXPECT_EQ(f.value("image.rgba", {{"rid", rid}}),
              nlohmann::json({255, 0, 0, 255, 0, 0, 255, 0}));

    // The same bytes from a file.
    const auto path =
        std::filesystem::temp_directory_path() / ("vm-image-" + std::to_string(getpid()) + ".png");
    {
        // The pid in the file name keeps test processes running at the same time from sharing one
        // file.
        const auto bytes = png_bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    const auto from_file = f.value("image.from_path", {{"path", path.string()}});
    // Removed before the assertion, because a failed ASSERT returns from the test and would leave
    // the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(from_file.is_number()) << from_file;
    EXPECT_EQ(f.value("image.size", {{"rid", from_file}}),
              (nlohmann::json{{"width", 2}, {"height", 1}}));

    const char* source = std::getenv("VELLOMARK_SOURCE_DIR");
    // GTEST_SKIP returns from the test, so the checks above still count when the variable is
    // missing.
    if (source == nullptr) GTEST_SKIP() << "VELLOMARK_SOURCE_DIR is not set";
    const auto ico =
        f.value("image.from_path", {{"path", std::string(source) + "/icons/icon.ico"}});
    ASSERT_TRUE(ico.is_number()) << ico;
    // Its 256-pixel image is stored as PNG, which GdkPixbuf's ICO reader passes over for the 128.
    EXPECT_EQ(f.value("image.size", {{"rid", ico}}),
              (nlohmann::json{{"width", 128}, {"height", 128}}));
}

// Images are bounded: one that would hold the window up is refused, as pixels or as a header.
TEST(ImageServices, ImagesTooLargeAreRefusedBeforeDecoding) {
    ImageFixture f;
    // 1025 x 1024 is one column past the bound; the others are far past it, and each body is only
    // a header.
    for (const auto& [width, height] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {20000, 20000}, {1025, 1024}, {4000, 4000}}) {
        EXPECT_EQ(f.value("image.from_bytes", {{"bytes", png_header(width, height)}}),
                  "error: image too large: " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels, more than 1024 x 1024")
            << width << " x " << height;
    }
    // The buffer has exactly 2048 x 1024 x 4 bytes, so the refusal comes from the size and not
    // from a length mismatch; `std::size_t{2048}` keeps the product in size_t.
    EXPECT_EQ(Image::from_rgba(std::vector<std::uint8_t>(std::size_t{2048} * 1024 * 4), 2048, 1024)
                  .error(),
              "image too large: 2048 x 1024 pixels, more than 1024 x 1024");
    // The largest allowed, an icon of 1024 x 1024, is made and read back.
    EXPECT_TRUE(
        Image::from_rgba(std::vector<std::uint8_t>(std::size_t{1024} * 1024 * 4), 1024, 1024)
            .has_value());
    // A real 1024 x 1024 PNG, so the decoding path accepts the bound as well as from_rgba does.
    GdkPixbuf* big = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1024, 1024);
    gdk_pixbuf_fill(big, 0x11223344);
    gchar* buffer = nullptr;
    gsize size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(big, &buffer, &size, "png", nullptr, nullptr));
    const std::vector<std::uint8_t> bytes(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(big);
    const auto rid = f.value("image.from_bytes", {{"bytes", bytes}});
    ASSERT_TRUE(rid.is_number()) << rid;
    EXPECT_EQ(f.value("image.size", {{"rid", rid}}),
              (nlohmann::json{{"width", 1024}, {"height", 1024}}));
}

}  // namespace
}  // namespace vellomark::shell::services
