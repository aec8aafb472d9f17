// Key codes as the PC keyboard BIOS delivers them: scan code in the high
// byte, character in the low byte (0 for function and cursor keys).
//
// The terminal host and the script host both turn characters into key codes
// with the functions below, so tests type exactly what a user types.
// Typed characters carry the scan code of their key on the German layout
// (Y and Z swapped, umlauts, § on Shift+3); Alt combinations carry the scan
// code of the US key position with character 0, as the hot-letter tables
// of the toolkit expect (the German key where the US layout lacks one).
#pragma once

#include <cstdint>

namespace key {

constexpr uint16_t Esc = 0x011B;
constexpr uint16_t Enter = 0x1C0D;
constexpr uint16_t Tab = 0x0F09;
constexpr uint16_t ShiftTab = 0x0F00;
constexpr uint16_t Backspace = 0x0E08;
constexpr uint16_t Up = 0x4800;
constexpr uint16_t Down = 0x5000;
constexpr uint16_t Left = 0x4B00;
constexpr uint16_t Right = 0x4D00;
constexpr uint16_t Home = 0x4700;
constexpr uint16_t End = 0x4F00;
constexpr uint16_t PgUp = 0x4900;
constexpr uint16_t PgDn = 0x5100;
constexpr uint16_t Ins = 0x5200;
constexpr uint16_t Del = 0x5300;
constexpr uint16_t CtrlLeft = 0x7300;
constexpr uint16_t CtrlRight = 0x7400;
constexpr uint16_t CtrlHome = 0x7700;
constexpr uint16_t CtrlEnd = 0x7500;
constexpr uint16_t CtrlPgUp = 0x8400;
constexpr uint16_t CtrlPgDn = 0x7600;
constexpr uint16_t CtrlY = 0x2C19;
constexpr uint16_t CtrlC = 0x2E03;
constexpr uint16_t AltSpace = 0x3920;
constexpr uint16_t KeypadEnter = 0xE00D;  // read by the toolkit as Enter
constexpr uint16_t Paragraph = 0x0415;    // the § key of the German layout: Shift+3, character 0x15
// What LastKey reports for two keys that GetKey delivers as typed:
// Alt+Space as a key of its own, and § without the scan code that makes
// it look like Shift+3 (also § typed as its character, by Alt and the keypad).
constexpr uint16_t AltSpaceLastKey = 0x8600;
constexpr uint16_t ParagraphChar = 0x0015;
constexpr uint16_t F1 = 0x3B00;  // F1 .. F10 are 0x3B00 .. 0x4400
constexpr uint16_t F10 = 0x4400;
constexpr uint16_t F11 = 0x8500;
constexpr uint16_t F12 = 0x8600;

// Key code for a typed code page 437 character: the scan code of its key on
// the German layout and the character; scan code 0 for characters that no
// key of that layout produces (as with Alt+numpad entry). Control
// characters are not typed characters: use the constants above or CtrlKey.
uint16_t KeyForChar(uint8_t ch);

// Ctrl+letter ('a'..'z' or 'A'..'Z'): the letter's German-layout scan code
// with the character 1..26. 0 for anything else.
uint16_t CtrlKey(char letter);

// Alt+character: the Alt code of the key that types it, character 0.
// Characters the US layout types unshifted take their US key (Alt+A 0x1E00,
// Alt+1 0x7800 .. Alt+0 0x8100, Alt+- 0x8200, Alt+= 0x8300, Alt+[ 0x1A00,
// Alt+; 0x2700, Alt+, 0x3300, Alt+/ 0x3500 ...); the others their German
// key (Alt+ß 0x8200, Alt+ü 0x1A00, Alt++ 0x1B00, Alt+ö 0x2700, Alt+ä
// 0x2800, Alt+# 0x2B00, Alt+< 0x5600, Alt+! 0x7800 ...). Alt+Space is
// 0x3920. 0 when no key types the character without AltGr.
uint16_t AltKey(uint8_t ch);

}  // namespace key
