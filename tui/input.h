// Keyboard, mouse and click zones. The one input event is the 16-bit key
// code; a left click on a registered zone puts that zone's key into the
// keyboard queue, where the ordinary key reading finds it. Rows and columns
// count from 1; key codes are unsigned 16-bit (scan code high, character low).
#pragma once

#include <cstdint>

namespace tui {

uint16_t GetKey(int16_t zones);    // waits for a key or a click on the `zones` most recent zones (0, -1: all)
int16_t PollInput(int16_t zones);  // one poll: -1 when a key is waiting
uint16_t ReadKey();                // a key as the keyboard gave it
uint16_t LastKey();                // the key last taken, normalised
void SetLastKey(uint16_t key);
uint16_t UpperCaseKey(uint16_t key);
int16_t InsertMode();
void SetInsertMode(int16_t mode);  // 0 off, 1 on, 2 or more toggles

int16_t MousePresent();
void EnableMouse(int16_t flag);
void ShowMouse();
void HideMouse();
void MousePosition(int16_t& row, int16_t& col);
int16_t LeftButtonDown();
int16_t RightButtonDown();
void LastMousePress(int16_t& row, int16_t& col, int16_t& count);
int16_t LastPressRow();
void WaitMouseRelease();
void SetMouseArea(int16_t row, int16_t col, int16_t height, int16_t width);
void ResetMouseArea();

int16_t AddMouseZone(int16_t row, int16_t col, int16_t height, int16_t width, uint16_t key);
int16_t SetMouseZone(int16_t id, int16_t row, int16_t col, int16_t height, int16_t width, uint16_t key);
void RemoveMouseZones(int16_t count);
int16_t MouseZoneCount();
void SetMouseZoneCount(int16_t count);
int16_t PointInZone(int16_t row, int16_t col, int16_t id);
uint16_t ZoneOrigin(int16_t id, uint16_t delta);
void SetZoneDisabled(int16_t id, int16_t flag);
void MoveMouseZones(int16_t row, int16_t col, int16_t height, int16_t width, uint16_t delta, int16_t firstId);
int16_t LastHitZone();
int16_t IsDoubleClick();

// ---- for the controls (buttons, scroll bars) ----

enum ZoneType : uint8_t { PlainZone = 0, ScrollTrackZone = 1, ShadowButtonZone = 2, FrameButtonZone = 3 };

struct MouseZone {
    uint8_t col, row, width, height;
    uint16_t key;
    uint8_t type;
    uint8_t disabled;
};
const MouseZone* ZoneAt(int16_t id);  // nullptr when there is no such zone
// Zones added or rewritten from now on get this type (0 except while a control adds its zones).
void SetCurrentZoneType(uint8_t type);
// What a left click on a zone of the type does while the button is down;
// true: the zone's key is delivered. Without a handler the key is delivered at once.
using ZoneClickHandler = bool (*)(int16_t id);
void SetZoneClickHandler(uint8_t type, ZoneClickHandler handler);

// The driver's software text pointer: as normal, keeping the cell's
// character and flipping its colours; or showing ch in place of the
// character, colours flipped as usual (the scroll-bar thumb being dragged).
void UseNormalPointer();
void UsePointerChar(uint8_t ch);

// Started by InitToolkit: the empty zone table and the mouse driver reset.
void StartMouse();

}  // namespace tui
