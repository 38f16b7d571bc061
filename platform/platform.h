// The services that Corvane takes from the platform it runs on.
//
// One implementation per platform, chosen at link time: platform/host (desktop: SDL2 window, a
// directory or card image as the SD card), platform/rpi (bare-metal Raspberry Pi 3), and the
// fake that the front end's tests link. The program's own code sees nothing else of the machine:
// no OS headers, no exceptions across this interface, no iostream.
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Program entry. The platform brings its services up (the default console and the display's
// framebuffer exist before the call; the SD card's drive "C:\" may appear only later, on the
// platform's own threads) and then calls the program's main routine once, on its main thread.
// Corvane returns only when its start-up stopped on a failure; the result is the exit status.
int Corvane();

// ---------------------------------------------------------------------------------------------
// Console. The default console device is the boot display's console; a window on it receives
// whole lines. Handle -1 means "no window": lines written to it are dropped.
struct TConsoleDevice;
using PConsoleDevice = TConsoleDevice*;

inline constexpr uint32_t CONSOLE_POSITION_FULL = 0;  // one window over the whole desktop
inline constexpr int32_t INVALID_HANDLE_VALUE = -1;

PConsoleDevice ConsoleDeviceGetDefault();  // nullptr when there is none
// -1 when the device is null or already has a window. With makeDefault the window becomes the
// console's default window. The window is drawn at once.
int32_t ConsoleWindowCreate(PConsoleDevice console, uint32_t position, bool makeDefault);
// Shows text (ASCII, without a line end) as one line of the window. 0 on success.
uint32_t ConsoleWindowWriteLn(int32_t handle, const char* text);

// ---------------------------------------------------------------------------------------------
// Framebuffer. The properties record travels both ways: a request into SetProperties, the
// device's current properties out of GetProperties. Every field is 32 bits on every platform:
// a platform grants buffers whose Address fits in 32 bits.
struct TFramebufferProperties {
    uint32_t Flags;
    uint32_t Address;  // first pixel
    uint32_t Size;     // bytes
    uint32_t Pitch;    // bytes from one row to the next
    uint32_t Depth;    // bits per pixel
    uint32_t Order;    // pixel order (0 = a 32-bit word is 0xAARRGGBB)
    uint32_t Mode;     // alpha mode
    uint32_t Format;
    uint32_t PhysicalWidth;
    uint32_t PhysicalHeight;
    uint32_t VirtualWidth;
    uint32_t VirtualHeight;
    uint32_t OffsetX;
    uint32_t OffsetY;
    uint32_t OverscanTop;
    uint32_t OverscanBottom;
    uint32_t OverscanLeft;
    uint32_t OverscanRight;
    uint32_t Rotation;
    uint32_t CursorX;
    uint32_t CursorY;
    uint32_t CursorState;
};
static_assert(sizeof(TFramebufferProperties) == 22 * 4);
using PFRAMEBUFFERPROPERTIES = TFramebufferProperties*;

struct TFramebufferDevice;
using PFramebufferDevice = TFramebufferDevice*;

inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_OPERATION_FAILED = 1627;

PFramebufferDevice FramebufferDeviceGetDefault();  // nullptr when there is no display
// Switches the device to the requested mode. When the mode differs from the current one, the
// old buffer is released, a new one allocated, and the platform's console moves to it (the old
// console and its windows are gone; the new console clears the new buffer). Stored words reach
// the display without any further call.
uint32_t FramebufferDeviceSetProperties(PFramebufferDevice device, PFRAMEBUFFERPROPERTIES properties);
// Fills all 22 fields with the current properties. ERROR_SUCCESS or an error.
uint32_t FramebufferDeviceGetProperties(PFramebufferDevice device, PFRAMEBUFFERPROPERTIES properties);

// ---------------------------------------------------------------------------------------------
// Files on the SD card. Paths are drive paths: "C:\" is the card's root, "C:\cg_rom" a file in it.
bool DirectoryExists(const char* path);  // true once the path names an existing directory
bool FileExists(const char* path);       // true only for a regular file

struct TFileStream;
// Opens an existing file read-only. On failure returns nullptr and sets *reason to a short
// text that says why (static storage).
TFileStream* FileStreamOpen(const char* path, const char** reason);
// Reads up to count bytes from the current position; returns how many arrived (0 at the end or
// on an error).
int32_t FileStreamRead(TFileStream* stream, void* buffer, int32_t count);
void FileStreamFree(TFileStream* stream);  // closes the file; nullptr is allowed

// ---------------------------------------------------------------------------------------------
// Threads, time and chance.
struct TThreadHandle;
inline constexpr uint32_t THREAD_STACK_MIN = 4096;
inline constexpr uint32_t THREAD_STACK_MAX = 4194304;
// Starts body(argument) on a new thread with a stack of stackSize bytes (THREAD_STACK_MIN to
// THREAD_STACK_MAX).
// nullptr when the thread could not be created.
TThreadHandle* ThreadStart(void (*body)(void*), void* argument, uint32_t stackSize);
// Waits until the thread's body has returned, then releases the handle.
void ThreadJoin(TThreadHandle* thread);

void Sleep(uint32_t milliseconds);  // the calling thread sleeps; other threads run
uint64_t GetTickCount64();          // milliseconds since the platform's clock started, monotonic
uint64_t ClockEntropy();            // a value from the clock, to seed the pseudo-random generator
