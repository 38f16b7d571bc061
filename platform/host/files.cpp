// Drive "C:\" on the desktop: a directory of the host's file system ("C:\cg_rom" is DIR/cg_rom;
// the drive exists while DIR is a directory) or an SD card image read through the FAT reader
// (the drive exists from start). There are no other drives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/host/file_block_device.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "platform/shared/fat.h"

struct TFileStream {
    int fd;        // a file of the drive directory, or -1 for a file of the image
    TFatFile fat;
};

namespace {

// The drive: guarded by the lock, which also keeps the FAT reader to one thread at a time.
std::mutex driveLock;
std::string driveRoot = "sdcard";
bool driveIsImage = false;
TFileBlockDevice imageDevice;
TFatVolume imageVolume;

// The parts of a drive path below "C:\", joined with separator; false when the path is not on
// drive "C:\" or tries to leave it. A '/' inside a part would let a path reach past its parts.
bool DrivePath(const char* path, char separator, std::string& out) {
    if (path == nullptr || (path[0] != 'C' && path[0] != 'c') || path[1] != ':' || path[2] != '\\') {
        return false;
    }
    out.clear();
    const char* part = path + 3;
    while (*part != '\0') {
        const char* end = part;
        while (*end != '\0' && *end != '\\') ++end;
        const std::string name(part, end);
        if (name == "." || name == ".." || name.find('/') != std::string::npos) return false;
        if (!name.empty()) out += (out.empty() ? "" : std::string(1, separator)) + name;
        part = *end == '\0' ? end : end + 1;
    }
    return true;
}

// The host path of a drive path in the drive directory (caller holds the lock).
bool HostPath(const char* path, std::string& out) {
    if (!DrivePath(path, '/', out)) return false;
    out = out.empty() ? driveRoot : driveRoot + "/" + out;
    return true;
}

// What a drive path names: on the image, or in the directory.
enum class Kind { None, File, Directory, Other };

Kind Look(const char* path) {
    std::lock_guard<std::mutex> guard(driveLock);
    std::string inner;
    if (driveIsImage) {
        if (!DrivePath(path, '\\', inner)) return Kind::None;
        switch (imageVolume.Lookup(inner.c_str())) {
            case TFatEntryKind::File: return Kind::File;
            case TFatEntryKind::Directory: return Kind::Directory;
            default: return Kind::None;
        }
    }
    struct stat info;
    if (!HostPath(path, inner) || stat(inner.c_str(), &info) != 0) return Kind::None;
    return S_ISREG(info.st_mode) ? Kind::File : S_ISDIR(info.st_mode) ? Kind::Directory : Kind::Other;
}

const char* Reason(int error) {
    const char* text = strerrordesc_np(error);  // static text, unlike strerror's
    return text != nullptr ? text : "cannot be opened";
}

}  // namespace

bool HostSetDrive(const std::string& path, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (path.empty()) {
        *error = "empty path";
        return false;
    }
    std::lock_guard<std::mutex> guard(driveLock);
    driveRoot = path;
    driveIsImage = false;
    imageDevice.Close();
    imageVolume = TFatVolume();
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
        return true;  // a directory, or one that may appear later
    }
    if (!imageDevice.Open(path.c_str())) {
        *error = Reason(errno);
        return false;
    }
    if (!imageVolume.Mount(imageDevice)) {
        imageDevice.Close();
        *error = "no FAT file system on it";
        return false;
    }
    driveIsImage = true;
    return true;
}

bool DirectoryExists(const char* path) { return Look(path) == Kind::Directory; }

bool FileExists(const char* path) { return Look(path) == Kind::File; }

TFileStream* FileStreamOpen(const char* path, const char** reason) {
    const char* unused;
    if (reason == nullptr) reason = &unused;
    std::string host;
    std::unique_lock<std::mutex> guard(driveLock);
    if (driveIsImage) {
        TFatFile file;
        if (!DrivePath(path, '\\', host)) {
            *reason = "no such drive or path";
            return nullptr;
        }
        if (!imageVolume.Open(host.c_str(), file, reason)) return nullptr;
        auto* stream = new (std::nothrow) TFileStream{-1, file};
        if (stream == nullptr) *reason = "out of memory";
        return stream;
    }
    if (!HostPath(path, host)) {
        *reason = "no such drive or path";
        return nullptr;
    }
    guard.unlock();
    // Non-blocking so that a FIFO put there after the existence test cannot hang the open.
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *reason = Reason(errno);
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *reason = "not a regular file";
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto* stream = new (std::nothrow) TFileStream{fd, {}};
    if (stream == nullptr) {
        close(fd);
        *reason = "out of memory";
    }
    return stream;
}

int32_t FileStreamRead(TFileStream* stream, void* buffer, int32_t count) {
    if (stream == nullptr || buffer == nullptr || count <= 0) return 0;
    if (stream->fd < 0) {
        std::lock_guard<std::mutex> guard(driveLock);
        return imageVolume.Read(stream->fat, buffer, count);
    }
    auto* out = static_cast<char*>(buffer);
    int32_t total = 0;
    while (total < count) {
        const ssize_t n = read(stream->fd, out + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<int32_t>(n);
    }
    return total;
}

void FileStreamFree(TFileStream* stream) {
    if (stream == nullptr) return;
    if (stream->fd >= 0) close(stream->fd);
    delete stream;
}
