#include "tui/toolkit.h"

#include <cstddef>
#include <cstdint>

#include "platform/pc.h"
#include "tui/controls.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/state.h"
#include "tui/windows.h"

namespace tui {
namespace {

constexpr size_t kFullScreenBytes = 4000;  // 80 x 25 cells of two bytes

[[noreturn]] void TextMemoryTooSmall() {
    pc::ClearScreen(0x4F);
    pc::SetCursorPosition(10, 19);
    pc::ConsoleWrite("Das Stringsegment ist zu klein definiert!\r\n"
                     "\r\n"
                     "Der Stringspeicher des Programms darf nicht kleiner als 4 eingestellt werden.\r\n"
                     "\a\a\a\a\r\n"
                     "Programm wurde beendet.\r\n");
    pc::ExitProgram(1);
}

}  // namespace

int16_t InitToolkit() {
    ResetToolkit();  // a no-op for a program that starts with it; the program assigns its own after
    StartScreen();
    StartMouse();
    InstallControls();
    pc::Bios().keyboardFlags |= pc::kInsertFlag;  // the editors start in insert mode
    SetBlink(0);
    return -1;
}

int16_t InitWindowStack() {
    if (!AllocateText(kFullScreenBytes)) TextMemoryTooSmall();
    ReleaseText(kFullScreenBytes);
    CreateWindowStack();
    return -1;
}

}  // namespace tui
