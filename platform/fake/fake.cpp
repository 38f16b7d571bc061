/*
 * Stands in for the platform in tests. Tests script the answers through the fake namespace:
 * console presence, drives, files, framebuffer shape, tick advances and hooks. The platform
 * interface functions below answer from that script and log each call into state.record, which
 * Snapshot copies out. One mutex guards state; Sleep, GetTickCount64 and ThreadJoin copy their
 * hook under it and run it after releasing it, so a hook may call back into these functions.
 * WaitUntilEnded blocks on the condition variable until a given thread's end is logged, and Reset
 * frees the framebuffer and restores every default.
 */
#include "platform/fake/fake.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/shared/low_memory.h"
#include "platform/shared/thread_start.h"

struct TConsoleDevice {
    int unused;
};
struct TFramebufferDevice {
    int unused;
};
// Each open stream holds its own copy of the file's bytes, so files added after the open do not
// change what it reads.
struct TFileStream {
    std::vector<uint8_t> bytes;
    size_t position;
};
struct TThreadHandle {
    pthread_t thread;
    // Numbered from 1 in start order; the number tags the begin, end and joined events.
    int number;
    void (*body)(void*);
    void* argument;
};

namespace fake {
namespace {

struct TDrive {
    // Scripted DirectoryExists answers, used front first; once empty, every later test answers
    // present.
    std::deque<bool> answers;
    bool present = false;
};

struct TFile {
    enum TKind { Regular, Directory, Unopenable } kind;
    std::vector<uint8_t> bytes;
    // Set only for Unopenable files, and handed back by FileStreamOpen as the reason.
    const char* reason;
};

std::mutex lock;
std::condition_variable ended;
TConsoleDevice consoleDevice;
TFramebufferDevice framebufferDevice;

// What the tests set up, and what the fake recorded for them.
struct TState {
    bool defaultConsole = true;
    int32_t windowResult = 1;
    bool windowCreated = false;

    std::map<std::string, TDrive> drives;
    std::map<std::string, TFile> files;

    TFramebufferScript framebuffer;

    std::vector<uint64_t> tickAdvances;
    std::function<void(int)> onTick;
    std::function<void(uint32_t, int)> onSleep;

    bool failThreadStart = false;
    int threads = 0;
    std::function<void()> onJoin;

    TRecord record;
};

TState state;

void ReleaseBuffer() {
    TBuffer& buffer = state.record.buffer;
    HostUnmapBelow4GiB(buffer.region, buffer.regionSize);
    buffer = TBuffer{};
}

// A buffer whose addresses fit in 32 bits, as every platform grants.
void GrantBuffer(uint32_t pitch, uint32_t height) {
    ReleaseBuffer();
    // The mapping is larger than pitch times height by GUARD on each side and is filled with FILL
    // throughout, so a test can see writes that land outside the rows.
    const size_t size = GUARD + size_t{pitch} * height + GUARD;
    void* region = HostMapBelow4GiB(size);
    if (region == nullptr) {
        std::fprintf(stderr, "fake platform: no framebuffer below 4 GiB\n");
        std::abort();
    }
    TBuffer& buffer = state.record.buffer;
    buffer.region = static_cast<uint8_t*>(region);
    buffer.regionSize = size;
    buffer.pitch = pitch;
    std::memset(buffer.region, FILL, size);
}

void* ThreadMain(void* argument) {
    auto* handle = static_cast<TThreadHandle*>(argument);
    {
        std::lock_guard<std::mutex> guard(lock);
        state.record.threadEvents.push_back("begin " + std::to_string(handle->number));
    }
    handle->body(handle->argument);
    {
        std::lock_guard<std::mutex> guard(lock);
        state.record.threadEvents.push_back("end " + std::to_string(handle->number));
    }
    // Called after the lock is released, so a waiter wakes to find the end event already logged.
    ended.notify_all();
    return nullptr;
}

}  // namespace

void Reset() {
    std::lock_guard<std::mutex> guard(lock);
    ReleaseBuffer();
    // Releases the buffer first, because replacing the record would drop the only pointer to the
    // mapping.
    state = TState{};
}

TRecord Snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    return state.record;
}

