// The desktop platform's drive, file streams, console and framebuffer.
#include <gtest/gtest.h>
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

class Drive : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/corvane-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        // The drive is a subdirectory of base_, so a file put beside it in base_ can stand for
        // something outside the drive that no drive path may reach.
        root_ = base_ + "/drive";
        ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
        // No error string is asked for: an existing directory has to be accepted.
        ASSERT_TRUE(HostSetDrive(root_, nullptr));
    }
    // Removes the whole tree, including FIFOs, links and card images; the exit status is ignored.
    void TearDown() override { std::system(("rm -rf '" + base_ + "'").c_str()); }

    // Writes bytes verbatim, truncating any file already there, and returns the host path. The
    // name is relative to root_ and may hold "/" or "..", but no directory is made, so callers
    // create subdirectories first. The temporary stream closes at the end of the statement, so the
    // file is complete on return.
    std::string Put(const std::string& name, const std::string& bytes) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string base_;
    std::string root_;
};

TEST_F(Drive, PathsMapOntoTheDirectoryAndOnlyRegularFilesCount) {
    Put("cg_rom", "abc");
    ASSERT_EQ(mkdir((root_ + "/sub").c_str(), 0755), 0);
    Put("sub/f", "x");
    ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0644), 0);
    // An absolute link to cg_rom is followed, so it counts as a regular file.
    ASSERT_EQ(symlink((root_ + "/cg_rom").c_str(), (root_ + "/link").c_str()), 0);
    ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), (root_ + "/dangling").c_str()), 0);
    // The relative target "loop" names the link itself, so resolving it fails and it is neither
    // file nor directory.
    ASSERT_EQ(symlink("loop", (root_ + "/loop").c_str()), 0);
    Put("../outside", "x");  // next to the drive: no path may reach it

    struct Case {
        const char* path;
        bool directory;
        bool file;
    };
    // Both separators work and the drive letter ignores case, but only C is a drive. "C:" alone is
    // nothing while "C:/" is the root, and "C:\\sub\\..\\.." is refused although it would land on
    // base_, which exists.
    const Case cases[] = {
        {"C:\\", true, false},          {"c:\\", true, false},
        {"C:\\sub", true, false},       {"C:\\sub\\", true, false},
        {"C:\\cg_rom", false, true},    {"C:\\sub\\f", false, true},
        {"C:\\link", false, true},      {"C:\\fifo", false, false},
        {"C:\\dangling", false, false}, {"C:\\loop", false, false},
        {"C:\\missing", false, false},  {"C:\\..\\outside", false, false},
        {"C:\\sub\\..\\..", false, false}, {"C:\\sub/../../outside", false, false},
        {"C:", false, false},           {"C:/", true, false},
        {"C:/sub/f", false, true},      {"C:\\CG_ROM", false, true},
        {"fat:\\", false, false},       {"fat:\\cg_rom", false, false},
        {"D:\\", false, false},         {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryExists(c.path), c.directory) << c.path;
        EXPECT_EQ(FileExists(c.path), c.file) << c.path;
    }
    // A null path is answered false for both questions.
    EXPECT_FALSE(DirectoryExists(nullptr));
    EXPECT_FALSE(FileExists(nullptr));
}

