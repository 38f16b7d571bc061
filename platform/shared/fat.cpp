// Read-only FAT12/16/32. Layout in brief:
//   boot sector (BPB) | reserved | FAT x N | FAT12/16 fixed root directory | data (cluster 2 on)
// The BPB counts in logical sectors of 512, 1,024, 2,048 or 4,096 bytes (its bytes-per-sector;
// mkfs.fat -S). Mount turns every such count into the device's 512-byte sectors, which all the
// rest of the reader works in: a logical sector is 1, 2, 4 or 8 of them, a cluster at most 128
// logical sectors, so at most 1,024 device sectors (512 KiB).
// FAT32 has its own boot sector layout (16-bit FAT size 0, no fixed root); otherwise the
// number of data clusters decides (< 4085 FAT12, < 65525 FAT16).
// Directory entries are 32 bytes; a long name is a run of entries (attribute 0x0F) just before
// its short entry, last part first, each carrying 13 UTF-16 units and the short name's checksum.
//
// Everything read from the medium is distrusted: every sector number is checked against the
// device, cluster numbers against the volume, and every chain walk is bounded; no table is kept.
// A directory's chain is loop-checked with Brent's cycle detection (two words of state). A file's
// chain is followed only as far as its size needs, never to its end: what a walk costs depends on
// the file, not on how far a damaged FAT lets the chain run on a large volume.
#include "platform/shared/fat.h"

#include <cstring>

namespace {

constexpr uint32_t SECTOR = TBlockDevice::SECTOR_SIZE;
constexpr uint32_t MAX_LOGICAL_SECTOR = 4096;  // the largest FAT defines and Linux reads
constexpr uint32_t ENTRY_SIZE = 32;
constexpr uint32_t ENTRIES_PER_SECTOR = SECTOR / ENTRY_SIZE;
// A directory holds at most 65536 entries; a longer scan is reading garbage.
constexpr uint32_t MAX_DIRECTORY_SECTORS = 65536 / ENTRIES_PER_SECTOR;
constexpr uint32_t MAX_NAME_PARTS = 20;  // 20 x 13 units covers the 255-unit limit
constexpr uint32_t NAME_UNITS_PER_PART = 13;
constexpr uint32_t MAX_NAME_LENGTH = 255;

constexpr uint8_t ATTR_VOLUME_ID = 0x08;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_LONG_NAME = 0x0F;
constexpr uint8_t ENTRY_END = 0x00;
constexpr uint8_t ENTRY_DELETED = 0xE5;
constexpr uint8_t ENTRY_KANJI_E5 = 0x05;  // a real first byte 0xE5 is stored as 0x05

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

template <typename T> T Min(T a, T b) { return a < b ? a : b; }

uint32_t FoldAscii(uint32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

uint8_t ShortNameChecksum(const uint8_t* entry) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < 11; ++i) {
        sum = uint8_t(((sum & 1) ? 0x80 : 0) + (sum >> 1) + entry[i]);
    }
    return sum;
}

// "NAME    EXT" against a path part: spaces trimmed, the dot only when there is an extension.
bool MatchShortName(const uint8_t* entry, const char* name, uint32_t length) {
    uint8_t text[12];
    uint32_t n = 0;
    uint32_t base = 8;
    while (base > 0 && entry[base - 1] == ' ') --base;
    for (uint32_t i = 0; i < base; ++i) text[n++] = entry[i];
    if (n > 0 && text[0] == ENTRY_KANJI_E5) text[0] = ENTRY_DELETED;
    uint32_t ext = 3;
    while (ext > 0 && entry[8 + ext - 1] == ' ') --ext;
    if (ext > 0) {
        text[n++] = '.';
        for (uint32_t i = 0; i < ext; ++i) text[n++] = entry[8 + i];
    }
    if (n != length) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (FoldAscii(text[i]) != FoldAscii(static_cast<uint8_t>(name[i]))) return false;
    }
    return true;
}

}  // namespace

// The long name being collected while a directory is scanned.
struct TFatVolume::TNameState {
    uint16_t units[MAX_NAME_PARTS * NAME_UNITS_PER_PART] = {};
    uint32_t parts = 0;     // how many entries the name announced
    uint32_t expected = 0;  // ordinal of the next entry; 0 once complete
    uint8_t checksum = 0;
    bool valid = false;
    bool ended = false;  // the end-of-directory mark was seen

    void Reset() { valid = false; }

