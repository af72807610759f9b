// Which listed entries count as folders, by the attributes and reparse tag of the listing.
#include "platform/windows/entry_kind.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace vellomark::platform::windows {
namespace {

struct Case {
    const char* what;
    DWORD attributes;
    DWORD tag;
    bool folder;
};

TEST(IsFolderEntry, SkipsNameSurrogatesOnly) {
    const Case cases[] = {
        {"plain folder", FILE_ATTRIBUTE_DIRECTORY, 0, true},
        {"read-only hidden folder",
         FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 0, true},
        {"file", FILE_ATTRIBUTE_ARCHIVE, 0, false},
        {"junction", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
         IO_REPARSE_TAG_MOUNT_POINT, false},
        {"symbolic link to a folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
         IO_REPARSE_TAG_SYMLINK, false},
        {"cloud placeholder folder (no name surrogate)",
         FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0x9000001A, true},
        {"deduplicated folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
         IO_REPARSE_TAG_DEDUP, true},
        // Wine reports links that it finds on the Unix side like this, with no tag at all.
        {"reparse point without a tag", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0,
         true},
        {"name-surrogate bit without the reparse attribute", FILE_ATTRIBUTE_DIRECTORY,
         IO_REPARSE_TAG_SYMLINK, true},
        {"symbolic link to a file", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_folder_entry(c.attributes, c.tag), c.folder) << c.what;
    }
}

}  // namespace
}  // namespace vellomark::platform::windows
