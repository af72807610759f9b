// Paths shown with U+FFFD (names that are no UTF-8) lead back to the folders they were shown for.
#include <gtest/gtest.h>

#include <vector>

#include "platform/display_path.h"
#include "platform/fs.h"
#include "temp_folder.h"

namespace vellomark::platform {
namespace {

using vellomark::testing::TempFolder;

// The form that a folder name takes in a shown path wherever one of its bytes is no UTF-8.
constexpr const char* kShown = "\xEF\xBF\xBD";  // U+FFFD

struct ResolveCase {
    const char* label;
    std::vector<std::string> folders;  ///< native names, made below the fixture
    std::string shown;                 ///< below the fixture, as the page passes it back
    std::string native;                ///< below the fixture; empty when it fails
    // Set when several folders show as the same name; such a case fails with the ambiguity text
    // rather than the not-found text.
    bool ambiguous = false;
};

TEST(ResolveDisplayPath, LeadsBackToTheOneFolderShownSoOrFails) {
    const std::string ff = kShown;
    // A shown component holding U+FFFD must match exactly one folder whose native name reads the
    // same once each bad byte is replaced. A name that really holds U+FFFD counts as one more
    // match. A plain component with no folder is kept as written, but a U+FFFD component below a
    // missing folder fails.
    const ResolveCase cases[] = {
        {"plain and missing: kept, to be made", {}, "New/MQL5", "New/MQL5"},
        {"a name that is no UTF-8",
         {"Term\xFF"
          "1"},
         "Term" + ff + "1",
         "Term\xFF"
         "1"},
        {"in the user's folder above it too",
         {"J\xF6rg/Terminal/Term\xFF"
          "1"},
         "J" + ff + "rg/Terminal/Term" + ff + "1/MQL5",
         "J\xF6rg/Terminal/Term\xFF"
         "1/MQL5"},
        {"separators kept as written", {"T\xFF"}, "T" + ff + "//", "T\xFF//"},
        {"a name that holds U+FFFD itself",
         {"Term" + ff + "1"},
         "Term" + ff + "1",
         "Term" + ff + "1"},
        {"one of two names shows so",
         {"Term\xFF"
          "1",
          "Term\xFF"
          "2"},
         "Term" + ff + "2",
         "Term\xFF"
         "2"},
        {"two names show alike",
         {"Term\xFF"
          "1",
          "Term\xFE"
          "1"},
         "Term" + ff + "1",
         "",
         true},
        {"a bad name and the same name in UTF-8",
         {"Term\xFF"
          "1",
          "Term" + ff + "1"},
         "Term" + ff + "1",
         "",
         true},
        {"nothing shows so",
         {"Term\xFF"
          "1"},
         "Term" + ff + "2",
         ""},
        {"below a folder that is missing", {}, "Gone/Term" + ff + "1", ""},
    };
    // Each case gets a fresh fixture, so the folders of one case cannot become matches in another.
    for (const ResolveCase& c : cases) {
        TempFolder t;
        for (const std::string& folder : c.folders) t.folder(folder);
        const auto resolved = resolve_display_path(t.at(c.shown));
        // An empty native marks a case that must fail; any other case must give the fixture path
        // with the native bytes.
        if (!c.native.empty()) {
            EXPECT_EQ(resolved, t.at(c.native)) << c.label;
            continue;
        }
        ASSERT_FALSE(resolved) << c.label;
        EXPECT_EQ(resolved.error().ambiguous, c.ambiguous) << c.label;
        // The ambiguity text names the folder that holds the clashing names, which is always the
        // fixture here, and only the last shown component. The not-found text names the whole
        // shown path.
        EXPECT_EQ(resolved.error().text, c.ambiguous
                                             ? "Several folders in " + t.path() + "/ show as " +
                                                   c.shown.substr(c.shown.rfind('/') + 1) +
                                                   "; the path cannot tell which one is meant"
                                             : "Folder not found: " + t.at(c.shown))
            << c.label;
    }
}

}  // namespace
}  // namespace vellomark::platform
