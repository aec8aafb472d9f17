#include "browse/search.h"

#include <string>
#include <string_view>
#include <utility>

#include "guard/guard.h"
#include "platform/keys.h"
#include "store/address.h"
#include "store/fields.h"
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
std::string LabelOf(const store::AddressField& field) {
    std::string label(11, ' ');
    label += field.shortLabel;
    label.resize(19, ' ');
    return label + ":   ";
}

void ShowAddress(const store::AddressRecord& record) {
    tui::OpenWindow(8, 12, 11, 50, 0x30, 2, 0);
    tui::SetWindowTitle(6, "Weiter mit Taste...", 0x70);
    tui::SetWindowWrap(0);  // a long value is cut at the inner edge
    tui::WindowLocate(2, 1);
    int16_t row = 2;
    for (const store::AddressField& field : store::kAddressFields) {
        const std::string* value = &(record.*field.value);
        std::string line = LabelOf(field) + *value;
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

// The record at `index` (counted from 0) as the reading rule gives it when
// it is cut short: the fields it lacks keep the values of the record before
// it. The search decodes only the names of records that do not match, so
// for this one record, which can only be the file's last, the file is read
// again up to it. False when that failed.
bool ReadCutShortRecord(long index, store::AddressRecord& record) {
    store::AddressReader reader;
    if (guard::Guard([&] { reader.open(); }) != guard::Outcome::Done) return false;
    store::AddressRecord again;
    const guard::Outcome read = guard::Guard([&] {
        for (long i = 0; i + 1 < index; ++i) {
            reader.nextName(again);
            reader.skipRestOfRecord();
        }
        if (index > 0) reader.next(again);  // the record before, whole
        guard::Guard([&] { reader.nextName(again); });
        guard::Guard([&] { reader.restOfRecord(again); });
    });
    reader.close();
    if (read != guard::Outcome::Done) return false;
    record = std::move(again);
    return true;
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
    tui::DialogAddTextField(5, 8, "Name :", 5, 15, store::FieldOf(&store::AddressRecord::name).width, searchName);
    // Esc and the close box cannot cancel: only Enter in the field ends.
    for (;;) {
        int16_t control = tui::DialogRun();
        if (control == kNameField && tui::LastKey() == key::Enter) break;
    }
    tui::DialogClose();

    // Only the names are decoded, and the rest of a record only when its
    // name matches: that keeps the search as fast as grep. The record shown
    // is as every reader gives it.
    store::AddressReader reader;
    guard::Guard([&] { reader.open(); });
    store::AddressRecord record;
    long index = -1;
    bool found = false, whole = true;
    guard::Guard([&] {
        const tui::PrefixCompare sought(searchName, kSearchLetters, 1);
        const auto passed = [&](std::string_view name) { return !sought.agrees(name); };
        while (!reader.atEnd()) {
            // Records of the usual shape are passed over in bulk; any other is read as it stands.
            if (const long count = reader.passRecords(record, 1, passed)) {
                index += count;
                continue;
            }
            ++index;
            // A record cut short in its name is compared with the name before it.
            whole = guard::Guard([&] { reader.nextName(record); }) == guard::Outcome::Done;
            if (tui::StrCompareAt(searchName, record.name, 1, kSearchLetters, 1)) {
                whole = guard::Guard([&] { reader.restOfRecord(record); }) == guard::Outcome::Done && whole;
                found = true;
                break;
            }
            guard::Guard([&] { reader.skipRestOfRecord(); });
        }
    });
    reader.close();
    if (!found) return;
    if (!whole) ReadCutShortRecord(index, record);
    ShowAddress(record);
}

}  // namespace browse
