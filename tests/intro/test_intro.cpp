// The title sequence on the recording host: the title picture, the bounce
// that ends on a waiting key, the wipe, the countdown and the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/png.h"
#include "gfx/record_host.h"
#include "intro/intro.h"
#include "platform/keys.h"
#include "platform/pc.h"

namespace {

using gfx::kWidth;
// Pictures live on the heap: a handful of them would strain the stack.
using Picture = std::vector<uint8_t>;
Picture Shown() { return Picture(gfx::Screen().begin(), gfx::Screen().end()); }

const std::string kGolden = std::string(KORVENTA_GOLDEN_DIR) + "/title.png";

constexpr int kPanelTopEdge = 421;  // the panels' white top edge at rest
constexpr int kTitleRows = 350;     // rows above the bouncing window

int Differences(std::span<const uint8_t> a, std::span<const uint8_t> b, int rows = gfx::kHeight) {
    int n = 0;
    for (size_t i = 0; i < size_t(rows) * kWidth; ++i) n += a[i] != b[i];
    return n;
}

struct Title {
    Picture pixels;
    int frames;  // presented while drawing it
};

Title DrawnTitle() {
    record::Start();
    intro::DrawTitle();
    return {Shown(), record::Frames()};
}

TEST(Intro, TitlePictureMatchesTheGoldenImage) {
    Title title = DrawnTitle();
    if (std::getenv("KORVENTA_UPDATE_GOLDEN")) {
        ASSERT_TRUE(gfx::WritePng(kGolden, gfx::Screen(), gfx::CurrentPalette()));
        GTEST_SKIP() << "golden image written to " << kGolden;
    }
    auto golden = std::make_unique<gfx::Pixels>();
    ASSERT_TRUE(gfx::ReadPng(kGolden, *golden)) << kGolden;
    int differences = Differences(title.pixels, *golden);
    if (differences) {
        std::string actual = (std::filesystem::temp_directory_path() / "splash-title-actual.png").string();
        gfx::WritePng(actual, gfx::Screen(), gfx::CurrentPalette());
        ADD_FAILURE() << differences << " pixels differ from " << kGolden << "; this run's picture: " << actual;
    }
    // Standard colours throughout: the picture looks the same on any palette-aware viewer.
    EXPECT_EQ(gfx::DisplayColor(13), (gfx::Rgb{255, 85, 255}));
}

TEST(Intro, PanelsReachTheirRestingRowAndTheirColours) {
    Title title = DrawnTitle();
    auto at = [&](int x, int y) { return title.pixels[size_t(y) * kWidth + x]; };
    EXPECT_EQ(at(320, 160), gfx::kWhite);  // the frame
    EXPECT_EQ(at(0, 250), gfx::kWhite);
    EXPECT_EQ(at(639, 250), gfx::kWhite);
    EXPECT_EQ(at(320, 340), gfx::kWhite);
    for (int x : {11, 281, 551}) {
        EXPECT_EQ(at(x, kPanelTopEdge), gfx::kWhite) << x;
        EXPECT_EQ(at(x, kPanelTopEdge - 1), gfx::kBlack) << x;  // the outline
    }
    int red = 0, grey = 0;
    for (int y = 423; y <= 457; ++y)
        for (int x = 553; x <= 627; ++x) red += at(x, y) == gfx::kRed, grey += at(x, y) == gfx::kLightGrey;
    EXPECT_GT(red, 20);  // "1a" in red on the light grey face
    EXPECT_GT(grey, red);
    EXPECT_EQ(gfx::CurrentWindow().y1, 350);
    EXPECT_EQ(gfx::CurrentWindow().x2, 639);
}

TEST(Intro, BounceHeightsRunFrom10To54) {
    struct Case {
        double random;
        int16_t h;
    };
    const Case cases[] = {{0.0, 10}, {0.0222, 10}, {0.0223, 11}, {0.5, 32}, {0.99999, 54}};
    for (const Case& c : cases) EXPECT_EQ(intro::BounceHeight(c.random), c.h) << c.random;
}

// What a whole run showed, frame by frame.
struct WholeRun {
    record::RunResult result{};
    int titleFrames = 0;
    std::vector<int> bounceOffsets;  // rows the panel row stood above its rest, per bounce frame
    Picture lastBeforeWipe;
    double wipeStart = -1;
    std::vector<int> wipeShifts;  // rows the title had moved up, per frame of the wipe
    bool wipeEndsBlack = false;
    double end = 0;
    bool keyPending = false;
    uint16_t pendingKey = 0;
    Picture final;
    std::vector<record::PauseShot> pauses;
    int frames = 0;
};

int PanelOffset(const gfx::Pixels& p) {
    for (int y = kTitleRows; y < gfx::kHeight; ++y)
        if (p[size_t(y) * kWidth + 11] == gfx::kWhite) return kPanelTopEdge - y;
    return -1000;
}

// The fewest rows, more than `from`, by which the title has slid up in p
// (black below), or -1 when p is no such picture. Once only black is left
// any larger shift fits too.
int WipeShift(const gfx::Pixels& p, const Picture& title, int from) {
    for (int k = from + 1; k <= gfx::kHeight; ++k) {
        size_t moved = size_t(gfx::kHeight - k) * kWidth;
        if (std::memcmp(p.data(), title.data() + size_t(k) * kWidth, moved) != 0) continue;
        if (std::all_of(p.begin() + long(moved), p.end(), [](uint8_t c) { return c == 0; })) return k;
    }
    return -1;
}

std::unique_ptr<WholeRun> RunWhole(int keyFrame, const std::vector<double>& keysAfterTheBounce = {}) {
    Title title = DrawnTitle();
    auto whole = std::make_unique<WholeRun>();
    WholeRun& run = *whole;
    run.titleFrames = title.frames;
    record::Start();
    record::KeyAtFrame(keyFrame, key::KeyForChar('x'));
    Picture previous = title.pixels;
    bool wiping = false;
    record::OnFrame([&](int frame) {
        const gfx::Pixels& p = gfx::Screen();
        if (frame > run.titleFrames && run.wipeStart < 0) {
            if (Differences(p, title.pixels, kTitleRows) == 0) {
                run.bounceOffsets.push_back(PanelOffset(p));
            } else {
                run.wipeStart = record::Seconds();
                run.lastBeforeWipe = previous;
                wiping = true;
                // Keys held from here on: through the wipe, the countdown and the slide.
                for (double t : keysAfterTheBounce) record::KeyAtSecond(run.wipeStart + t, key::Enter);
            }
        }
        if (wiping) {
            int shift = WipeShift(p, title.pixels, run.wipeShifts.empty() ? 0 : run.wipeShifts.back());
            if (shift >= 0) {
                run.wipeShifts.push_back(shift);
                run.wipeEndsBlack = std::all_of(p.begin(), p.end(), [](uint8_t c) { return c == 0; });
            } else {
                wiping = false;  // the countdown panel
            }
        }
        previous.assign(p.begin(), p.end());
    });
    run.result = record::Run([] { intro::RunIntro(12345); });
    run.end = record::Seconds();
    run.frames = record::Frames();
    record::OnFrame({});
    run.final = Shown();
    run.pauses = record::Pauses();
    run.keyPending = pc::KeyAvailable();
    if (run.keyPending) run.pendingKey = pc::ReadKey();
    return whole;
}

// The countdown panel as the kit draws it alone.
Picture CountdownPanel(int n) {
    gfx::ClearScreen(0);
    gfx::DefineWindow(200, 200, 400, 300, gfx::kRed, 0);
    gfx::PanelText(1, intro::kFontNumber, 2, "Count : " + std::to_string(n));
    return Shown();
}

TEST(Intro, WholeRunEndsOnAWaitingKeyThatStaysInTheQueue) {
    struct Case {
        const char* what;
        int keyFrame;                            // relative to the end of the title
        std::vector<double> keysAfterTheBounce;  // seconds after the wipe began
        bool bounces;
    };
    const Case cases[] = {
        {"key while the title is drawn", -5, {}, false},
        {"key during the bounce", 150, {}, true},
        {"keys held during the wipe and the countdown", 150, {0.2, 1.2, 1.25, 4.0, 7.9, 10.99, 11.9}, true},
    };
    Picture black(gfx::Screen().size(), 0);
    auto reference = std::make_unique<WholeRun>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Title title = DrawnTitle();
        auto whole = RunWhole(title.frames + c.keyFrame, c.keysAfterTheBounce);
        WholeRun& run = *whole;

        EXPECT_EQ(run.result.outcome, record::RecordingEnd::Exited);
        EXPECT_EQ(run.result.exitCode, 0);
        ASSERT_TRUE(run.keyPending);  // the bounce only looked at the key
        EXPECT_EQ(run.pendingKey, key::KeyForChar('x'));

        // The bounce: one row per frame, up by 10..54 rows and back down, and
        // the panels back where they were before the wipe starts.
        EXPECT_EQ(run.bounceOffsets.empty(), !c.bounces);
        int previous = 0, peaks = 0;
        for (size_t i = 0; i < run.bounceOffsets.size(); ++i) {
            int offset = run.bounceOffsets[i];
            ASSERT_EQ(std::abs(offset - previous), 1) << "frame " << i;
            bool peak = offset > previous && i + 1 < run.bounceOffsets.size() && run.bounceOffsets[i + 1] < offset;
            if (peak) {
                ++peaks;
                EXPECT_GE(offset, 10);
                EXPECT_LE(offset, 54);
            }
            previous = offset;
        }
        if (c.bounces) {
            EXPECT_GE(peaks, 1);
        }
        if (!run.bounceOffsets.empty()) {
            EXPECT_EQ(run.bounceOffsets.back(), 0);
        }
        EXPECT_EQ(Differences(run.lastBeforeWipe, title.pixels), 0);

        // The wipe slides the title up a few rows per frame to a black screen.
        ASSERT_GE(run.wipeStart, 0);
        ASSERT_FALSE(run.wipeShifts.empty());
        EXPECT_GE(run.wipeShifts.size(), 30u);  // a slide to watch, not a jump
        for (size_t i = 1; i < run.wipeShifts.size(); ++i) {
            EXPECT_LE(run.wipeShifts[i] - run.wipeShifts[i - 1], 8) << "frame " << i;
        }
        EXPECT_TRUE(run.wipeEndsBlack);

        // Then ten counts and one more second, the slide and the end: some
        // 11 s plus the drawing, watched at 60 frames a second.
        EXPECT_GE(run.end - run.wipeStart, 11.0);
        EXPECT_LE(run.end - run.wipeStart, 13.0);
        EXPECT_EQ(Differences(run.final, black), 0);

        ASSERT_EQ(run.pauses.size(), 11u);
        for (size_t i = 0; i < run.pauses.size(); ++i) {
            EXPECT_NEAR(run.pauses[i].to - run.pauses[i].from, 1.0, 1e-9) << i;
            int n = i < 10 ? 9 - int(i) : 0;
            EXPECT_EQ(Differences(run.pauses[i].pixels, CountdownPanel(n)), 0)
                << "pause " << i << " should show Count : " << n;
        }

        // Held keys change nothing: same frames, same pictures.
        if (std::strcmp(c.what, "key during the bounce") == 0) reference = std::move(whole);
        if (!c.keysAfterTheBounce.empty()) {
            EXPECT_EQ(run.frames, reference->frames);
            EXPECT_EQ(run.end, reference->end);
            for (size_t i = 0; i < run.pauses.size() && i < reference->pauses.size(); ++i)
                EXPECT_EQ(Differences(run.pauses[i].pixels, reference->pauses[i].pixels), 0) << i;
        }
    }
}

TEST(Intro, PngFramesOnRequest) {
    std::string path = (std::filesystem::temp_directory_path() / "splash-frame-test.png").string();
    std::filesystem::remove(path);
    record::Start();
    record::PngAtFrame(3, path);
    Picture third;
    record::OnFrame([&](int frame) {
        if (frame == 3) third = Shown();
    });
    intro::DrawTitle();
    record::OnFrame({});
    auto read = std::make_unique<gfx::Pixels>();
    ASSERT_TRUE(gfx::ReadPng(path, *read));
    ASSERT_EQ(third.size(), read->size());
    EXPECT_EQ(Differences(*read, third), 0);
    std::filesystem::remove(path);
}

}  // namespace