// As on the FAT drive it stands for, names compare without case: a card made on DOS lists
// upper-case names. An exact match wins; among several case-only matches, the smallest name in
// byte order, whatever order the directory lists them in.
TEST_F(Drive, NamesCompareWithoutCaseAsOnAFatDrive) {
    // Only the upper-case name exists here, so "C:\\cg_rom" has to find it by a case-blind match.
    Put("CG_ROM", "upper font");
    ASSERT_EQ(mkdir((root_ + "/SUB").c_str(), 0755), 0);
    // The directory is made as SUB, so "C:\\sub\\mon_rom" resolves both the directory and the file
    // without case.
    Put("SUB/Mon_Rom", "nested");
    Put("mon_rom", "exact");
    Put("MON_ROM", "upper");
    Put("Mon_rom", "mixed");
    ASSERT_EQ(symlink("MON_ROM", (root_ + "/mon_roM").c_str()), 0);  // a link counts as a name

    // Worked: "C:\\MON_ROm" has no exact match. Of mon_rom, MON_ROM, Mon_rom and mon_roM, the
    // byte-smallest is MON_ROM, since 'O' (0x4F) sorts before 'o' (0x6F) and 'M' before 'm', hence
    // "upper". "C:\\mon_roM" matches the link exactly and reads "upper" through it.
    const struct {
        const char* path;
        const char* content;  // nullptr: no file
    } cases[] = {
        {"C:\\cg_rom", "upper font"},     {"c:\\Cg_Rom", "upper font"},
        {"C:\\sub\\mon_rom", "nested"}, {"C:\\SUB\\MON_ROM", "nested"},
        {"C:\\mon_rom", "exact"},         {"C:\\MON_ROM", "upper"},
        {"C:\\Mon_rom", "mixed"},         {"C:\\mon_roM", "upper"},
        {"C:\\MON_ROm", "upper"},         {"C:\\mOn_rom", "upper"},
        {"C:\\cg_rom_", nullptr},         {"C:\\sub\\cg_rom", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.content != nullptr) << c.path;
        // Left null so that EXPECT_STREQ fails if a refused open does not set the reason; the
        // expected text is that of ENOENT.
        const char* reason = nullptr;
        TFileStream* stream = FileStreamOpen(c.path, &reason);
        if (c.content == nullptr) {
            EXPECT_EQ(stream, nullptr) << c.path;
            EXPECT_STREQ(reason, "No such file or directory") << c.path;
            continue;
        }
        ASSERT_NE(stream, nullptr) << c.path << ": " << reason;
        // Zeroed and larger than every expected content, so one read returns the whole file and
        // the string is built from the count it returns.
        char buffer[32] = {};
        EXPECT_EQ(std::string(buffer, FileStreamRead(stream, buffer, sizeof buffer)), c.content)
            << c.path;
        FileStreamFree(stream);
    }
    // Directory lookup is case-blind too, and a file is not a directory.
    EXPECT_TRUE(DirectoryExists("C:\\sub"));
    EXPECT_FALSE(DirectoryExists("C:\\cg_rom"));
}

// HostSetDrive accepts a directory that does not exist yet. DirectoryExists looks again on each
// call, so it follows the directory being made and removed.
TEST_F(Drive, DriveExistsOnlyWhileItsDirectoryDoes) {
    const std::string later = root_ + "/later";
    ASSERT_TRUE(HostSetDrive(later, nullptr));
    EXPECT_FALSE(DirectoryExists("C:\\"));
    ASSERT_EQ(mkdir(later.c_str(), 0755), 0);
    EXPECT_TRUE(DirectoryExists("C:\\"));
    ASSERT_EQ(rmdir(later.c_str()), 0);
    EXPECT_FALSE(DirectoryExists("C:\\"));
}

// Only a drive that is not there yet is waited for; its path comes back whole, a relative one
// resolved against the working directory.
TEST_F(Drive, NamesTheDirectoryItWaitsForOnlyWhileNothingIsThere) {
    // A zero-filled 64 KiB regular file, with no FAT boot sector.
    const std::string image = Put("blank.img", std::string(65536, '\0'));
    // getcwd with a null buffer hands back a malloc'd string, freed below. The working directory
    // is process-wide, so it is saved here and restored at the end.
    char* saved = getcwd(nullptr, 0);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(chdir(base_.c_str()), 0);
    // Expected paths are built from this spelling and not from base_, since the two differ where
    // the temporary directory sits behind a link.
    char* here = getcwd(nullptr, 0);  // base_ as the system spells it
    ASSERT_NE(here, nullptr);
    const std::string cwd = here;
    std::free(here);
    const struct {
        std::string path;
        std::string awaited;
    } cases[] = {
        {"later", cwd + "/later"},
        {"drive/later", cwd + "/drive/later"},
        {root_ + "/later", root_ + "/later"},
        {"drive", ""},
        {root_, ""},
        {image, ""},  // no FAT on it: refused, not waited for
    };
    for (const auto& c : cases) {
        // Seeded so that a call which leaves the output untouched shows up in the cases expecting
        // an empty string.
        std::string awaited = "stale";
        // The result is ignored, since only the awaited path is checked; the image case is
        // refused.
        HostSetDrive(c.path, nullptr, &awaited);
        EXPECT_EQ(awaited, c.awaited) << c.path;
    }
    EXPECT_EQ(chdir(saved), 0);
    std::free(saved);
}

