#include "platform/rpi/storage.h"

#include <new>

#include "platform/fat/fat.h"
#include "platform/rpi/scheduler.h"
#include "platform/rpi/uart.h"

TStorage Storage;

struct TFileStream {
    TFatFile file;
};

namespace {

TFatVolume volume;
bool mounted = false;  // set once, by the mount worker

constexpr uint32_t WORKER_STACK = 65536;

void MountWorker(void*) {
    TBlockDevice* card = SdCardOpen();
    if (card == nullptr) {
        KernelLog("no SD card");
        return;
    }
    if (!volume.Mount(*card)) {
        KernelLog("no FAT file system on the SD card");
        return;
    }
    mounted = true;
    KernelLog("SD card mounted as C:\\");
}

// The part of a path after "C:\" (drive letter in either case), without trailing separators
// (the FAT reader's root is ""); nullptr for any other drive or while none is mounted.
const char* OnDriveC(const char* path, char* buffer, uint32_t size) {
    if (!mounted || path == nullptr) return nullptr;
    if ((path[0] != 'C' && path[0] != 'c') || path[1] != ':' || path[2] != '\\') return nullptr;
    path += 3;
    uint32_t length = 0;
    while (path[length] != '\0') {
        if (length + 1 >= size) return nullptr;  // longer than any FAT path
        buffer[length] = path[length];
        ++length;
    }
    while (length > 0 && (buffer[length - 1] == '\\' || buffer[length - 1] == '/')) --length;
    buffer[length] = '\0';
    return buffer;
}

constexpr uint32_t PATH_MAX = 512;

}  // namespace

void TStorage::StartMountWorker() {
    if (Scheduler.Start(&MountWorker, nullptr, WORKER_STACK, "sdcard") == nullptr) {
        KernelLog("cannot start the SD card worker");
    }
}

bool DirectoryExists(const char* path) {
    char buffer[PATH_MAX];
    const char* rest = OnDriveC(path, buffer, PATH_MAX);
    return rest != nullptr && volume.Lookup(rest) == TFatEntryKind::Directory;
}

bool FileExists(const char* path) {
    char buffer[PATH_MAX];
    const char* rest = OnDriveC(path, buffer, PATH_MAX);
    return rest != nullptr && volume.Lookup(rest) == TFatEntryKind::File;
}

TFileStream* FileStreamOpen(const char* path, const char** reason) {
    const char* dummy;
    if (reason == nullptr) reason = &dummy;
    char buffer[PATH_MAX];
    const char* rest = OnDriveC(path, buffer, PATH_MAX);
    if (rest == nullptr) {
        *reason = "no such drive";
        return nullptr;
    }
    auto* stream = new (std::nothrow) TFileStream;
    if (stream == nullptr) {
        *reason = "out of memory";
        return nullptr;
    }
    if (!volume.Open(rest, stream->file, reason)) {
        delete stream;
        return nullptr;
    }
    return stream;
}

int32_t FileStreamRead(TFileStream* stream, void* buffer, int32_t count) {
    if (stream == nullptr || buffer == nullptr || count <= 0) return 0;
    const int32_t read = volume.Read(stream->file, buffer, count);
    return read < 0 ? 0 : read;
}

void FileStreamFree(TFileStream* stream) { delete stream; }
