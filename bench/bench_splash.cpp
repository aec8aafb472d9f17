// splash's title sequence on the recording host, where presenting costs
// nothing: CPU time per presented frame and scroll steps per CPU second,
// next to a bare copy of the 640 x 480 picture per frame (the least any
// host does) and the 60 Hz frame time a window waits for anyway.

#include <time.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/record_host.h"
#include "intro/intro.h"
#include "platform/keys.h"

namespace {

constexpr int kBounceFrames = 20'000;  // the key that ends the bounce arrives here

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main() {
    record::Start(kBounceFrames * 2);
    record::KeyAtFrame(kBounceFrames, key::Enter);
    double start = CpuSeconds();
    record::RunResult result = record::Run([] { intro::RunIntro(1); });
    double spent = CpuSeconds() - start;
    int frames = record::Frames();
    if (result.outcome != record::Outcome::Exited || frames < kBounceFrames) {
        std::printf("splash: the title sequence did not run to its end (%d frames)\n", frames);
        return 1;
    }

    // The reference, side by side: one copy of the whole picture per frame.
    static gfx::Pixels copy;
    volatile uint8_t sink = 0;
    start = CpuSeconds();
    for (int i = 0; i < frames; ++i) {
        std::memcpy(copy.data(), gfx::Screen().data(), copy.size());
        sink = sink + copy[size_t(i) % copy.size()];
    }
    double copying = CpuSeconds() - start;

    std::printf("splash on the recording host, %d frames (one scroll step each):\n", frames);
    std::printf("  title sequence: CPU per frame        %9.2f us   %10.0f scroll steps / s\n",
                spent / frames * 1e6, frames / spent);
    std::printf("  copy of the picture (ref.)           %9.2f us   %10.0f frames / s\n", copying / frames * 1e6,
                frames / copying);
    std::printf("  60 Hz display (ref.)                 %9.2f us   %10d frames / s\n\n", 1e6 / 60, 60);
    return 0;
}
