// A read-only FAT12/16/32 reader over a block device of 512-byte sectors. The volume's logical
// sector (its bytes-per-sector) may be 512, 1,024, 2,048 or 4,096 bytes, as Linux and mtools
// read (mkfs.fat -S); any other value is no FAT volume.
//
// The volume is found at sector 0 (a bare file system) or in the first FAT partition of an MBR.
// Paths are relative to the root, parts separated by '\' (or '/'), compared without case against
// 8.3 and long names. Every read stays inside the device, and a damaged volume fails cleanly or
// reads short: a file opens only when its chain holds, without a loop, the clusters its size
// needs (links past those are not read); a directory's chain is bounded and loop-checked.
// No heap use; one object per volume, used by one thread at a time.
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
    enum class TStatus { Found, NotFound, ReadError, Damaged };
    enum class TLink { Next, End, Damaged, ReadError };
    struct TEntry {
        uint32_t firstCluster = 0;  // 0 for the root directory
        uint32_t size = 0;
        bool directory = false;
    };
    struct TNameState;

    bool TryVolumeAt(uint64_t lba);
    bool ReadDevice(uint64_t lba, uint32_t count, uint8_t* buffer);
    bool LoadSector(uint64_t lba);
    bool ValidCluster(uint32_t cluster) const { return cluster >= 2 && cluster <= maxCluster_; }
    uint64_t ClusterLba(uint32_t cluster) const;
    struct TChainWalk {
        uint32_t cluster;  // where the walk stands
        uint32_t saved;    // the cycle check's reference point
        uint64_t power = 1;
        uint64_t run = 0;
    };

    TLink NextCluster(uint32_t cluster, uint32_t& next);
    TLink Step(TChainWalk& walk);
    static TStatus Stopped(TLink link, TStatus atEnd);
    TStatus CheckFileChain(uint32_t firstCluster, uint32_t size);
    TStatus Find(const char* path, TEntry& entry);
    TStatus FindInDirectory(uint32_t dirCluster, const char* name, uint32_t length,
                            TEntry& entry);
    TStatus ScanSector(TNameState& state, uint32_t entries, const char* name, uint32_t length,
                       TEntry& entry);

    // Sector counts and numbers are of the device's 512-byte sectors, whatever the volume's
    // logical sector: Mount converts.
    TBlockDevice* device_ = nullptr;
    uint64_t deviceSectors_ = 0;
    uint64_t fatStart_ = 0;       // first sector of the FAT in use
    uint64_t rootStart_ = 0;      // FAT12/16: the fixed root directory region
    uint64_t dataStart_ = 0;      // sector of cluster 2
    uint64_t fatSectors_ = 0;
    uint32_t rootEntries_ = 0;    // FAT12/16 only
    uint32_t rootCluster_ = 0;    // FAT32 only
    uint32_t sectorsPerCluster_ = 0;  // device sectors: 1 to 1,024
    uint32_t maxCluster_ = 0;     // highest cluster number that holds data
    uint32_t fatBits_ = 0;        // 12, 16 or 32

    // One cached sector of the FAT and one of data or directory; read-only, so they stay valid
    // until the next Mount.
    uint64_t fatLba_ = 0;
    uint64_t dataLba_ = 0;
    bool fatCached_ = false;
    bool dataCached_ = false;
    alignas(4) uint8_t fatBuffer_[TBlockDevice::SECTOR_SIZE] = {};
    alignas(4) uint8_t dataBuffer_[TBlockDevice::SECTOR_SIZE] = {};
};
