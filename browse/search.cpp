#include "browse/search.h"

#include <string>
#include <utility>

#include "platform/keys.h"
#include "shell/error_handler.h"
#include "store/address.h"
#include "tui/dialog.h"
#include "tui/input.h"
#include "tui/settings.h"
#include "tui/text.h"
#include "tui/utilities.h"
#include "tui/windows.h"

namespace browse {
namespace {

constexpr int16_t kNameField = 1;
constexpr int16_t kSearchLetters = 4;

// Labels of 23 characters; the window leaves 25 columns for the value.
void ShowAddress(const store::AddressRecord& record) {
    const std::pair<const char*, const std::string*> lines[] = {
        {"           Name    :   ", &record.name},    {"           Vorname :   ", &record.vorname},
        {"           PLZ     :   ", &record.plz},     {"           Ort     :   ", &record.wohnort},
        {"           Stra\xE1" "e  :   ", &record.strasse}, {"           Telefon :   ", &record.telefon},
    };
    tui::OpenWindow(8, 12, 11, 50, 0x30, 2, 0);
    tui::SetWindowTitle(6, "Weiter mit Taste...", 0x70);
    tui::SetWindowWrap(0);  // a long value is cut at the inner edge
    tui::WindowLocate(2, 1);
    int16_t row = 2;
    for (const auto& [label, value] : lines) {
        std::string line = label + *value;
        // A final "," or ";" would be taken as a tab or "stay on this line":
        // one more ";" makes it a plain character.
        if (!value->empty() && (value->back() == ',' || value->back() == ';')) line += ';';
        tui::WindowPrint(line);
        tui::WindowLocate(++row, 1);
    }
    tui::GetKey(-1);
    tui::WaitMouseRelease();
    tui::CloseWindow();
}

}  // namespace

void FindAddress() {
    tui::DlgShadow = 0;
    tui::DlgEditColor = 0x4B;
    tui::DlgFieldColor = 0x1B;
    tui::DlgTitleColor = 0x70;
    tui::DlgPrintColor = 0x70;
    int16_t top = 8, left = 18;
    if (!tui::DialogOpen(top, left, 8, 45, "Adresse suchen", -1)) return;
    tui::DialogPrint(1, 2, "Zum finden des Datensatzes werden nur ");
    tui::DialogPrint(3, 3, "die ersten vier Buchstaben ben\x94tigt !");
    std::string searchName;
    tui::DialogAddTextField(5, 8, "Name :", 5, 15, 15, searchName);
    // Esc and the close box cannot cancel: only Enter in the field ends.
    for (;;) {
        int16_t control = tui::DialogRun();
        if (control == kNameField && tui::LastKey() == key::Enter) break;
    }
    tui::DialogClose();

    store::AddressReader reader;
    shell::Guard([&] { reader.open(); });
    store::AddressRecord record;
    shell::Guard([&] {
        while (!reader.atEnd()) {
            // A record cut short keeps the earlier values and is compared as it
            // stands. Only a matching record is decoded whole.
            shell::Guard([&] { reader.nextName(record); });
            if (tui::StrCompareAt(searchName, record.name, 1, kSearchLetters, 1)) {
                shell::Guard([&] { reader.restOfRecord(record); });
                ShowAddress(record);
                break;
            }
            shell::Guard([&] { reader.skipRestOfRecord(); });
        }
    });
    reader.close();
}

}  // namespace browse
