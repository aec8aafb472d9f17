/*
 * Turns the rows of an exported address table into contacts, in two steps. ColumnsOf goes through
 * the headers once, reduces each to bare letters and digits and gives it a role, first from a
 * table of known names, then by the pattern of numbered columns; roles that depend on other
 * headers are corrected after that. MapRow then reads a row by these roles, position by position,
 * gathers names, addresses and telephone numbers, and only when all cells are seen picks the one
 * address and the one number for the main fields. Most of what is left over becomes labelled
 * extras.
 */
#include "cli/columns.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "cli/text.h"

namespace cli {

// The keys must be spelled as NormalName leaves a header: only a-z and digits, umlauts written out
// ("geschaeftlich"). A key with a blank, a hyphen or a capital would never be found. The table is
// built at the first call and shared by all later ones.
const std::unordered_map<std::string, Role>& KnownColumns() {
    static const std::unordered_map<std::string, Role> table = [] {
        std::unordered_map<std::string, Role> t;
        auto add = [&t](std::initializer_list<const char*> names, Role role) {
            // emplace leaves an entry that is there already, so a name listed twice keeps the role
            // of the first list.
            for (const char* name : names) t.emplace(name, role);
        };
        add({"nachname", "familienname", "lastname", "familyname", "surname"}, R(Part::Surname));
        // The weak rank 9 marks a header that can mean two things. Alone, "Name" is the surname;
        // beside a surname column of rank 1, ColumnsOf makes it the full name.
        add({"name"}, Role{Part::Surname, 9, 0, PhoneType::General, 0});
        add({"vorname", "firstname", "givenname", "rufname"}, R(Part::Given));
        add({"weiterevornamen", "middlename", "additionalname", "zweitervorname"}, R(Part::Middle));
        add({"displayname", "anzeigename", "fileas", "speichernunter", "fullname", "vollstaendigername"},
            R(Part::FullName));
        add({"anrede", "title", "titel", "nameprefix", "namensprefix", "prefix", "akademischergrad"}, R(Part::Prefix));
        add({"suffix", "namesuffix", "namenssuffix"}, R(Part::Suffix));
        add({"nickname", "spitzname"}, R(Part::Nickname));
        add({"company", "firma", "organization", "organisation", "organizationname", "unternehmen"}, R(Part::Company));
        add({"jobtitle", "position", "arbeitstitel", "beruf", "organizationtitle", "profession"}, R(Part::JobTitle));
        add({"department", "abteilung", "organizationdepartment"}, R(Part::Department));
        add({"emailaddress", "email", "emailadresse", "mail", "email2address", "email3address", "email2adresse",
             "email3adresse", "primaryemail", "secondaryemail", "primaereemailadresse", "sekundaereemailadresse"},
            R(Part::Email));
        // Ignored columns still count as known ones for anyKnown, but MapRow drops their cells
        // without an extra.
        add({"emailtype", "emailtyp", "emaildisplayname", "emailangezeigtername", "email2type", "email2typ",
             "email2displayname", "email2angezeigtername", "email3type", "email3typ", "email3displayname",
             "email3angezeigtername", "initialen", "initials", "internetfreigebucht", "internetfreebusy",
             "verzeichnisserver", "directoryserver"},
            R(Part::Ignore));
        // The type given here decides in MapRow which number becomes the main one; the others are
        // kept as extras under their header.
        add({"telefonprivat", "homephone", "telprivat", "privattelefon", "festnetz", "telefonprivat2", "homephone2"},
            Tel(PhoneType::Home));
        add({"telefon", "phone", "telephone", "tel", "telefonnummer", "phonenumber", "haupttelefon", "primaryphone"},
            Tel(PhoneType::General));
        add({"mobiltelefon", "mobilephone", "mobilenumber", "mobiltelnr", "handy", "mobil", "mobile", "mobiltelefon2",
             "cellphone", "mobilfunk"},
            Tel(PhoneType::Mobile));
        add({"telefongeschaeftlich", "businessphone", "workphone", "teldienstlich", "telefongeschaeftlich2",
             "businessphone2", "telefonfirma", "companymainphone", "telefonassistent", "assistantsphone",
             "rueckmeldung", "callback"},
            Tel(PhoneType::Work));
        add({"weiterestelefon", "otherphone", "autotelefon", "carphone", "isdn", "radiophone", "mobilfunktelefon",
             "telefonfuerhoerbehinderte", "ttytddphone", "telex"},
            Tel(PhoneType::Other));
        add({"faxgeschaeftlich", "faxprivat", "businessfax", "homefax", "faxnumber", "faxnummer", "weiteresfax",
             "otherfax", "fax"},
            Tel(PhoneType::Fax));
        add({"pager", "pagernummer", "pagernumber"}, Tel(PhoneType::Pager));

        // Addresses: Outlook (German, English), Thunderbird (English, German), plain names.
        add({"strasseprivat", "homestreet", "homeaddress", "privatadresse"}, R(Part::Street, kHome));
        add({"strasseprivat2", "homestreet2", "homeaddress2", "privatadresse2"}, R(Part::Street2, kHome));
        add({"strasseprivat3", "homestreet3"}, R(Part::Street3, kHome));
        add({"ortprivat", "homecity", "privatort"}, R(Part::City, kHome));
        add({"bundeslandkantonprivat", "homestate", "privatbundesland"}, R(Part::Region, kHome));
        add({"postleitzahlprivat", "homepostalcode", "homezipcode", "privatplz"}, R(Part::PostCode, kHome));
        add({"landregionprivat", "homecountryregion", "homecountry", "privatland"}, R(Part::Country, kHome));
        add({"postfachprivat", "homepobox"}, R(Part::PoBox, kHome));

        // The group ties columns to one address: all cells of a row whose roles have the same
        // group fill the same AddressParts. Plain names without "home" or "work" share kGeneral.
        add({"strasse", "street", "adresse", "address", "anschrift", "strasseundhausnummer"},
            R(Part::Street, kGeneral));
        add({"hausnummer", "hausnr", "nr", "housenumber"}, R(Part::HouseNumber, kGeneral));
        add({"adresszusatz", "zusatz"}, R(Part::Street2, kGeneral));
        add({"plz", "postleitzahl", "postalcode", "zip", "zipcode", "postcode"}, R(Part::PostCode, kGeneral));
        add({"ort", "wohnort", "stadt", "city", "town", "gemeinde"}, R(Part::City, kGeneral));
        add({"bundesland", "region", "state", "kanton"}, R(Part::Region, kGeneral));
        add({"land", "country", "staat"}, R(Part::Country, kGeneral));
        add({"postfach", "pobox"}, R(Part::PoBox, kGeneral));

        add({"strassegeschaeftlich", "businessstreet", "workaddress", "dienstlichadresse"}, R(Part::Street, kWork));
        add({"strassegeschaeftlich2", "businessstreet2", "workaddress2", "dienstlichadresse2"},
            R(Part::Street2, kWork));
        add({"strassegeschaeftlich3", "businessstreet3"}, R(Part::Street3, kWork));
        add({"ortgeschaeftlich", "businesscity", "workcity", "dienstlichort"}, R(Part::City, kWork));
        add({"regiongeschaeftlich", "businessstate", "workstate", "dienstlichbundesland"}, R(Part::Region, kWork));
        add({"postleitzahlgeschaeftlich", "businesspostalcode", "workzipcode", "dienstlichplz"},
            R(Part::PostCode, kWork));
        add({"landregiongeschaeftlich", "businesscountryregion", "workcountry", "dienstlichland"},
            R(Part::Country, kWork));
        add({"postfachgeschaeftlich", "businesspobox"}, R(Part::PoBox, kWork));

        add({"weiterestrasse", "otherstreet"}, R(Part::Street, kOtherAddress));
        add({"weiterestrasse2", "otherstreet2"}, R(Part::Street2, kOtherAddress));
        add({"weiterestrasse3", "otherstreet3"}, R(Part::Street3, kOtherAddress));
        add({"weitererort", "othercity"}, R(Part::City, kOtherAddress));
        // The odd "weiteresr" is what NormalName leaves of "Weiteres/r": the slash is dropped and
        // the letters close up.
        add({"weiteresrbundeslandkanton", "otherstate"}, R(Part::Region, kOtherAddress));
        add({"weiterepostleitzahl", "otherpostalcode"}, R(Part::PostCode, kOtherAddress));
        add({"weiteresrlandregion", "othercountryregion"}, R(Part::Country, kOtherAddress));
        add({"weiterespostfach", "otherpobox"}, R(Part::PoBox, kOtherAddress));

        add({"notes", "notizen", "note", "notiz", "bemerkung", "bemerkungen", "kommentar", "comment", "comments"},
            R(Part::Note));
        add({"webpage", "webseite", "webpage1", "webpage2", "webseite1", "webseite2", "website", "homepage", "url",
             "personalwebsite", "businesswebsite", "webseitegeschaeftlich"},
            R(Part::Web));
        add({"birthday", "geburtstag", "geburtsdatum"}, R(Part::Birthday));
        add({"anniversary", "jahrestag", "hochzeitstag"}, R(Part::Anniversary));
        // Flags are reported only when they differ from the values IsDefaultFlag knows.
        add({"priority", "prioritaet", "sensitivity", "vertraulichkeit", "private", "privat", "gender", "geschlecht"},
            R(Part::Flag));
        add({"labels", "groupmembership", "gruppenmitgliedschaft"}, R(Part::Groups));
        return t;
    }();
    return table;
}

// Leaves only a-z and 0-9 of a header or label, so that case, blanks and punctuation make no
// difference: "Address 1 - Postal Code" becomes "address1postalcode". Text without letters or
// digits gives an empty string, which callers must expect.
std::string NormalName(std::string_view header) {
    // Most headers are ASCII: their letters lower case and their digits are
    // what folding leaves of them, without building the tables of folding
    // (a header row of a million columns takes no minutes either).
    std::string out;
    // The cast matters where char is signed: a byte of a UTF-8 sequence would be negative there
    // and pass for ASCII.
    if (std::all_of(header.begin(), header.end(), [](char ch) { return uint8_t(ch) < 0x80; })) {
        for (char ch : header) {
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
            if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) out += ch;
        }
        return out;
    }
    // Umlauts must be expanded here, since the keys of KnownColumns are written that way; with
    // plain folding "Straße geschäftlich" and its like would miss their entries.
    const std::string folded = FoldUtf8(header, Umlauts::Expanded);
    for (char ch : folded)
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) out += ch;
    return out;
}

