// Push buttons, scroll bars and the pick list: mouse-aware controls made of
// cells and click zones. Their click behaviour runs through the zone types
// of the input part (scroll-bar track, shadow button, framed button).
#pragma once

#include <cstdint>
#include <string_view>

namespace tui {

int16_t DrawScrollBar(int16_t row, int16_t col, int16_t length, int16_t horizontal);  // the track's zone id
void SetScrollThumb(int16_t zone, int16_t percent);
int16_t ScrollThumbPercent();
int16_t AddShadowButton(int16_t row, int16_t col, std::string_view text, uint16_t key);  // zone id; 0 when row <= 0
int16_t AddFrameButton(int16_t row, int16_t col, std::string_view text, uint16_t key);
void SetButtonFloor(int16_t id);
int16_t RunPickList(int16_t top, int16_t left, int16_t count, int16_t width, int16_t cursorCol, int16_t start,
                    int16_t barAttr, std::string_view hotkeys, int16_t keepBar);

// Registers the click behaviour of the scroll-bar track and the two button
// kinds with the input part; InitToolkit calls it.
void InstallControls();

}  // namespace tui
