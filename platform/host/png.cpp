// Screenshots: the picture as a PNG, through libpng's simplified writer.
//
// The file is written under a fresh name next to the target, created exclusively (a name planted
// there beforehand, a link above all, is never opened), then renamed over the target. The target
// is replaced only while it is absent or a regular file: a link, a device or a FIFO named as the
// target stays as it is and nothing is written.
#include <fcntl.h>
#include <png.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/host.h"

namespace {

const char* Why(int error) {
    const char* text = strerrordesc_np(error);  // static text, unlike strerror's
    return text != nullptr ? text : "failed";
}

// True when path may be replaced: nothing there, or a regular file (not a link to one).
bool Replaceable(const std::string& path, std::string& error) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        error = path + ": " + Why(errno);
        return false;
    }
    if (S_ISREG(info.st_mode)) return true;
    error = path + " is not a regular file; not replaced";
    return false;
}

// A new file path + ".tmp-" + six random characters, opened for writing; -1 with error set.
int CreateTemporary(const std::string& path, std::string& temporary, std::string& error) {
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = 0;
        if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
            bits = static_cast<uint64_t>(
                       std::chrono::steady_clock::now().time_since_epoch().count()) *
                       0x9E3779B97F4A7C15u + static_cast<uint64_t>(attempt);
        }
        temporary = path + ".tmp-";
        for (int i = 0; i < 6; ++i, bits /= 62) temporary += LETTERS[bits % 62];
        // The mode before the umask, as any new file gets; no link is followed, nothing reused.
        const int fd = open(temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    error = "cannot create " + temporary + ": " + Why(errno);
    return -1;
}

}  // namespace

bool HostWritePng(const THostPicture& picture, const std::string& path, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (picture.width == 0 || picture.height == 0 ||
        picture.pixels.size() != size_t{picture.width} * picture.height) {
        *error = "no picture";
        return false;
    }
    if (path.empty()) {
        *error = "empty path";
        return false;
    }
    if (!Replaceable(path, *error)) return false;
    std::vector<unsigned char> rgb(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t word = picture.pixels[i];  // 0xAARRGGBB; the display shows no alpha
        rgb[3 * i] = static_cast<unsigned char>(word >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(word >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(word);
    }

    std::string temporary;
    const int fd = CreateTemporary(path, temporary, *error);
    if (fd < 0) return false;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *error = "cannot write " + temporary + ": " + Why(errno);
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;  // power-off writes one before the process may end
    const bool encoded = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    if (!encoded) *error = image.message;
    png_image_free(&image);
    const bool closed = std::fclose(file) == 0;
    if (encoded && !closed) *error = "cannot write " + temporary + ": " + Why(errno);
    // Looked at again just before the rename: it may have changed while the file was written.
    if (!encoded || !closed || !Replaceable(path, *error)) {
        unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot rename " + temporary + " to " + path + ": " + Why(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
