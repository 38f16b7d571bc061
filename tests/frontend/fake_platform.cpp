#include "tests/frontend/fake_platform.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

// The device structs only need distinct addresses: pointers to consoleDevice and framebufferDevice
// are the handles given out.
struct TConsoleDevice {
    int unused;
};
struct TFramebufferDevice {
    int unused;
};
// Holds its own copy of the file's bytes, made at open, so changing or replacing the scripted file
// later does not affect a stream already open.
struct TFileStream {
    std::vector<uint8_t> bytes;
    size_t position;
};
// number is the 1-based order in which threads were started, and it names the thread in the "begin
// N", "end N" and "joined N" events.
struct TThreadHandle {
    pthread_t thread;
    int number;
    void (*body)(void*);
    void* argument;
};

namespace fake {
namespace {

// DirectoryExists consumes answers from the front; once they run out, present answers every later
// test, and tests counts every test of the path.
struct Drive {
    std::deque<bool> answers;
    bool present = false;
    int tests = 0;
};

struct File {
    enum Kind { Regular, Directory, Unopenable } kind;
    std::vector<uint8_t> bytes;
    // Only Unopenable files use reason, which FileStreamOpen hands back as the failure text.
    const char* reason;
};

// Guards state and is also the mutex that the ended condition waits on.
std::mutex lock;
std::condition_variable ended;
TConsoleDevice consoleDevice;
TFramebufferDevice framebufferDevice;

// The default member values are what each test sees after Reset.
struct State {
    bool defaultConsole = true;
    // ConsoleWindowCreate gives out windowResult; once a valid handle has been given,
    // windowCreated makes every later create fail.
    int32_t windowResult = 1;
    bool windowCreated = false;
    std::vector<WindowRequest> windowRequests;
    std::map<int32_t, std::vector<std::string>> lines;
    size_t lineCount = 0;

    std::map<std::string, Drive> drives;
    std::map<std::string, File> files;
    std::vector<std::string> directoryTests;
    std::vector<std::string> opened;
    std::vector<int32_t> readCounts;
    int openStreams = 0;

    FramebufferScript framebuffer;
    std::vector<TFramebufferProperties> setRequests;
    // region is the whole mapping, guard bands included, and the buffer proper starts GUARD bytes
    // into it.
    uint8_t* region = nullptr;
    size_t regionSize = 0;
    uint32_t regionPitch = 0;

    // The fake clock in milliseconds, starting at 1000, moved only by Sleep and by tickAdvances.
    uint64_t now = 1000;
    std::vector<uint64_t> tickAdvances;
    int tickCalls = 0;
    std::vector<uint32_t> sleeps;
    std::function<void(int)> onTick;
    std::function<void(uint32_t, int)> onSleep;

    bool failThreadStart = false;
    int threads = 0;
    std::vector<uint32_t> stackSizes;
    std::vector<std::string> threadEvents;
    std::function<void()> onJoin;
};

State state;

// Callers already hold lock; both Reset and GrantBuffer call this under it.
void ReleaseBuffer() {
    if (state.region != nullptr) munmap(state.region, state.regionSize);
    state.region = nullptr;
    state.regionSize = 0;
    state.regionPitch = 0;
}

// Anonymous memory whose addresses fit in 32 bits; MAP_FAILED when there is none.
void* MapBelow4GiB(size_t size) {
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS;
    // A 32-bit process can only get addresses that fit in 32 bits, so a plain mapping does.
    if constexpr (sizeof(void*) <= 4) {
        return mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
    } else {
#ifdef MAP_32BIT
        void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags | MAP_32BIT, -1, 0);
#else
        // Only a hint: the kernel may place the mapping elsewhere, which is checked below.
        void* region = mmap(reinterpret_cast<void*>(uintptr_t{0x40000000}), size, PROT_READ | PROT_WRITE,
                            flags, -1, 0);
#endif
        // Keeps a mapping only if its last byte is below 4 GiB. For example, one placed at
        // 0xFFFFF000 with size 0x2000 would end at 0x100001000 and is given back.
        if (region != MAP_FAILED && reinterpret_cast<uintptr_t>(region) + size > (uint64_t{1} << 32)) {
            munmap(region, size);
            return MAP_FAILED;
        }
        return region;
    }
}

// A buffer whose addresses fit in 32 bits, as every platform grants.
void GrantBuffer(uint32_t pitch, uint32_t height) {
    // Each grant replaces the previous buffer, so any address obtained before now points into
    // memory that has been given back.
    ReleaseBuffer();
    // The buffer is pitch times height bytes with a GUARD band on each side; pitch 4096 and height
    // 768 give 3 MiB plus two bands.
    const size_t size = GUARD + size_t{pitch} * height + GUARD;
    void* region = MapBelow4GiB(size);
    if (region == MAP_FAILED) {
        std::fprintf(stderr, "fake platform: no framebuffer below 4 GiB\n");
        // Without a buffer that fits in 32 bits nothing can be reported through the Address field,
        // so the whole test process stops here.
        std::abort();
    }
    state.region = static_cast<uint8_t*>(region);
    state.regionSize = size;
    state.regionPitch = pitch;
    // Every byte starts as FILL, guard bands included, so bytes that were never written can be
    // told apart from drawn ones.
    std::memset(state.region, FILL, size);
}

void* ThreadMain(void* argument) {
    auto* handle = static_cast<TThreadHandle*>(argument);
    {
        std::lock_guard<std::mutex> guard(lock);
        state.threadEvents.push_back("begin " + std::to_string(handle->number));
    }
    // The body runs without lock held, so it may call the platform functions and accessors, which
    // take the lock themselves.
    handle->body(handle->argument);
    {
        std::lock_guard<std::mutex> guard(lock);
        state.threadEvents.push_back("end " + std::to_string(handle->number));
    }
    // Notifies only after "end N" is recorded, so the predicate in WaitUntilEnded finds it when it
    // wakes.
    ended.notify_all();
    return nullptr;
}

}  // namespace

