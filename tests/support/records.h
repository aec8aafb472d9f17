// A list-file record's bytes as the entry form stores them: each field
// quoted, with CR LF, and an empty line behind.
#pragma once

#include <string>

#include "store/fields.h"

namespace testing_support {

// The values as given, in the field table's order.
inline std::string Record(const store::AddressRecord& record) {
    std::string bytes;
    for (const store::AddressField& field : store::kAddressFields) bytes += "\"" + record.*field.value + "\"\r\n";
    return bytes + "\r\n";
}

// The values of the first fields (name, vorname, plz, wohnort, strasse,
// telefon); fields not given are empty.
template <class... Values>
requires(sizeof...(Values) > 2 && sizeof...(Values) <= store::kFieldCount) inline std::string
    Record(const Values&... values) {
    return Record(store::AddressRecord{std::string(values)...});
}

// The usual address of the tests under another name.
inline std::string Record(const std::string& name, const std::string& vorname = "HANS") {
    return Record(name, vorname, "12345", "BERLIN", "HAUPTSTR. 1", "030 123        ");
}

// Only a name: the other fields empty, those the form fills up as blanks of their width.
inline std::string NameOnly(const std::string& name) {
    store::AddressRecord record;
    record.name = name;
    store::FillAsTheForm(record);
    return Record(record);
}

}  // namespace testing_support
