#include "tui/input.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/state.h"

namespace tui {
namespace {

constexpr int16_t kMaxZones = 300;
constexpr uint16_t kNoKeyDelivered = 1;  // no real key has the code 1
constexpr int kUnitsPerCell = pc::kMouseUnitsPerCell;

// Pointer masks of the driver's software text pointer: keep the cell and
// flip its attribute (mono screens keep bit 15 clear: no blinking pointer).
struct PointerMasks {
    uint16_t screen, cursor;
};
constexpr PointerMasks kColorPointer{0xFFFF, 0xF700}, kMonoPointer{0x7FFF, 0x7700};

PointerMasks NormalPointerMasks() { return MonoScreen() ? kMonoPointer : kColorPointer; }

// The grey block keys (Ins, Del, cursor block, Ctrl forms).
constexpr std::array<uint16_t, 16> kGreyKeys = {
    key::Ins,  key::Del,   key::Left,     key::Home,    key::End,      key::Up,       key::Down,     key::PgUp,
    key::PgDn, key::Right, key::CtrlHome, key::CtrlEnd, key::CtrlPgUp, key::CtrlPgDn, key::CtrlLeft, key::CtrlRight};

struct Point {
    int row = 0, col = 0;
    bool operator==(const Point&) const = default;
};

struct MouseLayer {
    bool present = false;
    bool enabled = true;
    bool shown = false;
    std::array<MouseZone, kMaxZones + 1> zones{};  // [0] unused: ids count from 1
    int16_t zoneCount = 0;
    uint8_t currentType = PlainZone;

    // Poll state.
    int16_t hitZone = 0;
    bool fromMouse = false;
    int16_t clickInPlace = 0;
    int64_t pollStartTick = 0;
    Point checkedAt;  // pointer cell at the last zone check
    Point lastPress;
    int16_t lastPressCount = 0;

