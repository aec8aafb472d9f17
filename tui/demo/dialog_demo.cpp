// The address entry form in a real terminal, until the program itself has
// it: six fields and two buttons, filled in with keyboard and mouse. OK
// shows the six values on the bottom line, Undo empties the form again,
// Esc (or the close box) ends the demo.

#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/terminal_host.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/text.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

std::string Cp437(const char* utf8) { return cp437::FromUtf8(utf8); }

// DialogRun hands DlgCursor to this hook before it edits a field, so the 1 set in main gives an
// underline cursor.
void ShowCursorShape(int16_t flag) { pc::SetCursorShape(flag ? pc::kUnderlineCursor : pc::kHiddenCursor); }

std::string TrimmedRight(std::string text) {
    // For a text of blanks only, find_last_not_of returns npos; npos + 1 wraps to 0 and everything
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

struct Form {
    std::string name, vorname, plz, wohnort, strasse, telefon;
};

void ShowValues(const Form& f) {
    // The two form fields are trimmed here because the dialog pads their variables with blanks to
    // the field length, 5 and 15.
    std::string line = f.name + "|" + f.vorname + "|" + TrimmedRight(f.plz) + "|" + f.wohnort + "|" + f.strasse + "|" +
                       TrimmedRight(f.telefon);
    // Exactly 80 cells, so a shorter line wipes out the one before and a longer one is cut at the
    // screen's edge.
    line.resize(80, ' ');
    tui::PrintAttrAt(25, 1, line, 0x70);
}

}  // namespace

int main(int, char** argv) {
    term::StartTerminalHost(argv[0]);
    tui::CursorHook = ShowCursorShape;
    tui::InitToolkit();
    // Needed before DialogOpen, which refuses a framed dialog without a window stack.
    tui::InitWindowStack();
    tui::DialogScheme(1);
    tui::DlgTitlePos = 2;
    tui::DlgCursor = 1;
    tui::DlgMaxFieldWidth = 25;
    tui::HideCursor();

    tui::FillRect(1, 1, 25, 80, 0xB1, 0x17);
    tui::PrintStatusLine(1, Cp437(" KORVENTA - ^Adressen aufnehmen^"), 0x70, 0x74);
    // The octal escape is deliberate: a hex escape would swallow the following "c" as another
    // digit.
    tui::PrintStatusLine(
        0, Cp437(" ^Tab^ n\xC3\244chstes Feld   ^Alt^+Buchstabe springt   ^OK^ zeigt die Werte   ^Esc^ beendet"), 0x70,
        0x74);

    Form form;
    // The dialog keeps the addresses of both and writes the new position into them after a drag,
    // so they must outlive it.
    int16_t top = 3, left = 6;
    // Set after DialogScheme, which would overwrite them, and before DialogOpen, which copies them
    // into the editors' settings.
    tui::DlgEditColor = 0x4B;
    tui::DlgFieldColor = 0x1B;
    tui::DlgShadow = 0;
    tui::DialogOpen(top, left, 20, 68, " Adressen aufnehmen ", -1);
    const pc::Date today = pc::CurrentDate();
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", today.month, today.day, today.year);
    tui::DialogPrint(2, 55, date);
    tui::DialogAddTextField(4, 3, "^Name", 4, 15, 15, form.name);
    tui::DialogAddTextField(6, 3, "^Vorname", 6, 15, 10, form.vorname);
    tui::DialogAddFormField(8, 3, "^PLZ", 8, 15, 'C', 5, 0, form.plz);
    tui::DialogAddTextField(8, 25, "^Wohnort", 8, 35, 20, form.wohnort);
    tui::DialogAddTextField(10, 3, Cp437("^Stra\xC3\237e"), 10, 15, 25, form.strasse);
    tui::DialogAddFormField(12, 3, "^Telefon Nr.", 12, 15, 'C', 15, 0, form.telefon);
    tui::DialogAddButton(17, 5, "  ^OK  ");
    tui::DialogAddButton(17, 20, " ^Undo ");
    // Comes after the last field, as the values are remembered only once; here they are all empty.
    tui::DialogRemember();

    for (;;) {
        const int16_t control = tui::DialogRun();
        const uint16_t ending = tui::LastKey();
        if (ending == key::Esc) break;
        // Controls count in the order they were added, so OK is 7 and Undo is 8. DialogRun redraws
        // the fields from their variables each time, so Undo needs no drawing of its own.
        if (control == 7 && ending == key::Enter) ShowValues(form);
        if (control == 8) tui::DialogUndo(-1);
    }
    tui::DialogClose();
    pc::ClearScreen(0x07);
    pc::ExitProgram(0);
}
