// The FAT reader against images made by mkfs.fat and mtools, whole and damaged. Every device
// read goes through a checker that fails the test on a read outside the image and turns a
// runaway into a failure instead of a hang.
#include "platform/shared/fat.h"
#include "platform/host/file_block_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t SECTOR = TBlockDevice::SECTOR_SIZE;

std::vector<uint8_t> Content(uint32_t seed, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) {
        bytes[i] = uint8_t((i * 131u + seed * 29u) ^ (i >> 8) ^ (i >> 16));
    }
    return bytes;
}

struct TFixtureFile {
    const char* path;
    uint32_t size;
};
// The seed of a file's content is its index here.
const TFixtureFile FILES[] = {
    {"EMPTY.BIN", 0},
    {"small.txt", 1000},
    {"Block2K.dat", 2048},
    {"EXACT4K.ROM", 4096},
    {"A Long File Name With Spaces.bin", 300000},
    {"after.txt", 100},
    {"Games/Space Invaders.mzf", 5000},
    {"Games/Deep/n.bin", 700},
    {"Games/Deep/Whole Tape.mzf", 1200000},  // several clusters even of 512 KiB
};
// Long-named files that spread each directory over clusters (of up to 8 KiB): 8 entries each.
constexpr uint32_t FILLERS = 40;
std::string FillerName(uint32_t i) {
    return "filler number " + std::to_string(i) +
           " whose long name takes eight directory entries to hold it all.txt";
}

struct TImageRecipe {
    const char* name;
    uint32_t bytesPerSector;  // the logical sector (mkfs.fat -S); the device's stay 512 bytes
    int bits;
    uint32_t kib;
    int sectorsPerCluster;  // logical sectors
    uint32_t partitionLba;  // 512-byte sectors, whole logical ones; 0: no partition table
    bool otherPartitionFirst;
    const char* contentFrom = nullptr;  // see TImages::Transplant
};
const TImageRecipe IMAGES[] = {
    {"fat12", 512, 12, 2048, 4, 0, false},
    {"fat16", 512, 16, 16384, 2, 0, false},
    {"fat32", 512, 32, 36864, 1, 0, false},
    {"fat12_mbr", 512, 12, 2048, 4, 63, false},
    {"fat16_mbr_second_entry", 512, 16, 16384, 2, 2048, true},
    {"fat32_mbr", 512, 32, 36864, 1, 2048, false},
    // mkfs.fat -F 32 on small images: FAT32 with as few clusters as FAT12 or FAT16 would have.
    {"fat32_fat12_sized", 512, 32, 2048, 1, 0, false, "fat32"},
    {"fat32_fat16_sized", 512, 32, 4096, 1, 0, false, "fat32"},
    // Larger logical sectors (mkfs.fat -S), each FAT width, bare and behind a partition table.
    // mtools writes FAT32 only with at least 65525 clusters, hence the large (sparse) images.
    {"fat12_s1024", 1024, 12, 2048, 1, 0, false},
    {"fat16_s1024", 1024, 16, 16384, 1, 0, false},
    {"fat32_s1024", 1024, 32, 73728, 1, 0, false},
    {"fat12_s1024_mbr", 1024, 12, 2048, 1, 66, false},  // not on a 4 KiB boundary
    {"fat16_s1024_mbr_second_entry", 1024, 16, 16384, 1, 2048, true},
    {"fat32_s1024_mbr", 1024, 32, 73728, 1, 2048, false},
    {"fat12_s2048", 2048, 12, 4096, 1, 0, false},
    {"fat16_s2048", 2048, 16, 32768, 2, 0, false},
    {"fat32_s2048", 2048, 32, 147456, 1, 0, false},
    {"fat12_s2048_mbr", 2048, 12, 4096, 1, 2048, false},
    {"fat16_s2048_mbr_second_entry", 2048, 16, 32768, 2, 2048, true},
    {"fat32_s2048_mbr", 2048, 32, 147456, 1, 2048, false},
    {"fat12_s4096", 4096, 12, 8192, 2, 0, false},
    {"fat16_s4096", 4096, 16, 32768, 1, 0, false},
    {"fat32_s4096", 4096, 32, 294912, 1, 0, false},
    {"fat12_s4096_mbr", 4096, 12, 8192, 2, 2048, false},
    {"fat16_s4096_mbr_second_entry", 4096, 16, 32768, 1, 2048, true},
    {"fat32_s4096_mbr", 4096, 32, 294912, 1, 2048, false},
    // The largest cluster there is: 128 sectors of 4,096 bytes, 512 KiB (1,024 device sectors).
    {"fat12_s4096_largest_cluster", 4096, 12, 81920, 128, 0, false},
    {"fat16_s4096_largest_cluster_mbr", 4096, 16, 2100 * 1024, 128, 2048, false},
    // A FAT32 volume of 4 KiB sectors with a FAT12-sized cluster count.
    {"fat32_s4096_fat12_sized", 4096, 32, 8192, 1, 0, false, "fat32_s4096"},
};

