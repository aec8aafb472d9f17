#include "dialogs/entry_dialog.h"

#include <cstdio>

#include "dialogs/address_fields.h"
#include "guard/guard.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "store/address.h"
#include "store/fields.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/settings.h"
#include "tui/text.h"
#include "tui/windows.h"

namespace dialogs {
namespace {

// The buttons come after the address fields.
constexpr int16_t kNameField = 1, kOkButton = int16_t(store::kFieldCount) + 1, kUndoButton = kOkButton + 1;

std::string Today() {
    pc::Date date = pc::CurrentDate();
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
    return text;
}

// The notice stays half a second, however fast the disk, and is gone
// before the file is written. A click made meanwhile (the second of a
// double click on OK) was meant for the form being saved: it must not
// press a button of the fresh one.
void ShowSavingNotice() {
    tui::OpenWindow(7, 18, 7, 40, 0x4B, 2, 0);
    tui::PrintAt(9, 30, " Sichere Daten...... ");
    pc::Pause(0.5);
    tui::CloseWindow();
    tui::WaitMouseRelease();
}

// True when the address is in the file; a failure has been told by the handler.
bool Save(store::AddressRecord& address) {
    ShowSavingNotice();
    // The form under the next one shows the values as the file has them.
    for (const store::AddressField& field : store::kAddressFields)
        address.*field.value = store::StorableValue(address.*field.value);
    return guard::Guard([&] { store::AppendAddress(address); }) == guard::Outcome::Done;
}

}  // namespace

void RunEntryDialog() {
    tui::DlgEditColor = 0x4B;
    tui::DlgFieldColor = 0x1B;
    tui::DlgShadow = 0;
    int16_t top = 3, left = 6;
    if (!tui::DialogOpen(top, left, 20, 68, " Adressen aufnehmen ", -1)) return;
    tui::DialogPrint(2, 55, Today());

    store::AddressRecord address;
    AddAddressFields(address);
    tui::DialogAddButton(17, 5, "  ^OK  ");
    tui::DialogAddButton(17, 20, " ^Undo ");
    tui::DialogRemember();

    for (;;) {
        int16_t control = tui::DialogRun();
        uint16_t ending = tui::LastKey();
        if (ending == key::Esc) {
            tui::DialogClose();
            return;
        }
        // An address not saved stays in its form, to be saved again or changed.
        if (control == kOkButton && ending == key::Enter && Save(address)) {
            if (tui::DialogDepth() < tui::kMaxDialogs) {
                RunEntryDialog();
            } else {
                // No form can open over this one: it becomes the fresh form
                // itself, lest the next address be typed at the OK button
                // and this one be stored twice.
                tui::DialogUndo(-1);
                tui::DialogFocus(kNameField);
            }
        }
        // Whatever ended the step on the Undo button (Esc aside) undoes.
        if (control == kUndoButton) tui::DialogUndo(-1);
    }
}

}  // namespace dialogs
