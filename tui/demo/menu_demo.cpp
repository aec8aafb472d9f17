// The program's main menu with its help submenu in a real terminal, before
// the application exists: a blue desktop, the menu driven by keyboard and
// mouse, and the chosen result words on the bottom line. "Zurück" closes
// the submenu, "Ende" ends the demo.

#include <string>

#include "platform/cp437.h"
#include "platform/pc.h"
#include "platform/terminal_host.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/text.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

std::string Cp437(const char* utf8) { return cp437::FromUtf8(utf8); }

void ShowCursorShape(int16_t flag) { pc::SetCursorShape(flag ? pc::kUnderlineCursor : pc::kHiddenCursor); }
void Idle() {}

// Filled by the menu once AssignSettings has registered it. Word 1 is the choice in the main menu,
// word 2 the one in the help submenu.
int16_t menuResult[17];

// Gives the toolkit's settings their starting values in one place. Main runs it after InitToolkit
// and then replaces the submenu side, frame style and title colour for its own menu.
void AssignSettings() {
    using namespace tui;
    EditWidth = 80, EditSelectAttr = 0, EditTextAttr = 0, EditSelectAll = -1;
    DoubleClickTicks = 6, ClickReleaseTicks = 4;
    ButtonAttr = 0x20, ButtonHotAttr = 0x2E;
    ScrollLeftChar = 0x11, ScrollRightChar = 0x10, ScrollUpChar = 0x1E, ScrollDownChar = 0x1F;
    ScrollTrackChar = 0xB1, ScrollThumbCharH = 0x1D, ScrollThumbCharV = 0x12;
    ScrollTrackAttr = 0x08, ScrollArrowAttr = 0x1E;
    UppercaseInput = 0;
    InitWindowStack();
    MenuSetResultArea(menuResult);
    MenuFrameStyle = 1, MenuFrameColor = 0x78, MenuTextColor = 0x70, MenuDisabledColor = 0x78;
    MenuHotColor = 0x74, MenuBarColor = 0x0F, MenuTitleColor = 0x7F, MenuTitlePos = 2;
    MenuShadow = 0, MenuSubRight = 0, MenuMaxRow = 24, MenuMaxCol = 80;
    FieldNoEdgeExit = 0, FieldWidth = 80, FieldDoneAttr = 0x17, FieldEditAttr = 0x20;
    FieldDateSeparator = 0x2F, FieldDecimalPoint = 0x2E;
    DlgTitlePos = 2, DlgShadow = 2, DlgCursor = 1, DlgMaxFieldWidth = 25;
}

// Entry 0 is a filler, so a result word can be used as the index directly. The order must follow
// the items in the menu string in main.
const char* const kMainItems[] = {"", "Aufnehmen", "Ansehen", "Suchen", "Editieren", "Drucken", "Hilfe über", "Ende"};
const char* const kHelpItems[] = {"", "Erfassen", "Ansehen", "Suchen", "Drucken", "Zum Programm", "Zurück"};

// The count includes the filler: 8 admits words 1 to 7. A word of 0 or beyond the table gives "-".
std::string Name(const char* const* names, int count, int16_t word) {
    return word >= 1 && word < count ? names[word] : "-";
}

void ShowChoice() {
    const int16_t w1 = menuResult[1], w2 = menuResult[2];
    std::string text = " Gewählt: Wort 1 = " + std::to_string(w1) + " (" + Name(kMainItems, 8, w1) + ")";
    // Only item 6 has a submenu, so word 2 is shown for that choice alone.
    if (w1 == 6) text += ", Wort 2 = " + std::to_string(w2) + " (" + Name(kHelpItems, 7, w2) + ")";
    // The names are kept in UTF-8 and converted once here, after the whole line is put together.
    tui::PrintStatusLine(25, Cp437(text.c_str()), 0x70, 0x74);
}

}  // namespace

int main(int, char** argv) {
    term::StartTerminalHost(argv[0]);
    tui::CursorHook = ShowCursorShape;
    tui::KeyIdleHook = Idle;
    tui::InitToolkit();
    AssignSettings();
    tui::HideCursor();

    tui::FillRect(1, 1, 25, 80, 0xB1, 0x17);
    tui::PrintStatusLine(1, Cp437(" KORVENTA - ^Menü^-Demo"), 0x70, 0x74);
    tui::PrintStatusLine(25, Cp437(" ^Enter^/Klick wählt   ^Esc^ zurück   Titelzeile ziehen: Menü verschieben"), 0x70,
                         0x74);

    tui::MenuSubRight = 1, tui::MenuFrameStyle = 2, tui::MenuTitleColor = 0x74;
    // The adjacent literals join into one string. Each item starts with "^" before its hot letter
    // and ends with a colon, and the inner braces after the sixth item hold its submenu. Adding or
    // moving an item also changes the numbers tested in the loop below and the two name tables.
    std::string mainMenu = Cp437("{dh[ Hauptmenü ]"
                                 "^Aufnehmen     :"
                                 "^Ansehen       :"
                                 "^Suchen        :"
                                 "^Editieren     :"
                                 "^Drucken       :"
                                 "^Hilfe über    :{dh[]^Erfassen :"
                                 "^Ansehen      :"
                                 "^Suchen       :"
                                 "^Drucken      :"
                                 "^Zum Programm :"
                                 "^Zurück       :}"
                                 "^Ende       :}");

    for (;;) {
        tui::MenuRun(8, 28, mainMenu);
        // Item 7 is "Ende". It is tested before ShowChoice, so leaving writes no result line.
        if (menuResult[1] == 7) break;
        // Both words are 6 for "Zurück" in the help submenu. The choice is still reported on the
        // bottom line afterwards.
        if (menuResult[1] == 6 && menuResult[2] == 6) tui::MenuClose(1);
        ShowChoice();
    }
    pc::ClearScreen(0x07);
    pc::ExitProgram(0);
}
