// An address as it comes from another program's file, before it becomes
// a record of the list: its fields in UTF-8, and everything else it
// held that the list has no field for — to be reported, never dropped
// unseen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/address.h"
#include "store/fields.h"

namespace cli {

enum class Extra {
    Phone,  // a further telephone number
    Email,
    Address,  // a further postal address
    Region,   // state / Bundesland of the address taken
    Country,  // country of the address taken (other than Germany)
    Company,
    JobTitle,
    Department,
    NamePart,  // title, prefix, suffix
    Nickname,
    Note,
    Web,
    Birthday,
    Anniversary,
    Picture,
    Other,  // anything else, labelled with its own name
};

struct ExtraItem {
    Extra kind;
    std::string label;  // type or column name as the file gave it ("cell", "Fax privat", "X-JABBER")
    std::string value;
};

struct Contact {
    store::AddressRecord fields;  // in UTF-8
    std::vector<ExtraItem> extras;
    // The file gave it something meant for the fields (a name, an
    // address, a number), even when empty: an empty address is kept, an
    // entry without any such thing is none.
    bool anyField = true;
    // The post code has four digits and was written as a number (unquoted in
    // a CSV file): a leading 0 may have been lost.
    bool plzAsNumber = false;
    // The telephone number was written as a number (in JSON): its leading 0 is lost.
    bool telefonAsNumber = false;
    // Of a table: the column the telephone number was taken from.
    long telefonColumn = -1;
    // A contact group (vCard KIND:group): a name for its members, no address.
    bool group = false;
    long members = 0;
    long number = 0;  // card, row or entry number in the file, from 1
    long line = 0;    // line in the file it starts on (0: unknown)
};

// Telephone number types, in the order in which the list's one number is
// chosen; fax and pager numbers are never taken.
enum class PhoneType { Preferred, Home, General, Mobile, Work, Other, Fax, Pager };

// A name given whole ("Hans Peter Müller"): the last word is the surname,
// the words before it the first name.
void TakeFullName(store::AddressRecord& fields, const std::string& full);

// A list record's fields in UTF-8 as every export writes them: as stored,
// except the blanks the form fills post code and telephone number up with;
// with titleCase names, town and street as TitleCase writes them.
store::AddressRecord ExportedFields(const store::AddressRecord& record, bool titleCase = false);

// Whether a field is a part of the name or of the postal address (vCard's
// N and ADR), which a record shown on one line lays out in its own order.
inline bool IsNameOrPostal(const store::AddressField& field) {
    return std::string_view(field.vcard) == "N" || std::string_view(field.vcard) == "ADR";
}

}  // namespace cli
