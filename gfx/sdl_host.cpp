/*
 * Shows the kit's framebuffer in an SDL window and feeds the keyboard into the PC core. Start
 * creates the window and installs two sets of hooks: the kit's hook draws and paces one frame for
 * each visible step, while the core's hooks wait for keys, tell the time and exit. Events are
 * handled both between frames and during waits, through the same handler. The window, renderer and
 * texture are shared by all of this and live from Start until Close.
 */
#include "gfx/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gfx/gfx.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/pc.h"

namespace sdlhost {
namespace {

// The frame time assumes 60 Hz until Start learns the display's real rate.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint64_t frameNs = 1'000'000'000 / 60;
    uint64_t lastFrameNs = 0;
    bool exposed = false;  // the window needs the picture again
};

Window sdl;

uint64_t NowNs() {
    static const uint64_t frequency = SDL_GetPerformanceFrequency();
    uint64_t counter = SDL_GetPerformanceCounter();
    // Whole seconds and the remainder are converted apart, because counter * 1'000'000'000 would
    // overflow 64 bits after about 18 seconds on a 1 GHz counter.
    return counter / frequency * 1'000'000'000 + counter % frequency * 1'000'000'000 / frequency;
}

int64_t ClockNs() { return int64_t(NowNs()); }

void Draw() {
    void* pixels = nullptr;
    int pitch = 0;
    // If the lock fails, the texture's earlier contents are shown again.
    if (SDL_LockTexture(sdl.texture, nullptr, &pixels, &pitch) == 0) {
        gfx::Palette palette = gfx::CurrentPalette();
        uint32_t argb[gfx::kColors];
        for (int i = 0; i < gfx::kColors; ++i)
            argb[i] = 0xFF000000u | uint32_t(palette[i].r) << 16 | uint32_t(palette[i].g) << 8 | palette[i].b;
        const gfx::Pixels& screen = gfx::Screen();
        for (int y = 0; y < gfx::kHeight; ++y) {
            // Rows are found by pitch, since SDL may pad them beyond 640 * 4 bytes.
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
            const uint8_t* source = &screen[size_t(y) * gfx::kWidth];
            for (int x = 0; x < gfx::kWidth; ++x) row[x] = argb[source[x] & 0x0F];
        }
        SDL_UnlockTexture(sdl.texture);
    }
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    // Clears the borders that whole-number scaling leaves around the picture.
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
    sdl.exposed = false;
}

// Vsync holds each frame to the display's rate; where it is missing or
// does not block (software rendering, virtual displays) the clock does.
void Pace() {
    uint64_t now = NowNs();
    uint64_t due = sdl.lastFrameNs + sdl.frameNs;
    // Less than a millisecond early counts as on time. At 60 Hz, a frame ready 10 ms after the
    // last one sleeps 6 ms, the remaining 6.67 rounded down.
    if (now + 1'000'000 < due) {
        SDL_Delay(Uint32((due - now) / 1'000'000));
        now = NowNs();
    }
    // An early frame is booked at its due time, so the rounding doesn't add up over many frames. A
    // late one is booked at the present time, so no burst of frames follows to catch up.
    sdl.lastFrameNs = now < due + sdl.frameNs ? std::max(now, due) : now;
}

bool PushKeyFor(const SDL_KeyboardEvent& e) {
    SDL_Keymod mods = SDL_Keymod(e.keysym.mod);
    bool alt = mods & KMOD_ALT, ctrl = mods & KMOD_CTRL;
    SDL_Keycode sym = e.keysym.sym;
    uint16_t code = 0;
    switch (sym) {
        case SDLK_ESCAPE: code = key::Esc; break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: code = key::Enter; break;
        case SDLK_TAB: code = mods & KMOD_SHIFT ? key::ShiftTab : key::Tab; break;
        case SDLK_BACKSPACE: code = key::Backspace; break;
        case SDLK_UP: code = key::Up; break;
        case SDLK_DOWN: code = key::Down; break;
        case SDLK_LEFT: code = ctrl ? key::CtrlLeft : key::Left; break;
        case SDLK_RIGHT: code = ctrl ? key::CtrlRight : key::Right; break;
        case SDLK_HOME: code = ctrl ? key::CtrlHome : key::Home; break;
        case SDLK_END: code = ctrl ? key::CtrlEnd : key::End; break;
        case SDLK_PAGEUP: code = ctrl ? key::CtrlPgUp : key::PgUp; break;
        case SDLK_PAGEDOWN: code = ctrl ? key::CtrlPgDn : key::PgDn; break;
        case SDLK_INSERT: code = key::Ins; break;
        case SDLK_DELETE: code = key::Del; break;
        case SDLK_F11: code = key::F11; break;
        case SDLK_F12: code = key::F12; break;
        default:
            // The codes of F1 to F10 lie 0x100 apart, so F3 is F1 + 0x200; F11 and F12 are outside
            // that run and have cases of their own. With Ctrl and Alt both held, a letter counts
            // as a Ctrl key.
            if (sym >= SDLK_F1 && sym <= SDLK_F10) code = uint16_t(key::F1 + (sym - SDLK_F1) * 0x100);
            // Typed characters come as text input; only Ctrl and Alt combinations are keys here.
            else if (ctrl && sym >= SDLK_a && sym <= SDLK_z)
                code = key::CtrlKey(char('a' + (sym - SDLK_a)));
            else if (alt && sym >= 0x20 && sym < 0x7F)
                code = key::AltKey(uint8_t(sym));
            break;
    }
    if (!code) return false;
    pc::PushKey(code, alt);
    return true;
}

bool PushText(const char* utf8) {
    SDL_Keymod mods = SDL_GetModState();
    // Key-down has dealt with Ctrl and Alt combinations, and pushing their text too would enter
    // them twice. AltGr sets KMOD_MODE, so characters typed with it still get through.
    if ((mods & KMOD_CTRL) || ((mods & KMOD_ALT) && !(mods & KMOD_MODE))) return false;  // already a key
    bool pushed = false;
    for (unsigned char ch : cp437::FromUtf8(utf8)) {
        pc::PushKey(key::KeyForChar(ch));
        pushed = true;
    }
    return pushed;
}

// Declared early because Handle needs it, while its body needs Close further down.
[[noreturn]] void Exit(int code);

// Handles one event; true when it handed a key to the core.
bool Handle(const SDL_Event& e) {
    switch (e.type) {
        // Exit does not return, so control can't fall into the next case.
        case SDL_QUIT: Exit(0);
        case SDL_KEYDOWN: return PushKeyFor(e.key);
        case SDL_TEXTINPUT: return PushText(e.text.text);
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                sdl.exposed = true;
            return false;
        default: return false;
    }
}

bool PumpEvents() {
    bool keys = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) keys |= Handle(e);
    // Drawn once the queue is empty, so several expose events cost a single redraw.
    if (sdl.exposed) Draw();
    return keys;
}