    // Auto-repeat of plain zones.
    uint16_t lastDelivered = kNoKeyDelivered;
    int16_t repeatCount = 0;
    int64_t lastDeliveryTick = 0;
};

MouseLayer mouse;
std::array<ZoneClickHandler, 4> clickHandlers{};  // by zone type; InitToolkit installs them

int64_t Ticks() { return pc::TickCount(); }

Point PointerCell() {
    pc::MouseStatus status = pc::MouseState();
    return {status.y / kUnitsPerCell + 1, status.x / kUnitsPerCell + 1};
}

bool Inside(const MouseZone& zone, Point p) {
    return zone.row <= p.row && p.row < zone.row + zone.height && zone.col <= p.col && p.col < zone.col + zone.width;
}

bool ZoneExists(int16_t id) { return id >= 1 && id <= mouse.zoneCount; }

void WriteZone(int16_t id, int16_t row, int16_t col, int16_t height, int16_t width, uint16_t key) {
    mouse.zones[id] = {uint8_t(col), uint8_t(row), uint8_t(width), uint8_t(height), key, mouse.currentType, 0};
}

uint16_t Normalise(uint16_t code) {
    if (code == key::KeypadEnter) return key::Enter;
    uint8_t low = uint8_t(code), high = uint8_t(code >> 8);
    for (uint16_t grey : kGreyKeys) {
        // The keyboard gives the scan code high and 0xE0 low; the
        // swapped form is taken too so either way of writing them works.
        const uint8_t scan = uint8_t(grey >> 8);
        if ((low == 0xE0 && high == scan) || (high == 0xE0 && low == scan)) return grey;
    }
    return code;
}

// The click becomes the next key read. The keyboard was found empty when
// the poll began: keys in the queue now were typed while the button was
// held, and they follow the click's key.
void Deliver(uint16_t key) {
    mouse.lastDelivered = key;
    pc::PutKeyFirst(key);
}

bool LeftDown() { return LeftButtonDown() != 0; }

// A held button repeats the key: at once, again after 5 ticks, then every
// tick. A new press is a click of its own, however soon it follows.
bool AutoRepeat(uint16_t key, bool newPress) {
    int64_t now = Ticks();
    if (newPress || now - mouse.lastDeliveryTick > 5) {
        mouse.lastDelivered = kNoKeyDelivered;
        mouse.repeatCount = 0;
    }
    if (key != mouse.lastDelivered) {
        mouse.repeatCount = 0;
    } else {
        mouse.repeatCount++;
        int64_t delay = mouse.repeatCount == 1 ? 4 : 0;
        // Counted from the start of the poll: its driver queries may already
        // have waited for a tick, which must not slow the repetition down.
        // Polling the button as well lets a release end the wait at once.
        bool held = LeftDown();
        for (int64_t t = now; held && t - mouse.pollStartTick <= delay; t = Ticks()) held = LeftDown();
        if (!held) {
            mouse.repeatCount = 0;
            mouse.lastDelivered = kNoKeyDelivered;
            mouse.lastDeliveryTick -= 20;
            return false;
        }
    }
    Deliver(key);
    mouse.lastDeliveryTick = Ticks();
    return true;
}

// Looks for a left click on one of the n most recent zones; a hit puts the
// zone's key into the keyboard queue.
bool ClickCheck(int16_t n) {
    if (!mouse.present || n <= 0 || mouse.zoneCount == 0 || !LeftDown()) return false;
    const bool newPress = mouse.lastPressCount > 0;  // pressed since the last look
    // The poll's start tick times repeats and double clicks, which only a
    // poll that finds the button down can start. Taken here, an idle poll
    // never reads the clock, so the machine may sleep until input.
    mouse.pollStartTick = Ticks();
    const int first = std::max(mouse.zoneCount - n + 1, 1);

    Point p = PointerCell();
    mouse.checkedAt = p;
    mouse.clickInPlace = p == mouse.lastPress ? -1 : 0;

    int16_t id = mouse.zoneCount;
    for (; id >= first; --id) {
        const MouseZone& zone = mouse.zones[id];
        if (!(zone.disabled & 1) && Inside(zone, p)) break;
    }
    if (id < first) {
        mouse.hitZone = 0;
        return false;
    }
    mouse.hitZone = id;
    const MouseZone zone = mouse.zones[id];
    if (!Inside(zone, PointerCell())) {
        mouse.hitZone = 0;
        return false;
    }

    // The controls' own behaviour runs while the button is down; it may
    // poll the mouse itself, so the hit is stated again afterwards.
    bool typed = zone.type >= ScrollTrackZone && zone.type <= FrameButtonZone;
    ZoneClickHandler handler = typed ? clickHandlers[zone.type] : nullptr;
    switch (zone.type) {
        case ScrollTrackZone:
            if (handler) handler(id);
            break;
        case ShadowButtonZone:
        case FrameButtonZone:
            if (handler && !handler(id)) {
                mouse.hitZone = 0;
                return false;
            }
            break;
        default: return AutoRepeat(zone.key, newPress);
    }
    mouse.hitZone = id;
    Deliver(zone.key);
    return true;
}

}  // namespace

// ---- keyboard ----

uint16_t GetKey(int16_t zones) {
    while (PollInput(zones) != -1) {
    }
    uint16_t pressed = Normalise(ReadKey());
    if (UppercaseInput != 0 && (pressed & 0xFF) != 0) pressed = UpperCaseKey(pressed);
    return pressed;
}

int16_t PollInput(int16_t zones) {
    mouse.fromMouse = false;
    mouse.hitZone = 0;
    int16_t result = 0;
    if (KeyIdleHook) KeyIdleHook();
    if (pc::KeyAvailable()) {
        HideMouse();
        result = -1;
    } else {
        mouse.fromMouse = true;
        if (mouse.present) {
            ShowMouse();
            int16_t n = zones <= 0 || zones > mouse.zoneCount ? mouse.zoneCount : zones;
            if (ClickCheck(n)) {
                HideMouse();
                result = -1;
            }
        }
    }
    LastZoneHit = mouse.hitZone;
    ClickInPlace = mouse.clickInPlace;
    return result;
}

uint16_t ReadKey() {
    while (!pc::KeyAvailable())
        if (KeyIdleHook) KeyIdleHook();
    uint16_t typed = pc::ReadKey();
    // Only the last key tells these two apart: Alt+Space as a key of its
    // own, § without the scan code that makes it look like Shift+3. The key
    // returned is the one typed, which the editors take (Alt+Space a blank).
    if (typed == key::AltSpace && (pc::Bios().keyboardFlags & pc::kAltFlag)) pc::SetLastKeyTaken(key::AltSpaceLastKey);
    if (typed == key::Paragraph) pc::SetLastKeyTaken(key::ParagraphChar);
    return typed;
}

uint16_t LastKey() { return Normalise(pc::LastKeyTaken()); }

void SetLastKey(uint16_t key) { pc::SetLastKeyTaken(key); }

uint16_t UpperCaseKey(uint16_t key) { return uint16_t((key & 0xFF00) | cp437::UpperKey(uint8_t(key))); }

int16_t InsertMode() { return (pc::Bios().keyboardFlags & pc::kInsertFlag) ? -1 : 0; }

void SetInsertMode(int16_t mode) {
    uint8_t& flags = pc::Bios().keyboardFlags;
    if (mode == 0)
        flags &= uint8_t(~pc::kInsertFlag);
    else if (mode >= 2)
        flags ^= pc::kInsertFlag;
    else
        flags |= pc::kInsertFlag;
}

void ResetInputState() {
    mouse = MouseLayer{};
    clickHandlers = {};
}

// ---- mouse ----

// The zone table is empty: ResetToolkit has come first.
void StartMouse() {
    int16_t buttons = 0;
    mouse.present = pc::MouseReset(buttons) != 0;
    if (!mouse.present) return;
    ResetMouseArea();
    UseNormalPointer();
    pc::MouseSetPosition(0, 0);
    mouse.shown = false;  // the reset leaves the pointer hidden
}

int16_t MousePresent() { return mouse.present ? -1 : 0; }

void EnableMouse(int16_t flag) {
    mouse.enabled = flag != 0;
    if (!mouse.enabled) HideMouse();
}

void ShowMouse() {
    if (!mouse.present || !mouse.enabled || mouse.shown) return;
    pc::MouseShowPointer();
    mouse.shown = true;
}

void HideMouse() {
    if (!mouse.shown) return;
    pc::MouseHidePointer();
    mouse.shown = false;
}

void MousePosition(int16_t& row, int16_t& col) {
    Point p = PointerCell();
    row = p.row;
    col = p.col;
}

namespace {
int16_t ButtonDown(int16_t button, int16_t bit) {
    if (!mouse.present) return 0;
    pc::MouseButtonInfo info = pc::MousePressInfo(button);
    mouse.lastPress = {info.y / kUnitsPerCell + 1, info.x / kUnitsPerCell + 1};
    mouse.lastPressCount = info.count;
    return (info.buttons & bit) ? -1 : 0;
}
}  // namespace

int16_t LeftButtonDown() { return ButtonDown(0, pc::kLeftButton); }

int16_t RightButtonDown() { return ButtonDown(1, pc::kRightButton); }

void LastMousePress(int16_t& row, int16_t& col, int16_t& count) {
    row = mouse.lastPress.row;
    col = mouse.lastPress.col;
    count = mouse.lastPressCount;
}

int16_t LastPressRow() { return mouse.lastPress.row; }

void WaitMouseRelease() {
    if (!mouse.present) return;
    for (;;) {
        bool rightPress = pc::MousePressInfo(1).buttons & pc::kRightButton;
        bool leftPress = pc::MousePressInfo(0).buttons & pc::kLeftButton;
        bool leftRelease = pc::MouseReleaseInfo(0).buttons & pc::kLeftButton;
        bool rightRelease = pc::MouseReleaseInfo(1).buttons & pc::kRightButton;
        if (!rightPress && !leftPress && !leftRelease && !rightRelease) return;
    }
}

void SetMouseArea(int16_t row, int16_t col, int16_t height, int16_t width) {
    if (!mouse.present) return;
    pc::MouseSetHorizontalRange((col - 1) * kUnitsPerCell, (col + width - 2) * kUnitsPerCell);
    pc::MouseSetVerticalRange((row - 1) * kUnitsPerCell, (row + height - 2) * kUnitsPerCell);
}

void ResetMouseArea() {
    if (!mouse.present) return;
    pc::MouseSetHorizontalRange(0, (VideoState().columns - 1) * kUnitsPerCell);
    pc::MouseSetVerticalRange(0, (ScreenRows() - 1) * kUnitsPerCell);
}

// ---- zones ----

int16_t AddMouseZone(int16_t row, int16_t col, int16_t height, int16_t width, uint16_t key) {
    if (mouse.zoneCount >= kMaxZones) return 0;
    const int16_t id = mouse.zoneCount + 1;
    WriteZone(id, row, col, height, width, key);
    mouse.zoneCount = id;
    return id;
}

int16_t SetMouseZone(int16_t id, int16_t row, int16_t col, int16_t height, int16_t width, uint16_t key) {
    if (id < 1 || id >= kMaxZones) return 0;
    WriteZone(id, row, col, height, width, key);
    return id;
}

void RemoveMouseZones(int16_t count) {
    if (count <= 0) return;
    mouse.zoneCount = count >= mouse.zoneCount ? 0 : mouse.zoneCount - count;
}

int16_t MouseZoneCount() { return mouse.zoneCount; }

void SetMouseZoneCount(int16_t count) { mouse.zoneCount = count < 0 ? 0 : count > kMaxZones ? kMaxZones : count; }

int16_t PointInZone(int16_t row, int16_t col, int16_t id) {
    if (!mouse.present || !ZoneExists(id)) return 0;
    return Inside(mouse.zones[id], {row, col}) ? -1 : 0;
}

uint16_t ZoneOrigin(int16_t id, uint16_t delta) {
    if (!ZoneExists(id)) return 0;
    const MouseZone& zone = mouse.zones[id];
    uint8_t row = uint8_t(zone.row + (delta >> 8)), col = uint8_t(zone.col + (delta & 0xFF));
    return uint16_t(row << 8 | col);
}

void SetZoneDisabled(int16_t id, int16_t flag) {
    if (id < 1 || id > kMaxZones) return;
    mouse.zones[id].disabled = uint8_t(flag & 1);
}

void MoveMouseZones(int16_t row, int16_t col, int16_t height, int16_t width, uint16_t delta, int16_t firstId) {
    // Byte arithmetic: a two's complement byte moves back as it wraps.
    uint8_t rowDelta = uint8_t(delta >> 8), colDelta = uint8_t(delta & 0xFF);
    for (int16_t id = firstId < 1 ? 1 : firstId; id <= mouse.zoneCount; ++id) {
        MouseZone& zone = mouse.zones[id];
        if (zone.row < row || zone.row > row + height || zone.col < col || zone.col > col + width) continue;
        zone.row = uint8_t(zone.row + rowDelta);
        zone.col = uint8_t(zone.col + colDelta);
    }
}

int16_t LastHitZone() { return mouse.hitZone; }

int16_t IsDoubleClick() {
    if (!mouse.present || !mouse.fromMouse) return 0;
    int64_t t0 = Ticks();
    ShowMouse();
    int16_t answer = 0;
    bool released = true;
    while (LeftDown()) {
        if (!(PointerCell() == mouse.checkedAt) || Ticks() - t0 > ClickReleaseTicks) {
            released = false;
            break;
        }
    }
    if (released) {
        for (;;) {
            if (LeftDown() || mouse.lastPressCount > 0) {
                answer = -1;
                break;
            }
            if (Ticks() - mouse.pollStartTick > DoubleClickTicks) break;
        }
    }
    HideMouse();
    return answer;
}

const MouseZone* ZoneAt(int16_t id) { return ZoneExists(id) ? &mouse.zones[id] : nullptr; }

void SetCurrentZoneType(uint8_t type) { mouse.currentType = type; }

void UseNormalPointer() {
    const PointerMasks masks = NormalPointerMasks();
    pc::MouseSetTextPointer(masks.screen, masks.cursor);
}

void UsePointerChar(uint8_t ch) {
    const PointerMasks masks = NormalPointerMasks();
    pc::MouseSetTextPointer(masks.screen & 0xFF00, uint16_t((masks.cursor & 0xFF00) | ch));
}

void SetZoneClickHandler(uint8_t type, ZoneClickHandler handler) {
    if (type < clickHandlers.size()) clickHandlers[type] = handler;
}

}  // namespace tui
