/*
 * Reads a host file or device node as a read-only device of 512-byte sectors. Open measures the
 * size, ReadSectors serves whole sectors by positioned reads, and Close, which Open and the
 * destructor both run first, leaves an empty device.
 */
#include "platform/host/file_block_device.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TFileBlockDevice::~TFileBlockDevice() { Close(); }

bool TFileBlockDevice::Open(const char* path) {
    Close();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // lseek rather than fstat: it also gives the size of a block device node.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // A 1,000-byte file gives 1 sector, so its last 488 bytes are never read.
    sectors_ = uint64_t(end) / SECTOR_SIZE;
    return true;
}

void TFileBlockDevice::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    sectors_ = 0;
}

bool TFileBlockDevice::ReadSectors(uint64_t lba, uint32_t count, uint8_t* buffer) {
    // Checking lba first keeps sectors_ - lba from wrapping, and comparing count against that
    // difference avoids overflowing lba + count.
    if (fd_ < 0 || lba >= sectors_ || count > sectors_ - lba) return false;
    uint64_t offset = lba * SECTOR_SIZE;
    uint64_t left = uint64_t(count) * SECTOR_SIZE;
    while (left > 0) {
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t got = ::pread(fd_, buffer, left, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an error, or the file shrank under us
        buffer += got;
        offset += uint64_t(got);
        left -= uint64_t(got);
    }
    return true;
}
