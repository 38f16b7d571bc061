// The desktop platform's own controls: what the process entry (and the platform's tests) use to
// set the platform up and to get the picture out. The program never sees these.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Drive "C:\": a directory (the drive exists while it does) or, when the path names a regular
// file, an SD card image read through the FAT reader. False with *error set when an image
// cannot be mounted. When nothing is at path yet, *awaited (when given) is set to the absolute
// path of the directory the drive waits for; else it is emptied.
bool HostSetDrive(const std::string& path, std::string* error, std::string* awaited = nullptr);

// Gives the default framebuffer device a fresh buffer in its boot mode (width x height at 32 bits,
// black) and a console without windows. False when no buffer below 4 GiB could be had; the
// device is then absent (FramebufferDeviceGetDefault returns nullptr).
bool HostFramebufferInit(uint32_t width, uint32_t height);

// A copy of the displayed picture, one 0xAARRGGBB word per pixel, row by row.
struct THostPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};
// Brings picture up to date with the displayed area of the current buffer (reusing its
// storage); *changed, when given, tells whether anything in it changed. False when there is no
// buffer.
bool HostFramebufferSnapshot(THostPicture& picture, bool* changed = nullptr);

// Writes the picture as an 8-bit RGB PNG: first to a new file of a unique name next to path,
// then renamed over path, so a reader never sees half a file. Only a missing path or a regular
// file is replaced (a link, device or FIFO there is left alone). False with *error set, and
// nothing left behind, on failure.
bool HostWritePng(const THostPicture& picture, const std::string& path, std::string* error);