uint32_t TBuffer::Address() const {
    // Yields the address just past the leading GUARD bytes, cut to 32 bits; the mapping lies below
    // 4 GiB, so nothing is lost. With no buffer it yields 0.
    return region == nullptr ? 0 : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(region + GUARD));
}
uint32_t TBuffer::PixelAt(uint32_t x, uint32_t y) const {
    uint32_t word;
    // Rows are pitch bytes apart and pixels are 4 bytes; memcpy reads the word whatever its
    // alignment.
    std::memcpy(&word, region + GUARD + size_t{y} * pitch + 4 * size_t{x}, 4);
    return word;
}

void SetDefaultConsole(bool present) {
    std::lock_guard<std::mutex> guard(lock);
    state.defaultConsole = present;
}
void SetWindowResult(int32_t handle) {
    std::lock_guard<std::mutex> guard(lock);
    state.windowResult = handle;
}
PConsoleDevice DefaultConsole() { return &consoleDevice; }

void SetDrive(const std::string& path, int absentTests, bool present) {
    // Queues absentTests false answers ahead of present; for example, SetDrive("x", 2, true) makes
    // DirectoryExists("x") answer false, false, then true from then on.
    ScriptDrive(path, std::vector<bool>(static_cast<size_t>(absentTests), false), present);
}
void ScriptDrive(const std::string& path, const std::vector<bool>& answers, bool present) {
    std::lock_guard<std::mutex> guard(lock);
    TDrive& drive = state.drives[path];
    drive.answers.assign(answers.begin(), answers.end());
    drive.present = present;
}
void AddFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> guard(lock);
    state.files[path] = TFile{TFile::Regular, bytes, nullptr};
}
void AddDirectory(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    state.files[path] = TFile{TFile::Directory, {}, nullptr};
}
void AddUnopenableFile(const std::string& path, const char* reason) {
    std::lock_guard<std::mutex> guard(lock);
    state.files[path] = TFile{TFile::Unopenable, {}, reason};
}

TFramebufferScript& Framebuffer() { return state.framebuffer; }

void SetTickAdvances(const std::vector<uint64_t>& advances) {
    std::lock_guard<std::mutex> guard(lock);
    state.tickAdvances = advances;
}
void OnTick(std::function<void(int)> hook) {
    std::lock_guard<std::mutex> guard(lock);
    state.onTick = std::move(hook);
}
void OnSleep(std::function<void(uint32_t, int)> hook) {
    std::lock_guard<std::mutex> guard(lock);
    state.onSleep = std::move(hook);
}

void FailThreadStart(bool fail) {
    std::lock_guard<std::mutex> guard(lock);
    state.failThreadStart = fail;
}
void OnJoin(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(lock);
    state.onJoin = std::move(hook);
}

void WaitUntilEnded(int number) {
    const std::string event = "end " + std::to_string(number);
    std::unique_lock<std::mutex> guard(lock);
    ended.wait(guard, [&event] {
        const std::vector<std::string>& events = state.record.threadEvents;
        return std::find(events.begin(), events.end(), event) != events.end();
    });
}

}  // namespace fake

using fake::state;

// --- The platform interface ---------------------------------------------------------------------

PConsoleDevice ConsoleDeviceGetDefault() {
    std::lock_guard<std::mutex> guard(fake::lock);
    return state.defaultConsole ? &fake::consoleDevice : nullptr;
}

