#include "dialogs/edit_dialog.h"

#include <string>

#include "platform/keys.h"
#include "shell/error_handler.h"
#include "store/address.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/settings.h"
#include "tui/utilities.h"

namespace dialogs {
namespace {

constexpr int16_t kNameField = 1, kOkButton = 7;
constexpr int16_t kMatchLetters = 3;

std::string AskForName() {
    std::string name;
    tui::DlgShadow = 0;
    int16_t top = 7, left = 18;
    if (!tui::DialogOpen(top, left, 7, 45, "Adresse ver\x84ndern", -1)) return name;
    tui::DialogAddTextField(4, 8, "Name :", 4, 15, 15, name);
    // Leaving the field (Enter, Tab, Shift-Tab, an arrow) comes back as
    // Enter; Esc and the close box only edit it again.
    for (;;) {
        int16_t control = tui::DialogRun();
        if (control == kNameField && tui::LastKey() == key::Enter) break;
    }
    tui::DialogClose();
    return name;
}

bool SameFields(const store::AddressRecord& a, const store::AddressRecord& b) {
    return a.name == b.name && a.vorname == b.vorname && a.plz == b.plz && a.wohnort == b.wohnort &&
           a.strasse == b.strasse && a.telefon == b.telefon;
}

}  // namespace

void RunEditDialog() {
    const std::string typed = AskForName();
    tui::DlgEditColor = 0x4B;
    tui::DlgFieldColor = 0x5A;
    tui::DlgShadow = 0;

    store::AddressReader reader;
    reader.keepPlaces = true;  // the record found may be saved back in its place
    shell::Guard([&] { reader.open(); });
    store::AddressRecord record;
    shell::Guard([&] {
        while (!reader.atEnd()) {
            // A record cut short keeps the earlier values and is compared as it stands.
            shell::Guard([&] { reader.next(record); });
            if (tui::StrCompareAt(typed, record.name, 1, kMatchLetters, 1)) break;
        }
    });
    const store::RecordPlace place = reader.lastPlace();

    int16_t top = 3, left = 6;
    bool confirmed = false;
    store::AddressRecord shown;
    if (tui::DialogOpen(top, left, 20, 68, "Adresse Editieren ", -1)) {
        tui::DialogAddTextField(4, 3, "^Name", 4, 15, 15, record.name);
        tui::DialogAddTextField(6, 3, "^Vorname", 6, 15, 10, record.vorname);
        tui::DialogAddFormField(8, 3, "^PLZ", 8, 15, 'C', 5, 0, record.plz);
        tui::DialogAddTextField(8, 25, "^Wohnort", 8, 35, 20, record.wohnort);
        tui::DialogAddTextField(10, 3, "^Stra\xE1" "e", 10, 15, 25, record.strasse);
        tui::DialogAddFormField(12, 3, "^Telefon Nr.", 12, 15, 'C', 15, 0, record.telefon);
        tui::DialogAddButton(17, 5, "     ^OK   ");
        tui::DialogRemember();
        shown = record;  // the formatted fields are padded by now: that is what the user saw

        for (;;) {
            int16_t control = tui::DialogRun();
            uint16_t key = tui::LastKey();
            if (key == key::Esc) break;
            if (control == kOkButton && key == key::Enter) {
                confirmed = true;
                break;
            }
        }
        tui::DialogClose();
    }
    reader.close();

    // Only a change confirmed with OK is written, and only over a record
    // that was read whole: without one there is no place to put it.
    if (!confirmed || !place.whole || SameFields(record, shown)) return;
    shell::Guard([&] { store::ReplaceAddress(place, record); });
}

}  // namespace dialogs
