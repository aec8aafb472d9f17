// The terminal presenter converts frame after frame on threads it keeps:
// a thread started for every frame costs more CPU than the frame's own
// conversion (splash bounces for minutes at 60 frames a second).

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

#include "gfx/gfx.h"
#include "gfx/term_view.h"

namespace {

std::atomic<int> threadsStarted{0};

}  // namespace

// Every thread of this test program starts here first, libchafa's and
// GLib's as well.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    ++threadsStarted;
    return next(thread, attr, start, arg);
}

namespace {

TEST(TermViewThreads, FramesAfterTheFirstStartNoThread) {
    gfx::SetPresent(nullptr);
    gfx::Initialise();
    const gfx::Palette palette = gfx::CurrentPalette();
    for (termview::Mode mode :
         {termview::kColors16, termview::kColors256, termview::kTrueColor, termview::kSixel, termview::kKitty}) {
        SCOPED_TRACE(termview::ModeName(mode));
        termview::Shown shown;
        std::string out;
        gfx::ClearScreen(1);
        termview::RenderPicture(gfx::Screen(), palette, {120, 45, 1080, 900}, mode, shown, out);
        const int before = threadsStarted;
        for (int frame = 0; frame < 8; ++frame) {
            // A panel that moves, as in the bounce: every frame differs.
            gfx::ClearScreen(1);
            gfx::Line(20 + frame * 10, 40, 400 + frame * 10, 300, 14);
            out.clear();
            termview::RenderPicture(gfx::Screen(), palette, {120, 45, 1080, 900}, mode, shown, out, frame % 2 == 1);
            ASSERT_FALSE(out.empty());
        }
        EXPECT_EQ(threadsStarted - before, 0);
    }
}

}  // namespace
