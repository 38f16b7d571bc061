// The drive path grammar: what each platform's drive is handed, and what never reaches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shared/drive_path.h"

namespace {

// The parts ParseDrivePath gives, or "refused"; inner is exactly size bytes, so that a store past
// it is caught by AddressSanitizer, and it is looked at only when the path was taken.
std::string Parse(const char* path, uint32_t size = DRIVE_PATH_BYTES) {
    std::vector<char> inner(size, '#');
    if (!ParseDrivePath(path, inner.data(), size)) return "refused";
    return inner.data();
}

TEST(DrivePath, TakesDriveCWithEitherSeparatorAndJoinsThePartsWithBackslashes) {
    const struct {
        const char* path;
        const char* inner;
    } cases[] = {
        {"C:\\", ""},
        {"c:\\", ""},
        {"C:/", ""},
        {"C:\\cg_rom", "cg_rom"},
        {"c:/cg_rom", "cg_rom"},
        {"C:\\CG_ROM", "CG_ROM"},  // case is the drive's matter
        {"C:\\sub\\f", "sub\\f"},
        {"C:/sub/f", "sub\\f"},
        {"C:\\sub/f", "sub\\f"},
        {"C:\\sub\\", "sub"},  // one closing separator
        {"C:/a/b/", "a\\b"},
        {"C:\\.hidden", ".hidden"},
        {"C:\\a.b.c", "a.b.c"},
        {"C:\\ a b", " a b"},
        {"C:\\!#$%&'()+,-;=@[]^_`{}~", "!#$%&'()+,-;=@[]^_`{}~"},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.path), c.inner) << c.path;
}

TEST(DrivePath, RefusesOtherDrivesEmptyPartsDotsAndWhatNoFatNameHolds) {
    const char* const refused[] = {
        // not drive C:, or no separator after it
        "", "C", "C:", "C:cg_rom", "D:\\", "d:\\cg_rom", "fat:\\", "fat:\\mon_rom", "CC:\\",
        " C:\\", "C;\\", "\\cg_rom", "cg_rom",
        // empty parts
        "C:\\\\", "C://", "C:\\\\cg_rom", "C:\\a\\\\b", "C:/a//b", "C:\\a\\\\", "C:\\a/\\",
        // dots, and names that DOS would strip
        "C:\\.", "C:\\..", "C:\\sub\\..", "C:\\..\\outside", "C:\\sub\\..\\..", "C:\\...",
        "C:\\cg_rom.", "C:\\cg_rom ", "C:\\ ", "C:\\sub.\\f",
        // control characters, bytes above 0x7E
        "C:\\a\tb", "C:\\a\x01", "C:\\\x1f", "C:\\a\x7f", "C:\\a\x80", "C:\\caf\xc3\xa9",
        // characters no FAT name holds
        "C:\\a:b", "C:\\a*", "C:\\a?", "C:\\a\"b", "C:\\a<b", "C:\\a>b", "C:\\a|b",
    };
    for (const char* path : refused) EXPECT_EQ(Parse(path), "refused") << path;
    char inner[8];
    EXPECT_FALSE(ParseDrivePath(nullptr, inner, sizeof inner));
    EXPECT_FALSE(ParseDrivePath("C:\\", nullptr, 8));
    EXPECT_FALSE(ParseDrivePath("C:\\", inner, 0));
}

TEST(DrivePath, LengthsUpToAFatNamePerPartAndTheBufferInAll) {
    const std::string longest(DRIVE_PATH_PART_MAX, 'n');
    EXPECT_EQ(Parse(("C:\\" + longest).c_str()), longest);
    EXPECT_EQ(Parse(("C:\\" + longest + "n").c_str()), "refused");
    EXPECT_EQ(Parse(("C:\\" + longest + "\\" + longest).c_str()), longest + "\\" + longest);

    // The parts with their NUL must fit.
    EXPECT_EQ(Parse("C:\\", 1), "");
    EXPECT_EQ(Parse("C:\\abc\\", 4), "abc");
    EXPECT_EQ(Parse("C:\\abc", 3), "refused");
    EXPECT_EQ(Parse("C:\\ab\\c", 5), "ab\\c");
    EXPECT_EQ(Parse("C:\\ab\\c", 4), "refused");
    EXPECT_EQ(Parse("C:\\ab\\", 3), "ab");
    std::string full;  // DRIVE_PATH_BYTES - 1 bytes of parts: the longest there is
    while (full.size() + 1 + 100 < DRIVE_PATH_BYTES) full += std::string(99, 'p') + "\\";
    full += std::string(DRIVE_PATH_BYTES - 1 - full.size(), 'q');
    ASSERT_EQ(full.size(), DRIVE_PATH_BYTES - 1);
    EXPECT_EQ(Parse(("C:\\" + full).c_str()), full);
    EXPECT_EQ(Parse(("C:\\" + full + "q").c_str()), "refused");
}

}  // namespace
