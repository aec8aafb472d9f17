// A small demonstration of the platform layer in a real terminal: all 256
// code page 437 glyphs, the 256 colour attributes, keys as PC key codes and
// the mouse driver's state. Esc ends it.

#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/terminal_host.h"

namespace {

// Converts first, so that one character fills one cell whatever its length in UTF-8. Text past the
// right edge is cut off; the caller must keep the row and the starting column on the screen.
void Print(int row, int col, const std::string& utf8, uint8_t attr) {
    for (unsigned char ch : cp437::FromUtf8(utf8)) {
        if (col >= pc::kColumns) break;
        pc::WriteCell(row, col++, pc::MakeCell(ch, attr));
    }
}

// The width is a minimum, filled with zeros: Hex(0x11B, 4) gives 011B.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

void DrawStatic() {
    pc::ClearScreen(0x17);
    Print(0, 0, std::string(80, ' '), 0x70);
    Print(0, 2, "KORVENTA \xE2\x80\x93 Plattform-Demo", 0x74);
    Print(1, 2, "Zeichensatz (Codepage 437)", 0x1E);
    Print(1, 40, "Farben: Zeile = Hintergrund, Spalte = Vordergrund", 0x1E);
    for (int code = 0; code < 256; ++code) {
        // Sixteen codes a row with a free column between glyphs: 0xE1 lands in row 2 + 14 = 16,
        // column 2 + 1 * 2 = 4.
        int row = 2 + code / 16, col = 2 + (code % 16) * 2;
        pc::WriteCell(row, col, pc::MakeCell(uint8_t(code), 0x1F));
    }
    for (int bg = 0; bg < 16; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            uint8_t attr = uint8_t(bg << 4 | fg);
            pc::WriteCell(2 + bg, 40 + fg * 2, pc::MakeCell('A', attr));
            pc::WriteCell(2 + bg, 41 + fg * 2, pc::MakeCell(0xDB, attr));
        }
    Print(24, 0, std::string(80, ' '), 0x70);
    // The octal \237 is byte 0x9F; a hex escape there would swallow the following e as another
    // digit.
    Print(24, 1,
          "Esc beendet \xC2\xB7 Strg+Z h\xC3\xA4lt an \xC2\xB7 Umlaute tippen \xC2\xB7 klicken \xC2\xB7 "
          "Fenstergr\xC3\xB6\xC3\237e \xC3\xA4ndern",
          0x70);
}

}  // namespace

int main(int, char** argv) {
    term::StartTerminalHost(argv[0]);
    // With blinking off, bit 7 of an attribute selects a bright background, so backgrounds 8 to 15
    // show as colours of their own.
    pc::SetBlink(false);
    DrawStatic();
    int16_t buttonCount = 0;
    bool mouse = pc::MouseReset(buttonCount) != 0;
    if (mouse) pc::MouseShowPointer();
    pc::SetCursorShape(pc::kHiddenCursor);
    std::string typed;
    uint16_t lastKey = 0;
    int clicks = 0;
    for (;;) {
        // Both Insert texts are three characters wide, so the shorter word leaves nothing of the
        // longer behind.
        Print(19, 2,
              "Letzte Taste: " + Hex(lastKey, 4) +
                  "   Einfg: " + ((pc::Bios().keyboardFlags & pc::kInsertFlag) ? "an " : "aus"),
              0x1F);
        if (mouse) {
            pc::MouseStatus m = pc::MouseState();
            clicks += pc::MousePressInfo(0).count;
            // Positions come in eighths of a cell: x = 632 is column 632 / 8 + 1 = 80. The
            // trailing blanks wipe digits left over when the numbers get shorter.
            Print(20, 2,
                  "Maus: Zeile " + std::to_string(m.y / 8 + 1) + ", Spalte " + std::to_string(m.x / 8 + 1) +
                      ", Tasten " + std::to_string(m.buttons) + ", Klicks " + std::to_string(clicks) + "    ",
                  0x1F);
        } else {
            Print(20, 2, "Keine Maus: das Terminal meldet keine Mausereignisse.", 0x1F);
        }
        std::string line = "Getippt: " + cp437::ToUtf8(typed);
        Print(21, 2, line + std::string(78 - std::min<size_t>(78, line.size()), ' '), 0x1E);
        // Going round without a key redraws the lines above, so the Insert state and the mouse are
        // followed between key presses.
        if (!pc::KeyAvailable()) continue;
        lastKey = pc::ReadKey();
        if (lastKey == key::Esc) break;
        // The low byte of a key code is its character; it is stored as a code page 437 byte.
        uint8_t ch = lastKey & 0xFF;
        if (lastKey == key::Backspace && !typed.empty())
            typed.pop_back();
        else if ((ch >= 0x20 || ch == 0x15) && typed.size() < 60)
            typed.push_back(char(ch));  // 0x15 is §
    }
    pc::ClearScreen(0x07);
    pc::ExitProgram(0);
}
