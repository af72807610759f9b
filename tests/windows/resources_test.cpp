// The program file's resources, read back from this test program, which carries them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/windows/icon_file_id.h"

namespace {

// Finds a resource in this program's own image (nullptr module) and returns a view of its bytes,
// or an empty view when the resource is missing or cannot be locked. The view points into the
// loaded image and needs no freeing.
std::string_view resource_bytes(LPCWSTR name, LPCWSTR type) {
    const HRSRC found = ::FindResourceW(nullptr, name, type);
    if (found == nullptr) return {};
    const HGLOBAL loaded = ::LoadResource(nullptr, found);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (data == nullptr) return {};
    return {static_cast<const char*>(data), ::SizeofResource(nullptr, found)};
}

// Reads a T at any byte offset with memcpy, since resource data need not be aligned for T. The
// caller must check that the offset plus sizeof(T) fits within the bytes.
template <typename T>
T read_at(std::string_view bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// One decoded group-icon entry: edge length in pixels, bits per pixel, byte size of its image
// resource, and that resource's id.
struct IconImage {
    unsigned size;
    WORD bits;
    DWORD bytes;
    WORD id;
};

TEST(Resources, IconGroupHoldsSixImagesAt32BitsThe256AsPng) {
    const std::string_view group =
        resource_bytes(MAKEINTRESOURCEW(VELLOMARK_ICON_GROUP), RT_GROUP_ICON);
    // The 6-byte header is three WORDs: reserved, type, and image count.
    ASSERT_GE(group.size(), 6u);
    EXPECT_EQ(read_at<WORD>(group, 2), 1) << "an icon, not a cursor";
    const WORD count = read_at<WORD>(group, 4);
    ASSERT_EQ(count, 6);
    // Entries are 14 bytes each, so six images make exactly 6 + 84 = 90 bytes.
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<IconImage> images;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + 14 * i;  // GRPICONDIRENTRY, packed
        const auto width = static_cast<unsigned char>(group[at]);
        const auto height = static_cast<unsigned char>(group[at + 1]);
        EXPECT_EQ(width, height);
        // A width byte of 0 stands for 256. Within an entry the bit count is at +6, the byte size
        // at +8 and the image id at +12.
        images.push_back({width == 0 ? 256u : width, read_at<WORD>(group, at + 6),
                          read_at<DWORD>(group, at + 8), read_at<WORD>(group, at + 12)});
    }
    // The group's expected order, largest first, matched index by index.
    const unsigned sizes[] = {256, 128, 64, 48, 32, 16};
    for (std::size_t i = 0; i < count; ++i) {
        const IconImage& image = images[i];
        EXPECT_EQ(image.size, sizes[i]);
        EXPECT_EQ(image.bits, 32);
        const std::string_view data = resource_bytes(MAKEINTRESOURCEW(image.id), RT_ICON);
        ASSERT_EQ(data.size(), image.bytes) << image.size;
        if (image.size == 256) {
            // The 256 image is stored as PNG. The 8-byte signature is followed by the IHDR chunk's
            // 4-byte length and 4-byte type, so the width sits at offset 16 in big-endian order,
            // hence the byte swap.
            ASSERT_TRUE(data.starts_with("\x89PNG\r\n\x1A\n"));
            EXPECT_EQ(_byteswap_ulong(read_at<DWORD>(data, 16)), 256u) << "IHDR width";
        } else {
            // The smaller images are bitmaps that begin with a BITMAPINFOHEADER.
            const auto header = read_at<BITMAPINFOHEADER>(data, 0);
            EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
            EXPECT_EQ(header.biWidth, static_cast<LONG>(image.size));
            // For example, a 16-pixel image must report a height of 32.
            EXPECT_EQ(header.biHeight, static_cast<LONG>(2 * image.size)) << "colour and mask";
            EXPECT_EQ(header.biBitCount, 32);
        }
    }
    // Loading the group at 32 by 32 checks that the system can build an icon from it, not only
    // that the bytes parse.
    EXPECT_NE(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VELLOMARK_ICON_GROUP),
                           IMAGE_ICON, 32, 32, 0),
              nullptr);
}

