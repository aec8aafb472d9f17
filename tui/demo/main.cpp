// A small demonstration of the toolkit core in a real terminal: a framed,
// titled, shadowed window with a close box that can be dragged by its
// title line. Esc or the close box ends it.

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/terminal_host.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/text.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

std::string Cp437(const char* utf8) { return cp437::FromUtf8(utf8); }

void ShowCursorShape(int16_t flag) { pc::SetCursorShape(flag ? pc::kUnderlineCursor : pc::kHiddenCursor); }

}  // namespace

int main(int, char** argv) {
    term::StartTerminalHost(argv[0]);
    tui::CursorHook = ShowCursorShape;
    tui::InitToolkit();
    tui::InitWindowStack();
    tui::HideCursor();

    tui::FillRect(1, 1, 25, 80, 0xB1, 0x17);
    tui::PrintStatusLine(1, Cp437(" KORVENTA \xE2\x80\x93 ^Werkzeugkasten^"), 0x70, 0x74);
    tui::PrintStatusLine(
        0, Cp437(" ^Esc^ beendet   Titelzeile ziehen: Fenster verschieben   ^[\xE2\x96\xA0]^ schlie\xC3\x9Ft"), 0x70,
        0x74);
    tui::OpenWindow(6, 20, 10, 40, 0x1F, 2, 2);
    tui::SetWindowTitle(2, Cp437(" Fenster "), 0x1E);
    tui::AddCloseBox();
    int16_t line = 2;
    for (const char* text : {"Ein Fenster mit Rahmen, Titel", "und Schatten, mit Schlie\xC3\237feld.", "",
                             "Mit der Maus an der Titelzeile", "ziehen; es bleibt zwischen den", "Statuszeilen."}) {
        tui::WindowLocate(line++, 3);  // a left margin of two columns
        tui::WindowPrint(Cp437(text));
    }
    int16_t row = 6, col = 20;
    for (;;) {
        uint16_t pressed = tui::GetKey(-1);
        if (pressed == key::Esc) break;
        if (pressed == 0) tui::DragWindow(row, col);
    }
    tui::CloseWindow();
    pc::ClearScreen(0x07);
    pc::ExitProgram(0);
}