void Reset() {
    std::lock_guard<std::mutex> guard(lock);
    // Unmaps before the assignment, since State{} would drop the pointer without unmapping; the
    // assignment also clears every hook and script.
    ReleaseBuffer();
    state = State{};
}

void SetDefaultConsole(bool present) {
    std::lock_guard<std::mutex> guard(lock);
    state.defaultConsole = present;
}
void SetWindowResult(int32_t handle) {
    std::lock_guard<std::mutex> guard(lock);
    state.windowResult = handle;
}
std::vector<WindowRequest> WindowRequests() {
    std::lock_guard<std::mutex> guard(lock);
    return state.windowRequests;
}
PConsoleDevice DefaultConsole() { return &consoleDevice; }
std::vector<std::string> Lines(int32_t handle) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = state.lines.find(handle);
    return found == state.lines.end() ? std::vector<std::string>{} : found->second;
}
size_t LineCount() {
    std::lock_guard<std::mutex> guard(lock);
    return state.lineCount;
}

// Scripts absentTests false answers, then present from then on. For example, SetDrive("A:", 2,
// true) answers false, false, then true for every later test.
void SetDrive(const std::string& path, int absentTests, bool present) {
    ScriptDrive(path, std::vector<bool>(static_cast<size_t>(absentTests), false), present);
}
void ScriptDrive(const std::string& path, const std::vector<bool>& answers, bool present) {
    std::lock_guard<std::mutex> guard(lock);
    Drive& drive = state.drives[path];
    drive.answers.assign(answers.begin(), answers.end());
    drive.present = present;
}
int DriveTests(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = state.drives.find(path);
    return found == state.drives.end() ? 0 : found->second.tests;
}
void AddFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> guard(lock);
    state.files[path] = File{File::Regular, bytes, nullptr};
}
void AddDirectory(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    state.files[path] = File{File::Directory, {}, nullptr};
}
void AddUnopenableFile(const std::string& path, const char* reason) {
    std::lock_guard<std::mutex> guard(lock);
    state.files[path] = File{File::Unopenable, {}, reason};
}
std::vector<std::string> DirectoryTests() {
    std::lock_guard<std::mutex> guard(lock);
    return state.directoryTests;
}
std::vector<std::string> OpenedPaths() {
    std::lock_guard<std::mutex> guard(lock);
    return state.opened;
}
std::vector<int32_t> ReadCounts() {
    std::lock_guard<std::mutex> guard(lock);
    return state.readCounts;
}
int OpenStreams() {
    std::lock_guard<std::mutex> guard(lock);
    return state.openStreams;
}

