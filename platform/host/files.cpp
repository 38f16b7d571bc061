// Drive "C:\" on the desktop: a directory of the host's file system. "C:\cg_rom" is DIR/cg_rom;
// the drive exists while DIR is a directory. There are no other drives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/host/host.h"
#include "platform/platform.h"

struct TFileStream {
    int fd;
};

namespace {

std::mutex driveLock;
std::string driveRoot = "sdcard";

// The host path of a drive path, or false when the path is not on drive "C:\" or tries to leave
// it. Parts are separated by '\'; a '/' inside a part would let a path reach past its parts.
bool HostPath(const char* path, std::string& out) {
    if (path == nullptr || (path[0] != 'C' && path[0] != 'c') || path[1] != ':' || path[2] != '\\') {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(driveLock);
        out = driveRoot;
    }
    const char* part = path + 3;
    while (*part != '\0') {
        const char* end = part;
        while (*end != '\0' && *end != '\\') ++end;
        const std::string name(part, end);
        if (name == "." || name == ".." || name.find('/') != std::string::npos) return false;
        if (!name.empty()) out += "/" + name;
        part = *end == '\0' ? end : end + 1;
    }
    return true;
}

bool StatPath(const char* path, struct stat& info) {
    std::string host;
    return HostPath(path, host) && stat(host.c_str(), &info) == 0;
}

const char* Reason(int error) {
    const char* text = strerrordesc_np(error);  // static text, unlike strerror's
    return text != nullptr ? text : "cannot be opened";
}

}  // namespace

bool HostSetDrive(const std::string& path, std::string* error) {
    if (path.empty()) {
        if (error != nullptr) *error = "empty path";
        return false;
    }
    std::lock_guard<std::mutex> guard(driveLock);
    driveRoot = path;
    return true;
}

bool DirectoryExists(const char* path) {
    struct stat info;
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool FileExists(const char* path) {
    struct stat info;
    return StatPath(path, info) && S_ISREG(info.st_mode);
}

TFileStream* FileStreamOpen(const char* path, const char** reason) {
    const char* unused;
    if (reason == nullptr) reason = &unused;
    std::string host;
    if (!HostPath(path, host)) {
        *reason = "no such drive or path";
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
    auto* stream = new (std::nothrow) TFileStream{fd};
    if (stream == nullptr) {
        close(fd);
        *reason = "out of memory";
    }
    return stream;
}

int32_t FileStreamRead(TFileStream* stream, void* buffer, int32_t count) {
    if (stream == nullptr || buffer == nullptr || count <= 0) return 0;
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
    close(stream->fd);
    delete stream;
}
