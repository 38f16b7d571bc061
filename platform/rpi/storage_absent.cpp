// Storage for a build without the SD card driver or the FAT reader: no drive ever appears.
#include "platform/rpi/storage.h"

#include "platform/platform.h"
#include "platform/rpi/uart.h"

TStorage Storage;

struct TFileStream {};

void TStorage::StartMountWorker() { KernelLog("no SD card driver in this build"); }

bool DirectoryExists(const char*) { return false; }
bool FileExists(const char*) { return false; }

TFileStream* FileStreamOpen(const char*, const char** reason) {
    if (reason != nullptr) *reason = "no such drive";
    return nullptr;
}

int32_t FileStreamRead(TFileStream*, void*, int32_t) { return 0; }
void FileStreamFree(TFileStream*) {}