namespace {

// Google's numbered columns: "Phone 2 - Value", "Address 1 - Postal Code".
bool NumberedRole(const std::string& name, Role& role) {
    // Splits the name at its first run of digits: "phone2value" gives the family "phone", the
    // number 2 and the field "value". A name that begins with digits has no family, one that ends
    // with them no field, and neither is a numbered column.
    size_t digits = name.find_first_of("0123456789");
    if (digits == std::string::npos || digits == 0) return false;
    size_t after = name.find_first_not_of("0123456789", digits);
    // At most six digits also keep the number within an int, so atoi below can't overflow.
    if (after == std::string::npos || after - digits > 6) return false;  // no export numbers its columns beyond that
    std::string family = name.substr(0, digits), field = name.substr(after);
    int number = std::atoi(name.c_str() + digits);
    role = Role{};
    role.group = number;
    bool label = field == "type" || field == "label";
    if (family == "address") {
        role.family = 'a';
        // MapRow keeps numbered and named addresses in one map by group; the shift by kNumbered is
        // there to tell address 1 from the groups of the named columns.
        role.group = kNumbered + number;
        static const std::map<std::string, Part> parts = {
            {"formatted", Part::Formatted}, {"street", Part::Street},           {"city", Part::City},
            {"pobox", Part::PoBox},         {"region", Part::Region},           {"postalcode", Part::PostCode},
            {"country", Part::Country},     {"extendedaddress", Part::Extended}};
        auto it = parts.find(field);
        if (label)
            role.part = Part::TypeLabel;
        else if (it != parts.end())
            role.part = it->second;
        else
            return false;
        return true;
    }
    if (family == "phone" || family == "email" || family == "website") {
        // The first letters differ, so one character is enough to tell the families apart. MapRow
        // uses it with the number to find the label that belongs to a value: "phone2type" goes
        // with "phone2value", not with "email2value".
        role.family = family[0] == 'p' ? 'p' : family[0] == 'e' ? 'e' : 'w';
        if (label)
            role.part = Part::TypeLabel;
        else if (field == "value")
            role.part = role.family == 'p' ? Part::Phone : role.family == 'e' ? Part::Email : Part::Web;
        else
            return false;
        return true;
    }
    if (family == "organization") {
        role.family = 'o';
        if (field == "name")
            role.part = Part::Company;
        else if (field == "title")
            role.part = Part::JobTitle;
        else if (field == "department")
            role.part = Part::Department;
        else if (label)
            role.part = Part::Ignore;
        else
            return false;
        return true;
    }
    // Any other numbered column, such as "relation1value", is kept as an extra under its header,
    // and its type column is dropped. The family must not stay 0 here: with a number above 0,
    // MapRow would then take the column for part of an address.
    role.family = 'x';
    role.part = label ? Part::Ignore : Part::Other;
    return true;
}

}  // namespace

