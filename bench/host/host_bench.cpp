// What the window costs per look at a picture that stands still: the 320x200 buffer read and
// compared with what the window shows.
#include <benchmark/benchmark.h>

#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

void BM_SnapshotAndCompare(benchmark::State& state) {
    HostFramebufferInit(640, 480);
    TFramebufferProperties p{};
    p.PhysicalWidth = p.VirtualWidth = 320;
    p.PhysicalHeight = p.VirtualHeight = 200;
    p.Depth = 32;
    FramebufferDeviceSetProperties(FramebufferDeviceGetDefault(), &p);
    HostPicture shown;
    HostFramebufferSnapshot(shown);
    for (auto _ : state) {
        bool changed = true;
        HostFramebufferSnapshot(shown, &changed);
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_SnapshotAndCompare);

}  // namespace

BENCHMARK_MAIN();