TEST_F(Drive, AFileWithoutAFatFileSystemIsNoDrive) {
    const std::string image = Put("blank.img", std::string(65536, '\0'));
    std::string error;
    EXPECT_FALSE(HostSetDrive(image, &error));
    // The message text is checked exactly, and a refused drive leaves no root behind.
    EXPECT_EQ(error, "no FAT file system on it");
    EXPECT_FALSE(DirectoryExists("C:\\"));
}

// A FAT12 card image made with the system's tools, holding cg_rom (2,048 bytes) in its first
// cluster; damage() may change the image before it becomes the drive.
class CardImage : public Drive {
protected:
    // Builds a 1024 KiB FAT12 image with mkfs.fat and copies a 2,048-byte ROM into it as CG_ROM
    // with mcopy; MTOOLS_SKIP_CHECK=1 turns off the mtools geometry check. It then lets damage
    // edit the bytes and writes them back. Byte i of the ROM is i * 13 + 1, truncated to 8 bits.
    std::string Make(const std::function<void(std::string&)>& damage) {
        const std::string image = base_ + "/card.img";
        std::string rom(2048, '\0');
        for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<char>(i * 13 + 1);
        const std::string romFile = Put("rom.bin", rom);
        const std::string make = "mkfs.fat -C -F 12 '" + image + "' 1024 >/dev/null && " +
                                 "MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + romFile +
                                 "' ::/CG_ROM";
        // EXPECT and not ASSERT, because an ASSERT macro only works in a function returning void.
        EXPECT_EQ(std::system(make.c_str()), 0);
        std::ifstream in(image, std::ios::binary);
        // The extra parentheses keep this a variable definition and not a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        damage(bytes);
        // Truncating matters when damage shortens the image: the file on disk must shrink with it.
        std::ofstream(image, std::ios::binary | std::ios::trunc) << bytes;
        return image;
    }
};

TEST_F(CardImage, ReadsTheRomOffTheImage) {
    std::string error;
    ASSERT_TRUE(HostSetDrive(Make([](std::string&) {}), &error)) << error;
    EXPECT_TRUE(DirectoryExists("C:\\"));
    ASSERT_TRUE(FileExists("C:\\cg_rom"));
    const char* reason = nullptr;
    TFileStream* stream = FileStreamOpen("C:\\cg_rom", &reason);
    ASSERT_NE(stream, nullptr) << reason;
    uint8_t rom[2048] = {};
    EXPECT_EQ(FileStreamRead(stream, rom, 2048), 2048);
    FileStreamFree(stream);
    EXPECT_EQ(rom[0], 1);
    // Worked: 2047 * 13 + 1 = 26612, which as an 8-bit value is 244.
    EXPECT_EQ(rom[2047], static_cast<uint8_t>(2047 * 13 + 1));
}