// Roles and names come out in the order and number of the headers, one for each, which MapRow
// relies on when it indexes both by column. The corrections wait until all headers are read,
// because the column that changes another's meaning may stand after it.
Columns ColumnsOf(const std::vector<std::string>& names) {
    Columns columns;
    columns.names = names;
    const auto& known = KnownColumns();
    bool betterSurname = false;
    std::vector<std::string> normal;
    for (const std::string& header : names) {
        // No export names a column with more than a few words.
        constexpr size_t kLongestName = 200;
        // A header over 200 bytes becomes an empty name, which neither the table nor the numbered
        // pattern matches, so its column ends as Part::Other. An entry is pushed all the same.
        normal.push_back(header.size() > kLongestName ? std::string() : NormalName(header));
        // This reference holds only until the next push_back on normal, so it must not be used
        // beyond this pass of the loop.
        const std::string& name = normal.back();
        Role role;
        if (auto it = known.find(name); it != known.end()) {
            role = it->second;
            columns.anyKnown = true;
        } else if (NumberedRole(name, role)) {
            columns.anyKnown = true;
        } else {
            // Replaces the role whole: NumberedRole may have set its family and group before it
            // returned false.
            role = R(Part::Other);
        }
        if (role.part == Part::Surname && role.rank == 1) betterSurname = true;
        columns.roles.push_back(role);
    }
    // Thunderbird splits the birthday into year, month and day columns; its
    // "Birth Day" / "Geburtstag" is then only the day, reported by its name.
    bool splitBirthday = false;
    for (const std::string& name : normal)
        if (name == "birthyear" || name == "geburtsjahr") splitBirthday = true;
    if (splitBirthday)
        for (Role& role : columns.roles)
            if (role.part == Part::Birthday) role.part = Part::Other;
    // Where a surname column of its own exists, "Name" is the whole name.
    if (betterSurname)
        for (Role& role : columns.roles)
            if (role.part == Part::Surname && role.rank == 9) role.part = Part::FullName;
    return columns;
}