int32_t ConsoleWindowCreate(PConsoleDevice console, uint32_t position, bool makeDefault) {
    std::lock_guard<std::mutex> guard(fake::lock);
    state.record.windowRequests.push_back({console, position, makeDefault});
    // A null console, or a window already made, gets INVALID_HANDLE_VALUE; the request is logged
    // even so.
    if (console == nullptr || state.windowCreated) return INVALID_HANDLE_VALUE;
    // windowCreated is set only when the scripted result is valid, so after a scripted failure a
    // later create may still succeed.
    state.windowCreated = state.windowResult != INVALID_HANDLE_VALUE;
    return state.windowResult;
}

uint32_t ConsoleWindowWriteLn(int32_t handle, const char* text) {
    std::lock_guard<std::mutex> guard(fake::lock);
    // Lines are logged under their handle even when it is invalid, so tests can see text written
    // to a missing console.
    state.record.lines[handle].emplace_back(text);
    ++state.record.lineCount;
    return handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

PFramebufferDevice FramebufferDeviceGetDefault() {
    std::lock_guard<std::mutex> guard(fake::lock);
    return state.framebuffer.device ? &fake::framebufferDevice : nullptr;
}

uint32_t FramebufferDeviceSetProperties(PFramebufferDevice device, PFRAMEBUFFERPROPERTIES properties) {
    std::lock_guard<std::mutex> guard(fake::lock);
    if (device == nullptr || properties == nullptr) return ERROR_INVALID_PARAMETER;
    state.record.setRequests.push_back(*properties);
    // The buffer takes its size from the script's pitch and height, not from the requested
    // properties; each call frees the previous one.
    fake::GrantBuffer(state.framebuffer.pitch, state.framebuffer.height);
    return ERROR_SUCCESS;
}

uint32_t FramebufferDeviceGetProperties(PFramebufferDevice device, PFRAMEBUFFERPROPERTIES properties) {
    std::lock_guard<std::mutex> guard(fake::lock);
    if (device == nullptr || properties == nullptr) return ERROR_INVALID_PARAMETER;
    if (state.framebuffer.getResult != ERROR_SUCCESS) return state.framebuffer.getResult;
    const fake::TFramebufferScript& fb = state.framebuffer;
    TFramebufferProperties reply = {};
    // With zeroAddress set, Address is 0, which makes Pitch and Size 0 as well. Otherwise, with a
    // pitch of 1280 and a height of 200, Size is 256,000.
    reply.Address = fb.zeroAddress ? 0 : state.record.buffer.Address();
    reply.Pitch = reply.Address == 0 ? 0 : fb.pitch;
    reply.Size = reply.Pitch * fb.height;
    reply.Depth = fb.depth;
    reply.PhysicalWidth = fb.width;
    reply.PhysicalHeight = fb.height;
    reply.VirtualWidth = fb.width;
    reply.VirtualHeight = fb.height;
    *properties = reply;
    return ERROR_SUCCESS;
}

bool DirectoryExists(const char* path) {
    std::lock_guard<std::mutex> guard(fake::lock);
    state.record.directoryTests.emplace_back(path);
    auto drive = state.drives.find(path);
    // A scripted drive takes precedence over a file of the same path.
    if (drive != state.drives.end()) {
        fake::TDrive& d = drive->second;
        ++state.record.driveTests[drive->first];
        if (d.answers.empty()) return d.present;
        const bool answer = d.answers.front();
        d.answers.pop_front();
        return answer;
    }
    auto file = state.files.find(path);
    return file != state.files.end() && file->second.kind == fake::TFile::Directory;
}

bool FileExists(const char* path) {
    std::lock_guard<std::mutex> guard(fake::lock);
    auto file = state.files.find(path);
    return file != state.files.end() && file->second.kind != fake::TFile::Directory;
}

TFileStream* FileStreamOpen(const char* path, const char** reason) {
    std::lock_guard<std::mutex> guard(fake::lock);
    state.record.openedPaths.emplace_back(path);
    auto file = state.files.find(path);
    const char* why = nullptr;
    // Reasons are chosen in this order: a missing path, then a directory, then the script's own
    // reason for an unopenable file.
    if (file == state.files.end())
        why = "No such file or directory";
    else if (file->second.kind == fake::TFile::Directory)
        why = "Is a directory";
    else if (file->second.kind == fake::TFile::Unopenable)
        why = file->second.reason;
    if (why != nullptr) {
        if (reason != nullptr) *reason = why;
        return nullptr;
    }
    // Only a successful open is counted; FileStreamFree undoes the count, so a nonzero openStreams
    // at the end means a stream was left open.
    ++state.record.openStreams;
    return new TFileStream{file->second.bytes, 0};
}

int32_t FileStreamRead(TFileStream* stream, void* buffer, int32_t count) {
    std::lock_guard<std::mutex> guard(fake::lock);
    // Every request is logged, including those with a null stream or a count of zero or less,
    // which read nothing and return 0.
    state.record.readCounts.push_back(count);
    if (stream == nullptr || count <= 0) return 0;
    // Reads no more than what is left past position, so at the end of the file it returns 0.
    const size_t n = std::min(static_cast<size_t>(count), stream->bytes.size() - stream->position);
    if (n > 0) std::memcpy(buffer, stream->bytes.data() + stream->position, n);
    stream->position += n;
    return static_cast<int32_t>(n);
}

void FileStreamFree(TFileStream* stream) {
    if (stream == nullptr) return;
    std::lock_guard<std::mutex> guard(fake::lock);
    --state.record.openStreams;
    delete stream;
}

TThreadHandle* ThreadStart(void (*body)(void*), void* argument, uint32_t stackSize) {
    std::unique_lock<std::mutex> guard(fake::lock);
    state.record.stackSizes.push_back(stackSize);
    // A scripted failure still logs the stack size but creates no thread and uses no number.
    if (state.failThreadStart) return nullptr;
    auto* handle = new TThreadHandle{{}, ++state.threads, body, argument};
    // ThreadMain takes the same lock to log its begin, so the lock is let go before the thread
    // starts.
    guard.unlock();
    if (!HostThreadCreate(handle->thread, &fake::ThreadMain, handle, stackSize)) {
        delete handle;
        return nullptr;
    }
    return handle;
}

void ThreadJoin(TThreadHandle* thread) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(fake::lock);
        hook = state.onJoin;
    }
    // The hook runs before the join, while the thread may still be running.
    if (hook) hook();
    pthread_join(thread->thread, nullptr);
    {
        std::lock_guard<std::mutex> guard(fake::lock);
        state.record.threadEvents.push_back("joined " + std::to_string(thread->number));
    }
    delete thread;
}

