// JSON arrays of objects as address books and web services export them,
// read by their members' names (cli/columns.h); and the JSON korventa writes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/contact.h"
#include "store/address.h"

namespace cli {

// Every object of a JSON array, of a wrapper object around one, or of a
// file with one object per line; or a single object.
bool ReadJson(std::string_view bytes, const std::function<void(Contact&&)>& sink, std::string& error);

// One JSON object for a record (its keys those of the field table: name,
// vorname, plz, wohnort, strasse, telefon).
std::string JsonObject(const store::AddressRecord& record, bool titleCase = false);

}  // namespace cli
