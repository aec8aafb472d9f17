// The title sequence of splash: the picture, the bounce until a key is
// waiting, the wipe, the countdown and the end.
//
// Drawn with the graphics kit (gfx/gfx.h); keys and time come from the PC
// core (platform/pc.h), so the installed host decides where it is shown.
#pragma once

#include <cstdint>

namespace intro {

constexpr int16_t kFontNumber = 30;

// The whole sequence, then the end of the program (exit code 0). The seed
// starts the random bounce heights.
[[noreturn]] void RunIntro(uint32_t seed);

// Its stages, in the order RunIntro calls them.
void DrawTitle();                    // kit start-up, palette, frame, texts, the three panels, window 3
void BounceUntilKey(uint32_t seed);  // the panel row bounces until a key is waiting; the key stays
void WipeScreen();                   // the picture slides up and leaves a black screen
void CountDown();                    // Count : 9 .. Count : 0, a second each, then the panel slides away

// Height of one bounce from a uniform random number in [0, 1): 10..54 rows.
int16_t BounceHeight(double random);

}  // namespace intro