// The window icon is decoded from icons/icon.ico's first image; the program file must show the
// same picture, so its 256-pixel image is that image's bytes unchanged.
TEST(Resources, The256ImageIsTheIconFilesFirstImageByteForByte) {
    const std::string_view file =
        resource_bytes(MAKEINTRESOURCEW(VELLOMARK_TEST_ICON_FILE), RT_RCDATA);
    // Requires the 6-byte ICONDIR header plus one 16-byte ICONDIRENTRY.
    ASSERT_GE(file.size(), 6u + 16u);
    ASSERT_EQ(read_at<WORD>(file, 4), 6) << "images in icons/icon.ico";
    // ICONDIRENTRY 0: width, height, colours, reserved, planes, bits, bytes, offset.
    EXPECT_EQ(static_cast<unsigned char>(file[6]), 0) << "256 pixels wide";
    const DWORD bytes = read_at<DWORD>(file, 6 + 8);
    // In an ICONDIRENTRY the byte size is at +8 and the image's file offset at +12; both are read
    // from entry 0, which starts at offset 6.
    const DWORD offset = read_at<DWORD>(file, 6 + 12);
    // Widened before adding, so a large offset plus size cannot wrap around in 32 bits.
    ASSERT_LE(std::size_t{offset} + bytes, file.size());
    const std::string_view first = file.substr(offset, bytes);

    const std::string_view group =
        resource_bytes(MAKEINTRESOURCEW(VELLOMARK_ICON_GROUP), RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u + 14u);
    ASSERT_EQ(static_cast<unsigned char>(group[6]), 0) << "the group's first image is the 256";
    const std::string_view image =
        resource_bytes(MAKEINTRESOURCEW(read_at<WORD>(group, 6 + 12)), RT_ICON);
    ASSERT_EQ(image.size(), first.size());
    EXPECT_TRUE(image == first) << "the 256-pixel image differs from icons/icon.ico's first";
}

/// The version block, copied out of the image as VerQueryValueW asks.
struct VersionBlock {
    // Owned, writable copy of the version resource, handed to VerQueryValueW instead of the
    // read-only image.
    std::vector<char> data;

