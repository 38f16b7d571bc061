// The console on the desktop is the terminal: each line of the one window goes to standard
// output at once. The framebuffer's mode switch replaces the console (console_internal.h), which
// ends its window: lines to the old handle are dropped from then on.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/host/console_internal.h"
#include "platform/platform.h"

struct TConsoleDevice {
    std::mutex lock;
    int32_t window = INVALID_HANDLE_VALUE;  // the open window's handle, or none
    int32_t lastHandle = 0;                 // handles are never reused
};

namespace {
TConsoleDevice console;
}  // namespace

PConsoleDevice ConsoleDeviceGetDefault() { return &console; }

int32_t ConsoleWindowCreate(PConsoleDevice device, uint32_t position, bool makeDefault) {
    (void)makeDefault;  // the one window is always the default
    if (device == nullptr || position != CONSOLE_POSITION_FULL) return INVALID_HANDLE_VALUE;
    std::lock_guard<std::mutex> guard(device->lock);
    if (device->window != INVALID_HANDLE_VALUE || device->lastHandle == INT32_MAX) {
        return INVALID_HANDLE_VALUE;
    }
    device->window = ++device->lastHandle;
    return device->window;
}

uint32_t ConsoleWindowWriteLn(int32_t handle, const char* text) {
    if (text == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(console.lock);
    if (handle == INVALID_HANDLE_VALUE || handle != console.window) return ERROR_INVALID_PARAMETER;
    const bool written = std::fputs(text, stdout) >= 0 && std::fputc('\n', stdout) != EOF;
    return std::fflush(stdout) == 0 && written ? ERROR_SUCCESS : ERROR_OPERATION_FAILED;
}

void HostConsoleReplace() {
    std::lock_guard<std::mutex> guard(console.lock);
    console.window = INVALID_HANDLE_VALUE;
}