TEST_F(CardImage, ALoopingChainIsAReportedFailure) {
    std::string error;
    // The file claims 4,096 bytes, two of its 2 KiB clusters, and the first FAT's entry for
    // cluster 2 (its first) points back to cluster 2: the chain loops inside the file. (A loop
    // past what the size needs is never read.)
    ASSERT_TRUE(HostSetDrive(Make([](std::string& bytes) {
        // Bytes 14-15 of the boot sector hold the reserved sector count, little-endian. Times 512
        // bytes per sector, that is the byte offset where the first FAT starts.
        const size_t fat = 512 * (uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8);
        // A FAT12 entry takes 12 bits, and cluster n's entry starts at byte n * 3 / 2. For cluster
        // 2 that is byte 3 plus the low nibble of byte 4, so these two writes make the entry
        // 0x002. The high nibble, which belongs to cluster 3, is kept.
        bytes[fat + 3] = 0x02;
        bytes[fat + 4] = static_cast<char>(bytes[fat + 4] & 0xF0);
        // The directory entry's 11-byte name field: CG_ROM padded with spaces through the name and
        // the extension.
        const size_t entry = bytes.find("CG_ROM     ");
        ASSERT_NE(entry, std::string::npos);
        // Bytes 28-31 are the size, little-endian. 0x00 and 0x10 make it 0x1000 = 4096, the upper
        // two bytes already being zero for the original 2,048.
        bytes[entry + 28] = 0x00;
        bytes[entry + 29] = 0x10;
    }), &error)) << error;
    ASSERT_TRUE(FileExists("C:\\cg_rom"));
    const char* reason = nullptr;
    // The open itself fails with the reason, while FileExists still finds the entry.
    EXPECT_EQ(FileStreamOpen("C:\\cg_rom", &reason), nullptr);
    EXPECT_STREQ(reason, "damaged file system");
}

TEST_F(CardImage, ATruncatedImageReadsNothingBeyondItsEnd) {
    std::string error;
    // Cut just after the root directory: the file's data is gone.
    ASSERT_TRUE(HostSetDrive(Make([](std::string& bytes) {
        // Reserved sectors, FAT copies, root entries (32 bytes each, turned into 512-byte sectors)
        // and sectors per FAT, all read from the boot sector. Their sum in sectors is where the
        // data area begins.
        const uint32_t reserved = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
        const uint32_t fats = uint8_t(bytes[16]);
        const uint32_t root = (uint8_t(bytes[17]) | uint8_t(bytes[18]) << 8) * 32 / 512;
        const uint32_t perFat = uint8_t(bytes[22]) | uint8_t(bytes[23]) << 8;
        bytes.resize(512 * (reserved + fats * perFat + root));
    }), &error)) << error;
    ASSERT_TRUE(FileExists("C:\\cg_rom"));
    const char* reason = nullptr;
    TFileStream* stream = FileStreamOpen("C:\\cg_rom", &reason);
    // The directory is intact, so the open still succeeds. Only the read comes back empty,
    // returning 0 and no bytes from past the end.
    ASSERT_NE(stream, nullptr) << reason;
    uint8_t rom[2048];
    EXPECT_EQ(FileStreamRead(stream, rom, 2048), 0);
    FileStreamFree(stream);
}

