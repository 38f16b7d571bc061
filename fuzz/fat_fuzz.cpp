// Fuzzes the FAT reader, the one parser of outside input: mounts the volume an input describes,
// then looks up, opens and reads a fixed set of paths (the ROMs, subdirectories, long names,
// missing ones). The device aborts the run on any read outside it and on a call that reads more
// than walks bounded by a file's size and a directory's entry limit can (a walk as long as the
// volume goes far past that); the checks below abort on a broken promise of the reader's.
//
// Input: byte 0 chooses the form (bit 0) and how reads are cut up (bits 1 to 3).
//   bit 0 clear: the rest is a disk image; the device is its whole 512-byte sectors.
//   bit 0 set:   a sparse device, however large, in a few KiB: an 8-byte sector count, then
//                records of a 4-byte first sector, a 4-byte run length, a 4-byte step and 512
//                bytes of content (a short last one is padded with zeros), all little-endian.
//                Sector first + k (k below the run length; 0 counts as 1) reads as the content
//                with k * step added to each of its 32-bit words: a FAT whose links run on through
//                a whole volume takes one record. Bit 31 of the run length makes those sectors
//                fail to read. The first record that covers a sector wins; a sector that none
//                covers reads as zeros.
// Either way the device's sectors are 512 bytes; the volume's logical sectors (as its BPB says)
// may be up to 4,096 bytes, and only the reader's mount turns them into device sectors: nothing
// here depends on them.
// The seed corpus is made at build time by make_fat_seeds.py (mkfs.fat and mtools).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shared/fat.h"

namespace {

constexpr uint32_t SECTOR = TBlockDevice::SECTOR_SIZE;

// The most one call may read. A file's chain check costs at most two reads per link and pass
// (two passes), and a file needs at most 2^23 clusters (4 GiB of 512-byte clusters); each part
// of a path scans at most 4,096 directory sectors. A walk bounded by the volume instead (2^28
// clusters) goes far past this.
constexpr uint64_t READS_PER_CALL = uint64_t(1) << 25;
// How much of each file is read, twice, cut up in two ways.
constexpr uint32_t READ_BYTES = 8192;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

__attribute__((no_sanitize("coverage"))) uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

class TFuzzDevice : public TBlockDevice {
public:
    TFuzzDevice(const uint8_t* data, size_t size) {
        if ((data[0] & 1) == 0) {
            image_ = data + 1;
            sectors_ = (size - 1) / SECTOR;
            return;
        }
        data += 1;
        size -= 1;
        if (size < 8) return;
        sectors_ = uint64_t(Le32(data)) | uint64_t(Le32(data + 4)) << 32;
        for (size_t at = 8; at + 12 <= size; at += 12 + SECTOR) {
            TRecord record;
            record.first = Le32(data + at);
            const uint32_t run = Le32(data + at + 4);
            record.count = (run & 0x7FFFFFFF) == 0 ? 1 : run & 0x7FFFFFFF;
            record.bad = (run & 0x80000000u) != 0;
            record.step = Le32(data + at + 8);
            const size_t length = size - (at + 12) < SECTOR ? size - (at + 12) : SECTOR;
            std::memcpy(record.content, data + at + 12, length);
            records_.push_back(record);
        }
    }

    uint64_t SectorCount() const override { return sectors_; }

    // The device is the fuzzer's own code: no coverage feedback from it, which would only slow
    // every run down.
    __attribute__((no_sanitize("coverage"))) bool ReadSectors(uint64_t lba, uint32_t count,
                                                              uint8_t* buffer) override {
        if (count == 0 || lba >= sectors_ || count > sectors_ - lba) {
            std::fprintf(stderr, "read outside the device: lba %llu, count %u, %llu sectors\n",
                         static_cast<unsigned long long>(lba), count,
                         static_cast<unsigned long long>(sectors_));
            std::abort();
        }
        if (++reads_ > READS_PER_CALL) {
            std::fprintf(stderr, "runaway: more than %llu reads in one call\n",
                         static_cast<unsigned long long>(READS_PER_CALL));
            std::abort();
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (!Make(lba + i, buffer + uint64_t(i) * SECTOR)) return false;
        }
        return true;
    }

    void NewCall() { reads_ = 0; }

private:
    struct TRecord {
        uint64_t first;
        uint64_t count;
        uint32_t step;
        bool bad;
        uint8_t content[SECTOR] = {};
    };

