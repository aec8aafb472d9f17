// The six address fields, laid out alike in the entry and the change form.
#pragma once

namespace store {
struct AddressRecord;
}

namespace dialogs {

// Adds Name, Vorname, PLZ, Wohnort, Straße and Telefon Nr. to the open
// dialog, as its controls 1 to 6, each edited in the field of `address`.
void AddAddressFields(store::AddressRecord& address);

}  // namespace dialogs