TEST_F(Drive, StreamsReadTheFileFromItsStartInPieces) {
    std::string bytes(5000, '\0');
    // Adding i >> 8 makes each 256-byte block differ from the one before, so a read from the wrong
    // offset would not match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 8));
    Put("mon_rom", bytes);
    // A non-null sentinel, so a failure message shows whether the open set the reason at all.
    const char* reason = "unset";
    TFileStream* stream = FileStreamOpen("C:\\mon_rom", &reason);
    ASSERT_NE(stream, nullptr) << reason;
    std::vector<char> buffer(4096, 'z');
    EXPECT_EQ(FileStreamRead(stream, buffer.data(), 2048), 2048);
    EXPECT_EQ(std::string(buffer.data(), 2048), bytes.substr(0, 2048));
    EXPECT_EQ(buffer[2048], 'z');  // nothing beyond the count
    // The second read asks for more than is left and gets the 2,952 remaining bytes.
    EXPECT_EQ(FileStreamRead(stream, buffer.data(), 4096), 5000 - 2048);
    EXPECT_EQ(std::string(buffer.data(), 5000 - 2048), bytes.substr(2048));
    // The read returns 0 at end of file, for a zero or negative count, and for a null stream;
    // freeing null is accepted.
    EXPECT_EQ(FileStreamRead(stream, buffer.data(), 4096), 0);
    EXPECT_EQ(FileStreamRead(stream, buffer.data(), 0), 0);
    EXPECT_EQ(FileStreamRead(stream, buffer.data(), -1), 0);
    EXPECT_EQ(FileStreamRead(nullptr, buffer.data(), 10), 0);
    FileStreamFree(stream);
    FileStreamFree(nullptr);

    Put("empty", "");
    // A null reason pointer is allowed, and an empty file still opens.
    stream = FileStreamOpen("C:\\empty", nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(FileStreamRead(stream, buffer.data(), 2048), 0);
    FileStreamFree(stream);
}

TEST_F(Drive, FailedOpensSayWhyAndNeverBlock) {
    ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0644), 0);  // no writer: a blocking open hangs
    ASSERT_EQ(mkdir((root_ + "/dir").c_str(), 0755), 0);
    // The FIFO case only returns if opening checks the type without waiting for a writer. "not a
    // regular file" covers both the FIFO and the directory. "no such drive or path" covers a wrong
    // drive and a path out of the drive, unlike a plain missing name.
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"C:\\missing", "No such file or directory"},
        {"C:\\fifo", "not a regular file"},
        {"C:\\dir", "not a regular file"},
        {"fat:\\mon_rom", "no such drive or path"},
        {"C:\\..\\x", "no such drive or path"},
    };
    for (const auto& c : cases) {
        const char* reason = nullptr;
        EXPECT_EQ(FileStreamOpen(c.path, &reason), nullptr) << c.path;
        EXPECT_STREQ(reason, c.reason) << c.path;
    }
}

// Screenshots land at their path whole, or not at all: nothing planted there beforehand is
// followed, only a missing path or a regular file is replaced, and nothing is left behind.
class Screenshot : public Drive {
protected:
    // Lists a folder's names, sorted, without "." and ".."; an unreadable folder gives an empty
    // list.
    static std::vector<std::string> Entries(const std::string& folder) {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The file's type and, for a link, where it points: what must not change when refused.
    static std::string Kind(const std::string& path) {
        struct stat info;
        // lstat, so a link is described and not followed.
        if (lstat(path.c_str(), &info) != 0) return "absent";
        if (S_ISLNK(info.st_mode)) {
            // readlink adds no terminator and returns -1 on error, hence the zeroed buffer, one
            // byte kept back, and the clamp to 0.
            char target[256] = {};
            return "link to " + std::string(target, std::max<ssize_t>(
                                    0, readlink(path.c_str(), target, sizeof target - 1)));
        }
        return S_ISREG(info.st_mode) ? "file" : S_ISFIFO(info.st_mode) ? "fifo"
               : S_ISDIR(info.st_mode) ? "directory" : "other";
    }

    // Decodes with libpng's simplified API into 32-bit words. On any failure it returns an empty
    // vector, which never equals a six-pixel picture. Width and height are set only once the
    // header is read.
    static std::vector<uint32_t> ReadPng(const std::string& path, uint32_t& width, uint32_t& height) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<uint32_t> pixels;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
        image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words on a little-endian host
        width = image.width;
        height = image.height;
        pixels.resize(size_t{width} * height);
        // A row stride of 0 lets libpng work it out from the width, and no colormap is needed for
        // this format.
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
        return pixels;
    }
};

