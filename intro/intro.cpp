/*
 * Plays the title sequence from start to finish, then ends the program. The stages share the
 * graphics kit's state, such as the current window and the scroll speed, so their order matters:
 * DrawTitle initialises the kit and leaves the window that the bounce scrolls.
 */
#include "intro/intro.h"

#include <random>
#include <string>

#include "gfx/gfx.h"
#include "intro/font/intro_font.h"
#include "platform/pc.h"

namespace intro {
namespace {

constexpr int16_t kFont = kFontNumber;

// The wipe and the final slide were a moment's drawing on the hardware:
// several rows per frame here, where the bounce shows every row.
constexpr int16_t kSlideStepsPerFrame = 8;

// "Count :" and the number as the run-time library prints it: a blank where a minus would go.
std::string CountText(int n) {
    std::string text = "Count : ";
    text += std::to_string(n);
    return text;
}

}  // namespace

// The cast truncates: 0 gives 10, 0.5 gives 10 + 22 = 32, and values just below 1 give 54.
int16_t BounceHeight(double random) { return int16_t(10 + int(45 * random)); }

void DrawTitle() {
    gfx::Initialise();
    gfx::ClearScreen(gfx::kBlack);
    gfx::SelectFontNumber(kFont);
    gfx::RegisterFont(kIntroFont, kIntroFontSize);
    gfx::RememberPalette();
    gfx::ApplyPalette();

    gfx::Line(0, 160, 639, 160, gfx::kWhite);
    gfx::Line(0, 160, 0, 340, gfx::kWhite);
    gfx::Line(639, 160, 639, 340, gfx::kWhite);
    gfx::Line(0, 340, 639, 340, gfx::kWhite);

    gfx::Text(200, 1, gfx::kWhite, kFont, 4, "      **** KORVENTA v1.0 ****");
    gfx::Text(250, 1, gfx::kLightMagenta, kFont, 4, "   Einfach- Schnell- \232bersichtlich");
    gfx::Text(433, 259, gfx::kLightGrey, kFont, 0, "+");
    gfx::Text(433, 529, gfx::kLightGrey, kFont, 0, "=");

    // PanelText names no window, so each call must directly follow the DefineWindow it writes
    // into.
    gfx::DefineWindow(10, 420, 250, 460, gfx::kBlack, 0);
    gfx::PanelText(1, kFont, 2, "Einfach");
    gfx::DefineWindow(280, 420, 520, 460, gfx::kBlack, 1);
    gfx::PanelText(1, kFont, 2, "Schnell");
    gfx::DefineWindow(550, 420, 630, 460, gfx::kRed, 2);
    gfx::PanelText(1, kFont, 2, "1a");

    // Defined last because the bounce scrolls this window. It encloses the three panels: their top
    // edge at 420 rises at most 54 rows, to 366, and stays below 350.
    gfx::DefineWindow(0, 350, 639, 479, gfx::kBlack, 3);
    gfx::SetScrollStep(1);
}

void BounceUntilKey(uint32_t seed) {
    std::mt19937 random(seed);
    while (!pc::KeyAvailable()) {
        // Dividing by 2 to the 32nd keeps the value below 1. The same h up and down brings the
        // panels back to their starting rows before the next key check.
        int16_t h = BounceHeight(random() / 4294967296.0);
        gfx::ScrollWindowUp(h);
        gfx::ScrollWindowDown(h);
    }
}

void WipeScreen() {
    // At 8 rows a frame the 480 rows take 60 frames; the setting persists, so it is put back to 1
    // afterwards.
    gfx::SetStepsPerFrame(kSlideStepsPerFrame);
    gfx::ScrollScreenBand(0, 0, 479, gfx::kBlack, 480);
    gfx::SetStepsPerFrame(1);
}

void CountDown() {
    gfx::DefineWindow(200, 200, 400, 300, gfx::kRed, 0);
    for (int n = 9; n >= 0; --n) {
        gfx::PanelText(1, kFont, 2, CountText(n));
        pc::Pause(1);
    }
    // A second pause after the loop's own, so 0 stays twice as long as the other numbers.
    pc::Pause(1);
    gfx::DefineWindow(200, 200, 400, 300, gfx::kBlack, 1);
    gfx::SetStepsPerFrame(kSlideStepsPerFrame);
    gfx::ScrollWindowUp(200);
    gfx::SetStepsPerFrame(1);
}

void RunIntro(uint32_t seed) {
    DrawTitle();
    BounceUntilKey(seed);
    WipeScreen();
    CountDown();
    pc::ExitProgram(0);
}

}  // namespace intro