// The kit's hook: one step, one frame.
void KitPresent() {
    // Events go first, so keys pressed during a long slide reach the core between frames.
    PumpEvents();
    Draw();
    Pace();
    pc::NoteProgress();  // polls between frames are not idle
}

// The core shows the screen before it waits; the kit's frames are already up.
void HostPresent() {
    if (sdl.exposed) Draw();
}

void Wait(int64_t deadlineNs, pc::WaitReason) {
    for (;;) {
        if (PumpEvents()) return;
        int64_t now = ClockNs();
        if (now >= deadlineNs) return;
        SDL_Event e;
        // Rounded up, so the last 0.4 ms waits 1 ms and doesn't spin with a timeout of zero. The
        // cap of one second keeps far deadlines within an int; the loop simply waits again.
        int timeoutMs = int(std::min<int64_t>((deadlineNs - now + 999'999) / 1'000'000, 1000));
        // SDL has taken this event off the queue, so it must be handled here. Anything but a key
        // goes round again, and PumpEvents then does a redraw if one is needed.
        if (SDL_WaitEventTimeout(&e, timeoutMs) && Handle(e)) return;
    }
}

// Also clears up after a Start that got only part of the way, hence the null checks.
void Close() {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    sdl = Window{};
    SDL_Quit();
}

[[noreturn]] void Exit(int code) {
    // The hook goes first, so that nothing presented later can draw with a destroyed renderer.
    gfx::SetPresent(nullptr);
    Close();
    std::exit(code);
}

// The largest whole multiple of 640 x 480 that fits the display's usable area.
int WindowScale() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    // On a usable area of 1920 x 1080, the width allows 3 and the height 1048 / 480 = 2, so the
    // scale is 2.
    int scale = std::min(usable.w / gfx::kWidth, (usable.h - 32) / gfx::kHeight);  // room for a title bar
    return std::max(scale, 1);
}

}  // namespace

bool Start(const char* programName) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Without a display server, give up before SDL is initialised; there is then nothing to close.
    if (!(display && *display) && !(wayland && *wayland)) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    int scale = WindowScale();
    sdl.window = SDL_CreateWindow("KORVENTA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, gfx::kWidth * scale,
                                  gfx::kHeight * scale, SDL_WINDOW_RESIZABLE);
    if (sdl.window) {
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        // Falls back to whatever renderer SDL can offer, perhaps without vsync; Pace then keeps
        // the rate.
        if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    }
    if (sdl.renderer) {
        SDL_RenderSetLogicalSize(sdl.renderer, gfx::kWidth, gfx::kHeight);
        SDL_RenderSetIntegerScale(sdl.renderer, SDL_TRUE);
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        gfx::kWidth, gfx::kHeight);
    }
    // The texture comes last, so a null here covers a failed window or renderer as well. The
    // message is printed before Close, while SDL still holds the reason.
    if (!sdl.texture) {
        std::fprintf(stderr, "%s: no window (%s); using the terminal\n", programName, SDL_GetError());
        Close();
        return false;
    }
    SDL_DisplayMode mode{};
    // A rate of 0 means the display doesn't report one, and the 60 Hz default stays.
    if (SDL_GetWindowDisplayMode(sdl.window, &mode) == 0 && mode.refresh_rate > 0)
        sdl.frameNs = 1'000'000'000 / uint64_t(mode.refresh_rate);
    SDL_StartTextInput();
    // Starts the pacing from now; left at zero, the first frame would have no real due time.
    sdl.lastFrameNs = NowNs();

    // No sound, no mouse, no printer.
    pc::InstallHost({.present = HostPresent, .wait = Wait, .clockNs = ClockNs, .exit = Exit});
    gfx::SetPresent(KitPresent);
    return true;
}

}  // namespace sdlhost
