// Drive "C:\" on the desktop: a directory of the host's file system ("C:\cg_rom" is DIR/cg_rom;
// the drive exists while DIR is a directory) or an SD card image read through the FAT reader
// (the drive exists from start). There are no other drives. Paths follow the drive path grammar
// (platform/shared/drive_path.h), and a directory compares names without case as the FAT drive
// it stands for does: a card made on DOS holds CG_ROM.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "platform/host/file_block_device.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "platform/shared/drive_path.h"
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

// Folds ASCII letters only, as the FAT reader does.
bool SameIgnoringCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i) {
        const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return a[i] == '\0' && i == b.size();
}

// The entry of folder that part names: the one of exactly that name, else, of those whose names
// differ from it only in the case of ASCII letters, the smallest in byte order (a directory
// lists in no fixed order, and the choice must not change from one look to the next). Where the
// exact name cannot even be looked at, it stands, so that its use reports why.
bool FindEntry(const std::string& folder, const std::string& part, std::string& name) {
    struct stat info;
    if (lstat((folder + "/" + part).c_str(), &info) == 0 || errno != ENOENT) {
        name = part;
        return true;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (SameIgnoringCase(entry->d_name, part) && (!found || name.compare(entry->d_name) > 0)) {
            name = entry->d_name;
            found = true;
        }
    }
    closedir(dir);
    return found;
}

// The host path that inner (a parsed drive path) names in the drive directory root.
bool HostPath(const std::string& root, const char* inner, std::string& out) {
    out = root;
    std::string part;
    std::string name;
    for (const char* p = inner; *p != '\0';) {
        const char* end = std::strchr(p, '\\');
        if (end == nullptr) end = p + std::strlen(p);
        part.assign(p, end);
        if (!FindEntry(out, part, name)) return false;
        out += "/" + name;
        p = *end == '\0' ? end : end + 1;
    }
    return true;
}

// What a drive path names: on the image, or in the directory.
enum class TKind { None, File, Directory, Other };

TKind Look(const char* path) {
    char inner[DRIVE_PATH_BYTES];
    if (!ParseDrivePath(path, inner, sizeof inner)) return TKind::None;
    std::unique_lock<std::mutex> guard(driveLock);
    if (driveIsImage) {
        switch (imageVolume.Lookup(inner)) {
            case TFatEntryKind::File: return TKind::File;
            case TFatEntryKind::Directory: return TKind::Directory;
            default: return TKind::None;
        }
    }
    const std::string root = driveRoot;
    guard.unlock();
    std::string host;
    struct stat info;
    if (!HostPath(root, inner, host) || stat(host.c_str(), &info) != 0) return TKind::None;
    return S_ISREG(info.st_mode) ? TKind::File : S_ISDIR(info.st_mode) ? TKind::Directory : TKind::Other;
}

const char* Reason(int error) {
    const char* text = strerrordesc_np(error);  // static text, unlike strerror's
    return text != nullptr ? text : "cannot be opened";
}

}  // namespace

bool HostSetDrive(const std::string& path, std::string* error, std::string* awaited) {
    std::string ignored;
    std::string unused;
    if (error == nullptr) error = &ignored;
    if (awaited == nullptr) awaited = &unused;
    awaited->clear();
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
    if (stat(path.c_str(), &info) != 0) {
        // A directory that may appear later. Named in full: the user may not know the working
        // directory it is relative to.
        std::error_code failed;
        const std::filesystem::path full = std::filesystem::absolute(path, failed);
        *awaited = failed ? path : full.string();
        return true;
    }
    if (!(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) return true;  // a directory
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

bool DirectoryExists(const char* path) { return Look(path) == TKind::Directory; }

bool FileExists(const char* path) { return Look(path) == TKind::File; }

TFileStream* FileStreamOpen(const char* path, const char** reason) {
    const char* unused;
    if (reason == nullptr) reason = &unused;
    char inner[DRIVE_PATH_BYTES];
    if (!ParseDrivePath(path, inner, sizeof inner)) {
        *reason = "no such drive or path";
        return nullptr;
    }
    std::unique_lock<std::mutex> guard(driveLock);
    if (driveIsImage) {
        TFatFile file;
        if (!imageVolume.Open(inner, file, reason)) return nullptr;
        auto* stream = new (std::nothrow) TFileStream{-1, file};
        if (stream == nullptr) *reason = "out of memory";
        return stream;
    }
    const std::string root = driveRoot;
    guard.unlock();
    std::string host;
    if (!HostPath(root, inner, host)) {
        *reason = Reason(ENOENT);
        return nullptr;
    }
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
