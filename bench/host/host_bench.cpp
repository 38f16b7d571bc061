// What the window costs per look at the picture: the copy of the 320x200 buffer and the
// comparison with what it shows.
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
    HostPicture shown, next;
    HostFramebufferSnapshot(shown);
    for (auto _ : state) {
        HostFramebufferSnapshot(next);
        benchmark::DoNotOptimize(next.pixels == shown.pixels);
    }
}
BENCHMARK(BM_SnapshotAndCompare);

}  // namespace

BENCHMARK_MAIN();
