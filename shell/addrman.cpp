#include "shell/addrman.h"

#include "browse/list_view.h"
#include "browse/print.h"
#include "browse/search.h"
#include "dialogs/edit_dialog.h"
#include "dialogs/entry_dialog.h"
#include "help/help_pages.h"
#include "platform/pc.h"
#include "shell/desktop.h"
#include "shell/error_handler.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/menu.h"
#include "tui/settings.h"
#include "tui/toolkit.h"

namespace shell {
namespace {

constexpr uint16_t kCursorShown = 0x0607, kCursorHidden = 0x2000;

void BuildMainMenu() {
    MainMenu = std::string("{dh[ Hauptmen\x81 ]") +
               "^Aufnehmen     :" +
               "^Ansehen       :" +
               "^Suchen        :" +
               "^Editieren     :" +
               "^Drucken       :" +
               "^Hilfe \x81" "ber    :{dh[]^Erfassen :" +
               "^Ansehen      :" +
               "^Suchen       :" +
               "^Drucken      :" +
               "^Zum Programm :" +
               "^Zur\x81" "ck       :}" +
               "^Ende       :}";
}

// The help submenu: a page for each of its first five items, "Zurück"
// closes the submenu.
void RunHelpChoice(int16_t item) {
    switch (item) {
        case 1: help::ShowDialogHelp(); break;
        case 2: help::ShowListHelp(); break;
        case 3: help::ShowSearchHelp(); break;
        case 4: help::ShowPrintHelp(); break;
        case 5: help::ShowProgramHelp(); break;
        case 6: tui::MenuClose(1); break;
        default: break;
    }
}

[[noreturn]] void EndProgram() {
    pc::ClearScreen(0x07);
    pc::ExitProgram(0);
}

}  // namespace

void CursorHook(int16_t flag) { pc::SetCursorShape(flag ? kCursorShown : kCursorHidden); }

void KeyIdleHook() {}

void StartUp() {
    tui::CursorHook = CursorHook;
    tui::KeyIdleHook = KeyIdleHook;
    tui::InitToolkit();

    tui::EditWidth = 80;
    tui::EditSelectAttr = 0;
    tui::EditTextAttr = 0;
    tui::EditSelectAll = -1;
    tui::DoubleClickTicks = 6;
    tui::ClickReleaseTicks = 4;
    tui::ButtonAttr = 0x20;
    tui::ButtonHotAttr = 0x2E;
    tui::ScrollLeftChar = 0x11;
    tui::ScrollRightChar = 0x10;
    tui::ScrollUpChar = 0x1E;
    tui::ScrollDownChar = 0x1F;
    tui::ScrollTrackChar = 0xB1;
    tui::ScrollThumbCharH = 0x1D;
    tui::ScrollThumbCharV = 0x12;
    tui::ScrollTrackAttr = 0x08;
    tui::ScrollArrowAttr = 0x1E;
    tui::UppercaseInput = 0;

    tui::InitWindowStack();
    tui::MenuSetResultArea(MenuResult);

    tui::MenuFrameStyle = 1;
    tui::MenuFrameColor = 0x78;
    tui::MenuTextColor = 0x70;
    tui::MenuDisabledColor = 0x78;
    tui::MenuHotColor = 0x74;
    tui::MenuBarColor = 0x0F;
    tui::MenuTitleColor = 0x7F;
    tui::MenuTitlePos = 2;
    tui::MenuShadow = 0;
    tui::MenuSubRight = 0;
    tui::MenuMaxRow = 24;
    tui::MenuMaxCol = 80;
    tui::FieldNoEdgeExit = 0;
    tui::FieldWidth = 80;
    tui::FieldDoneAttr = 0x17;
    tui::FieldEditAttr = 0x20;
    tui::FieldDateSeparator = 0x2F;
    tui::FieldDecimalPoint = 0x2E;

    tui::DlgTitlePos = 2;
    tui::DlgShadow = 2;
    tui::DlgCursor = 1;
    tui::DlgMaxFieldWidth = 25;
    tui::DialogScheme(1);

    if (!tui::MousePresent()) {
        tui::EnableMouse(0);
        pc::ConsoleWrite("    Kein Maustreiber gefunden !\r\n");
        pc::Pause(2);
    }
    InstallErrorHandler();
    PaintDesktop();

    tui::MenuSubRight = 1;
    tui::MenuFrameStyle = 2;
    tui::MenuTitleColor = 0x74;
    BuildMainMenu();
}

void MainLoop() {
    for (;;) {
        ShowInfoLine();
        // Whatever ended the menu (Enter, a hot letter, a click, Tab, an
        // extended key, Esc on the top level), the highlighted item runs.
        tui::MenuRun(8, 28, MainMenu);
        switch (MenuResult[1]) {
            case 1: dialogs::RunEntryDialog(); break;
            case 2: browse::ShowAddressList(); break;
            case 3: browse::FindAddress(); break;
            case 4: dialogs::RunEditDialog(); break;
            case 5: browse::PrintAddressList(); break;
            case 6: RunHelpChoice(MenuResult[2]); break;
            case 7: EndProgram();
            default: break;
        }
    }
}

}  // namespace shell
