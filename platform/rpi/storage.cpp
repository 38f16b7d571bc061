#include "platform/rpi/storage.h"

#include <new>

#include "platform/rpi/scheduler.h"
#include "platform/rpi/uart.h"
#include "platform/shared/drive_path.h"
#include "platform/shared/fat.h"

struct TFileStream {
    TFatFile file;
};

namespace {

TFatVolume volume;
bool mounted = false;  // set once, by the mount worker

constexpr uint32_t WORKER_STACK = 65536;

// Tries the card about once a second until its volume mounts: a card can go in after the
// start. Only the first failure is logged. Sleep lets the other threads run between tries.
void MountWorker(void*) {
    constexpr uint32_t RETRY_MS = 1000;
    for (bool logged = false;; logged = true) {
        TBlockDevice* card = SdCardOpen();
        const char* failure = nullptr;
        if (card == nullptr) failure = "no SD card";
        else if (!volume.Mount(*card)) failure = "no FAT file system on the SD card";
        if (failure == nullptr) break;
        if (!logged) KernelLog(failure);
        Sleep(RETRY_MS);
    }
    SdCardLog();
    mounted = true;
    KernelLog("SD card mounted as C:\\");
}

// The path's parts below "C:\" as the FAT reader takes them (its root is ""); nullptr for a
// path the drive path grammar refuses, or while no drive is mounted.
const char* OnDriveC(const char* path, char* buffer, uint32_t size) {
    if (!mounted || !ParseDrivePath(path, buffer, size)) return nullptr;
    return buffer;
}

}  // namespace

void StorageStartMountWorker() {
    if (Scheduler.Start(&MountWorker, nullptr, WORKER_STACK, "sdcard") == nullptr) {
        KernelLog("cannot start the SD card worker");
    }
}

bool DirectoryExists(const char* path) {
    char buffer[DRIVE_PATH_BYTES];
    const char* rest = OnDriveC(path, buffer, DRIVE_PATH_BYTES);
    return rest != nullptr && volume.Lookup(rest) == TFatEntryKind::Directory;
}

bool FileExists(const char* path) {
    char buffer[DRIVE_PATH_BYTES];
    const char* rest = OnDriveC(path, buffer, DRIVE_PATH_BYTES);
    return rest != nullptr && volume.Lookup(rest) == TFatEntryKind::File;
}

TFileStream* FileStreamOpen(const char* path, const char** reason) {
    const char* dummy;
    if (reason == nullptr) reason = &dummy;
    char buffer[DRIVE_PATH_BYTES];
    const char* rest = OnDriveC(path, buffer, DRIVE_PATH_BYTES);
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