    void Add(const uint8_t* entry) {
        const uint32_t ordinal = entry[0] & 0x1F;
        if (entry[0] & 0x40) {  // the last part comes first and starts a name
            if (ordinal == 0 || ordinal > MAX_NAME_PARTS) {
                valid = false;
                return;
            }
            valid = true;
            parts = ordinal;
            expected = ordinal;
            checksum = entry[13];
        } else if (!valid || ordinal == 0 || ordinal != expected || entry[13] != checksum) {
            valid = false;
            return;
        }
        static constexpr uint8_t OFFSETS[NAME_UNITS_PER_PART] = {1,  3,  5,  7,  9,  14, 16,
                                                                 18, 20, 22, 24, 28, 30};
        uint16_t* out = units + (ordinal - 1) * NAME_UNITS_PER_PART;
        for (uint32_t i = 0; i < NAME_UNITS_PER_PART; ++i) {
            out[i] = uint16_t(Le16(entry + OFFSETS[i]));
        }
        expected = ordinal - 1;
    }

    // Compared as ASCII without case; anything outside ASCII, on either side, never matches.
    bool Matches(const uint8_t* shortEntry, const char* name, uint32_t length) const {
        if (!valid || expected != 0 || ShortNameChecksum(shortEntry) != checksum) return false;
        uint32_t n = 0;
        const uint32_t limit = parts * NAME_UNITS_PER_PART;
        while (n < limit && units[n] != 0) ++n;
        if (n != length || n > MAX_NAME_LENGTH) return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t c = static_cast<uint8_t>(name[i]);
            if (units[i] >= 0x80 || c >= 0x80 || FoldAscii(units[i]) != FoldAscii(c)) {
                return false;
            }
        }
        return true;
    }
};

bool TFatVolume::Mount(TBlockDevice& device) {
    device_ = &device;
    deviceSectors_ = device.SectorCount();
    fatCached_ = false;
    dataCached_ = false;

    if (TryVolumeAt(0)) return true;

    // An MBR: try each primary partition in order; the BPB check decides, not the type byte.
    if (LoadSector(0) && dataBuffer_[510] == 0x55 && dataBuffer_[511] == 0xAA) {
        uint32_t starts[4];
        for (uint32_t i = 0; i < 4; ++i) {
            const uint8_t* record = dataBuffer_ + 446 + i * 16;
            starts[i] = record[4] != 0 ? Le32(record + 8) : 0;
        }
        for (uint32_t start : starts) {
            if (start != 0 && TryVolumeAt(start)) return true;
        }
    }
    device_ = nullptr;
    return false;
}

