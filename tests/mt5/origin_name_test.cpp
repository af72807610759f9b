/*
 * Checks how a terminal's display name comes from its origin.txt. origin_name_from_bytes reads
 * UTF-16LE bytes after a two-byte mark and keeps the last path component made of printable ASCII;
 * fallback_terminal_name builds a name from the folder id. read_origin_name joins the two, and the
 * tests show it falls back for a missing, unreadable, too short or oversized file, and that a 3
 * GiB sparse file is refused inside a child process under a 1 GiB address-space limit.
 */
#include "mt5/origin_name.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "child_run.h"
#include "origin_bytes.h"
#include "temp_folder.h"

namespace vellomark::mt5 {
namespace {

using vellomark::testing::TempFolder;
using vellomark::testing::utf16le_with_mark;

// what labels a case, text is written as UTF-16LE with the mark, and name is the expected result.
struct TextCase {
    std::string_view what;
    std::u16string_view text;
    std::string_view name;
};

TEST(OriginName, IsTheLastComponentOfThePrintableAsciiText) {
    using namespace std::string_view_literals;
    // The cases expect non-ASCII, control, DEL and surrogate units to be dropped before the text
    // is split, so "D:\Терминал\MT5" becomes "D:\\MT5" with name MT5. Spaces are trimmed before
    // trailing backslashes, so "Broker \" keeps its space. The sv suffix keeps the embedded NUL,
    // which would otherwise end the literal.
    const TextCase cases[] = {
        {"CR LF at the end", u"C:\\Program Files\\MetaTrader 5\r\n", "MetaTrader 5"},
        {"one trailing backslash", u"C:\\Program Files\\Broker Terminal\\", "Broker Terminal"},
        {"several trailing backslashes", u"C:\\Program Files\\Broker Terminal\\\\\\",
         "Broker Terminal"},
        {"spaces around", u"   C:\\Program Files\\Broker Terminal\\  ", "Broker Terminal"},
        {"Cyrillic component vanishes, backslashes meet", u"D:\\Терминал\\MT5", "MT5"},
        {"Cyrillic last component", u"C:\\Programs\\Терминал", "Programs"},
        {"no backslash", u"Terminal1", "Terminal1"},
        {"spaces go before backslashes", u"C:\\x\\Broker \\", "Broker "},
        {"tabs and NULs dropped inside", u"C:\\a\\Bro\tk\0er"sv, "Broker"},
        {"surrogate pair dropped", u"C:\\MT5 \U0001F600", "MT5"},
        {"only backslashes", u"\\\\\\", ""},
        {"tilde kept, DEL dropped", u"C:\\~a\x7F", "~a"},
        {"mark alone plus one unit", u"Z", "Z"},
    };
    for (const TextCase& c : cases) {
        // utf16le_with_mark writes each unit low byte first behind the two mark bytes.
        EXPECT_EQ(origin_name_from_bytes(utf16le_with_mark(c.text)), c.name) << c.what;
    }
}

TEST(OriginName, ByteLevelCases) {
    using namespace std::string_literals;
    const std::string mark = "\xFF\xFE";
    // The s suffix keeps embedded NULs in the strings. Fewer than 4 bytes give no name at all,
    // while 4 or more always give a string, possibly empty. The first two bytes are skipped
    // whatever they hold, so 8-bit text pairs up into units whose second byte is not zero and
    // leaves nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"", std::nullopt},
        {mark + "A", std::nullopt},                   // 3 bytes: too few
        {mark + "A\0"s, "A"},                         // 4 bytes, one printable unit
        {mark + "\n\0"s, ""},                         // 4 bytes, a control unit
        {mark + "A\0B\0C"s, "AB"},                    // a last lone byte is dropped
        {"xyA\0"s, "A"},                              // the mark is not tested
        {mark + "A\x01" + "B\0"s, "B"},               // a second byte other than zero: no ASCII
        {"C:\\Program Files\\MetaTrader 5\r\n", ""},  // 8-bit text: the empty name
    };
    for (const auto& [bytes, name] : cases) {
        EXPECT_EQ(origin_name_from_bytes(bytes), name) << ::testing::PrintToString(bytes);
    }
}

// The id is cut to at most 8 bytes, and a character that would cross that limit is dropped whole.
// Seven letters plus a two-byte character keep the seven, and five two-byte letters (10 bytes)
// keep four (8 bytes).
TEST(FallbackName, HoldsAtMostEightBytesOfTheIdOnACharacterBoundary) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"A1B2C3D4E5F60718293A4B5C6D7E8F90", "MetaTrader 5 (A1B2C3D4)"},
        {"Test", "MetaTrader 5 (Test)"},
        {"ABCDEFGH", "MetaTrader 5 (ABCDEFGH)"},
        {"", "MetaTrader 5 ()"},
        {"ABCDEFG\xC3\xA9", "MetaTrader 5 (ABCDEFG)"},
        {"ABCDEF\xE2\x82\xAC", "MetaTrader 5 (ABCDEF)"},
        {"ABCDE\xF0\x9F\x98\x80", "MetaTrader 5 (ABCDE)"},
        {"ABCDEFGH\xE2\x82\xAC", "MetaTrader 5 (ABCDEFGH)"},
        {"\xD0\x90\xD0\x91\xD0\x92\xD0\x93\xD0\x94",
         "MetaTrader 5 (\xD0\x90\xD0\x91\xD0\x92\xD0\x93)"},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(fallback_terminal_name(id), name) << id;
    }
}