// Returns the script itself for the test to edit in place, without taking lock.
FramebufferScript& Framebuffer() { return state.framebuffer; }
std::vector<TFramebufferProperties> SetRequests() {
    std::lock_guard<std::mutex> guard(lock);
    return state.setRequests;
}
uint8_t* BufferRegion() {
    std::lock_guard<std::mutex> guard(lock);
    return state.region;
}
size_t BufferRegionSize() {
    std::lock_guard<std::mutex> guard(lock);
    return state.regionSize;
}
uint32_t BufferAddress() {
    std::lock_guard<std::mutex> guard(lock);
    // The 32-bit cast keeps the whole address because GrantBuffer only keeps mappings below 4 GiB;
    // the address skips the leading guard band.
    return state.region == nullptr ? 0 : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(state.region + GUARD));
}
uint32_t PixelAt(uint32_t x, uint32_t y) {
    std::lock_guard<std::mutex> guard(lock);
    uint32_t word;
    // Reads one 4-byte pixel at the granted pitch: x 2, y 1 and pitch 4096 read at offset GUARD +
    // 4096 + 8. memcpy does not depend on how the address is aligned.
    std::memcpy(&word, state.region + GUARD + size_t{y} * state.regionPitch + 4 * size_t{x}, 4);
    return word;
}