bool TFatVolume::TryVolumeAt(uint64_t lba) {
    if (!LoadSector(lba)) return false;
    const uint8_t* b = dataBuffer_;
    if (b[0] != 0xEB && b[0] != 0xE9) return false;  // the boot jump
    const uint32_t bytesPerSector = Le16(b + 11);
    const uint32_t sectorsPerCluster = b[13];
    const uint32_t reserved = Le16(b + 14);
    const uint32_t fats = b[16];
    const uint32_t rootEntries = Le16(b + 17);
    const uint32_t total16 = Le16(b + 19);
    const uint32_t media = b[21];
    const uint32_t fatSize16 = Le16(b + 22);
    const uint32_t total = total16 != 0 ? total16 : Le32(b + 32);
    const uint32_t fatSize = fatSize16 != 0 ? fatSize16 : Le32(b + 36);

    // The logical sector: 512 to 4,096 bytes, a power of two, as Linux takes it.
    if (bytesPerSector < SECTOR || bytesPerSector > MAX_LOGICAL_SECTOR ||
        (bytesPerSector & (bytesPerSector - 1)) != 0) {
        return false;
    }
    if (sectorsPerCluster == 0 || (sectorsPerCluster & (sectorsPerCluster - 1)) != 0) return false;
    if (reserved == 0 || fats == 0 || total == 0 || fatSize == 0) return false;
    if (media != 0xF0 && media < 0xF8) return false;

    // From here on every count is in device sectors, scale to a logical one. 32-bit logical
    // counts times 8 need 64 bits; a cluster is at most 128 x 8 = 1,024 device sectors.
    const uint32_t scale = bytesPerSector / SECTOR;
    const uint64_t reservedSectors = uint64_t(reserved) * scale;
    const uint64_t fatSectors = uint64_t(fatSize) * scale;
    // The fixed root region takes whole logical sectors.
    const uint64_t rootSectors =
        uint64_t((rootEntries * ENTRY_SIZE + bytesPerSector - 1) / bytesPerSector) * scale;
    const uint64_t totalSectors = uint64_t(total) * scale;
    const uint32_t clusterSectors = sectorsPerCluster * scale;

    const uint64_t metaSectors = reservedSectors + uint64_t(fats) * fatSectors + rootSectors;
    if (metaSectors >= totalSectors) return false;
    const uint64_t clusters = (totalSectors - metaSectors) / clusterSectors;
    if (clusters == 0) return false;

    // A zero 16-bit FAT size marks the FAT32 layout; mkfs.fat -F 32 makes it on volumes with
    // fewer clusters than FAT32 strictly wants, and such volumes are in use. The older layout
    // takes its FAT width from the cluster count; too many clusters for 16 bits is garbage.
    uint32_t bits;
    uint32_t activeFat = 0;
    uint32_t rootCluster = 0;
    if (fatSize16 != 0) {
        if (rootEntries == 0 || clusters >= 65525) return false;
        bits = clusters < 4085 ? 12 : 16;
    } else {
        bits = 32;
        if (rootEntries != 0 || Le16(b + 42) != 0) return false;
        const uint32_t flags = Le16(b + 40);
        if (flags & 0x80) activeFat = flags & 0x0F;  // mirroring off: one FAT is live
        if (activeFat >= fats) return false;
        rootCluster = Le32(b + 44);
    }

    // The last cluster the FAT can describe bounds the data clusters too (a FAT of 2^32 logical
    // sectors of 4,096 bytes holds 2^47 bits: no overflow).
    const uint64_t fatEntries = bits == 12 ? fatSectors * SECTOR * 2 / 3
                                           : fatSectors * SECTOR * 8 / bits;
    uint64_t maxCluster = Min<uint64_t>(clusters + 1, fatEntries - 1);
    maxCluster = Min<uint64_t>(maxCluster, 0x0FFFFFF6);
    if (maxCluster < 2) return false;

    // The FATs and the fixed root directory must be on the device; data past its end (a
    // truncated image) only makes reads come up short.
    if (lba + metaSectors > deviceSectors_) return false;

    fatBits_ = bits;
    sectorsPerCluster_ = clusterSectors;
    fatSectors_ = fatSectors;
    fatStart_ = lba + reservedSectors + activeFat * fatSectors;
    rootStart_ = lba + reservedSectors + uint64_t(fats) * fatSectors;
    rootEntries_ = rootEntries;
    dataStart_ = rootStart_ + rootSectors;
    maxCluster_ = uint32_t(maxCluster);
    rootCluster_ = rootCluster;
    if (bits == 32 && !ValidCluster(rootCluster)) return false;
    return true;
}

bool TFatVolume::ReadDevice(uint64_t lba, uint32_t count, uint8_t* buffer) {
    if (count == 0 || lba >= deviceSectors_ || count > deviceSectors_ - lba) return false;
    return device_->ReadSectors(lba, count, buffer);
}

bool TFatVolume::LoadSector(uint64_t lba) {
    if (dataCached_ && dataLba_ == lba) return true;
    dataCached_ = false;
    if (!ReadDevice(lba, 1, dataBuffer_)) return false;
    dataLba_ = lba;
    dataCached_ = true;
    return true;
}

uint64_t TFatVolume::ClusterLba(uint32_t cluster) const {
    return dataStart_ + uint64_t(cluster - 2) * sectorsPerCluster_;
}

TFatVolume::TLink TFatVolume::NextCluster(uint32_t cluster, uint32_t& next) {
    if (!ValidCluster(cluster)) return TLink::Damaged;
    uint64_t offset;
    uint32_t bytes;
    uint32_t endOfChain;
    switch (fatBits_) {
    case 12: offset = cluster + cluster / 2; bytes = 2; endOfChain = 0xFF8; break;
    case 16: offset = uint64_t(cluster) * 2; bytes = 2; endOfChain = 0xFFF8; break;
    default: offset = uint64_t(cluster) * 4; bytes = 4; endOfChain = 0x0FFFFFF8; break;
    }
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i) {  // a FAT12 entry may straddle two sectors
        const uint64_t sector = (offset + i) / SECTOR;
        if (sector >= fatSectors_) return TLink::Damaged;
        if (!fatCached_ || fatLba_ != fatStart_ + sector) {
            fatCached_ = false;
            if (!ReadDevice(fatStart_ + sector, 1, fatBuffer_)) return TLink::ReadError;
            fatLba_ = fatStart_ + sector;
            fatCached_ = true;
        }
        value |= uint32_t(fatBuffer_[(offset + i) % SECTOR]) << (8 * i);
    }
    if (fatBits_ == 12) {
        value = (cluster & 1) ? value >> 4 : value & 0xFFF;
    } else if (fatBits_ == 32) {
        value &= 0x0FFFFFFF;
    }
    if (value >= endOfChain) return TLink::End;
    if (!ValidCluster(value)) return TLink::Damaged;  // free, reserved, bad or past the end
    next = value;
    return TLink::Next;
}

