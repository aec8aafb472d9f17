/*
 * Ties the shared form's input controls to the caller's address strings.
 */
#include "dialogs/address_fields.h"

#include "store/address.h"
#include "tui/dialog.h"

namespace dialogs {

void AddAddressFields(store::AddressRecord& address) {
    // Both callers expect OK, added next, as control 7.
    tui::DialogAddTextField(4, 3, "^Name", 4, 15, 15, address.name);
    tui::DialogAddTextField(6, 3, "^Vorname", 6, 15, 10, address.vorname);
    tui::DialogAddFormField(8, 3, "^PLZ", 8, 15, 'C', 5, 0, address.plz);
    tui::DialogAddTextField(8, 25, "^Wohnort", 8, 35, 20, address.wohnort);
    // Octal, as a hex escape would swallow the following e.
    tui::DialogAddTextField(10, 3, "^Stra\341e", 10, 15, 25, address.strasse);
    tui::DialogAddFormField(12, 3, "^Telefon Nr.", 12, 15, 'C', 15, 0, address.telefon);
}

}  // namespace dialogs
