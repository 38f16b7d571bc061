// A read-only FAT12/16/32 reader over a block device of 512-byte sectors.
//
// The volume is found at sector 0 (a bare file system) or in the first FAT partition of an MBR.
// Paths are relative to the root, parts separated by '\' (or '/'), compared without case against
// 8.3 and long names. Every read stays inside the device, and a damaged volume (a cluster chain
// that loops or points past the end, a size larger than the chain) fails cleanly or reads short.
// No heap use; one object per volume.
#pragma once
#include <cstdint>

class TBlockDevice {
public:
    static constexpr uint32_t SECTOR_SIZE = 512;
    virtual ~TBlockDevice() = default;
    virtual uint64_t SectorCount() const = 0;
    // Reads count whole sectors from lba on; false on an error or past the end.
    virtual bool ReadSectors(uint64_t lba, uint32_t count, uint8_t* buffer) = 0;
};

enum class TFatEntryKind { None, File, Directory };

struct TFatFile {
    uint32_t firstCluster = 0;
    uint32_t size = 0;       // bytes, as the directory entry says
    uint32_t position = 0;   // bytes read so far
    uint32_t cluster = 0;    // cluster that holds position
    uint32_t clustersWalked = 0;
};

class TFatVolume {
public:
    // Finds and checks the file system; false (and not mounted) when there is none.
    bool Mount(TBlockDevice& device);
    bool Mounted() const { return device_ != nullptr; }

    // What the path names: a file, a directory ("" is the root), or nothing.
    TFatEntryKind Lookup(const char* path);
    // Opens a file for reading; on failure false with *reason set to a short text.
    bool Open(const char* path, TFatFile& file, const char** reason);
    // Reads up to count bytes; returns how many arrived (fewer at the end or on damage).
    int32_t Read(TFatFile& file, void* buffer, int32_t count);

private:
    TBlockDevice* device_ = nullptr;
    // (layout fields of the mounted volume: filled in by the implementation)
};