const TImageRecipe& Recipe(const char* name) {
    for (const TImageRecipe& recipe : IMAGES) {
        if (std::strcmp(recipe.name, name) == 0) return recipe;
    }
    std::abort();  // a name in this file that is not in the table
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// Builds every image once, in a temporary directory removed at exit.
class TImages {
public:
    static TImages& Get() {
        static TImages images;
        return images;
    }
    fs::path Path(const TImageRecipe& recipe) const { return dir_ / (std::string(recipe.name) + ".img"); }
    std::vector<uint8_t> Load(const TImageRecipe& recipe) const {
        std::ifstream in(Path(recipe), std::ios::binary);
        std::vector<uint8_t> bytes(size_t(fs::file_size(Path(recipe))));
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        return bytes;
    }
    // A scratch folder removed with the images.
    const fs::path& Dir() const { return dir_; }
    static bool Run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    bool ok = true;

private:
    TImages() {
        char pattern[] = "/tmp/corvane-fat-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) {
            ok = false;
            return;
        }
        dir_ = made;
        const fs::path src = dir_ / "src";
        fs::create_directories(src);
        for (size_t i = 0; i < std::size(FILES); ++i) {
            WriteFile(src / fs::path(FILES[i].path).filename(), Content(uint32_t(i), FILES[i].size));
        }
        WriteFile(src / "gone.txt", Content(99, 300));
        std::string fillers;
        for (uint32_t i = 0; i < FILLERS; ++i) {
            const fs::path p = src / FillerName(i);
            WriteFile(p, Content(100 + i, 20));
            fillers += " " + Quote(p);
        }
        for (const TImageRecipe& recipe : IMAGES) ok = ok && Build(recipe, src, fillers);
    }
    ~TImages() {
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }

    bool Build(const TImageRecipe& recipe, const fs::path& src, const std::string& fillers) {
        const fs::path image = Path(recipe);
        const uint64_t offset = uint64_t(recipe.partitionLba) * SECTOR;
        { std::ofstream create(image, std::ios::binary); }
        fs::resize_file(image, offset + uint64_t(recipe.kib) * 1024);
        std::string mkfs = std::string(MKFS_FAT) + " -F " + std::to_string(recipe.bits) + " -s " +
                           std::to_string(recipe.sectorsPerCluster) + " -n CORVANEVOL";
        if (recipe.bytesPerSector != SECTOR) mkfs += " -S " + std::to_string(recipe.bytesPerSector);
        if (recipe.partitionLba != 0) {  // mkfs.fat counts both in logical sectors
            const uint32_t scale = recipe.bytesPerSector / SECTOR;
            if (recipe.partitionLba % scale != 0) return false;
            const std::string lba = std::to_string(recipe.partitionLba / scale);
            mkfs += " --offset=" + lba + " -h " + lba;
        }
        if (!Run(mkfs + " " + Quote(image) + " " + std::to_string(recipe.kib))) return false;
        if (recipe.contentFrom != nullptr) return Transplant(recipe);

        const std::string tools = std::string("MTOOLS_SKIP_CHECK=1 ") + MTOOLS_DIR + "/";
        const std::string target = " -i " + Quote(image.string() + "@@" + std::to_string(offset));
        auto file = [&](const char* name) { return " " + Quote(src / name); };
        const bool built =
            Run(tools + "mmd" + target + " ::/Games ::/Games/Deep") &&
            Run(tools + "mcopy" + target + fillers + file("EMPTY.BIN") + file("small.txt") +
                file("Block2K.dat") + file("EXACT4K.ROM") + file("gone.txt") +
                file("A Long File Name With Spaces.bin") + file("after.txt") + " ::/") &&
            Run(tools + "mcopy" + target + fillers + file("Space Invaders.mzf") + " ::/Games/") &&
            Run(tools + "mcopy" + target + file("n.bin") + file("Whole Tape.mzf") + " ::/Games/Deep/") &&
            Run(tools + "mdel" + target + " ::/gone.txt");
        if (!built || recipe.partitionLba == 0) return built;

        // The partition table: status, CHS (unused), type, CHS, first LBA, sector count.
        std::vector<uint8_t> mbr(SECTOR, 0);
        auto entry = [&](int index, uint8_t type, uint32_t lba, uint32_t count) {
            uint8_t* e = mbr.data() + 446 + 16 * index;
            e[1] = 0xFE; e[2] = 0xFF; e[3] = 0xFF; e[4] = type; e[5] = 0xFE; e[6] = 0xFF; e[7] = 0xFF;
            Put32(e + 8, lba);
            Put32(e + 12, count);
        };
        const uint8_t type = recipe.bits == 12 ? 0x01 : recipe.bits == 16 ? 0x06 : 0x0C;
        int index = 0;
        if (recipe.otherPartitionFirst) entry(index++, 0x83, 100, 1000);  // zeros: no BPB there
        entry(index, type, recipe.partitionLba, recipe.kib * 2);
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(mbr.data()), SECTOR);
        return bool(out);
    }

    // mtools takes the FAT width from the cluster count alone, so it cannot write to a small
    // FAT32 volume. Its files come from a big FAT32 image instead: same sector and cluster size
    // and root cluster, so the used start of its FAT and of its data area carry over unchanged.
    bool Transplant(const TImageRecipe& recipe) {
        const std::vector<uint8_t> source = Load(Recipe(recipe.contentFrom));
        std::vector<uint8_t> target = Load(recipe);
        const uint32_t bytes = recipe.bytesPerSector;  // per sector, and per cluster
        auto layout = [bytes](const std::vector<uint8_t>& image, uint64_t& fat, uint32_t& fatSectors,
                              uint64_t& data) {
            const uint8_t* b = image.data();
            fat = uint64_t(Get16(b + 14)) * bytes;
            fatSectors = Get32(b + 36);
            data = fat + uint64_t(b[16]) * fatSectors * bytes;
            return Get16(b + 11) == bytes && b[13] == 1 && b[16] == 2 && Get16(b + 22) == 0 &&
                   Get32(b + 44) == 2;
        };
        uint64_t fromFat, toFat, fromData, toData;
        uint32_t fromFatSectors, toFatSectors;
        if (!layout(source, fromFat, fromFatSectors, fromData) ||
            !layout(target, toFat, toFatSectors, toData)) {
            return false;
        }
        uint32_t used = fromFatSectors * (bytes / 4);  // one past the last cluster in use
        while (used > 2 && Get32(source.data() + fromFat + (used - 1) * 4) == 0) --used;
        const uint64_t fatBytes = uint64_t(used) * 4;
        const uint64_t dataBytes = uint64_t(used - 2) * bytes;
        if (fatBytes > uint64_t(toFatSectors) * bytes || toData + dataBytes > target.size()) {
            return false;
        }
        for (uint64_t copy = 0; copy < 2; ++copy) {
            std::copy_n(source.begin() + long(fromFat), fatBytes,
                        target.begin() + long(toFat + copy * toFatSectors * bytes));
        }
        std::copy_n(source.begin() + long(fromData), dataBytes, target.begin() + long(toData));
        // The free cluster count and hint mkfs left are stale now: mark them unknown.
        const uint64_t info = uint64_t(Get16(target.data() + 48)) * bytes;
        if (info == 0 || info + bytes > toFat) return false;
        Put32(target.data() + info + 488, 0xFFFFFFFF);
        Put32(target.data() + info + 492, 0xFFFFFFFF);
        WriteFile(Path(recipe), target);
        return Run(std::string(FSCK_FAT) + " -n " + Quote(Path(recipe)));  // a sound volume
    }

    fs::path dir_;
};