    __attribute__((no_sanitize("coverage"))) bool Make(uint64_t lba, uint8_t* out) const {
        if (image_ != nullptr) {
            std::memcpy(out, image_ + lba * SECTOR, SECTOR);
            return true;
        }
        for (const TRecord& r : records_) {
            if (lba < r.first || lba - r.first >= r.count) continue;
            if (r.bad) return false;
            const uint32_t add = uint32_t(lba - r.first) * r.step;
            if (add == 0) {
                std::memcpy(out, r.content, SECTOR);
                return true;
            }
            for (uint32_t at = 0; at < SECTOR; at += 4) {
                const uint32_t word = Le32(r.content + at) + add;
                for (uint32_t b = 0; b < 4; ++b) out[at + b] = uint8_t(word >> (8 * b));
            }
            return true;
        }
        std::memset(out, 0, SECTOR);
        return true;
    }

    const uint8_t* image_ = nullptr;
    uint64_t sectors_ = 0;
    std::vector<TRecord> records_;
    uint64_t reads_ = 0;
};

// The ROM paths as the platforms hand them on, and the names the seeds hold, some in other
// spellings; a file used as a directory; a missing name; names of 255 and 256 characters (the
// longest a long name can be, and one more). Each name that is not there costs a whole directory
// scan, so there are no more of these than needed.
const std::vector<std::string>& Paths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> p = {
            "cg_rom", "mon_rom", "\\CG_ROM", "", "Games", "games\\deep\\",
            "Games/Space Invaders.mzf", "GAMES/SPACEI~1.MZF", "Games/Deep/n.bin",
            "Games/../mon_rom", "A Long File Name With Spaces.bin", "cg_rom/x", "missing",
        };
        p.push_back(std::string(255, 'L'));
        p.push_back(std::string(256, 'L'));
        return p;
    }();
    return paths;
}

// Read sizes: the ROM loaders' first, then pieces that start and end inside sectors and clusters.
const uint32_t CHUNKS[8] = {4096, 2048, 1, 7, 512, 513, 4097, READ_BYTES};

// Reads the first READ_BYTES of the file (or less) in pieces of chunk bytes.
std::vector<uint8_t> ReadSome(TFatVolume& volume, TFuzzDevice& device, TFatFile file,
                              uint32_t chunk) {
    std::vector<uint8_t> data(READ_BYTES);
    uint32_t done = 0;
    while (done < READ_BYTES) {
        const uint32_t want = chunk < READ_BYTES - done ? chunk : READ_BYTES - done;
        device.NewCall();
        const int32_t got = volume.Read(file, data.data() + done, int32_t(want));
        Check(got >= 0 && uint32_t(got) <= want, "Read returns at most what was asked");
        done += uint32_t(got);
        Check(file.position == done && done <= file.size, "Read stays inside the file");
        if (got == 0) break;
    }
    data.resize(done);
    return data;
}

bool Is(const char* reason, const char* text) { return reason != nullptr && std::strcmp(reason, text) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TFuzzDevice device(data, size);
    const uint32_t chunk = CHUNKS[(data[0] >> 1) & 7];
    TFatVolume volume;
    device.NewCall();
    const bool mounted = volume.Mount(device);
    Check(mounted == volume.Mounted(), "Mounted says what Mount did");
    for (const std::string& name : Paths()) {
        const char* path = name.c_str();
        device.NewCall();
        const TFatEntryKind kind = volume.Lookup(path);
        TFatFile file;
        const char* reason = nullptr;
        device.NewCall();
        const bool opened = volume.Open(path, file, &reason);
        if (!mounted) {
            Check(kind == TFatEntryKind::None && !opened && Is(reason, "not mounted"),
                  "nothing without a volume");
            continue;
        }
        if (!opened) {
            Check(Is(reason, "not found") || Is(reason, "is a directory") ||
                      Is(reason, "read error") || Is(reason, "damaged file system"),
                  "a failed open says why");
            Check((kind == TFatEntryKind::Directory) == Is(reason, "is a directory"),
                  "Open and Lookup agree on directories");
            Check(kind != TFatEntryKind::File || !Is(reason, "not found"),
                  "a file Lookup finds, Open finds");
            continue;
        }
        Check(kind == TFatEntryKind::File, "Open opens only what Lookup calls a file");
        Check(file.position == 0, "a file opens at its start");
        // The same bytes whichever way the reads are cut; a read error may end them sooner.
        const std::vector<uint8_t> first = ReadSome(volume, device, file, chunk);
        const std::vector<uint8_t> second = ReadSome(volume, device, file, chunk == 512 ? 4096 : 512);
        const size_t common = first.size() < second.size() ? first.size() : second.size();
        Check(std::memcmp(first.data(), second.data(), common) == 0, "reads agree");
    }
    return 0;
}