namespace {

// Works byte by byte. The cast is needed because tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = char(std::tolower(uint8_t(ch)));
    return out;
}

}  // namespace

// The order of the tests decides for labels that fit several: "Home Fax" is a fax and "Work
// Mobile" a mobile number, since those tests come before home and work. The label is normalised
// first, so parts of words are enough: "mobil" finds "Mobile" and "Mobiltelefon" alike.
PhoneType PhoneTypeOfLabel(const std::string& label) {
    std::string l = NormalName(label);
    if (l.find("fax") != std::string::npos) return PhoneType::Fax;
    if (l.find("pager") != std::string::npos) return PhoneType::Pager;
    if (l.find("mobil") != std::string::npos || l.find("cell") != std::string::npos ||
        l.find("handy") != std::string::npos)
        return PhoneType::Mobile;
    if (l.find("home") != std::string::npos || l.find("privat") != std::string::npos) return PhoneType::Home;
    if (l.find("work") != std::string::npos || l.find("business") != std::string::npos ||
        l.find("gesch") != std::string::npos || l.find("dienst") != std::string::npos)
        return PhoneType::Work;
    // A number without a label counts as a general one, not as PhoneType::Other, which is for
    // labels that match nothing above.
    if (l.find("main") != std::string::npos || l.empty()) return PhoneType::General;
    return PhoneType::Other;
}

