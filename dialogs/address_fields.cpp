#include "dialogs/address_fields.h"

#include <cstdint>

#include "store/address.h"
#include "store/fields.h"
#include "tui/dialog.h"

namespace dialogs {

namespace {

// Where each field stands in the form: its label, then the field itself.
struct Place {
    int16_t labelRow, labelCol, fieldRow, fieldCol;
};
constexpr Place kPlaces[] = {{4, 3, 4, 15},  {6, 3, 6, 15},   {8, 3, 8, 15},
                             {8, 25, 8, 35}, {10, 3, 10, 15}, {12, 3, 12, 15}};
static_assert(std::size(kPlaces) == store::kFieldCount, "every field has its place in the form");

}  // namespace

void AddAddressFields(store::AddressRecord& address) {
    for (size_t k = 0; k < store::kFieldCount; ++k) {
        const store::AddressField& field = store::kAddressFields[k];
        const Place& at = kPlaces[k];
        // A filled field is a formatted one: the form fills it up with blanks.
        if (field.filled)
            tui::DialogAddFormField(at.labelRow, at.labelCol, field.label, at.fieldRow, at.fieldCol, 'C', field.width,
                                    0, address.*field.value);
        else
            tui::DialogAddTextField(at.labelRow, at.labelCol, field.label, at.fieldRow, at.fieldCol, field.width,
                                    address.*field.value);
    }
}

}  // namespace dialogs
