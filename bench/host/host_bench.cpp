// What the window costs per look at a picture that stands still: the 320x200 buffer read and
// compared with what the window shows. And what a screenshot costs, which power-off writes
// before the process may end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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
    THostPicture shown;
    HostFramebufferSnapshot(shown);
    for (auto _ : state) {
        bool changed = true;
        HostFramebufferSnapshot(shown, &changed);
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_SnapshotAndCompare);

// A picture of width x height: glyph-like stripes in the two screen colours.
void BM_WritePng(benchmark::State& state) {
    THostPicture picture;
    picture.width = static_cast<uint32_t>(state.range(0));
    picture.height = static_cast<uint32_t>(state.range(1));
    picture.pixels.resize(size_t{picture.width} * picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = ((i * 2654435761u) >> 13) & 1 ? 0xFFFFFFFFu : 0xFF0000FFu;
    }
    char folder[] = "/tmp/corvane-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string path = std::string(folder) + "/shot.png";
    for (auto _ : state) {
        std::string error;
        if (!HostWritePng(picture, path, &error)) state.SkipWithError(error.c_str());
    }
    unlink(path.c_str());
    rmdir(folder);
}
BENCHMARK(BM_WritePng)->Args({320, 200})->Args({640, 480})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