TEST_F(Screenshot, ReplacesOnlyAMissingPathOrARegularFile) {
    THostPicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.pixels = {0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF123456u, 0xFFFF0000u, 0xFF00FF00u};
    // victim lies outside every case folder and must still read "precious" after each case, so no
    // write may go through a link to it.
    const std::string victim = Put("victim", "precious");
    struct Case {
        const char* name;
        std::function<void(const std::string& shot)> plant;
        bool written;
    };
    const Case cases[] = {
        {"nothing there", [](const std::string&) {}, true},
        {"a regular file", [](const std::string& shot) { std::ofstream(shot) << "old"; }, true},
        {"a link at the fixed temporary name of old",
         [&](const std::string& shot) { ASSERT_EQ(symlink(victim.c_str(), (shot + ".tmp").c_str()), 0); },
         true},
        {"a link to a file",
         [&](const std::string& shot) { ASSERT_EQ(symlink(victim.c_str(), shot.c_str()), 0); }, false},
        {"a dangling link",
         [&](const std::string& shot) { ASSERT_EQ(symlink("nowhere", shot.c_str()), 0); }, false},
        {"a FIFO, as a device node would be",
         [](const std::string& shot) { ASSERT_EQ(mkfifo(shot.c_str(), 0644), 0); }, false},
        {"a directory", [](const std::string& shot) { ASSERT_EQ(mkdir(shot.c_str(), 0755), 0); },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case keeps each listing free of what earlier cases left.
        const std::string folder = base_ + "/case" + std::to_string(n++);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string shot = folder + "/shot.png";
        c.plant(shot);
        const std::vector<std::string> before = Entries(folder);
        // Taken before the write, so a refused write can be held to leaving the type and any link
        // target as they were.
        const std::string kind = Kind(shot);

        std::string error;
        EXPECT_EQ(HostWritePng(picture, shot, &error), c.written) << error;
        std::vector<std::string> after = before;
        if (c.written) {
            EXPECT_EQ(Kind(shot), "file");
            uint32_t width = 0, height = 0;
            EXPECT_EQ(ReadPng(shot, width, height), picture.pixels);
            EXPECT_EQ(width, 3u);
            EXPECT_EQ(height, 2u);
            // A planted regular file already lists shot.png; otherwise the name is added and the
            // list re-sorted to match Entries.
            if (std::find(after.begin(), after.end(), "shot.png") == after.end()) {
                after.push_back("shot.png");
                std::sort(after.begin(), after.end());
            }
        } else {
            EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
            EXPECT_EQ(Kind(shot), kind);
        }
        EXPECT_EQ(Entries(folder), after);  // no temporary file left behind
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    }
}

// Same physical and virtual size and the given depth. Pitch, size, address and offsets stay zero
// for the device to fill.
TFramebufferProperties Request(uint32_t width, uint32_t height, uint32_t depth) {
    TFramebufferProperties p{};
    p.PhysicalWidth = p.VirtualWidth = width;
    p.PhysicalHeight = p.VirtualHeight = height;
    p.Depth = depth;
    return p;
}

// One window per console; lines reach stdout whole, or are dropped for a dead handle.
TEST(Console, OneWindowWhoseLinesGoToStdoutUntilTheConsoleIsReplaced) {
    ASSERT_TRUE(HostFramebufferInit(640, 480));
    // A null console device gets no window, and a second full-screen window on the same console is
    // refused.
    EXPECT_EQ(ConsoleWindowCreate(nullptr, CONSOLE_POSITION_FULL, true), INVALID_HANDLE_VALUE);
    const PConsoleDevice console = ConsoleDeviceGetDefault();
    ASSERT_NE(console, nullptr);
    const int32_t window = ConsoleWindowCreate(console, CONSOLE_POSITION_FULL, true);
    ASSERT_NE(window, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ConsoleWindowCreate(console, CONSOLE_POSITION_FULL, true), INVALID_HANDLE_VALUE);

    ::testing::internal::CaptureStdout();
    // Output is captured so the exact text reaching stdout can be compared: each written line ends
    // with a newline, and refused writes print nothing.
    EXPECT_EQ(ConsoleWindowWriteLn(window, "Waiting for C:\\ drive..."), ERROR_SUCCESS);
    EXPECT_NE(ConsoleWindowWriteLn(INVALID_HANDLE_VALUE, "dropped"), ERROR_SUCCESS);
    EXPECT_NE(ConsoleWindowWriteLn(window + 1, "dropped"), ERROR_SUCCESS);
    // An empty line still succeeds and prints only its newline, the "\n\n" in the expected text.
    EXPECT_EQ(ConsoleWindowWriteLn(window, ""), ERROR_SUCCESS);

    // A mode switch replaces the console: the old window is gone, a new one may be made.
    TFramebufferProperties request = Request(320, 200, 32);
    ASSERT_EQ(FramebufferDeviceSetProperties(FramebufferDeviceGetDefault(), &request), ERROR_SUCCESS);
    EXPECT_NE(ConsoleWindowWriteLn(window, "dropped"), ERROR_SUCCESS);
    const int32_t second = ConsoleWindowCreate(ConsoleDeviceGetDefault(), CONSOLE_POSITION_FULL, true);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    // The new handle differs from the old one, so the stale handle cannot reach the new console.
    EXPECT_NE(second, window);
    EXPECT_EQ(ConsoleWindowWriteLn(second, "C:\\ is ready."), ERROR_SUCCESS);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Waiting for C:\\ drive...\n\nC:\\ is ready.\n");
}

// Address is an integer field; going through uintptr_t turns it back into a pointer to 32-bit
// pixels.
uint32_t* Pixels(const TFramebufferProperties& p) {
    return reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(p.Address));
}

