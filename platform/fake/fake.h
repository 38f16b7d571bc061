// The tests' platform: every service of platform/platform.h, scripted and recorded in memory.
// Threads are real (started as the desktop starts them); everything else is plain data. Safe to
// call from any thread; hooks run on the calling thread without the fake's lock held. What was
// recorded is read back as a whole, copied under the lock by Snapshot().
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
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
struct TWindowRequest {
    PConsoleDevice device;
    uint32_t position;
    bool makeDefault;
};
PConsoleDevice DefaultConsole();  // the fake device itself

// --- Files ----------------------------------------------------------------------------------------
// DirectoryExists(path) answers false for the first absentTests tests, then present for ever.
void SetDrive(const std::string& path, int absentTests, bool present = true);
// DirectoryExists(path) answers each of answers in turn, then present for ever.
void ScriptDrive(const std::string& path, const std::vector<bool>& answers, bool present);
void AddFile(const std::string& path, const std::vector<uint8_t>& bytes);
void AddDirectory(const std::string& path);
// FileExists is true, but FileStreamOpen fails with this reason.
void AddUnopenableFile(const std::string& path, const char* reason);

// --- Framebuffer ----------------------------------------------------------------------------------
struct TFramebufferScript {
    bool device = true;                    // FramebufferDeviceGetDefault gives a device
    uint32_t getResult = ERROR_SUCCESS;    // FramebufferDeviceGetProperties's result
    uint32_t width = 320, height = 200;    // reported PhysicalWidth/Height
    uint32_t depth = 32;                   // reported Depth
    uint32_t pitch = 1280;                 // bytes per row of the granted buffer
    bool zeroAddress = false;              // report Address 0 (no buffer after a re-allocation)
};
TFramebufferScript& Framebuffer();  // edit before INITFRAMEBUFFER320X200
inline constexpr size_t GUARD = 4096;
inline constexpr uint8_t FILL = 0xA5;
// The buffer granted by the last SetProperties: GUARD bytes, Pitch x height bytes, GUARD bytes,
// all filled with FILL at the grant (what the console left). It stays mapped until the next
// grant or Reset.
struct TBuffer {
    uint8_t* region = nullptr;  // start of the leading guard; nullptr before any grant
    size_t regionSize = 0;
    uint32_t pitch = 0;
    uint32_t Address() const;                        // pixel (0, 0), below 4 GiB; 0 before any grant
    uint32_t PixelAt(uint32_t x, uint32_t y) const;  // the word at pixel (x, y)
};

// --- Time -----------------------------------------------------------------------------------------
// The n-th GetTickCount64 call (from 0) first moves the clock on by advances[n] ms.
void SetTickAdvances(const std::vector<uint64_t>& advances);
void OnTick(std::function<void(int call)> hook);      // after the clock moved, before returning
void OnSleep(std::function<void(uint32_t ms, int call)> hook);  // after recording

// --- Threads --------------------------------------------------------------------------------------
void FailThreadStart(bool fail);
void OnJoin(std::function<void()> hook);  // on the joining thread, before it waits
void WaitUntilEnded(int number);          // until thread number's body has returned

// --- What was recorded ----------------------------------------------------------------------------
struct TRecord {
    // Console
    std::vector<TWindowRequest> windowRequests;
    std::map<int32_t, std::vector<std::string>> lines;  // lines written to each handle, in order
    size_t lineCount = 0;                                // lines written to any handle
    // Files
    std::map<std::string, int> driveTests;     // how often DirectoryExists asked of each scripted drive
    std::vector<std::string> directoryTests;   // every DirectoryExists path, in order
    std::vector<std::string> openedPaths;      // every FileStreamOpen, failed ones included
    std::vector<int32_t> readCounts;           // the count of every FileStreamRead
    int openStreams = 0;                       // streams opened and not yet freed
    // Framebuffer
    std::vector<TFramebufferProperties> setRequests;  // every SetProperties request, as passed
    TBuffer buffer;
    // Time
    uint64_t now = 1000;           // the clock, in ms
    int tickCalls = 0;             // GetTickCount64 calls
    std::vector<uint32_t> sleeps;  // requested milliseconds, in order; each moved the clock on
    // Threads
    std::vector<uint32_t> stackSizes;  // requested stack size of every ThreadStart
    // "begin N" when thread N's body started, "end N" when it returned, "joined N" when
    // ThreadJoin gave it back (threads numbered from 1 in start order).
    std::vector<std::string> threadEvents;
};
TRecord Snapshot();  // a copy of everything recorded so far, taken at one instant

}  // namespace fake
