// A block device over a host file or device node (an SD card image), read-only. A trailing
// partial sector is not part of the device.
#pragma once
#include "platform/shared/fat.h"

class TFileBlockDevice : public TBlockDevice {
public:
    TFileBlockDevice() = default;
    ~TFileBlockDevice() override;
    TFileBlockDevice(const TFileBlockDevice&) = delete;
    TFileBlockDevice& operator=(const TFileBlockDevice&) = delete;

    // False when the file can't be opened for reading.
    bool Open(const char* path);
    void Close();

    uint64_t SectorCount() const override { return sectors_; }
    bool ReadSectors(uint64_t lba, uint32_t count, uint8_t* buffer) override;

private:
    int fd_ = -1;
    uint64_t sectors_ = 0;
};