// One relaxed atomic store of the whole word through std::atomic_ref, so a concurrent atomic
// reader sees the old or the new pixel, never a mix. The word has to be aligned for that.
void Store(uint32_t* word, uint32_t value) {
    std::atomic_ref<uint32_t>(*word).store(value, std::memory_order_relaxed);
}

// Before HostFramebufferInit there is no device: the property calls fail on null, and there is
// nothing to snapshot.
TEST(Framebuffer, AbsentUntilBroughtUpThenBootModeIsBlack) {
    TFramebufferProperties p{};
    EXPECT_EQ(FramebufferDeviceGetDefault(), nullptr);
    EXPECT_NE(FramebufferDeviceGetProperties(nullptr, &p), ERROR_SUCCESS);
    EXPECT_NE(FramebufferDeviceSetProperties(nullptr, &p), ERROR_SUCCESS);
    THostPicture picture;
    EXPECT_FALSE(HostFramebufferSnapshot(picture));

    ASSERT_TRUE(HostFramebufferInit(640, 480));
    const PFramebufferDevice device = FramebufferDeviceGetDefault();
    ASSERT_NE(device, nullptr);
    // A null properties pointer is refused even with a device.
    EXPECT_NE(FramebufferDeviceGetProperties(device, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(FramebufferDeviceGetProperties(device, &p), ERROR_SUCCESS);
    EXPECT_EQ(p.PhysicalWidth, 640u);
    EXPECT_EQ(p.PhysicalHeight, 480u);
    // 640 pixels * 4 bytes = 2560, so rows carry no padding.
    EXPECT_EQ(p.Pitch, 2560u);
    ASSERT_TRUE(HostFramebufferSnapshot(picture));
    EXPECT_EQ(picture.pixels, std::vector<uint32_t>(640 * 480, 0xFF000000u));
}

TEST(Framebuffer, ModeSwitchGrantsAClearedBufferAndFillsEveryField) {
    ASSERT_TRUE(HostFramebufferInit(640, 480));
    const PFramebufferDevice device = FramebufferDeviceGetDefault();
    TFramebufferProperties boot{};
    ASSERT_EQ(FramebufferDeviceGetProperties(device, &boot), ERROR_SUCCESS);
    // Whitening the boot buffer's first pixel shows whether the next mode's buffer is really
    // cleared, because that pixel must come back black.
    Store(Pixels(boot), 0xFFFFFFFFu);

    TFramebufferProperties p = Request(320, 200, 32);
    ASSERT_EQ(FramebufferDeviceSetProperties(device, &p), ERROR_SUCCESS);
    std::memset(&p, 0xA5, sizeof p);  // every field must come back from the device
    ASSERT_EQ(FramebufferDeviceGetProperties(device, &p), ERROR_SUCCESS);
    TFramebufferProperties expected = Request(320, 200, 32);
    expected.Address = p.Address;
    // 1280 * 200 = 256000 bytes; the pitch is 320 * 4, so rows are packed.
    expected.Size = 256000;
    expected.Pitch = 1280;
    // Compared byte for byte against a value-initialised record, so every field the device reports
    // is pinned down, Address aside.
    EXPECT_EQ(std::memcmp(&p, &expected, sizeof p), 0);
    EXPECT_NE(p.Address, 0u);

    // The picture is what was stored at Address + y * Pitch + 4 * x, in a fresh black buffer.
    uint32_t* pixels = Pixels(p);
    Store(pixels, 0xFF0000FFu);
    // With a pitch of exactly 320 words, the last pixel (319, 199) is word 199 * 320 + 319 =
    // 63999, the end of the buffer.
    Store(pixels + 199 * 320 + 319, 0xFFFFFFFFu);
    THostPicture picture;
    ASSERT_TRUE(HostFramebufferSnapshot(picture));
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 200u);
    std::vector<uint32_t> want(320 * 200, 0xFF000000u);
    want.front() = 0xFF0000FFu;
    want.back() = 0xFFFFFFFFu;
    EXPECT_EQ(picture.pixels, want);

    // The same mode again keeps buffer and picture.
    TFramebufferProperties again = Request(320, 200, 32);
    ASSERT_EQ(FramebufferDeviceSetProperties(device, &again), ERROR_SUCCESS);
    ASSERT_EQ(FramebufferDeviceGetProperties(device, &again), ERROR_SUCCESS);
    EXPECT_EQ(again.Address, p.Address);
    // Seeded true, so the snapshot has to clear it when nothing moved.
    bool changed = true;
    ASSERT_TRUE(HostFramebufferSnapshot(picture, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(picture.pixels, want);

    // One pixel more is a change, and the picture follows it.
    Store(pixels + 100 * 320 + 5, 0xFFFFFFFFu);
    ASSERT_TRUE(HostFramebufferSnapshot(picture, &changed));
    EXPECT_TRUE(changed);
    want[100 * 320 + 5] = 0xFFFFFFFFu;
    EXPECT_EQ(picture.pixels, want);
}

TEST(Framebuffer, RefusedModesLeaveTheCurrentOneAlone) {
    ASSERT_TRUE(HostFramebufferInit(320, 200));
    const PFramebufferDevice device = FramebufferDeviceGetDefault();
    TFramebufferProperties before{};
    ASSERT_EQ(FramebufferDeviceGetProperties(device, &before), ERROR_SUCCESS);
    TFramebufferProperties wide = Request(640, 200, 32);
    wide.VirtualWidth = 320;  // smaller than what is shown
    TFramebufferProperties offset = Request(320, 200, 32);
    offset.OffsetX = 1;
    // Refused: depths other than 32, a zero width or height, a width of 5000, a height of 4097, a
    // virtual width below the physical one, and any offset. Each must return
    // ERROR_INVALID_PARAMETER and leave every property as before.
    const TFramebufferProperties refused[] = {
        Request(320, 200, 16), Request(320, 200, 24), Request(320, 200, 0),
        Request(0, 200, 32),   Request(320, 0, 32),   Request(5000, 200, 32),
        Request(320, 4097, 32), wide, offset,
    };
    for (TFramebufferProperties p : refused) {
        EXPECT_EQ(FramebufferDeviceSetProperties(device, &p), ERROR_INVALID_PARAMETER)
            << p.PhysicalWidth << "x" << p.PhysicalHeight << "x" << p.Depth;
        TFramebufferProperties now{};
        ASSERT_EQ(FramebufferDeviceGetProperties(device, &now), ERROR_SUCCESS);
        EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
    }
    // 4096 by 4096 at 32 bits, a 64 MiB buffer, is still accepted, so the 4096 bound is inclusive.
    TFramebufferProperties largest = Request(4096, 4096, 32);
    EXPECT_EQ(FramebufferDeviceSetProperties(device, &largest), ERROR_SUCCESS);
}

}  // namespace