namespace {

// Returns the group constants as ranks, so that a numbered address labelled "Home" competes with
// the named home columns on the same scale when MapRow chooses.
int AddressRankOfLabel(const std::string& label) {
    std::string l = NormalName(label);
    if (l.find("home") != std::string::npos || l.find("privat") != std::string::npos) return kHome;
    if (l.find("work") != std::string::npos || l.find("gesch") != std::string::npos ||
        l.find("dienst") != std::string::npos)
        return kWork;
    if (l.empty()) return kGeneral;
    return kOtherAddress;
}

// Decides whether a country is left out of the extras for the chosen address. The whole folded
// text must match: "Germany" does, a longer text that only contains it does not.
bool IsGermany(const std::string& country) {
    if (country.empty()) return true;  // no country named: nothing to report
    std::string folded = FoldUtf8(country, Umlauts::Plain);
    return folded == "deutschland" || folded == "germany" || folded == "de" || folded == "d" || folded == "deu" ||
           folded == "bundesrepublik deutschland";
}

// Outlook writes these into every row it exports; they say nothing.
bool IsDefaultFlag(const std::string& value) {
    static const char* const kDefaults[] = {"normal", "unspecified", "nicht angegeben", "false",
                                            "falsch", "aus",         "unbestimmt",      "0"};
    // The list is in lower case and compared as a whole, so "Normal" and "FALSE" match while
    // "normally" does not.
    std::string v = Lower(value);
    for (const char* d : kDefaults)
        if (v == d) return true;
    return false;
}
bool IsEmptyDate(const std::string& value) {
    // Only these exact spellings count as no date. Any other text is kept as it stands; nothing
    // here checks that it is a date.
    return value == "0.0.00" || value == "00.00.00" || value == "00.00.0000" || value == "0/0/00" ||
           value == "1/0/00" || value == "0000-00-00";
}

void AddExtra(Contact& c, Extra kind, std::string label, std::string value) {
    // Dropping empty values here lets callers pass a region, PO box or joined text without testing
    // it first.
    if (value.empty()) return;
    c.extras.push_back(ExtraItem{kind, std::move(label), std::move(value)});
}

// One address of a row, gathered from cells that may lie in any order. A lower rank is preferred
// when MapRow chooses; the label names the address if it ends among the extras.
struct AddressParts {
    std::string street, street2, street3, house, city, region, postcode, country, pobox, extended, formatted, label;
    int rank = kGeneral;
    int order = 0;
    // Region, country and formatted text do not count: an address with nothing else can't be
    // chosen for the main fields, and MapRow keeps those parts separately.
    bool any() const {
        return !(street.empty() && street2.empty() && street3.empty() && house.empty() && city.empty() &&
                 postcode.empty() && pobox.empty() && extended.empty());
    }
};

}  // namespace

// The label of an address from named columns. Numbered addresses have labels of their own from
// their type column, and a general one stays without.
std::string GroupLabel(int group) {
    switch (group) {
        case kHome: return "home";
        case kWork: return "work";
        case kOtherAddress: return "other";
        default: return "";
    }
}

