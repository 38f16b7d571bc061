// A fake platform for the front end's tests: every service of platform/platform.h, scripted and
// recorded in memory. Threads are real (pthreads); everything else is plain data. Safe to call
// from any thread; hooks run on the calling thread without the fake's lock held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

// Everything back to the start state: no console window, no drives or files, a default
// framebuffer device that grants 320x200x32 with pitch 1,280, the clock at 1,000 ms, no hooks.
// Call only while no thread of the program runs.
void Reset();

// --- Console ------------------------------------------------------------------------------------
void SetDefaultConsole(bool present);     // ConsoleDeviceGetDefault: the fake device or nullptr
void SetWindowResult(int32_t handle);     // what ConsoleWindowCreate gives for a non-null device
struct WindowRequest {
    PConsoleDevice device;
    uint32_t position;
    bool makeDefault;
};
std::vector<WindowRequest> WindowRequests();
PConsoleDevice DefaultConsole();               // the fake device itself
std::vector<std::string> Lines(int32_t handle);  // lines written to a handle, in order
size_t LineCount();                               // lines written to any handle

// --- Files ----------------------------------------------------------------------------------------
// DirectoryExists(path) answers false for the first absentTests tests, then present for ever.
void SetDrive(const std::string& path, int absentTests, bool present = true);
// DirectoryExists(path) answers each of answers in turn, then present for ever.
void ScriptDrive(const std::string& path, const std::vector<bool>& answers, bool present);
int DriveTests(const std::string& path);  // how often DirectoryExists(path) was asked
std::vector<std::string> DirectoryTests();  // every DirectoryExists path, in order
void AddFile(const std::string& path, const std::vector<uint8_t>& bytes);
void AddDirectory(const std::string& path);
// FileExists is true, but FileStreamOpen fails with this reason.
void AddUnopenableFile(const std::string& path, const char* reason);
std::vector<std::string> OpenedPaths();   // every FileStreamOpen, failed ones included
std::vector<int32_t> ReadCounts();        // the count of every FileStreamRead
int OpenStreams();                        // streams opened and not yet freed

// --- Framebuffer ----------------------------------------------------------------------------------
struct FramebufferScript {
    bool device = true;                    // FramebufferDeviceGetDefault gives a device
    uint32_t getResult = ERROR_SUCCESS;    // FramebufferDeviceGetProperties's result
    uint32_t width = 320, height = 200;    // reported PhysicalWidth/Height
    uint32_t depth = 32;                   // reported Depth
    uint32_t pitch = 1280;                 // bytes per row of the granted buffer
    bool zeroAddress = false;              // report Address 0 (no buffer after a re-allocation)
};
FramebufferScript& Framebuffer();  // edit before INITFRAMEBUFFER320X200
std::vector<TFramebufferProperties> SetRequests();  // every SetProperties request, as passed
// The buffer granted by the last SetProperties: GUARD bytes, Pitch x height bytes, GUARD bytes,
// all filled with FILL (what the console left). nullptr before any grant.
inline constexpr size_t GUARD = 4096;
inline constexpr uint8_t FILL = 0xA5;
uint8_t* BufferRegion();      // start of the leading guard
size_t BufferRegionSize();
uint32_t BufferAddress();     // pixel (0, 0), below 4 GiB
uint32_t PixelAt(uint32_t x, uint32_t y);  // the word at pixel (x, y) of the granted buffer

// --- Time -----------------------------------------------------------------------------------------
uint64_t Now();
// The n-th GetTickCount64 call (from 0) first moves the clock on by advances[n] ms.
void SetTickAdvances(const std::vector<uint64_t>& advances);
int TickCalls();
std::vector<uint32_t> Sleeps();  // requested milliseconds, in order; each moves the clock on
void OnTick(std::function<void(int call)> hook);      // after the clock moved, before returning
void OnSleep(std::function<void(uint32_t ms, int call)> hook);  // after recording

// --- Threads --------------------------------------------------------------------------------------
void FailThreadStart(bool fail);
std::vector<uint32_t> StackSizes();      // requested stack size of every ThreadStart
// "begin N" when thread N's body starts, "end N" when it returned, "joined N" when ThreadJoin
// gave it back (threads numbered from 1 in start order).
std::vector<std::string> ThreadEvents();
void OnJoin(std::function<void()> hook);  // on the joining thread, before it waits
void WaitUntilEnded(int number);          // until thread number's body has returned

}  // namespace fake
