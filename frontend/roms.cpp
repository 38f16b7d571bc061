// The character and monitor ROMs from the SD card.
#include <cstring>

#include "frontend/main.h"
#include "machine/mem.h"
#include "platform/platform.h"

uint8_t FONTROM[FONTROM_SIZE];
uint8_t MONITORROM[MONITORROM_SIZE];

namespace {

constexpr const char* DRIVE_C = "C:\\";
constexpr const char* DRIVE_FAT = "fat:\\";
constexpr const char* FONT_PATH = "C:\\cg_rom";

// A line made of parts, cut short rather than overrun (no formatted output on bare metal).
class TLine {
public:
    TLine& operator<<(const char* text) {
        for (; text != nullptr && *text != '\0' && length_ < sizeof(text_) - 1; ++text)
            text_[length_++] = *text;
        text_[length_] = '\0';
        return *this;
    }
    const char* Text() const { return text_; }

private:
    char text_[160] = {};
    uint32_t length_ = 0;
};

// Reads up to size bytes of the file at path into rom; the rest of rom stays as it was.
// A file that exists but cannot be opened is reported and stops start-up.
bool ReadRom(const char* path, uint8_t* rom, int32_t size) {
    const char* reason = nullptr;
    TFileStream* stream = FileStreamOpen(path, &reason);
    if (stream == nullptr) {
        TLine line;
        line << "Cannot open " << path << ": " << (reason != nullptr ? reason : "unknown error");
        ConsoleWindowWriteLn(CONSOLE1, line.Text());
        return false;
    }
    // A short file (or a short read) leaves the rest of the ROM as it was; that is not checked.
    FileStreamRead(stream, rom, size);
    FileStreamFree(stream);
    return true;
}

}  // namespace

bool LOADFONTROM() {
    ConsoleWindowWriteLn(CONSOLE1, "Waiting for C:\\ drive...");
    while (!DirectoryExists(DRIVE_C)) Sleep(100);
    ConsoleWindowWriteLn(CONSOLE1, "C:\\ is ready.");
    if (!FileExists(FONT_PATH)) {
        ConsoleWindowWriteLn(CONSOLE1, "Font file not found.");
        return true;
    }
    ConsoleWindowWriteLn(CONSOLE1, "Loading font file...");
    if (!ReadRom(FONT_PATH, FONTROM, FONTROM_SIZE)) return false;
    ConsoleWindowWriteLn(CONSOLE1, "Font loaded successfully!");
    return true;
}

bool LOADMONITORROM() {
    ConsoleWindowWriteLn(CONSOLE1, "Waiting for drive...");
    while (!DirectoryExists(DRIVE_C) && !DirectoryExists(DRIVE_FAT)) Sleep(100);
    // A fresh look: "C:\" may have gone since the wait ended.
    const char* path = DirectoryExists(DRIVE_C) ? "C:\\mon_rom" : "fat:\\mon_rom";
    ConsoleWindowWriteLn(CONSOLE1, "Drive is ready.");
    if (FileExists(path)) {
        ConsoleWindowWriteLn(CONSOLE1, "Loading monitor ROM file...");
        if (!ReadRom(path, MONITORROM, MONITORROM_SIZE)) return false;
        ConsoleWindowWriteLn(CONSOLE1, "Monitor ROM loaded successfully!");
    } else {
        TLine line;
        line << "Monitor ROM file not found at " << path;
        ConsoleWindowWriteLn(CONSOLE1, line.Text());
    }
    // Zeros when the file was missing or short.
    std::memcpy(MEMORY, MONITORROM, MONITORROM_SIZE);
    return true;
}