    VersionBlock() {
        const std::string_view raw = resource_bytes(MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
        // A missing resource gives empty data, which value() treats as not found.
        data.assign(raw.begin(), raw.end());
        // VerQueryValueW may convert in place into room behind the block.
        data.resize(data.size() * 2 + 64);
    }
    // Looks up a path in the block and returns a pointer into data. It returns nullptr when data
    // is empty, the lookup fails, or the value has zero length. The pointer is valid while this
    // block lives and data is not resized.
    template <typename T>
    const T* value(const wchar_t* path) {
        void* found = nullptr;
        UINT length = 0;
        if (data.empty() || !::VerQueryValueW(data.data(), path, &found, &length) || length == 0) {
            return nullptr;
        }
        return static_cast<const T*>(found);
    }
    std::wstring text(const std::wstring& name) {
        // 000004b0 selects language 0 with code page 0x04b0, which is 1200 in decimal, the same
        // pair the Translation check expects.
        const auto* found = value<wchar_t>((L"\\StringFileInfo\\000004b0\\" + name).c_str());
        // A missing string yields the marker "(missing)", so a failed comparison shows what was
        // absent.
        return found ? std::wstring(found) : L"(missing)";
    }
};

TEST(Resources, VersionBlockGives1200AndTheProductTexts) {
    VersionBlock block;
    const auto* fixed = block.value<VS_FIXEDFILEINFO>(L"\\");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The most significant word holds major and minor, 1 and 2 here; the least significant holds
    // the next two parts, both zero. This matches the "1.2.0" strings below.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const auto* translation = block.value<WORD>(L"\\VarFileInfo\\Translation");
    ASSERT_NE(translation, nullptr);
    // The translation value is two WORDs: language, then code page.
    EXPECT_EQ(translation[0], 0x0000) << "neutral language";
    EXPECT_EQ(translation[1], 1200) << "Unicode code page";

    EXPECT_EQ(block.text(L"FileDescription"), L"Vellomark EA Manager");
    EXPECT_EQ(block.text(L"ProductName"), L"Vellomark EA Manager");
    EXPECT_EQ(block.text(L"FileVersion"), L"1.2.0");
    EXPECT_EQ(block.text(L"ProductVersion"), L"1.2.0");
    EXPECT_EQ(block.text(L"CompanyName"), L"Vellomark");
}

TEST(Resources, ManifestBringsCommonControlsSix) {
    const std::string_view manifest =
        resource_bytes(CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    // A plain text search proves only that the dependency is declared; the lines after it check
    // that the loader honoured it.
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"),
              std::string_view::npos)
        << manifest;
    // The loader acted on it: comctl32 comes from the side-by-side assembly of version 6
    // (Wine's comctl32 answers DllGetVersion with 5.81 either way, so its path tells).
    const HMODULE comctl = ::LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetModuleFileNameW(comctl, path, MAX_PATH + 1);
    // Lowercased so the side-by-side path matches regardless of case.
    std::wstring lower(path, length);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(::towlower(c));
    EXPECT_NE(lower.find(L"\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::wstring::npos)
        << std::string(lower.begin(), lower.end());
}

// The exact element, namespace included, that must appear inside windowsSettings.
constexpr std::string_view kLongPathAware =
    R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)";

/// The windowsSettings block of a manifest: where the loader looks for longPathAware.
std::string_view windows_settings(std::string_view manifest) {
    // The windowsSettings search starts at the application element, so a windowsSettings that
    // appears before it is not taken.
    const std::size_t application =
        manifest.find(R"(<application xmlns="urn:schemas-microsoft-com:asm.v3">)");
    const std::size_t start = manifest.find("<windowsSettings>", application);
    const std::size_t end = manifest.find("</windowsSettings>", start);
    // When application is missing, the later finds start at npos and fail too, so every missing
    // case ends here with an empty view.
    if (application == std::string_view::npos || end == std::string_view::npos) return {};
    // The view includes the opening tag and stops just before the closing tag.
    return manifest.substr(start, end - start);
}

// Windows lets a program use paths past 260 characters only when its manifest says so (and the
// system has long paths enabled); Wine has no such limit, so here only the declaration shows.
TEST(Resources, ManifestDeclaresLongPaths) {
    const std::string_view manifest =
        resource_bytes(CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    EXPECT_NE(windows_settings(manifest).find(kLongPathAware), std::string_view::npos) << manifest;
}

// The harness is built beside this program; its manifest is read from its file as data.
TEST(Resources, InvokeHarnessManifestDeclaresLongPaths) {
    wchar_t self[MAX_PATH + 1];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    std::wstring harness(self, length);
    // Cuts after the last backslash to keep the folder. With no backslash, find_last_of gives
    // npos, plus one is 0, and only the bare file name is left.
    harness.resize(harness.find_last_of(L'\\') + 1);
    harness += L"vellomark-invoke.exe";
    // Loaded as a data file and image resource, so none of its code runs and only its resources
    // are read.
    const HMODULE module = ::LoadLibraryExW(
        harness.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << ::GetLastError();
    const HRSRC found = ::FindResourceW(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    ASSERT_NE(data, nullptr);
    // Copied into a std::string before FreeLibrary unmaps the module.
    const std::string manifest(data, ::SizeofResource(module, found));
    EXPECT_NE(windows_settings(manifest).find(kLongPathAware), std::string_view::npos) << manifest;
    ::FreeLibrary(module);
}

}  // namespace