// One step along a chain, with Brent's cycle detection: a link back to the saved cluster is a
// loop. The saved cluster moves on after 1, 2, 4, ... steps, so any loop is caught within a few
// times its length.
TFatVolume::TLink TFatVolume::Step(TChainWalk& walk) {
    uint32_t next = 0;
    const TLink link = NextCluster(walk.cluster, next);
    if (link != TLink::Next) return link;
    if (next == walk.saved) return TLink::Damaged;
    walk.cluster = next;
    if (++walk.run == walk.power) {
        walk.saved = next;
        walk.power *= 2;
        walk.run = 0;
    }
    return TLink::Next;
}

// What a walk that stopped on link comes to, when a proper end of the chain means atEnd.
TFatVolume::TStatus TFatVolume::Stopped(TLink link, TStatus atEnd) {
    switch (link) {
    case TLink::End: return atEnd;
    case TLink::ReadError: return TStatus::ReadError;
    default: return TStatus::Damaged;
    }
}

// Checks the clusters a file of size bytes needs: the chain must hold them all, without a loop.
// The links of the last of them and beyond are never read (so a chain that ends early is damaged,
// one that goes on is not looked at), as common FAT drivers do.
TFatVolume::TStatus TFatVolume::CheckFileChain(uint32_t first, uint32_t size) {
    if (size == 0) return TStatus::Found;
    const uint32_t clusterBytes = sectorsPerCluster_ * SECTOR;  // at most 512 KiB
    const uint32_t clusters = size / clusterBytes + (size % clusterBytes != 0 ? 1 : 0);
    // More clusters than the volume has could only come from a loop.
    if (!ValidCluster(first) || clusters > maxCluster_ - 1) return TStatus::Damaged;
    uint32_t last = first;
    for (uint32_t i = 1; i < clusters; ++i) {
        const TLink link = NextCluster(last, last);
        if (link != TLink::Next) return Stopped(link, TStatus::Damaged);
    }
    // A loop among these clusters brings the last one round earlier as well, so one more pass
    // that looks for it there finds any loop; the size bounds both walks.
    uint32_t cluster = first;
    for (uint32_t i = 1; i < clusters; ++i) {
        if (cluster == last) return TStatus::Damaged;
        const TLink link = NextCluster(cluster, cluster);
        if (link != TLink::Next) return Stopped(link, TStatus::Damaged);
    }
    return TStatus::Found;
}

TFatVolume::TStatus TFatVolume::Find(const char* path, TEntry& entry) {
    entry = TEntry{0, 0, true};
    const char* p = path;
    for (;;) {
        while (IsSeparator(*p)) ++p;
        if (*p == '\0') return TStatus::Found;
        const char* part = p;
        while (*p != '\0' && !IsSeparator(*p)) ++p;
        const uint64_t length = uint64_t(p - part);
        if (!entry.directory || length > MAX_NAME_LENGTH) return TStatus::NotFound;
        const TStatus status = FindInDirectory(entry.firstCluster, part, uint32_t(length), entry);
        if (status != TStatus::Found) return status;
    }
}

TFatVolume::TStatus TFatVolume::FindInDirectory(uint32_t dirCluster, const char* name,
                                                uint32_t length, TEntry& entry) {
    TNameState state;
    if (dirCluster == 0 && fatBits_ != 32) {  // the fixed root region
        for (uint32_t first = 0; first < rootEntries_; first += ENTRIES_PER_SECTOR) {
            if (!LoadSector(rootStart_ + first / ENTRIES_PER_SECTOR)) return TStatus::ReadError;
            const uint32_t entries = Min(ENTRIES_PER_SECTOR, rootEntries_ - first);
            const TStatus status = ScanSector(state, entries, name, length, entry);
            if (status != TStatus::NotFound || state.ended) return status;
        }
        return TStatus::NotFound;
    }

    const uint32_t first = dirCluster != 0 ? dirCluster : rootCluster_;  // ".." of a top directory
    TChainWalk walk{first, first};
    uint32_t sectors = 0;
    for (;;) {
        if (!ValidCluster(walk.cluster)) return TStatus::Damaged;
        const uint64_t lba = ClusterLba(walk.cluster);
        for (uint32_t s = 0; s < sectorsPerCluster_; ++s) {
            if (!LoadSector(lba + s)) return TStatus::ReadError;
            const TStatus status = ScanSector(state, ENTRIES_PER_SECTOR, name, length, entry);
            if (status != TStatus::NotFound || state.ended) return status;
            if (++sectors >= MAX_DIRECTORY_SECTORS) return TStatus::NotFound;
        }
        const TLink link = Step(walk);
        if (link != TLink::Next) return Stopped(link, TStatus::NotFound);
    }
}