namespace {

// Google puts several numbers of one kind into one cell: "0171 123 ::: 030 456".
std::vector<std::string> SplitMulti(const std::string& value) {
    // The result has at least one part, and parts may be empty: an empty value gives one empty
    // string, and so does a separator at the end. Callers drop the empty ones.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t sep = value.find(" ::: ", start);
        parts.push_back(value.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        // Five is the length of " ::: ". In "0171 123 ::: 030 456" the separator is found at 8, so
        // the next part starts at 13.
        start = sep + 5;
    }
    return parts;
}

}  // namespace

// Goes over the columns several times on purpose: labels first, since a type column may stand
// after its value, then the cells, and only then the choice of name, address and number, which
// needs all candidates.
Contact MapRow(const Columns& columns, const std::vector<std::string>& values) {
    Contact c;
    auto value = [&](size_t i) -> const std::string& {
        static const std::string empty;
        // A row may be shorter than the header: missing cells read as empty. The empty string is
        // static because the lambda returns a reference. Cells beyond the last column are not
        // looked at.
        return i < values.size() ? values[i] : empty;
    };
    // Type labels of numbered columns, by family and number.
    std::map<std::pair<char, int>, std::string> labels;
    for (size_t i = 0; i < columns.roles.size(); ++i) {
        const Role& role = columns.roles[i];
        if (role.part == Part::TypeLabel) labels[{role.family, role.group}] = value(i);
    }
    // Google marks the primary one with a star: "* Home".
    auto labelOf = [&](const Role& role) {
        auto it = labels.find({role.family, role.group});
        std::string label = it == labels.end() ? std::string() : it->second;
        if (label.rfind("* ", 0) == 0) label.erase(0, 2);
        return label;
    };

    std::string surname, given, middle, fullName;
    int surnameRank = 100;
    // A map, so that addresses are visited by ascending group and pointers to its elements stay
    // valid while others are inserted.
    std::map<int, AddressParts> addresses;
    // The order is the index of the column; several numbers from one cell share it.
    struct PhoneCandidate {
        PhoneType type;
        size_t order;
        std::string label, value;
    };
    std::vector<PhoneCandidate> phones;

    // Tells whether the row reaches as far as one of these columns, not whether the cell has text.
    // With the surname in the third column and no other of these parts before it, a row of two
    // cells leaves it false.
    c.anyField = false;
    for (size_t i = 0; i < columns.roles.size() && i < values.size(); ++i) {
        switch (columns.roles[i].part) {
            case Part::Surname:
            case Part::Given:
            case Part::Middle:
            case Part::FullName:
            case Part::Company:
            case Part::Phone:
            case Part::Street:
            case Part::Street2:
            case Part::Street3:
            case Part::HouseNumber:
            case Part::City:
            case Part::PostCode:
            case Part::PoBox:
            case Part::Extended: c.anyField = true; break;
            default: break;
        }
    }
    for (size_t i = 0; i < columns.roles.size(); ++i) {
        const Role& role = columns.roles[i];
        const std::string& v = value(i);
        if (v.empty()) continue;
        const std::string& header = columns.names[i];
        AddressParts* address = nullptr;
        // The address cases of the switch use this pointer without a test, so a role with an
        // address part must have a group above 0 and the family 'a' or 0. The family is checked
        // because "phone2value" has a group too.
        if (role.group > 0 && (role.family == 'a' || role.family == 0)) {
            address = &addresses[role.group];
            address->order = role.group;
            if (role.family == 'a') {
                address->label = labelOf(role);
                address->rank = AddressRankOfLabel(address->label);
            } else {
                address->rank = role.group;
                address->label = GroupLabel(role.group);
            }
        }
        switch (role.part) {
            case Part::Ignore:
            case Part::TypeLabel: break;
            case Part::Surname:
                // Strictly lower, so of two surname columns of equal rank the first filled one
                // wins and the later goes to the extras. The start value 100 lets both ranks 1 and
                // 9 in.
                if (role.rank < surnameRank) {
                    surname = v;
                    surnameRank = role.rank;
                } else {
                    AddExtra(c, Extra::Other, header, v);
                }
                break;
            // Several columns of given names add up in column order: "Eva" and then "Maria" give
            // "Eva Maria".
            case Part::Given: given = given.empty() ? v : given + " " + v; break;
            case Part::Middle: middle = middle.empty() ? v : middle + " " + v; break;
            case Part::FullName:
                if (fullName.empty()) fullName = v;
                break;
            case Part::Prefix: AddExtra(c, Extra::NamePart, header, v); break;
            case Part::Suffix: AddExtra(c, Extra::NamePart, header, v); break;
            case Part::Nickname: AddExtra(c, Extra::Nickname, "", v); break;
            case Part::Company: AddExtra(c, Extra::Company, "", v); break;
            case Part::JobTitle: AddExtra(c, Extra::JobTitle, "", v); break;
            case Part::Department: AddExtra(c, Extra::Department, "", v); break;
            case Part::Email:
                for (const std::string& one : SplitMulti(v))
                    AddExtra(c, Extra::Email, role.family ? labelOf(role) : std::string(), one);
                break;
            case Part::Web:
                for (const std::string& one : SplitMulti(v))
                    AddExtra(c, Extra::Web, role.family ? labelOf(role) : "", one);
                break;
            case Part::Phone: {
                // A numbered column takes its type from the label in its type column; a named one
                // has its type from the table, and its header serves as label.
                std::string label = role.family ? labelOf(role) : header;
                PhoneType type = role.family ? PhoneTypeOfLabel(label) : role.phone;
                for (const std::string& one : SplitMulti(v))
                    if (!one.empty()) phones.push_back({type, i, label, one});
                break;
            }
            case Part::Street: address->street = v; break;
            case Part::Street2: address->street2 = v; break;
            case Part::Street3: address->street3 = v; break;
            case Part::HouseNumber: address->house = v; break;
            case Part::City: address->city = v; break;
            case Part::Region: address->region = v; break;
            case Part::PostCode: address->postcode = v; break;
            case Part::Country: address->country = v; break;
            case Part::PoBox: address->pobox = v; break;
            case Part::Extended: address->extended = v; break;
            case Part::Formatted: address->formatted = v; break;
            case Part::Note: AddExtra(c, Extra::Note, "", v); break;
            case Part::Birthday:
                if (!IsEmptyDate(v)) AddExtra(c, Extra::Birthday, "", v);
                break;
            case Part::Anniversary:
                if (!IsEmptyDate(v)) AddExtra(c, Extra::Anniversary, "", v);
                break;
            case Part::Flag:
                if (!IsDefaultFlag(v)) AddExtra(c, Extra::Other, header, v);
                break;
            case Part::Groups: {
                std::vector<std::string> groups;
                size_t start = 0;
                while (start <= v.size()) {
                    size_t sep = v.find(" ::: ", start);
                    std::string group = v.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
                    // Leaves out the groups Google sets itself: "* myContacts ::: Chor" is
                    // reported as "Chor". If no other group remains, the joined text is empty and
                    // AddExtra drops it.
                    if (group != "* myContacts" && group != "* My Contacts" && group != "* starred")
                        groups.push_back(group);
                    if (sep == std::string::npos) break;
                    start = sep + 5;
                }
                AddExtra(c, Extra::Other, header, JoinNonEmpty(groups, ", "));
                break;
            }
            case Part::Other: AddExtra(c, Extra::Other, header, v); break;
        }
    }

    c.fields.name = surname;
    c.fields.vorname = JoinNonEmpty({given, middle}, " ");
    // Without surname and first name the contact is named by its full name, or failing that by its
    // company. The full name is used only here; beside a surname or first name it is not carried
    // over.
    if (c.fields.name.empty() && c.fields.vorname.empty()) {
        std::string company;
        for (auto it = c.extras.begin(); it != c.extras.end(); ++it)
            if (it->kind == Extra::Company) {
                company = it->value;
                // When the company becomes the name, its extra is removed so that it is not told
                // twice; beside a different full name it stays. The value is copied first, and the
                // loop must end after erase, which invalidates the iterator.
                if (fullName.empty() || fullName == company) c.extras.erase(it);
                break;
            }
        if (!fullName.empty() && fullName != company) {
            TakeFullName(c.fields, fullName);
        } else {
            c.fields.name = company;
        }
    }

    // The address: home, else one without type, else work, else any other.
    AddressParts* chosen = nullptr;
    // On equal rank the address with the lower group stays chosen, as the map is visited in that
    // order. The pointer stays good because nothing is added to the map from here on.
    for (auto& [group, parts] : addresses)
        if (parts.any() && (!chosen || parts.rank < chosen->rank)) chosen = &parts;
    for (auto& [group, parts] : addresses) {
        if (&parts == chosen) {
            std::string street = parts.house.empty() ? parts.street : JoinNonEmpty({parts.street, parts.house}, " ");
            // Without any street part the PO box takes the street's place, "1234" as "Postfach
            // 1234"; beside a street it becomes an extra.
            c.fields.strasse = JoinNonEmpty({street, parts.street2, parts.street3, parts.extended}, ", ");
            if (c.fields.strasse.empty() && !parts.pobox.empty())
                c.fields.strasse = "Postfach " + parts.pobox;
            else
                AddExtra(c, Extra::Address, "pobox", parts.pobox);
            c.fields.plz = parts.postcode;
            c.fields.wohnort = parts.city;
            AddExtra(c, Extra::Region, "", parts.region);
            if (!IsGermany(parts.country)) AddExtra(c, Extra::Country, "", parts.country);
        } else if (parts.any()) {
            // An address not chosen is kept whole as one line under its label, country included
            // even when it is Germany.
            std::string town = JoinNonEmpty({parts.postcode, parts.city}, " ");
            std::string street = parts.house.empty() ? parts.street : JoinNonEmpty({parts.street, parts.house}, " ");
            AddExtra(c, Extra::Address, parts.label,
                     JoinNonEmpty({street, parts.street2, parts.street3, parts.extended, parts.pobox, town,
                                   parts.region, parts.country},
                                  ", "));
        } else if (!parts.formatted.empty()) {
            // The formatted text is used only when the address has no parts of its own, since it
            // would otherwise repeat them.
            AddExtra(c, Extra::Address, parts.label, parts.formatted);
        } else {
            AddExtra(c, Extra::Region, "", parts.region);
            AddExtra(c, Extra::Country, "", IsGermany(parts.country) ? std::string() : parts.country);
        }
    }

    // The telephone number: home first, never a fax or pager.
    const PhoneCandidate* best = nullptr;
    // Relies on the order of PhoneType: only types before Fax can become the main number, and the
    // earlier type wins. On equal types the first column wins, and within a cell the first number.
    // A new type must be placed in the enum with this in mind.
    for (const PhoneCandidate& p : phones)
        if (p.type < PhoneType::Fax && (!best || p.type < best->type)) best = &p;
    for (const PhoneCandidate& p : phones) {
        if (&p == best) {
            c.fields.telefon = p.value;
            c.telefonColumn = long(p.order);
        } else {
            // With only fax and pager numbers best stays null, so all of them come here and the
            // telephone field is left unset.
            AddExtra(c, Extra::Phone, p.label, p.value);
        }
    }
    return c;
}

// Not the same set as the one behind anyField in MapRow: region, country and formatted address
// count here, the company does not. A part added to the enum gives false until it is listed.
bool IsFieldPart(Part part) {
    switch (part) {
        case Part::Surname:
        case Part::Given:
        case Part::Middle:
        case Part::FullName:
        case Part::Street:
        case Part::Street2:
        case Part::Street3:
        case Part::HouseNumber:
        case Part::City:
        case Part::Region:
        case Part::PostCode:
        case Part::Country:
        case Part::PoBox:
        case Part::Extended:
        case Part::Formatted:
        case Part::Phone: return true;
        default: return false;
    }
}

}  // namespace cli
