// What every importer promises of the contacts it gives, whatever the
// file: values in valid UTF-8, numbered from 1 in file order, and stored
// in the list, exported in each format and imported again, the same.
#pragma once

#include <strings.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/contact.h"
#include "cli/csv.h"
#include "cli/json.h"
#include "cli/text.h"
#include "cli/vcard.h"
#include "store/address.h"
#include "store/fields.h"

namespace fuzz {

// The contact as the list stores it, written in every export format and
// read back: the values an export gives.
inline void RoundTrip(const cli::Contact& contact) {
    auto stored = [](const std::string& value) { return store::StorableValue(cli::ToListText(value).cp437); };
    store::AddressRecord record;
    for (const store::AddressField& field : store::kAddressFields)
        record.*field.value = stored(contact.fields.*field.value);
    // A number with " ::: " is Google's list of numbers, one beginning with
    // "tel:" a URI: read as such.
    if (record.telefon.find(" ::: ") != std::string::npos) return;
    if (record.telefon.size() >= 4 && strncasecmp(record.telefon.c_str(), "tel:", 4) == 0) return;
    const store::AddressRecord want = cli::ExportedFields(record);
    auto same = [&](const cli::Contact& got) { return got.fields == want; };
    std::vector<cli::Contact> read;
    auto sink = [&](cli::Contact&& c) { read.push_back(std::move(c)); };
    cli::ReadVcards(cli::VcardOf(record), sink);
    if (read.size() != 1 || !same(read[0])) std::abort();
    read.clear();
    // CSV as csv-de writes it: behind a byte order mark, with the formula
    // guard, an apostrophe of the value's own stays.
    cli::CsvProblem problem;
    if (!cli::ReadCsv("\xEF\xBB\xBF" + cli::CsvHeader(';') + cli::CsvRow(record, ';', true), sink, problem))
        std::abort();
    if (read.size() != 1 || !same(read[0])) std::abort();
    read.clear();
    std::string error;
    if (!cli::ReadJson("[" + cli::JsonObject(record) + "]", sink, error)) std::abort();
    if (read.size() != 1 || !same(read[0])) std::abort();
}

class ContactCheck {
public:
    void operator()(const cli::Contact& contact) {
        for (const store::AddressField& field : store::kAddressFields)
            if (!cli::IsValidUtf8(contact.fields.*field.value)) std::abort();
        // Labels are names as the file gave them; the report makes them printable.
        for (const cli::ExtraItem& extra : contact.extras)
            if (!cli::IsValidUtf8(extra.value)) std::abort();
        if (contact.number <= last_ || contact.line < 0) std::abort();
        last_ = contact.number;
        RoundTrip(contact);
    }

private:
    long last_ = 0;
};

}  // namespace fuzz