uint64_t Now() {
    std::lock_guard<std::mutex> guard(lock);
    return state.now;
}
void SetTickAdvances(const std::vector<uint64_t>& advances) {
    std::lock_guard<std::mutex> guard(lock);
    state.tickAdvances = advances;
}
int TickCalls() {
    std::lock_guard<std::mutex> guard(lock);
    return state.tickCalls;
}
std::vector<uint32_t> Sleeps() {
    std::lock_guard<std::mutex> guard(lock);
    return state.sleeps;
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
std::vector<uint32_t> StackSizes() {
    std::lock_guard<std::mutex> guard(lock);
    return state.stackSizes;
}
std::vector<std::string> ThreadEvents() {
    std::lock_guard<std::mutex> guard(lock);
    return state.threadEvents;
}
void OnJoin(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(lock);
    state.onJoin = std::move(hook);
}

void WaitUntilEnded(int number) {
    const std::string event = "end " + std::to_string(number);
    std::unique_lock<std::mutex> guard(lock);
    // The predicate is checked before any wait, so a thread that has already ended returns at
    // once.
    ended.wait(guard, [&event] {
        return std::find(state.threadEvents.begin(), state.threadEvents.end(), event) != state.threadEvents.end();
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
    // Every request is recorded, refused ones included. A null console, or a window already handed
    // out, gets INVALID_HANDLE_VALUE; a scripted invalid windowResult leaves windowCreated false,
    // so later calls try again.
    state.windowRequests.push_back({console, position, makeDefault});
    if (console == nullptr || state.windowCreated) return INVALID_HANDLE_VALUE;
    state.windowCreated = state.windowResult != INVALID_HANDLE_VALUE;
    return state.windowResult;
}

uint32_t ConsoleWindowWriteLn(int32_t handle, const char* text) {
    std::lock_guard<std::mutex> guard(fake::lock);
    // Text is stored under its handle even for INVALID_HANDLE_VALUE, which then answers
    // ERROR_INVALID_PARAMETER.
    state.lines[handle].emplace_back(text);
    ++state.lineCount;
    return handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

PFramebufferDevice FramebufferDeviceGetDefault() {
    std::lock_guard<std::mutex> guard(fake::lock);
    return state.framebuffer.device ? &fake::framebufferDevice : nullptr;
}

uint32_t FramebufferDeviceSetProperties(PFramebufferDevice device, PFRAMEBUFFERPROPERTIES properties) {
    std::lock_guard<std::mutex> guard(fake::lock);
    if (device == nullptr || properties == nullptr) return ERROR_INVALID_PARAMETER;
    state.setRequests.push_back(*properties);
    // The buffer takes its size from the script's pitch and height, not from the request.
    fake::GrantBuffer(state.framebuffer.pitch, state.framebuffer.height);
    return ERROR_SUCCESS;
}

uint32_t FramebufferDeviceGetProperties(PFramebufferDevice device, PFRAMEBUFFERPROPERTIES properties) {
    std::lock_guard<std::mutex> guard(fake::lock);
    if (device == nullptr || properties == nullptr) return ERROR_INVALID_PARAMETER;
    // A scripted failure is returned before anything is written to properties.
    if (state.framebuffer.getResult != ERROR_SUCCESS) return state.framebuffer.getResult;
    const fake::FramebufferScript& fb = state.framebuffer;
    TFramebufferProperties reply = {};
    reply.Address = fb.zeroAddress || state.region == nullptr
                        ? 0
                        : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(state.region + fake::GUARD));
    // A zero address, whether scripted or from no buffer yet, makes Pitch and Size zero as well;
    // the virtual size always equals the physical size.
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
    state.directoryTests.emplace_back(path);
    auto drive = state.drives.find(path);
    // A scripted drive takes precedence over a file entry at the same path.
    if (drive != state.drives.end()) {
        fake::Drive& d = drive->second;
        ++d.tests;
        if (d.answers.empty()) return d.present;
        const bool answer = d.answers.front();
        d.answers.pop_front();
        return answer;
    }
    auto file = state.files.find(path);
    return file != state.files.end() && file->second.kind == fake::File::Directory;
}

bool FileExists(const char* path) {
    std::lock_guard<std::mutex> guard(fake::lock);
    auto file = state.files.find(path);
    return file != state.files.end() && file->second.kind != fake::File::Directory;
}

TFileStream* FileStreamOpen(const char* path, const char** reason) {
    std::lock_guard<std::mutex> guard(fake::lock);
    // The path is recorded before the lookup, so failed opens appear in OpenedPaths too.
    state.opened.emplace_back(path);
    auto file = state.files.find(path);
    const char* why = nullptr;
    // Failure reasons are checked in this order: missing, directory, then the reason scripted for
    // an unopenable file. A null reason pointer is simply not written.
    if (file == state.files.end())
        why = "No such file or directory";
    else if (file->second.kind == fake::File::Directory)
        why = "Is a directory";
    else if (file->second.kind == fake::File::Unopenable)
        why = file->second.reason;
    if (why != nullptr) {
        if (reason != nullptr) *reason = why;
        return nullptr;
    }
    ++state.openStreams;
    return new TFileStream{file->second.bytes, 0};
}

int32_t FileStreamRead(TFileStream* stream, void* buffer, int32_t count) {
    std::lock_guard<std::mutex> guard(fake::lock);
    // Every count is recorded, zero and negative ones included, even though those read nothing.
    state.readCounts.push_back(count);
    if (stream == nullptr || count <= 0) return 0;
    // Reads at most what is left: with 10 bytes, position 8 and count 4, n is 2; at the end n is 0
    // and 0 is returned.
    const size_t n = std::min(static_cast<size_t>(count), stream->bytes.size() - stream->position);
    if (n > 0) std::memcpy(buffer, stream->bytes.data() + stream->position, n);
    stream->position += n;
    return static_cast<int32_t>(n);
}

void FileStreamFree(TFileStream* stream) {
    if (stream == nullptr) return;
    std::lock_guard<std::mutex> guard(fake::lock);
    --state.openStreams;
    delete stream;
}

TThreadHandle* ThreadStart(void (*body)(void*), void* argument, uint32_t stackSize) {
    std::unique_lock<std::mutex> guard(fake::lock);
    // The stack size is recorded even when the start is scripted to fail.
    state.stackSizes.push_back(stackSize);
    if (state.failThreadStart) return nullptr;
    auto* handle = new TThreadHandle{{}, ++state.threads, body, argument};
    // The lock is released before pthread_create because ThreadMain takes it at once, and so does
    // anything the new thread's body calls.
    guard.unlock();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Requests below the host's minimum are raised to it, so stackSize 0 gets PTHREAD_STACK_MIN.
    pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    const int error = pthread_create(&handle->thread, &attributes, &fake::ThreadMain, handle);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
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
    // The hook runs before the join and without lock, so it can, for example, let the thread's
    // body finish or inspect the events.
    if (hook) hook();
    pthread_join(thread->thread, nullptr);
    {
        std::lock_guard<std::mutex> guard(fake::lock);
        // For a given thread, "joined N" always follows its "end N", since pthread_join waits for
        // ThreadMain to return.
        state.threadEvents.push_back("joined " + std::to_string(thread->number));
    }
    delete thread;
}

void Sleep(uint32_t milliseconds) {
    std::function<void(uint32_t, int)> hook;
    int call;
    {
        std::lock_guard<std::mutex> guard(fake::lock);
        // call is the 0-based index of this sleep, handed to the hook.
        call = static_cast<int>(state.sleeps.size());
        state.sleeps.push_back(milliseconds);
        state.now += milliseconds;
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
        call = state.tickCalls++;
        // The call-th advance, counted from 0, is added before now is read; calls past the end of
        // the list leave the clock where it is.
        if (static_cast<size_t>(call) < state.tickAdvances.size()) state.now += state.tickAdvances[call];
        now = state.now;
        hook = state.onTick;
    }
    if (hook) hook(call);
    return now;
}

// A fixed value, so Randomize seeds the same sequence on every run.
uint64_t ClockEntropy() { return 0x5EED; }
