// The console on the desktop is the terminal: each line of the one window goes to standard
// output at once. The framebuffer's mode switch replaces the console (console_internal.h), which
// ends its window: lines to the old handle are dropped from then on.
//
// Lines bypass stdio: a line is either with the kernel or still in its write, never in a buffer,
// so power-off can end the process at once without flushing, and no stdio lock is held while a
// write is stuck on a reader that stopped reading.
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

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
    std::string line(text);
    line += '\n';
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ERROR_OPERATION_FAILED;
        done += static_cast<size_t>(n);
    }
    return ERROR_SUCCESS;
}

void HostConsoleReplace() {
    std::lock_guard<std::mutex> guard(console.lock);
    console.window = INVALID_HANDLE_VALUE;
}