class TMemoryDevice : public TBlockDevice {
public:
    explicit TMemoryDevice(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    uint64_t SectorCount() const override { return std::min<uint64_t>(bytes.size() / SECTOR, limit); }
    bool ReadSectors(uint64_t lba, uint32_t count, uint8_t* buffer) override {
        if (lba >= SectorCount() || count > SectorCount() - lba) return false;
        std::memcpy(buffer, bytes.data() + lba * SECTOR, size_t(count) * SECTOR);
        return true;
    }
    std::vector<uint8_t> bytes;
    uint64_t limit = UINT64_MAX;  // sectors: a truncated device without copying
};

// Fails the test on a read outside the device and stops a runaway reader.
class TCheckedDevice : public TBlockDevice {
public:
    explicit TCheckedDevice(TBlockDevice& inner) : inner_(inner) {}
    uint64_t SectorCount() const override { return inner_.SectorCount(); }
    bool ReadSectors(uint64_t lba, uint32_t count, uint8_t* buffer) override {
        if (++reads > READ_LIMIT) {
            if (reads == READ_LIMIT + 1) ADD_FAILURE() << "runaway: more than " << READ_LIMIT << " reads";
            return false;
        }
        if (count == 0 || lba >= SectorCount() || count > SectorCount() - lba) {
            ADD_FAILURE() << "read outside the device: lba " << lba << " count " << count;
            return false;
        }
        return inner_.ReadSectors(lba, count, buffer);
    }
    static constexpr uint64_t READ_LIMIT = 200000;
    uint64_t reads = 0;

private:
    TBlockDevice& inner_;
};

std::vector<uint8_t> ReadAll(TFatVolume& volume, TFatFile& file, uint32_t chunk) {
    std::vector<uint8_t> data;
    std::vector<uint8_t> buffer(chunk);
    for (int guard = 0; guard < 100000; ++guard) {
        const int32_t got = volume.Read(file, buffer.data(), int32_t(chunk));
        if (got <= 0) break;
        data.insert(data.end(), buffer.begin(), buffer.begin() + got);
    }
    return data;
}

class FatImage : public ::testing::TestWithParam<TImageRecipe> {
protected:
    void SetUp() override {
        ASSERT_TRUE(TImages::Get().ok) << "could not build the images with mkfs.fat and mtools";
        ASSERT_TRUE(file_.Open(TImages::Get().Path(GetParam()).c_str()));
        ASSERT_TRUE(volume_.Mount(device_));
    }
    TFileBlockDevice file_;
    TCheckedDevice device_{file_};
    TFatVolume volume_;
};

TEST_P(FatImage, EveryFileReadsBackWhole) {
    for (size_t i = 0; i < std::size(FILES); ++i) {
        SCOPED_TRACE(FILES[i].path);
        const std::vector<uint8_t> expected = Content(uint32_t(i), FILES[i].size);
        EXPECT_EQ(volume_.Lookup(FILES[i].path), TFatEntryKind::File);
        // Chunk sizes that start and end inside sectors, on boundaries and across clusters.
        for (uint32_t chunk : {1u, 7u, 512u, 513u, 4096u, 1u << 20}) {
            if (FILES[i].size / chunk > 50000) continue;  // a few tiny chunks are enough
            TFatFile file;
            const char* reason = nullptr;
            ASSERT_TRUE(volume_.Open(FILES[i].path, file, &reason)) << reason;
            EXPECT_EQ(file.size, FILES[i].size);
            EXPECT_EQ(ReadAll(volume_, file, chunk), expected) << "chunk " << chunk;
        }
    }
}

TEST_P(FatImage, NamesAndFailures) {
    const std::string lastFiller = FillerName(FILLERS - 1);
    std::string firstFillerInGames = "Games/" + FillerName(0);
    firstFillerInGames.replace(firstFillerInGames.size() - 3, 3, "TXT");
    const struct {
        const char* path;
        TFatEntryKind kind;
        const char* reason;  // Open's answer; nullptr when it opens
    } cases[] = {
        {"", TFatEntryKind::Directory, "is a directory"},
        {"\\", TFatEntryKind::Directory, "is a directory"},
        {"games", TFatEntryKind::Directory, "is a directory"},
        {"/GAMES\\deep/", TFatEntryKind::Directory, "is a directory"},
        {"Games/..", TFatEntryKind::Directory, "is a directory"},
        {"SMALL.TXT", TFatEntryKind::File, nullptr},
        {"//small.txt", TFatEntryKind::File, nullptr},
        {"a long file name with spaces.BIN", TFatEntryKind::File, nullptr},
        {"ALONGF~1.BIN", TFatEntryKind::File, nullptr},
        {"games\\space invaders.MZF", TFatEntryKind::File, nullptr},
        {"GAMES/SPACEI~1.MZF", TFatEntryKind::File, nullptr},
        {"Games/Deep/../Deep/N.BIN", TFatEntryKind::File, nullptr},
        {lastFiller.c_str(), TFatEntryKind::File, nullptr},
        {firstFillerInGames.c_str(), TFatEntryKind::File, nullptr},
        {"gone.txt", TFatEntryKind::None, "not found"},        // deleted
        {"CORVANEVOL", TFatEntryKind::None, "not found"},      // the volume label
        {"small.tx", TFatEntryKind::None, "not found"},
        {"small.txtx", TFatEntryKind::None, "not found"},
        {"a long file name with spaces", TFatEntryKind::None, "not found"},
        {"small.txt/x", TFatEntryKind::None, "not found"},
        {"Games/Deep/nothing", TFatEntryKind::None, "not found"},
        {"space invaders.mzf", TFatEntryKind::None, "not found"},  // only in Games
        {"\xC3\xA9t\xC3\xA9.txt", TFatEntryKind::None, "not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(volume_.Lookup(c.path), c.kind);
        TFatFile file;
        const char* reason = nullptr;
        EXPECT_EQ(volume_.Open(c.path, file, &reason), c.reason == nullptr);
        if (c.reason != nullptr) {
            EXPECT_STREQ(reason, c.reason);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, FatImage, ::testing::ValuesIn(IMAGES),
                         [](const auto& info) { return std::string(info.param.name); });

// A card made as a user would: mkfs.fat -C with the options given, the two ROMs copied on with
// mcopy. False when the tools fail.
bool MakeCard(const fs::path& image, const std::string& options, uint32_t kib,
              const std::vector<uint8_t>& font, const std::vector<uint8_t>& monitor) {
    const fs::path folder = image.string() + ".files";
    fs::create_directories(folder);
    WriteFile(folder / "cg_rom", font);
    WriteFile(folder / "mon_rom", monitor);
    fs::remove(image);
    return TImages::Run(std::string(MKFS_FAT) + " " + options + " -C " + Quote(image) + " " +
                        std::to_string(kib)) &&
           TImages::Run(std::string("MTOOLS_SKIP_CHECK=1 ") + MTOOLS_DIR + "/mcopy -i " +
                        Quote(image) + " " + Quote(folder / "cg_rom") + " " +
                        Quote(folder / "mon_rom") + " ::/");
}

// mkfs.fat -S 4096 makes a sound volume of 4 KiB logical sectors, whichever FAT width it picks or
// is told; it mounts over the 512-byte sectors of the device and the ROMs read back.
TEST(FatLogicalSectors, Mkfs4096CardMounts) {
    ASSERT_TRUE(TImages::Get().ok);
    const std::vector<uint8_t> font = Content(200, 2048);
    const std::vector<uint8_t> monitor = Content(201, 4096);
    const struct {
        const char* options;
        uint32_t kib;
    } cards[] = {{"-S 4096", 8192}, {"-S 4096 -F 16", 65536}, {"-S 4096 -F 32", 294912}};
    for (const auto& card : cards) {
        SCOPED_TRACE(std::string("mkfs.fat ") + card.options);
        const fs::path image = TImages::Get().Dir() / "card4096.img";
        ASSERT_TRUE(MakeCard(image, card.options, card.kib, font, monitor));
        TFileBlockDevice file;
        ASSERT_TRUE(file.Open(image.c_str()));
        TCheckedDevice device(file);
        TFatVolume volume;
        ASSERT_TRUE(volume.Mount(device));
        for (const auto& [path, expected] :
             {std::pair{"cg_rom", font}, std::pair{"MON_ROM", monitor}}) {
            TFatFile rom;
            const char* reason = nullptr;
            ASSERT_TRUE(volume.Open(path, rom, &reason)) << path << ": " << reason;
            EXPECT_EQ(ReadAll(volume, rom, 4096), expected) << path;
        }
    }
}

// mkfs.fat goes on to 32 KiB logical sectors; FAT itself and Linux stop at 4 KiB, and so does
// the reader: such a volume is refused, however sound. Told it has 4 KiB sectors, the same volume
// mounts (to read garbage): the sector size alone is in the way.
TEST(FatLogicalSectors, LargerThan4096AreRefused) {
    ASSERT_TRUE(TImages::Get().ok);
    for (const uint32_t size : {8192u, 16384u, 32768u}) {
        SCOPED_TRACE("mkfs.fat -S " + std::to_string(size));
        const fs::path image = TImages::Get().Dir() / "large-sectors.img";
        fs::remove(image);
        ASSERT_TRUE(TImages::Run(std::string(MKFS_FAT) + " -S " + std::to_string(size) + " -C " +
                                 Quote(image) + " 65536"));
        std::vector<uint8_t> bytes(size_t(fs::file_size(image)));
        std::ifstream(image, std::ios::binary)
            .read(reinterpret_cast<char*>(bytes.data()), long(bytes.size()));
        ASSERT_EQ(Get16(bytes.data() + 11), size);
        TMemoryDevice memory(std::move(bytes));
        {
            TCheckedDevice device(memory);
            TFatVolume volume;
            EXPECT_FALSE(volume.Mount(device));
        }
        memory.bytes[11] = 0x00;
        memory.bytes[12] = 0x10;
        TCheckedDevice device(memory);
        TFatVolume volume;
        EXPECT_TRUE(volume.Mount(device));
    }
}

// The layout of a bare image, read the plain way, to damage it on purpose. Sectors are logical
// ones of bytesPerSector; offsets are in bytes.
struct TLayout {
    explicit TLayout(const std::vector<uint8_t>& image) {
        const uint8_t* b = image.data();
        bytesPerSector = Get16(b + 11);
        spc = b[13];
        const uint32_t reserved = Get16(b + 14);
        fats = b[16];
        const uint32_t rootEntries = Get16(b + 17);
        const uint32_t total = Get16(b + 19) != 0 ? Get16(b + 19) : Get32(b + 32);
        fatSectors = Get16(b + 22) != 0 ? Get16(b + 22) : Get32(b + 36);
        fatStart = uint64_t(reserved) * bytesPerSector;
        const uint32_t dataSector =
            reserved + fats * fatSectors + (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
        clusters = (total - dataSector) / spc;
        bits = Get16(b + 22) == 0 ? 32 : clusters < 4085 ? 12 : 16;
        dataStart = uint64_t(dataSector) * bytesPerSector;
        rootStart = fatStart + uint64_t(fats) * fatSectors * bytesPerSector;
        rootCluster = bits == 32 ? Get32(b + 44) : 0;
    }
    uint32_t ClusterBytes() const { return spc * bytesPerSector; }
    uint64_t FatBytes() const { return uint64_t(fatSectors) * bytesPerSector; }
    uint64_t ClusterOffset(uint32_t cluster) const {
        return dataStart + uint64_t(cluster - 2) * ClusterBytes();
    }
    uint32_t GetFat(const std::vector<uint8_t>& image, uint32_t cluster) const {
        const uint8_t* f = image.data() + fatStart;
        if (bits == 16) return Get16(f + cluster * 2);
        if (bits == 32) return Get32(f + cluster * 4) & 0x0FFFFFFF;
        const uint32_t v = Get16(f + cluster + cluster / 2);
        return cluster & 1 ? v >> 4 : v & 0xFFF;
    }
    void SetFat(std::vector<uint8_t>& image, uint32_t cluster, uint32_t value) const {
        for (uint32_t n = 0; n < fats; ++n) {
            uint8_t* f = image.data() + fatStart + n * FatBytes();
            if (bits == 16) {
                f[cluster * 2] = uint8_t(value);
                f[cluster * 2 + 1] = uint8_t(value >> 8);
            } else if (bits == 32) {
                Put32(f + cluster * 4, value);
            } else {
                uint8_t* p = f + cluster + cluster / 2;
                if (cluster & 1) {
                    p[0] = uint8_t((p[0] & 0x0F) | (value << 4));
                    p[1] = uint8_t(value >> 4);
                } else {
                    p[0] = uint8_t(value);
                    p[1] = uint8_t((p[1] & 0xF0) | ((value >> 8) & 0x0F));
                }
            }
        }
    }
    std::vector<uint32_t> Chain(const std::vector<uint8_t>& image, uint32_t first) const {
        std::vector<uint32_t> chain;
        for (uint32_t c = first; c >= 2 && c < clusters + 2 && chain.size() <= clusters;
             c = GetFat(image, c)) {
            chain.push_back(c);
        }
        return chain;
    }
    uint32_t bytesPerSector, spc, fats, fatSectors, clusters, bits, rootCluster;
    uint64_t fatStart, rootStart, dataStart;
};

// The directory entry with this 8.3 name (11 bytes, as stored).
uint8_t* FindEntry(std::vector<uint8_t>& image, const char* shortName) {
    for (size_t at = 0; at + 32 <= image.size(); at += 32) {
        if (std::memcmp(image.data() + at, shortName, 11) == 0 && image[at + 11] != 0x0F) {
            return image.data() + at;
        }
    }
    ADD_FAILURE() << "no entry " << shortName;
    static uint8_t dummy[32];
    return dummy;
}
uint32_t FirstCluster(const uint8_t* entry) { return Get16(entry + 26) | Get16(entry + 20) << 16; }
// The cluster chain of the entry with this 8.3 name.
std::vector<uint32_t> EntryChain(const TLayout& layout, std::vector<uint8_t>& image, const char* shortName) {
    return layout.Chain(image, FirstCluster(FindEntry(image, shortName)));
}

// The bare images: FAT12, FAT16, FAT32 and FAT32 with a FAT12-sized cluster count, in sectors of
// 512 bytes and of 4,096 (the big FAT32 one in sectors of 1,024: that of 4,096 is 288 MiB).
const std::vector<TImageRecipe> BARE = {
    Recipe("fat12"),       Recipe("fat16"),       Recipe("fat32"),
    Recipe("fat32_fat12_sized"),
    Recipe("fat12_s4096"), Recipe("fat16_s4096"), Recipe("fat32_s1024"),
    Recipe("fat32_s4096_fat12_sized"),
};

class FatDamage : public ::testing::TestWithParam<TImageRecipe> {
protected:
    void SetUp() override {
        ASSERT_TRUE(TImages::Get().ok);
        image_ = TImages::Get().Load(GetParam());
        ASSERT_FALSE(image_.empty());
        memory_.bytes = image_;
    }
    // Back to the undamaged image, reusing the memory (the FAT32 image is 36 MiB).
    void Restore() {
        std::copy(image_.begin(), image_.end(), memory_.bytes.begin());
        memory_.limit = UINT64_MAX;
    }
    std::vector<uint8_t> image_;
    TMemoryDevice memory_{{}};
};

TEST_P(FatDamage, BrokenChainsFailCleanly) {
    using TDamage = void (*)(std::vector<uint8_t>&, const TLayout&);
    const struct {
        const char* what;
        TDamage damage;
        const char* path;
    } cases[] = {
        {"file chain loops back", [](std::vector<uint8_t>& image, const TLayout& layout) {
             const auto chain = EntryChain(layout, image, "ALONGF~1BIN");
             ASSERT_GE(chain.size(), 3u);
             layout.SetFat(image, chain[2], chain[0]);
         }, "A Long File Name With Spaces.bin"},
        {"file chain points past the end", [](std::vector<uint8_t>& image, const TLayout& layout) {
             const auto chain = EntryChain(layout, image, "ALONGF~1BIN");
             layout.SetFat(image, chain[1], layout.clusters + 10);
         }, "A Long File Name With Spaces.bin"},
        {"file chain reaches a free cluster", [](std::vector<uint8_t>& image, const TLayout& layout) {
             const auto chain = EntryChain(layout, image, "ALONGF~1BIN");
             layout.SetFat(image, chain[1], 0);
         }, "A Long File Name With Spaces.bin"},
        {"file without a first cluster", [](std::vector<uint8_t>& image, const TLayout&) {
             uint8_t* entry = FindEntry(image, "BLOCK2K DAT");
             entry[20] = entry[21] = entry[26] = entry[27] = 0;
         }, "Block2K.dat"},
        {"directory chain loops before the file", [](std::vector<uint8_t>& image, const TLayout& layout) {
             const auto chain = EntryChain(layout, image, "GAMES      ");
             ASSERT_GE(chain.size(), 2u);
             layout.SetFat(image, chain[0], chain[0]);
         }, "Games/Space Invaders.mzf"},
        {"directory chain points past the end", [](std::vector<uint8_t>& image, const TLayout& layout) {
             const auto chain = EntryChain(layout, image, "GAMES      ");
             layout.SetFat(image, chain[0], layout.clusters + 2);
         }, "Games/Space Invaders.mzf"},
    };
    const TLayout layout(image_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        c.damage(memory_.bytes, layout);
        TCheckedDevice device(memory_);
        TFatVolume volume;
        ASSERT_TRUE(volume.Mount(device));
        TFatFile file;
        const char* reason = nullptr;
        EXPECT_FALSE(volume.Open(c.path, file, &reason));
        EXPECT_STREQ(reason, "damaged file system");
        EXPECT_EQ(volume.Lookup("small.txt"), TFatEntryKind::File);  // the rest still reads
    }
}

// The size says how many clusters the file has: a chain that holds fewer is damaged; one that
// holds more is read only as far as the size goes.
TEST_P(FatDamage, SizeMustBeCoveredByTheChain) {
    const TLayout layout(image_);
    const uint32_t clusterBytes = layout.ClusterBytes();
    const uint32_t chainBytes = uint32_t(EntryChain(layout, image_, "EXACT4K ROM").size()) * clusterBytes;
    ASSERT_EQ(chainBytes, (4096 + clusterBytes - 1) / clusterBytes * clusterBytes);
    const struct {
        uint32_t size;
        bool opens;
    } cases[] = {
        {1, true}, {chainBytes - clusterBytes + 1, true}, {chainBytes + 1, false},
        {chainBytes + clusterBytes, false}, {0xFFFFFFF0u, false},
    };
    const std::vector<uint8_t> content = Content(3, 4096);
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        Restore();
        Put32(FindEntry(memory_.bytes, "EXACT4K ROM") + 28, c.size);
        TCheckedDevice device(memory_);
        TFatVolume volume;
        ASSERT_TRUE(volume.Mount(device));
        TFatFile file;
        const char* reason = nullptr;
        ASSERT_EQ(volume.Open("EXACT4K.ROM", file, &reason), c.opens) << reason;
        if (!c.opens) {
            EXPECT_STREQ(reason, "damaged file system");
            continue;
        }
        const std::vector<uint8_t> expected(content.begin(), content.begin() + c.size);
        EXPECT_EQ(ReadAll(volume, file, 65536), expected);
    }
}

// Whatever survives a cut either reads back correctly (perhaps short) or fails with a reason.
TEST_P(FatDamage, TruncatedImageFailsOrReadsShort) {
    const TLayout layout(image_);
    const uint64_t sectors = image_.size() / SECTOR;
    const uint64_t dataSector = layout.dataStart / SECTOR;
    for (uint64_t keep : {uint64_t(0), uint64_t(1), uint64_t(3), dataSector - 1, dataSector + 3,
                          dataSector + 40, sectors / 2, sectors - 1}) {
        SCOPED_TRACE("sectors kept: " + std::to_string(keep));
        memory_.limit = keep;
        TCheckedDevice device(memory_);
        TFatVolume volume;
        const bool mounted = volume.Mount(device);
        EXPECT_EQ(mounted, keep > dataSector - 1);  // mounts once the FATs and root are there
        if (!mounted) continue;
        for (size_t i = 0; i < std::size(FILES); ++i) {
            TFatFile file;
            const char* reason = nullptr;
            if (!volume.Open(FILES[i].path, file, &reason)) {
                EXPECT_NE(reason, nullptr);
                continue;
            }
            const std::vector<uint8_t> data = ReadAll(volume, file, 3000);
            const std::vector<uint8_t> expected = Content(uint32_t(i), FILES[i].size);
            ASSERT_LE(data.size(), expected.size()) << FILES[i].path;
            EXPECT_TRUE(std::equal(data.begin(), data.end(), expected.begin())) << FILES[i].path;
        }
    }
}

TEST_P(FatDamage, BadBootSectorDoesNotMount) {
    const bool fat32 = TLayout(image_).bits == 32;
    const bool total16 = Get16(image_.data() + 19) != 0;  // the total fits 16 bits, even on FAT32
    enum { ALL, FAT32, FAT12_16, TOTAL16, TOTAL32 };
    const struct {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        int only;
    } cases[] = {
        {"no boot jump", 0, {0x00}, ALL},
        {"zero sectors per cluster", 13, {0}, ALL},
        {"three sectors per cluster", 13, {3}, ALL},
        {"zero reserved sectors", 14, {0, 0}, ALL},
        {"zero FATs", 16, {0}, ALL},
        // Logical sectors other than 512, 1,024, 2,048 or 4,096 bytes.
        {"zero-byte sectors", 11, {0x00, 0x00}, ALL},
        {"256-byte sectors", 11, {0x00, 0x01}, ALL},
        {"511-byte sectors", 11, {0xFF, 0x01}, ALL},
        {"513-byte sectors", 11, {0x01, 0x02}, ALL},
        {"768-byte sectors", 11, {0x00, 0x03}, ALL},
        {"1,536-byte sectors", 11, {0x00, 0x06}, ALL},
        {"3,072-byte sectors", 11, {0x00, 0x0C}, ALL},
        {"4,097-byte sectors", 11, {0x01, 0x10}, ALL},
        {"8,192-byte sectors", 11, {0x00, 0x20}, ALL},
        {"32,768-byte sectors", 11, {0x00, 0x80}, ALL},
        {"65,535-byte sectors", 11, {0xFF, 0xFF}, ALL},
        {"bad media byte", 21, {0x12}, ALL},
        {"16-bit FAT size past the volume", 22, {0xFF, 0xFF}, ALL},
        {"zero total sectors", 19, {0, 0}, TOTAL16},
        {"no root directory entries", 17, {0, 0}, FAT12_16},
        {"zero total sectors", 32, {0, 0, 0, 0}, TOTAL32},
        {"root cluster 0", 44, {0, 0, 0, 0}, FAT32},
        {"root cluster past the end", 44, {0xF0, 0xFF, 0xFF, 0x0F}, FAT32},
        {"version 1", 42, {1, 0}, FAT32},
        {"root directory entries", 17, {0x00, 0x02}, FAT32},
        {"FAT size 0x40000000", 36, {0, 0, 0, 0x40}, FAT32},
    };
    for (const auto& c : cases) {
        if ((c.only == FAT32 && !fat32) || (c.only == FAT12_16 && fat32) ||
            (c.only == TOTAL16 && !total16) || (c.only == TOTAL32 && total16)) {
            continue;
        }
        SCOPED_TRACE(c.what);
        Restore();
        std::copy(c.bytes.begin(), c.bytes.end(), memory_.bytes.begin() + long(c.offset));
        TCheckedDevice device(memory_);
        TFatVolume volume;
        EXPECT_FALSE(volume.Mount(device));
        EXPECT_FALSE(volume.Mounted());
        EXPECT_EQ(volume.Lookup(""), TFatEntryKind::None);
    }
    // The FAT size moved to the 32-bit field: FAT32 layout, yet with a fixed root directory.
    if (!fat32) {
        Restore();
        uint8_t* b = memory_.bytes.data();
        Put32(b + 36, Get16(b + 22));
        b[22] = b[23] = 0;
        TCheckedDevice device(memory_);
        TFatVolume volume;
        EXPECT_FALSE(volume.Mount(device));
    }
}

// Random bytes in the boot sector, the FAT in use and the directories: no read outside the
// device, no runaway, never more than the entry's size.
TEST_P(FatDamage, RandomCorruptionStaysInsideAndEnds) {
    const TLayout layout(image_);
    std::vector<std::pair<uint64_t, uint64_t>> regions;  // offset, length
    regions.push_back({0, 64});
    uint64_t fatUsed = layout.FatBytes();
    while (fatUsed > 0 && image_[layout.fatStart + fatUsed - 1] == 0) --fatUsed;
    regions.push_back({layout.fatStart, fatUsed});
    if (layout.bits != 32) regions.push_back({layout.rootStart, layout.dataStart - layout.rootStart});
    std::vector<uint32_t> directories = EntryChain(layout, image_, "GAMES      ");
    if (layout.bits == 32) {
        const auto root = layout.Chain(image_, layout.rootCluster);
        directories.insert(directories.end(), root.begin(), root.end());
    }
    for (uint32_t cluster : directories) {
        regions.push_back({layout.ClusterOffset(cluster), layout.ClusterBytes()});
    }

    std::mt19937 random(12345);
    TMemoryDevice& memory = memory_;
    for (int round = 0; round < 300 && !::testing::Test::HasFailure(); ++round) {
        std::vector<size_t> flipped;
        const int flips = 1 + int(random() % 8);
        for (int i = 0; i < flips; ++i) {
            const auto& region = regions[random() % regions.size()];
            const size_t at = size_t(region.first + random() % region.second);
            memory.bytes[at] = uint8_t(random());
            flipped.push_back(at);
        }
        TCheckedDevice device(memory);
        TFatVolume volume;
        if (volume.Mount(device)) {
            for (const TFixtureFile& fixture : FILES) {
                volume.Lookup(fixture.path);
                TFatFile file;
                const char* reason = nullptr;
                if (volume.Open(fixture.path, file, &reason)) {
                    EXPECT_LE(ReadAll(volume, file, 65536).size(), size_t(file.size));
                } else {
                    EXPECT_NE(reason, nullptr);
                }
            }
        }
        for (size_t at : flipped) memory.bytes[at] = image_[at];
    }
}

INSTANTIATE_TEST_SUITE_P(Images, FatDamage, ::testing::ValuesIn(BARE),
                         [](const auto& info) { return std::string(info.param.name); });

// A FAT32 volume of 2^32 - 1 logical sectors with the largest FAT there is (2^28 entries), made up
// sector by sector as it is read; nothing is stored. Its logical sector, and cluster, is scale
// device sectors: 1 (a 2 TiB volume) or 8 (4 KiB sectors: 16 TiB, past 2^32 device sectors). The
// FAT is the same in device sectors either way. CG_ROM (size given) starts at cluster 3, and its
// chain steps 128 clusters at a time, so that each link is in another FAT sector; it holds
// links + 1 clusters and then ends or goes back to its first cluster. The root directory is
// cluster 2 alone, or with rootRuns a chain of the same kind through the whole volume, full of
// deleted entries.
class TSyntheticCard : public TBlockDevice {
public:
    static constexpr uint32_t RESERVED = 32;  // device sectors, as all below
    static constexpr uint32_t FAT_SECTORS = 1u << 21;
    static constexpr uint64_t DATA = RESERVED + 2ull * FAT_SECTORS;
    static constexpr uint32_t ROOT = 2;
    static constexpr uint32_t FIRST = 3;
    static constexpr uint32_t STRIDE = 128;
    static constexpr uint32_t LAST_CLUSTER = 0x0FFFFFF5;  // what the reader makes of this FAT
    static constexpr uint32_t END = 0x0FFFFFFF;
    static constexpr uint32_t LONGEST = (LAST_CLUSTER - FIRST) / STRIDE;  // links, to the end

    explicit TSyntheticCard(uint32_t scale = 1) : scale(scale) {}
    const uint32_t scale;
    uint32_t size = 0;
    uint32_t links = 0;
    bool loops = false;
    bool rootRuns = false;

    uint32_t ClusterBytes() const { return SECTOR * scale; }
    uint64_t SectorCount() const override { return uint64_t(0xFFFFFFFFu) * scale; }
    bool ReadSectors(uint64_t lba, uint32_t count, uint8_t* buffer) override {
        if (lba >= SectorCount() || count > SectorCount() - lba) return false;
        for (uint32_t i = 0; i < count; ++i) Make(lba + i, buffer + uint64_t(i) * SECTOR);
        return true;
    }
    static uint8_t DataByte(uint64_t lba, uint32_t at) { return uint8_t(lba * 7 + at * 13 + (lba >> 8)); }
    // What the file holds: its clusters in chain order.
    std::vector<uint8_t> Expected() const {
        std::vector<uint8_t> bytes(size);
        for (uint32_t at = 0; at < size; ++at) {
            const uint64_t cluster = FIRST + uint64_t(STRIDE) * (at / ClusterBytes());
            const uint64_t lba = DATA + (cluster - 2) * scale + at % ClusterBytes() / SECTOR;
            bytes[at] = DataByte(lba, at % SECTOR);
        }
        return bytes;
    }

private:
    uint32_t Link(uint32_t cluster) const {
        if (cluster < 2) return END;
        if (cluster % STRIDE == ROOT) {
            return rootRuns && cluster + STRIDE <= LAST_CLUSTER ? cluster + STRIDE : cluster == ROOT ? END : 0;
        }
        if (cluster % STRIDE != FIRST || (cluster - FIRST) / STRIDE > links) return 0;
        if ((cluster - FIRST) / STRIDE < links) return cluster + STRIDE;
        return loops ? FIRST : END;
    }
    void Make(uint64_t lba, uint8_t* out) const {
        std::memset(out, 0, SECTOR);
        const uint64_t dataCluster = lba >= DATA ? (lba - DATA) / scale : 0;  // less 2
        if (lba == 0) {
            const uint8_t head[] = {0xEB, 0x58, 0x90, 'm', 'k', 'f', 's', '.', 'f', 'a', 't', 0x00};
            std::memcpy(out, head, sizeof head);
            out[11] = uint8_t(SECTOR * scale);
            out[12] = uint8_t(SECTOR * scale >> 8);
            out[13] = 1;      // sectors per cluster
            out[14] = uint8_t(RESERVED / scale);
            out[16] = 2;      // FATs
            out[21] = 0xF8;   // media
            Put32(out + 32, 0xFFFFFFFFu);
            Put32(out + 36, FAT_SECTORS / scale);
            Put32(out + 44, ROOT);
            out[510] = 0x55;
            out[511] = 0xAA;
        } else if (lba >= RESERVED && lba < DATA) {
            const uint32_t first = uint32_t((lba - RESERVED) % FAT_SECTORS) * (SECTOR / 4);
            for (uint32_t i = 0; i < SECTOR / 4; ++i) Put32(out + 4 * i, Link(first + i));
        } else if (lba >= DATA && dataCluster % STRIDE == 0 && (dataCluster == 0 || rootRuns)) {
            for (uint32_t at = 0; at < SECTOR; at += 32) out[at] = 0xE5;  // deleted
            if (lba == DATA) {
                std::memcpy(out, "CG_ROM     \x20", 12);
                out[26] = FIRST;
                Put32(out + 28, size);
                if (!rootRuns) out[32] = 0;  // the end of the directory
            }
        } else if (lba >= DATA) {
            for (uint32_t at = 0; at < SECTOR; ++at) out[at] = DataByte(lba, at);
        }
    }
};

// Opening and reading a file follows its chain only as far as its size goes, whatever the
// volume's size and whatever the chain does after that; a directory scan ends, whatever its chain.
TEST(FatHugeVolume, WorkFollowsTheFileNotTheVolume) {
    for (const uint32_t scale : {1u, 8u}) {
        SCOPED_TRACE("logical sectors of " + std::to_string(SECTOR * scale) + " bytes");
        const uint32_t cluster = SECTOR * scale;
        const struct {
            const char* what;
            const char* path;
            uint32_t size;
            uint32_t links;
            bool loops;
            bool rootRuns;
            const char* reason;  // nullptr: opens and reads back
            uint64_t reads;      // at most, over mount, open and the whole read
        } cases[] = {
            {"chain runs on to the volume's end", "cg_rom", 2048, TSyntheticCard::LONGEST, false, false, nullptr, 32},
            {"chain runs on and loops back", "cg_rom", 2048, TSyntheticCard::LONGEST, true, false, nullptr, 32},
            {"1 MiB file on a long chain", "cg_rom", 1 << 20, TSyntheticCard::LONGEST, true, false, nullptr, 6 * 2048 + 16},
            {"chain ends where the size does", "cg_rom", 4 * cluster, 3, false, false, nullptr, 32},
            {"chain one cluster short", "cg_rom", 4 * cluster + 1, 3, false, false, "damaged file system", 32},
            {"chain far shorter than the size", "cg_rom", 1 << 20, 1, false, false, "damaged file system", 32},
            {"chain loops inside the size", "cg_rom", 3 * cluster, 1, true, false, "damaged file system", 32},
            {"directory runs through the volume", "mon_rom", 2048, 3, false, true, "not found", 2 * 4096 + 16},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            TSyntheticCard card(scale);
            card.size = c.size;
            card.links = c.links;
            card.loops = c.loops;
            card.rootRuns = c.rootRuns;
            TCheckedDevice device(card);
            TFatVolume volume;
            ASSERT_TRUE(volume.Mount(device));
            TFatFile file;
            const char* reason = nullptr;
            const bool opened = volume.Open(c.path, file, &reason);
            if (c.reason == nullptr) {
                ASSERT_TRUE(opened) << reason;
                EXPECT_EQ(ReadAll(volume, file, 4096), card.Expected());
            } else {
                EXPECT_FALSE(opened);
                EXPECT_STREQ(reason, c.reason);
            }
            EXPECT_LE(device.reads, c.reads);
        }
    }
}

TEST(FatMount, DevicesWithoutAVolume) {
    TMemoryDevice empty({});
    TMemoryDevice zeros(std::vector<uint8_t>(64 * SECTOR, 0));
    // A partition table whose only entry starts past the end of the device.
    TMemoryDevice pastEnd(std::vector<uint8_t>(64 * SECTOR, 0));
    pastEnd.bytes[446 + 4] = 0x0C;
    Put32(pastEnd.bytes.data() + 446 + 8, 1000);
    Put32(pastEnd.bytes.data() + 446 + 12, 1000);
    pastEnd.bytes[510] = 0x55;
    pastEnd.bytes[511] = 0xAA;
    for (TMemoryDevice* memory : {&empty, &zeros, &pastEnd}) {
        TCheckedDevice device(*memory);
        TFatVolume volume;
        EXPECT_FALSE(volume.Mount(device));
        TFatFile file;
        const char* reason = nullptr;
        EXPECT_FALSE(volume.Open("x", file, &reason));
        EXPECT_STREQ(reason, "not mounted");
    }
}

TEST(FileBlockDevice, ReadsWholeSectorsInsideTheFile) {
    ASSERT_TRUE(TImages::Get().ok);
    const std::vector<uint8_t> image = TImages::Get().Load(Recipe("fat12"));
    TFileBlockDevice device;
    EXPECT_FALSE(device.Open("/nonexistent/corvane.img"));
    ASSERT_TRUE(device.Open(TImages::Get().Path(Recipe("fat12")).c_str()));
    ASSERT_EQ(device.SectorCount(), image.size() / SECTOR);
    std::vector<uint8_t> buffer(2 * SECTOR);
    const uint64_t last = device.SectorCount() - 1;
    EXPECT_TRUE(device.ReadSectors(0, 2, buffer.data()));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), image.begin()));
    EXPECT_FALSE(device.ReadSectors(last, 2, buffer.data()));
    EXPECT_FALSE(device.ReadSectors(last + 1, 1, buffer.data()));
    EXPECT_TRUE(device.ReadSectors(last, 1, buffer.data()));
}

}  // namespace