TEST(ReadOriginName, FallsBackWhenTheFileIsMissingUnreadableOrTooShort) {
    TempFolder t;
    const std::string good = t.folder("good");
    t.file("good/origin.txt", utf16le_with_mark(u"C:\\Program Files\\Broker Terminal\r\n"));
    // Trailing CR LF is trimmed, giving the last component.
    EXPECT_EQ(read_origin_name(good, "good"), "Broker Terminal");

    // The folder has no origin.txt, so the name falls back to the first 8 bytes of the id.
    EXPECT_EQ(read_origin_name(t.folder("A1B2C3D4E5F60718293A4B5C6D7E8F90"),
                               "A1B2C3D4E5F60718293A4B5C6D7E8F90"),
              "MetaTrader 5 (A1B2C3D4)");
    // origin.txt is a folder here, so reading it fails and the fallback is used.
    t.folder("folder/origin.txt");
    EXPECT_EQ(read_origin_name(t.at("folder"), "folder"), "MetaTrader 5 (folder)");
    // Three bytes are too few for a name, so the fallback is used.
    t.file("short/origin.txt", "\xFF\xFE\x41");
    EXPECT_EQ(read_origin_name(t.at("short"), "short"), "MetaTrader 5 (short)");
    t.file("ansi/origin.txt", "C:\\Program Files\\MetaTrader 5");
    // Unlike the short file, enough bytes give a result, the empty name, and no fallback.
    EXPECT_EQ(read_origin_name(t.at("ansi"), "ansi"), "");
}

/// An origin.txt of the longest path Windows has (32767 units with its line end) whose last
/// component is "MT5", then `extra` bytes.
std::string longest_origin(std::size_t extra) {
    std::u16string path = u"C:\\" + std::u16string(32760, u'a') + u"\\MT5\r\n";
    // A lone extra byte would be dropped by origin_name_from_bytes anyway, so the fallback for
    // "longer" can only come from a size check.
    return utf16le_with_mark(path) + std::string(extra, ' ');
}

// A file longer than any real one is treated as one that cannot be read; it is never read whole.
TEST(ReadOriginName, FallsBackWhenTheFileIsLongerThanAnyPath) {
    TempFolder t;
    struct SizeCase {
        const char* id;
        std::string content;
        const char* name;
    };
    const SizeCase cases[] = {
        {"longest", longest_origin(0), "MT5"},
        {"longer", longest_origin(1), "MetaTrader 5 (longer)"},
        {"much-longer", longest_origin(1 << 20), "MetaTrader 5 (much-lon)"},
    };
    for (const SizeCase& c : cases) {
        // Each case gets its own subfolder under one temporary folder.
        t.file(std::string(c.id) + "/origin.txt", c.content);
        EXPECT_EQ(read_origin_name(t.at(c.id), c.id), c.name) << c.id;
    }
}

// 3 GiB of holes: reading it whole would need 3 GiB of memory, which a limit of 1 GiB refuses.
TEST(ReadOriginName, AHugeFileNeedsNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
#else
    TempFolder t;
    t.file("huge/origin.txt", longest_origin(0));
    // Growing the file to 3 GiB adds the holes, while the name-bearing text stays at its start.
    std::filesystem::resize_file(t.at("huge/origin.txt"), std::uintmax_t{3} << 30);
    // The 1 GiB limit is set only in the child, and the expected fallback shows the file was
    // refused by size and never loaded.
    const std::string seen =
        vellomark::testing::run_in_child({.address_space_limit = rlim_t{1} << 30},
                                         [&] { return read_origin_name(t.at("huge"), "huge"); });
    EXPECT_EQ(seen, "MetaTrader 5 (huge)");
#endif
}

}  // namespace
}  // namespace vellomark::mt5
