// The address fields, laid out alike in the entry and the change form.
#pragma once

namespace store {
struct AddressRecord;
}

namespace dialogs {

// Adds the address fields (store/fields.h) to the open dialog, as its
// controls 1 to kFieldCount, each edited in the field of `address`.
void AddAddressFields(store::AddressRecord& address);

}  // namespace dialogs
