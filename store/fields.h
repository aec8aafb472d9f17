// The address fields of a list record, and the one table that says for
// each of them how it is stored, how the forms edit it and what it is
// called in the files korventa reads and writes. Whatever goes through
// the fields one by one walks this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace store {

struct AddressRecord {
    std::string name, vorname, plz, wohnort, strasse, telefon;
    bool operator==(const AddressRecord&) const = default;
};

struct AddressField {
    std::string AddressRecord::*value;
    bool upperCased;         // stored in upper case
    int16_t width;           // of its field in the entry and the change form
    bool filled;             // the form fills the value up to its width with blanks
    const char* label;       // as the forms show it, in code page 437; ^ before the hot key
    const char* shortLabel;  // where an address is shown line by line (code page 437)
    const char* csv;         // its column in the CSV header korventa writes (UTF-8)
    const char* json;        // its key in korventa's JSON objects
    const char* vcard;       // the vCard property that holds it
    int vcardPart;           // the component of that property; -1: the whole value
};

// In the order of the record's items in the list file.
inline constexpr AddressField kAddressFields[] = {
    {&AddressRecord::name, true, 15, false, "^Name", "Name", "Name", "name", "N", 0},
    {&AddressRecord::vorname, true, 10, false, "^Vorname", "Vorname", "Vorname", "vorname", "N", 1},
    {&AddressRecord::plz, false, 5, true, "^PLZ", "PLZ", "PLZ", "plz", "ADR", 5},
    {&AddressRecord::wohnort, true, 20, false, "^Wohnort", "Ort", "Wohnort", "wohnort", "ADR", 3},
    {&AddressRecord::strasse, true, 25, false, "^Stra\341e", "Stra\341e", "Straße", "strasse", "ADR", 2},
    {&AddressRecord::telefon, false, 15, true, "^Telefon Nr.", "Telefon", "Telefon", "telefon", "TEL", -1},
};
inline constexpr size_t kFieldCount = std::size(kAddressFields);

// The table's entry for a field.
constexpr const AddressField& FieldOf(std::string AddressRecord::*value) {
    for (const AddressField& field : kAddressFields)
        if (field.value == value) return field;
    return kAddressFields[0];
}

// The record as the form hands it over: the filled fields padded with
// blanks to their width (a longer value stays as it is).
inline void FillAsTheForm(AddressRecord& record) {
    for (const AddressField& field : kAddressFields) {
        std::string& value = record.*field.value;
        if (field.filled && value.size() < size_t(field.width)) value.resize(size_t(field.width), ' ');
    }
}

// The value without the blanks the form fills it up with; a longer value
// (written by hand) keeps its own, so that an import puts back the same bytes.
inline std::string WithoutFilling(const AddressField& field, std::string value) {
    if (!field.filled || value.size() > size_t(field.width)) return value;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

}  // namespace store
