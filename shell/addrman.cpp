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

void BuildMainMenu() {
    MainMenu = std::string("{dh[ Hauptmen\x81 ]") + "^Aufnehmen     :" + "^Ansehen       :" + "^Suchen        :" +
               "^Editieren     :" + "^Drucken       :" + "^Hilfe \201ber    :{dh[]^Erfassen :" + "^Ansehen      :" +
               "^Suchen       :" + "^Drucken      :" + "^Zum Programm :" + "^Zur\201ck       :}" + "^Ende       :}";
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

void CursorHook(int16_t flag) { pc::SetCursorShape(flag ? pc::kUnderlineCursor : pc::kHiddenCursor); }

void KeyIdleHook() {}

void StartUp() {
    tui::CursorHook = CursorHook;
    tui::KeyIdleHook = KeyIdleHook;
    tui::InitToolkit();
    // The program's settings are the toolkit's start-up values (tui/settings.h)
    // but for the main menu's look, set once the desktop stands.
    tui::InitWindowStack();
    tui::MenuSetResultArea(MenuResult);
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