void Sleep(uint32_t milliseconds) {
    std::function<void(uint32_t, int)> hook;
    int call;
    {
        std::lock_guard<std::mutex> guard(fake::lock);
        // The hook gets the index of this call, counted from 0, along with the time asked for; the
        // fake clock moves on by that time without any real waiting.
        call = static_cast<int>(state.record.sleeps.size());
        state.record.sleeps.push_back(milliseconds);
        state.record.now += milliseconds;
        hook = state.onSleep;
    }
    if (hook) hook(milliseconds, call);
    sched_yield();  // a free-running screen thread should not starve the test
}

uint64_t GetTickCount64() {
    std::function<void(int)> hook;
    int call;
    uint64_t now;
    {
        std::lock_guard<std::mutex> guard(fake::lock);
        call = state.record.tickCalls++;
        // Call k adds tickAdvances[k] to the clock; once the list runs out, the clock stays put.
        // For example, with advances {5, 10} and now at 0, successive calls return 5, 15, 15.
        if (static_cast<size_t>(call) < state.tickAdvances.size()) state.record.now += state.tickAdvances[call];
        now = state.record.now;
        hook = state.onTick;
    }
    if (hook) hook(call);
    return now;
}

// A fixed value, so anything seeded from it behaves the same on every run.
uint64_t ClockEntropy() { return 0x5EED; }
