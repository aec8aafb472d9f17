#include "dialogs/edit_dialog.h"

#include <string>
#include <string_view>

#include "dialogs/address_fields.h"
#include "guard/guard.h"
#include "guard/notice.h"
#include "platform/keys.h"
#include "store/address.h"
#include "store/fields.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/settings.h"
#include "tui/utilities.h"

namespace dialogs {
namespace {

constexpr int16_t kNameField = 1, kOkButton = int16_t(store::kFieldCount) + 1;  // after the address fields
constexpr int16_t kMatchLetters = 3;

std::string AskForName() {
    std::string name;
    tui::DlgShadow = 0;
    int16_t top = 7, left = 18;
    if (!tui::DialogOpen(top, left, 7, 45, "Adresse ver\x84ndern", -1)) return name;
    tui::DialogAddTextField(4, 8, "Name :", 4, 15, store::FieldOf(&store::AddressRecord::name).width, name);
    // Leaving the field (Enter, Tab, Shift-Tab, an arrow) comes back as
    // Enter; Esc and the close box only edit it again.
    for (;;) {
        int16_t control = tui::DialogRun();
        if (control == kNameField && tui::LastKey() == key::Enter) break;
    }
    tui::DialogClose();
    return name;
}

constexpr std::string_view kNothingSaved = "Nichts gespeichert, weiter mit Taste";

// What the search found: the record that the typed name found, read
// whole, is the only one a change may be put in place of.
enum class Found { Match, NoMatch, NoRecords, Unreadable, CutShort };

// The user changed something, but there is no record to put it in place of.
void TellNothingSaved(Found found) {
    std::string_view why;
    switch (found) {
        case Found::NoMatch: why = "Name nicht gefunden !"; break;
        case Found::NoRecords: why = "Liste ist leer !"; break;
        case Found::Unreadable: why = "Liste nicht lesbar !"; break;
        case Found::CutShort: why = "Adresse in Liste unvollst\x84ndig !"; break;
        case Found::Match: return;
    }
    guard::ShowNotice(600, {{9, 0, why}, {10, 0, kNothingSaved}});
}

}  // namespace

void RunEditDialog() {
    const std::string typed = AskForName();
    tui::DlgEditColor = 0x4B;
    tui::DlgFieldColor = 0x5A;
    tui::DlgShadow = 0;

    store::AddressReader reader;
    reader.keepPlaces = true;  // the record found may be saved back in its place
    store::AddressRecord record;
    Found found = Found::NoRecords;
    if (guard::Guard([&] { reader.open(); }) != guard::Outcome::Done) {
        found = Found::Unreadable;
    } else {
        const guard::Outcome read = guard::Guard([&] {
            const tui::PrefixCompare sought(typed, kMatchLetters, 1);
            const auto passed = [&](std::string_view name) { return !sought.agrees(name); };
            while (!reader.atEnd()) {
                found = Found::NoMatch;
                // The names are scanned as "Suchen" scans them; only the record found is read whole.
                if (reader.passRecords(record, store::kFieldCount, passed)) continue;
                // A record cut short keeps the earlier values and is compared as it stands.
                guard::Guard([&] { reader.next(record); });
                if (tui::StrCompareAt(typed, record.name, 1, kMatchLetters, 1)) {
                    found = reader.lastPlace().whole ? Found::Match : Found::CutShort;
                    break;
                }
            }
        });
        if (read != guard::Outcome::Done && found != Found::Match) found = Found::Unreadable;
    }
    const store::RecordPlace place = reader.lastPlace();
    const store::AddressRecord asRead = record;
    reader.close();  // all that is needed has been read; a save opens the file anew

    int16_t top = 3, left = 6;
    if (!tui::DialogOpen(top, left, 20, 68, "Adresse Editieren ", -1)) return;
    AddAddressFields(record);
    tui::DialogAddButton(17, 5, "     ^OK   ");
    tui::DialogRemember();
    const store::AddressRecord shown = record;  // the formatted fields are padded by now: what the user saw

    for (;;) {
        int16_t control = tui::DialogRun();
        uint16_t ending = tui::LastKey();
        if (ending == key::Esc) break;
        if (control != kOkButton || ending != key::Enter) continue;

        // Only what the user changed is changed: a field the form showed as
        // it came (padded, or with its blanks moved) keeps its value as read.
        store::AddressRecord changed = asRead;
        bool anyChange = false;
        for (const store::AddressField& field : store::kAddressFields) {
            if (record.*field.value == shown.*field.value) continue;
            changed.*field.value = record.*field.value;
            anyChange = true;
        }
        if (!anyChange) break;
        // A change goes only in place of the address the typed name found,
        // read whole. Not saved, it stays in the form, and the user is told.
        if (found != Found::Match) {
            TellNothingSaved(found);
            continue;
        }
        if (guard::Guard([&] { store::ReplaceAddress(place, changed); }) == guard::Outcome::Done) break;
    }
    tui::DialogClose();
}

}  // namespace dialogs