// Scans the entries of the sector in dataBuffer_.
TFatVolume::TStatus TFatVolume::ScanSector(TNameState& state, uint32_t entries, const char* name,
                                           uint32_t length, TEntry& entry) {
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = dataBuffer_ + i * ENTRY_SIZE;
        if (e[0] == ENTRY_END) {
            state.ended = true;
            return TStatus::NotFound;
        }
        if (e[0] == ENTRY_DELETED) {
            state.Reset();
            continue;
        }
        const uint8_t attributes = e[11];
        if ((attributes & 0x3F) == ATTR_LONG_NAME) {
            state.Add(e);
            continue;
        }
        if (attributes & ATTR_VOLUME_ID) {
            state.Reset();
            continue;
        }
        const bool match = MatchShortName(e, name, length) || state.Matches(e, name, length);
        state.Reset();
        if (match) {
            entry.firstCluster = Le16(e + 26);
            if (fatBits_ == 32) entry.firstCluster |= Le16(e + 20) << 16;
            entry.size = Le32(e + 28);
            entry.directory = (attributes & ATTR_DIRECTORY) != 0;
            return TStatus::Found;
        }
    }
    return TStatus::NotFound;
}

TFatEntryKind TFatVolume::Lookup(const char* path) {
    if (device_ == nullptr || path == nullptr) return TFatEntryKind::None;
    TEntry entry;
    if (Find(path, entry) != TStatus::Found) return TFatEntryKind::None;
    return entry.directory ? TFatEntryKind::Directory : TFatEntryKind::File;
}

bool TFatVolume::Open(const char* path, TFatFile& file, const char** reason) {
    const char* why = nullptr;
    TEntry entry;
    if (device_ == nullptr) {
        why = "not mounted";
    } else if (path == nullptr) {
        why = "not found";
    } else {
        switch (Find(path, entry)) {
        case TStatus::Found:
            if (entry.directory) {
                why = "is a directory";
            } else {
                switch (CheckFileChain(entry.firstCluster, entry.size)) {
                case TStatus::Found: break;
                case TStatus::ReadError: why = "read error"; break;
                default: why = "damaged file system"; break;
                }
            }
            break;
        case TStatus::NotFound: why = "not found"; break;
        case TStatus::ReadError: why = "read error"; break;
        case TStatus::Damaged: why = "damaged file system"; break;
        }
    }
    if (why != nullptr) {
        if (reason != nullptr) *reason = why;
        return false;
    }
    file = TFatFile{};
    file.firstCluster = entry.firstCluster;
    file.size = entry.size;
    file.cluster = entry.firstCluster;
    return true;
}

int32_t TFatVolume::Read(TFatFile& file, void* buffer, int32_t count) {
    if (device_ == nullptr || buffer == nullptr || count <= 0 || file.position >= file.size) {
        return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const uint32_t want = Min(uint32_t(count), file.size - file.position);
    const uint32_t clusterBytes = sectorsPerCluster_ * SECTOR;
    uint32_t done = 0;
    while (done < want) {
        // Follow the chain to the cluster that holds the position; the size may promise more
        // than the chain holds.
        const uint32_t index = file.position / clusterBytes;
        while (file.clustersWalked < index) {
            uint32_t next = 0;
            if (file.clustersWalked >= maxCluster_ ||
                NextCluster(file.cluster, next) != TLink::Next) {
                return int32_t(done);
            }
            file.cluster = next;
            ++file.clustersWalked;
        }
        if (!ValidCluster(file.cluster)) return int32_t(done);

        const uint32_t offset = file.position % clusterBytes;
        const uint32_t sectorInCluster = offset / SECTOR;
        const uint32_t byteInSector = offset % SECTOR;
        const uint64_t lba = ClusterLba(file.cluster) + sectorInCluster;
        const uint32_t left = want - done;
        uint32_t chunk;
        if (byteInSector == 0 && left >= SECTOR) {  // whole sectors go straight to the caller
            const uint32_t sectors = Min(left / SECTOR, sectorsPerCluster_ - sectorInCluster);
            if (!ReadDevice(lba, sectors, out + done)) return int32_t(done);
            chunk = sectors * SECTOR;
        } else {
            if (!LoadSector(lba)) return int32_t(done);
            chunk = Min(SECTOR - byteInSector, left);
            std::memcpy(out + done, dataBuffer_ + byteInSector, chunk);
        }
        done += chunk;
        file.position += chunk;
    }
    return int32_t(done);
}
