#include "cli/table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>

#include "cli/messages.h"
#include "cli/text.h"

namespace cli {

namespace {

// What a column means, whatever its title or language. MapRow switches on it; Other keeps the
// value as an extra under the column's own title, while Ignore drops it.
enum class Part {
    Ignore,
    Surname,
    Given,
    Middle,
    FullName,
    Prefix,
    Suffix,
    Nickname,
    Company,
    JobTitle,
    Department,
    Email,
    Phone,
    TypeLabel,
    Street,
    Street2,
    Street3,
    HouseNumber,
    City,
    Region,
    PostCode,
    Country,
    PoBox,
    Extended,
    Formatted,
    Note,
    Web,
    Birthday,
    Anniversary,
    Flag,
    Groups,
    Other,
};

// Address groups of the fixed-name exports; Google's numbered ones come after.
constexpr int kHome = 1, kGeneral = 2, kWork = 3, kOtherAddress = 4, kNumbered = 100;

// The full meaning of one column: the part says what it holds, the group which address or numbered
// set it belongs to. Family 0 marks a column with a fixed name, and MapRow uses it to tell the two
// kinds apart.
struct Role {
    Part part = Part::Other;
    int rank = 1;   // surname columns: the lowest rank present is taken
    int group = 0;  // address group, or the number of a numbered column (Google's "Phone 2 - Value")
    PhoneType phone = PhoneType::General;
    char family = 0;  // numbered columns: 'a'ddress, 'p'hone, 'e'mail, 'w'eb, 'o'rganization, 'x' other
};

struct Known {
    const char* name;  // lower case, letters and digits only
    Role role;
};

// Shorthands for the table below: both give rank 1 and family 0, so only the part, group or
// telephone type has to be named.
Role R(Part part, int group = 0) { return Role{part, 1, group, PhoneType::General, 0}; }
Role Tel(PhoneType type) { return Role{Part::Phone, 1, 0, type, 0}; }

// Built at the first call and then shared, so the returned reference stays valid. The keys must be
// written as NormalName gives them: lower case, letters and digits only, umlauts spelled out. A
// key with a blank, a hyphen or an umlaut would never be found.
const std::unordered_map<std::string, Role>& KnownColumns() {
    static const std::unordered_map<std::string, Role> table = [] {
        std::unordered_map<std::string, Role> t;
        // emplace keeps the role already there, so if a name is listed twice, the first entry
        // counts.
        auto add = [&t](std::initializer_list<const char*> names, Role role) {
            for (const char* name : names) t.emplace(name, role);
        };
        add({"nachname", "familienname", "lastname", "familyname", "surname"}, R(Part::Surname));
        // Rank 9 marks "Name" as a surname only for want of a better one: ColumnsOf turns it into
        // the full name when a column of rank 1 exists.
        add({"name"}, Role{Part::Surname, 9, 0, PhoneType::General, 0});
        add({"vorname", "firstname", "givenname", "rufname"}, R(Part::Given));
        add({"weiterevornamen", "middlename", "additionalname", "zweitervorname"}, R(Part::Middle));
        add({"displayname", "anzeigename", "fileas", "speichernunter", "fullname", "vollstaendigername"},
            R(Part::FullName));
        // "Title" is taken as the form of address before a name, not as a job title, which has its
        // own names below.
        add({"anrede", "title", "titel", "nameprefix", "namensprefix", "prefix", "akademischergrad"}, R(Part::Prefix));
        add({"suffix", "namesuffix", "namenssuffix"}, R(Part::Suffix));
        add({"nickname", "spitzname"}, R(Part::Nickname));
        add({"company", "firma", "organization", "organisation", "organizationname", "unternehmen"}, R(Part::Company));
        add({"jobtitle", "position", "arbeitstitel", "beruf", "organizationtitle", "profession"}, R(Part::JobTitle));
        add({"department", "abteilung", "organizationdepartment"}, R(Part::Department));
        add({"emailaddress", "email", "emailadresse", "mail", "email2address", "email3address", "email2adresse",
             "email3adresse", "primaryemail", "secondaryemail", "primaereemailadresse", "sekundaereemailadresse"},
            R(Part::Email));
        // These columns carry nothing worth keeping beside the addresses themselves, so they are
        // dropped without a report. Without an entry here they would turn up as extras under their
        // titles.
        add({"emailtype", "emailtyp", "emaildisplayname", "emailangezeigtername", "email2type", "email2typ",
             "email2displayname", "email2angezeigtername", "email3type", "email3typ", "email3displayname",
             "email3angezeigtername", "initialen", "initials", "internetfreigebucht", "internetfreebusy",
             "verzeichnisserver", "directoryserver"},
            R(Part::Ignore));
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
        // Slashes and blanks vanish in NormalName: "Bundesland/Kanton privat" is looked up as
        // "bundeslandkantonprivat".
        add({"bundeslandkantonprivat", "homestate", "privatbundesland"}, R(Part::Region, kHome));
        add({"postleitzahlprivat", "homepostalcode", "homezipcode", "privatplz"}, R(Part::PostCode, kHome));
        add({"landregionprivat", "homecountryregion", "homecountry", "privatland"}, R(Part::Country, kHome));
        add({"postfachprivat", "homepobox"}, R(Part::PoBox, kHome));

        // Titles that do not say home or work share the group kGeneral, so street, post code and
        // town with plain titles come together as one address.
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
        // Their values are reported only when they differ from the defaults in IsDefaultFlag.
        add({"priority", "prioritaet", "sensitivity", "vertraulichkeit", "private", "privat", "gender", "geschlecht"},
            R(Part::Flag));
        add({"labels", "groupmembership", "gruppenmitgliedschaft"}, R(Part::Groups));
        return t;
    }();
    return table;
}

// Brings a title to the form of the table's keys: "E-mail 1 - Value" becomes "email1value". A
// title without Latin letters or digits gives an empty string, which matches no known column.
std::string NormalName(std::string_view header) {
    // Most headers are ASCII: folded byte by byte, as the list's own bytes
    // are, so that a header row of a million columns takes no minutes.
    std::string folded;
    if (std::all_of(header.begin(), header.end(), [](char ch) { return uint8_t(ch) < 0x80; }))
        AppendFoldedCp437(folded, header, Umlauts::Expanded);
    else
        folded = FoldUtf8(header, Umlauts::Expanded);
    std::string out;
    for (char ch : folded)
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) out += ch;
    return out;
}

// Google's numbered columns: "Phone 2 - Value", "Address 1 - Postal Code".
bool NumberedRole(const std::string& name, Role& role) {
    // Works on the normalised name: "phone2value" splits into the family "phone", the number 2 and
    // the field "value". A name that starts or ends with its digits is not of this kind.
    size_t digits = name.find_first_of("0123456789");
    if (digits == std::string::npos || digits == 0) return false;
    size_t after = name.find_first_not_of("0123456789", digits);
    // Six digits at most also keep the number within the range of int for atoi and for the
    // addition of kNumbered below.
    if (after == std::string::npos || after - digits > 6) return false;  // no export numbers its columns beyond that
    std::string family = name.substr(0, digits), field = name.substr(after);
    int number = std::atoi(name.c_str() + digits);
    role = Role{};
    role.group = number;
    bool label = field == "type" || field == "label";
    if (family == "address") {
        role.family = 'a';
        // Shifted by 100 so that "Address 1" gets group 101 and cannot fall together with kHome,
        // which is 1.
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
    // Other numbered families keep their values under the column's title; their type columns are
    // dropped.
    role.family = 'x';
    role.part = label ? Part::Ignore : Part::Other;
    return true;
}

// The mapping of one header, made once and used for each row under it. Names and roles run in
// parallel, and MapRow reads both with one index. The names are the titles as given, because
// extras are reported under them.
struct Columns {
    std::vector<std::string> names;
    std::vector<Role> roles;
    bool anyKnown = false;
};

// Finds each column's role by itself first, then corrects the roles that depend on which other
// columns exist. The corrections have to wait for the end, as the deciding column may stand last.
Columns ColumnsOf(const std::vector<std::string>& names) {
    Columns columns;
    columns.names = names;
    const auto& known = KnownColumns();
    bool betterSurname = false;
    std::vector<std::string> normal;
    for (const std::string& header : names) {
        // No export names a column with more than a few words.
        constexpr size_t kLongestName = 200;
        // An overlong title gets an empty normal name and so becomes Part::Other; its original
        // text is still kept in names.
        normal.push_back(header.size() > kLongestName ? std::string() : NormalName(header));
        // Refers into the vector, so it is valid only until the next push_back, that is, within
        // this round of the loop.
        const std::string& name = normal.back();
        Role role;
        // The table goes first because it knows names with a digit inside, such as
        // "email2address", which NumberedRole would refuse.
        if (auto it = known.find(name); it != known.end()) {
            role = it->second;
            columns.anyKnown = true;
        } else if (NumberedRole(name, role)) {
            columns.anyKnown = true;
        } else {
            // Set anew, because NumberedRole may have written to the role before it gave up.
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

// Changes the bytes one by one, which is enough for comparing with the ASCII words of
// IsDefaultFlag. The cast matters: tolower must not be given a negative value.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = char(std::tolower(uint8_t(ch)));
    return out;
}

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
    if (l.find("main") != std::string::npos || l.empty()) return PhoneType::General;
    return PhoneType::Other;
}

// The group constants serve as ranks here: a lower one is preferred when MapRow chooses the main
// address. A missing label ranks between home and work.
int AddressRankOfLabel(const std::string& label) {
    std::string l = NormalName(label);
    if (l.find("home") != std::string::npos || l.find("privat") != std::string::npos) return kHome;
    if (l.find("work") != std::string::npos || l.find("gesch") != std::string::npos ||
        l.find("dienst") != std::string::npos)
        return kWork;
    if (l.empty()) return kGeneral;
    return kOtherAddress;
}

bool IsGermany(const std::string& country) {
    if (country.empty()) return true;  // no country named: nothing to report
    std::string folded = FoldUtf8(country, Umlauts::Plain);
    return folded == "deutschland" || folded == "germany" || folded == "de" || folded == "d" || folded == "deu" ||
           folded == "bundesrepublik deutschland";
}

// Outlook writes these into every row it exports; they say nothing.
bool IsDefaultFlag(const std::string& value) {
    // Compared as whole values after lower-casing, so "Normal" is dropped but "normal, urgent" is
    // reported.
    static const char* const kDefaults[] = {"normal", "unspecified", "nicht angegeben", "false",
                                            "falsch", "aus",         "unbestimmt",      "0"};
    std::string v = Lower(value);
    for (const char* d : kDefaults)
        if (v == d) return true;
    return false;
}
// Spellings that stand for no date at all. They are compared exactly, and any other text is passed
// on as it is, without a check that it is a date.
bool IsEmptyDate(const std::string& value) {
    return value == "0.0.00" || value == "00.00.00" || value == "00.00.0000" || value == "0/0/00" ||
           value == "1/0/00" || value == "0000-00-00";
}

// Leaves out empty values, so callers can pass a field without testing it first. MapRow counts on
// this in many places.
void AddExtra(Contact& c, Extra kind, std::string label, std::string value) {
    if (value.empty()) return;
    c.extras.push_back(ExtraItem{kind, std::move(label), std::move(value)});
}

// Gathers the pieces of one address from columns that may stand anywhere in the row. MapRow keeps
// one of these for each group and puts the text together only after the last column.
struct AddressParts {
    std::string street, street2, street3, house, city, region, postcode, country, pobox, extended, formatted, label;
    int rank = kGeneral;
    int order = 0;
    // Region and country alone do not make an address, nor does the formatted text; MapRow handles
    // groups with only these separately.
    bool any() const {
        return !(street.empty() && street2.empty() && street3.empty() && house.empty() && city.empty() &&
                 postcode.empty() && pobox.empty() && extended.empty());
    }
};

// Gives fixed-name addresses the same kind of label that numbered ones get from their type column.
// Numbered groups do not pass through here.
std::string GroupLabel(int group) {
    switch (group) {
        case kHome: return "home";
        case kWork: return "work";
        case kOtherAddress: return "other";
        default: return "";
    }
}

// Google puts several numbers of one kind into one cell: "0171 123 ::: 030 456".
std::vector<std::string> SplitMulti(const std::string& value) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t sep = value.find(" ::: ", start);
        parts.push_back(value.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) break;
        start = sep + 5;
    }
    return parts;
}

Contact MapRow(const Columns& columns, const std::vector<std::string>& values) {
    Contact c;
    auto value = [&](size_t i) -> const std::string& {
        static const std::string empty;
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
    std::map<int, AddressParts> addresses;
    struct PhoneCandidate {
        PhoneType type;
        size_t order;
        std::string label, value;
    };
    std::vector<PhoneCandidate> phones;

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
                if (role.rank < surnameRank) {
                    surname = v;
                    surnameRank = role.rank;
                } else {
                    AddExtra(c, Extra::Other, header, v);
                }
                break;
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

    c.name = surname;
    c.vorname = JoinNonEmpty({given, middle}, " ");
    if (c.name.empty() && c.vorname.empty()) {
        std::string company;
        for (auto it = c.extras.begin(); it != c.extras.end(); ++it)
            if (it->kind == Extra::Company) {
                company = it->value;
                if (fullName.empty() || fullName == company) c.extras.erase(it);
                break;
            }
        if (!fullName.empty() && fullName != company) {
            size_t blank = fullName.find_last_of(' ');
            if (blank == std::string::npos) {
                c.name = fullName;
            } else {
                c.name = fullName.substr(blank + 1);
                c.vorname = fullName.substr(0, blank);
            }
        } else {
            c.name = company;
        }
    }

    // The address: home, else one without type, else work, else any other.
    AddressParts* chosen = nullptr;
    for (auto& [group, parts] : addresses)
        if (parts.any() && (!chosen || parts.rank < chosen->rank)) chosen = &parts;
    for (auto& [group, parts] : addresses) {
        if (&parts == chosen) {
            std::string street = parts.house.empty() ? parts.street : JoinNonEmpty({parts.street, parts.house}, " ");
            c.strasse = JoinNonEmpty({street, parts.street2, parts.street3, parts.extended}, ", ");
            if (c.strasse.empty() && !parts.pobox.empty())
                c.strasse = "Postfach " + parts.pobox;
            else
                AddExtra(c, Extra::Address, "pobox", parts.pobox);
            c.plz = parts.postcode;
            c.wohnort = parts.city;
            AddExtra(c, Extra::Region, "", parts.region);
            if (!IsGermany(parts.country)) AddExtra(c, Extra::Country, "", parts.country);
        } else if (parts.any()) {
            std::string town = JoinNonEmpty({parts.postcode, parts.city}, " ");
            std::string street = parts.house.empty() ? parts.street : JoinNonEmpty({parts.street, parts.house}, " ");
            AddExtra(c, Extra::Address, parts.label,
                     JoinNonEmpty({street, parts.street2, parts.street3, parts.extended, parts.pobox, town,
                                   parts.region, parts.country},
                                  ", "));
        } else if (!parts.formatted.empty()) {
            AddExtra(c, Extra::Address, parts.label, parts.formatted);
        } else {
            AddExtra(c, Extra::Region, "", parts.region);
            AddExtra(c, Extra::Country, "", IsGermany(parts.country) ? std::string() : parts.country);
        }
    }

    // The telephone number: home first, never a fax or pager.
    const PhoneCandidate* best = nullptr;
    for (const PhoneCandidate& p : phones)
        if (p.type < PhoneType::Fax && (!best || p.type < best->type)) best = &p;
    for (const PhoneCandidate& p : phones) {
        if (&p == best) {
            c.telefon = p.value;
            c.telefonColumn = long(p.order);
        } else {
            AddExtra(c, Extra::Phone, p.label, p.value);
        }
    }
    return c;
}

// RFC 4180 records; a quote inside an unquoted field is taken literally.
struct CsvParser {
    std::string_view text;
    char separator;
    size_t pos = 0;
    long line = 1;

    bool anyQuoted = false;           // in the last record read: an empty field written as "" is a value
    bool unclosed = false;            // the last record read ends inside a quoted field: at the end of the file
    std::vector<bool> fieldQuoted{};  // of the last record read: which fields were quoted

    // Returns false only when no text is left. An empty line in between is a record with one empty
    // field, while a line end at the end of the file adds none. startLine is where the record
    // begins, even if a quoted field runs over several lines.
    bool next(std::vector<std::string>& fields, long& startLine) {
        fields.clear();
        fieldQuoted.clear();
        anyQuoted = false;
        if (pos >= text.size()) return false;
        startLine = line;
        std::string field;
        bool quoted = false, wasQuoted = false;
        while (pos < text.size()) {
            char ch = text[pos];
            if (quoted) {
                if (ch == '"') {
                    // Inside quotes a doubled quote stands for one: "a""b" is read as a"b. A
                    // single one ends the quoted part.
                    if (pos + 1 < text.size() && text[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    quoted = false;
                    ++pos;
                    continue;
                }
                if (ch == '\n') ++line;
                field += ch;
                ++pos;
                continue;
            }
            // A quote opens a field only at its very start. After the closing quote wasQuoted
            // stays set, so later characters are simply added: "ab"c gives abc.
            if (ch == '"' && field.empty() && !wasQuoted) {
                quoted = wasQuoted = anyQuoted = true;
                ++pos;
                continue;
            }
            if (ch == separator) {
                fields.push_back(std::move(field));
                fieldQuoted.push_back(wasQuoted);
                // A string that was moved from holds an unspecified value, so it is cleared before
                // the next field.
                field.clear();
                wasQuoted = false;
                ++pos;
                continue;
            }
            if (ch == '\r' || ch == '\n') {
                ++pos;
                // A carriage return and line feed together count as one line end; either of them
                // alone also ends the record.
                if (ch == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
                ++line;
                break;
            }
            field += ch;
            ++pos;
        }
        // Only the end of the text can leave the loop with quoted still set, since separators and
        // line ends inside quotes belong to the field.
        unclosed = quoted;
        // The last field has no separator after it and is added here, so "a;" at the end of the
        // file gives two fields, the second empty.
        fields.push_back(std::move(field));
        fieldQuoted.push_back(wasQuoted);
        return true;
    }
};

// Counts the candidates outside quotes: "Name;Vorname;PLZ, Ort" without quotes has two semicolons
// and one comma, so the semicolon is taken. On a tie the earlier candidate wins, and with none at
// all the comma stands.
char DetectSeparator(std::string_view firstLine) {
    size_t counts[3] = {0, 0, 0};
    const char candidates[3] = {',', ';', '\t'};
    bool quoted = false;
    for (char ch : firstLine) {
        if (ch == '"') quoted = !quoted;
        if (quoted) continue;
        for (int k = 0; k < 3; ++k)
            if (ch == candidates[k]) ++counts[k];
    }
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (counts[k] > counts[best]) best = k;
    return candidates[best];
}

// Also true for a record without fields, which ReadCsv meets when the file is empty.
bool AllEmpty(const std::vector<std::string>& fields) {
    for (const std::string& f : fields)
        if (!f.empty()) return false;
    return true;
}

// A spreadsheet takes a field that begins with = + - or @ for a formula
// (=HYPERLINK(...) in a hand-made list, or just +49 30 ... giving #NAME?).
// Such a value is written behind an apostrophe, which makes it text; the
// apostrophes before the sign count along, so that reading takes exactly
// the one written away again and every value comes back as it was.
bool TakenForFormula(std::string_view value) {
    // Looks past all leading apostrophes: both +49 and '+49 need one more in front, so that they
    // can still be told apart after reading.
    size_t first = value.find_first_not_of('\'');
    return first != std::string_view::npos && std::string_view("=+-@").find(value[first]) != std::string_view::npos;
}

// Takes away one apostrophe only where AppendCsvField would have put it: "'+49 30" becomes "+49
// 30", while "'s Gravenhage" keeps its own.
void WithoutFormulaGuard(std::string& value) {
    if (!value.empty() && value.front() == '\'' && TakenForFormula(value)) value.erase(0, 1);
}

// A file written with the guard never holds a value that begins with the
// sign itself; where one does, its apostrophes are data.
bool Unguarded(std::string_view value) {
    return !value.empty() && std::string_view("=+-@").find(value.front()) != std::string_view::npos;
}

bool HasByteOrderMark(std::string_view bytes) {
    return bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
}

// CSV's quoting: every field between quotes, quotes doubled. Quoting all
// keeps blanks around a value and leading zeros of post codes as text.
void AppendCsvField(std::string& out, std::string_view value, bool formulaGuard) {
    out += '"';
    if (formulaGuard && TakenForFormula(value)) out += '\'';
    for (char ch : value) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

// One entry of a JSON file, kept whole until it ends: the members in the
// file's order, a key given twice included.
struct JsonNode {
    enum Kind { Null, Bool, Number, String, Object, Array } kind = Null;
    std::string text;               // of a scalar
    std::vector<std::string> keys;  // of an object's members
    std::vector<JsonNode> items;    // members or elements
    bool scalar() const { return kind != Object && kind != Array; }
    bool allScalar() const {
        return std::all_of(items.begin(), items.end(), [](const JsonNode& n) { return n.scalar(); });
    }
    bool allObjects() const {
        return std::all_of(items.begin(), items.end(), [](const JsonNode& n) { return n.kind == Object; });
    }
    // The first member by any of these names, normalised.
    const JsonNode* member(std::initializer_list<std::string_view> normals) const {
        for (size_t i = 0; i < keys.size(); ++i)
            if (std::find(normals.begin(), normals.end(), NormalName(keys[i])) != normals.end()) return &items[i];
        return nullptr;
    }
};

// The parts a value stands for in a field of the list: a second one of
// these is reported, never joined into the field.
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

// Members of the nested shapes, by their normalised names.
const std::unordered_map<std::string, Part>& NameParts() {
    static const std::unordered_map<std::string, Part> parts = {
        {"first", Part::Given},
        {"firstname", Part::Given},
        {"given", Part::Given},
        {"givenname", Part::Given},
        {"vorname", Part::Given},
        {"forename", Part::Given},
        {"rufname", Part::Given},
        {"last", Part::Surname},
        {"lastname", Part::Surname},
        {"family", Part::Surname},
        {"familyname", Part::Surname},
        {"surname", Part::Surname},
        {"nachname", Part::Surname},
        {"familienname", Part::Surname},
        {"middle", Part::Middle},
        {"middlename", Part::Middle},
        {"additional", Part::Middle},
        {"additionalname", Part::Middle},
        {"additionalnames", Part::Middle},
        {"weiterevornamen", Part::Middle},
        {"full", Part::FullName},
        {"fullname", Part::FullName},
        {"formatted", Part::FullName},
        {"display", Part::FullName},
        {"displayname", Part::FullName},
        {"text", Part::FullName},
        {"prefix", Part::Prefix},
        {"honorificprefix", Part::Prefix},
        {"nameprefix", Part::Prefix},
        {"title", Part::Prefix},
        {"titel", Part::Prefix},
        {"anrede", Part::Prefix},
        {"suffix", Part::Suffix},
        {"honorificsuffix", Part::Suffix},
        {"namesuffix", Part::Suffix},
        {"nickname", Part::Nickname},
        {"nick", Part::Nickname},
        {"spitzname", Part::Nickname},
        // Google's People API repeats the name in these, and says where it keeps it.
        {"displaynamelastfirst", Part::Ignore},
        {"unstructuredname", Part::Ignore},
        {"metadata", Part::Ignore},
    };
    return parts;
}

const std::unordered_map<std::string, Part>& AddressParts() {
    static const std::unordered_map<std::string, Part> parts = {
        {"street", Part::Street},
        {"streetaddress", Part::Street},
        {"strasse", Part::Street},
        {"street1", Part::Street},
        {"line1", Part::Street},
        {"addressline1", Part::Street},
        {"address1", Part::Street},
        {"road", Part::Street},
        {"strasseundhausnummer", Part::Street},
        {"street2", Part::Street2},
        {"line2", Part::Street2},
        {"addressline2", Part::Street2},
        {"address2", Part::Street2},
        {"zusatz", Part::Street2},
        {"adresszusatz", Part::Street2},
        {"street3", Part::Street3},
        {"line3", Part::Street3},
        {"addressline3", Part::Street3},
        {"address3", Part::Street3},
        {"extendedaddress", Part::Extended},
        {"extended", Part::Extended},
        {"housenumber", Part::HouseNumber},
        {"hausnummer", Part::HouseNumber},
        {"hausnr", Part::HouseNumber},
        {"nr", Part::HouseNumber},
        {"number", Part::HouseNumber},
        {"streetnumber", Part::HouseNumber},
        {"city", Part::City},
        {"locality", Part::City},
        {"addresslocality", Part::City},
        {"town", Part::City},
        {"ort", Part::City},
        {"wohnort", Part::City},
        {"stadt", Part::City},
        {"gemeinde", Part::City},
        {"postalcode", Part::PostCode},
        {"postcode", Part::PostCode},
        {"zip", Part::PostCode},
        {"zipcode", Part::PostCode},
        {"plz", Part::PostCode},
        {"postleitzahl", Part::PostCode},
        {"region", Part::Region},
        {"state", Part::Region},
        {"province", Part::Region},
        {"addressregion", Part::Region},
        {"bundesland", Part::Region},
        {"kanton", Part::Region},
        {"country", Part::Country},
        {"countryname", Part::Country},
        {"addresscountry", Part::Country},
        {"land", Part::Country},
        {"staat", Part::Country},
        {"countrycode", Part::Country},
        {"countryorregion", Part::Country},
        {"pobox", Part::PoBox},
        {"postofficeboxnumber", Part::PoBox},
        {"postfach", Part::PoBox},
        {"formatted", Part::Formatted},
        {"formattedvalue", Part::Formatted},
        {"type", Part::TypeLabel},
        {"label", Part::TypeLabel},
        {"typ", Part::TypeLabel},
        {"formattedtype", Part::Ignore},
        {"metadata", Part::Ignore},
    };
    return parts;
}

enum class Shape { None, Name, Address, Phone, Email };

Shape ShapeOf(const std::string& normal) {
    static const std::unordered_map<std::string, Shape> shapes = {
        {"name", Shape::Name},
        {"names", Shape::Name},
        {"personname", Shape::Name},
        {"addresses", Shape::Address},
        {"adressen", Shape::Address},
        {"anschriften", Shape::Address},
        {"postaladdress", Shape::Address},
        {"postaladdresses", Shape::Address},
        {"businessaddress", Shape::Address},
        {"otheraddress", Shape::Address},
        {"geschaeftsadresse", Shape::Address},
        {"adr", Shape::Address},
        {"phones", Shape::Phone},
        {"phonenumbers", Shape::Phone},
        {"telephones", Shape::Phone},
        {"telefone", Shape::Phone},
        {"telefonnummern", Shape::Phone},
        {"homephones", Shape::Phone},
        {"businessphones", Shape::Phone},
        {"emails", Shape::Email},
        {"emailaddresses", Shape::Email},
        {"emailadressen", Shape::Email},
    };
    if (auto it = shapes.find(normal); it != shapes.end()) return it->second;
    auto known = KnownColumns().find(normal);
    if (known == KnownColumns().end()) return Shape::None;
    switch (known->second.part) {
        case Part::Street: return Shape::Address;
        case Part::Phone: return Shape::Phone;
        case Part::Email: return Shape::Email;
        default: return Shape::None;
    }
}

// JSON-LD's keywords (schema.org's "@context", "@type") say nothing about the person.
bool IsKeyword(const std::string& key) { return !key.empty() && key[0] == '@'; }

// Groups of the nested shapes, after every numbered column of a CSV export.
constexpr int kNested = 2000000;

// The columns of one JSON entry: its members by their names, the nested
// shapes people's files have (name and address objects, lists of numbers,
// e-mail addresses and addresses) by the part each value gives, and
// anything else by its path, to be reported.
struct JsonColumns {
    std::vector<std::string> names, values;
    std::vector<std::optional<Role>> roles;  // given by the shape; else the name's
    std::vector<JsonNode::Kind> kinds;
    int groups = 0;

    void add(std::string name, std::string value, JsonNode::Kind kind, std::optional<Role> role = std::nullopt) {
        names.push_back(std::move(name));
        values.push_back(std::move(value));
        kinds.push_back(kind);
        roles.push_back(role);
    }

    static std::string Joined(const JsonNode& list) {
        std::vector<std::string> texts;
        for (const JsonNode& item : list.items) texts.push_back(item.text);
        return JoinNonEmpty(texts, ", ");
    }

    // Every value under its path, none into a field.
    void report(const std::string& path, const JsonNode& node) {
        if (node.scalar()) {
            add(path, node.text, node.kind, R(Part::Other));
        } else if (node.kind == JsonNode::Array && node.allScalar()) {
            add(path, Joined(node), JsonNode::String, R(Part::Other));
        } else {
            for (size_t i = 0; i < node.items.size(); ++i) {
                if (node.kind == JsonNode::Object && IsKeyword(node.keys[i])) continue;
                report(node.kind == JsonNode::Object ? path + "." + node.keys[i] : path, node.items[i]);
            }
        }
    }

    // A value for one part: of a list, the first; the others reported.
    void part(const std::string& name, const JsonNode& node, const Role& role) {
        if (node.scalar()) {
            add(name, node.text, node.kind, role);
        } else if (node.kind == JsonNode::Array && node.allScalar() && !node.items.empty()) {
            add(name, node.items[0].text, node.items[0].kind, role);
            for (size_t i = 1; i < node.items.size(); ++i)
                add(name, node.items[i].text, node.items[i].kind, R(Part::Other));
        } else if (const JsonNode* inner = node.kind == JsonNode::Object ? node.member({"name"}) : nullptr;
                   inner && inner->scalar() && node.items.size() <= 2) {
            add(name, inner->text, inner->kind,
                role);  // schema.org: "addressCountry": {"@type": "Country", "name": ...}
        } else {
            report(name, node);
        }
    }

    void nameObject(const std::string& key, const JsonNode& node) {
        for (size_t i = 0; i < node.items.size(); ++i) {
            if (IsKeyword(node.keys[i])) continue;
            const std::string path = key + "." + node.keys[i];
            auto it = NameParts().find(NormalName(node.keys[i]));
            if (it == NameParts().end()) {
                report(path, node.items[i]);
            } else if (it->second != Part::Ignore) {
                const Part p = it->second;
                part(p == Part::Prefix ? "prefix" : p == Part::Suffix ? "suffix" : path, node.items[i], R(p));
            }
        }
    }

    void addressObject(const std::string& key, const JsonNode& node, std::string label) {
        const int group = kNested + ++groups;
        const bool country = node.member({"country", "countryname", "addresscountry"});
        for (size_t i = 0; i < node.items.size(); ++i) {
            if (IsKeyword(node.keys[i])) continue;
            const std::string normal = NormalName(node.keys[i]), path = key + "." + node.keys[i];
            auto it = AddressParts().find(normal);
            if (it == AddressParts().end()) {
                report(path, node.items[i]);
            } else if (it->second == Part::TypeLabel) {
                const JsonNode& type = node.items[i];
                if (type.scalar())
                    label = type.text;
                else if (type.kind == JsonNode::Array && type.allScalar() && !type.items.empty())
                    label = type.items[0].text;
            } else if (it->second != Part::Ignore && !(normal == "countrycode" && country)) {
                part(path, node.items[i], Role{it->second, 1, group, PhoneType::General, 'a'});
            }
        }
        if (!label.empty())
            add(key + ".type", label, JsonNode::String, Role{Part::TypeLabel, 1, group, PhoneType::General, 'a'});
    }

    // {"type": "mobile", "value": "0171 ..."}, or {"home": "030 ...", "mobile": ...}.
    void numberObject(const std::string& key, const JsonNode& node, Shape shape) {
        const Part kind = shape == Shape::Phone ? Part::Phone : Part::Email;
        const char family = shape == Shape::Phone ? 'p' : 'e';
        const JsonNode* value = node.member({"value", "number", "nummer", "phone", "phonenumber", "telefon", "tel",
                                             "address", "email", "mail", "emailaddress"});
        if (!value) {
            for (size_t i = 0; i < node.items.size(); ++i) {
                if (IsKeyword(node.keys[i])) continue;
                const int group = kNested + ++groups;
                part(key + "." + node.keys[i], node.items[i], Role{kind, 1, group, PhoneType::General, family});
                add(key + "." + node.keys[i] + ".type", node.keys[i], JsonNode::String,
                    Role{Part::TypeLabel, 1, group, PhoneType::General, family});
            }
            return;
        }
        const int group = kNested + ++groups;
        std::string label;
        for (size_t i = 0; i < node.items.size(); ++i) {
            const std::string normal = NormalName(node.keys[i]), path = key + "." + node.keys[i];
            if (IsKeyword(node.keys[i]) || normal == "metadata" || normal == "formattedtype" ||
                normal == "canonicalform" || normal == "primary" || normal == "pref" ||
                (shape == Shape::Email && normal == "name"))  // Graph's: the person's name again
                continue;
            if (&node.items[i] == value) {
                part(path, *value, Role{kind, 1, group, PhoneType::General, family});
            } else if ((normal == "type" || normal == "label" || normal == "typ") && node.items[i].scalar()) {
                label = node.items[i].text;
            } else {
                report(path, node.items[i]);
            }
        }
        if (!label.empty())
            add(key + ".type", label, JsonNode::String, Role{Part::TypeLabel, 1, group, PhoneType::General, family});
    }

    void member(const std::string& key, const JsonNode& node) {
        if (IsKeyword(key)) return;
        const std::string normal = NormalName(key);
        // The record's own members one level down: HubSpot's "properties",
        // JSON:API's "attributes", Airtable's "fields".
        if (node.kind == JsonNode::Object && (normal == "properties" || normal == "attributes" || normal == "fields")) {
            for (size_t i = 0; i < node.items.size(); ++i) member(node.keys[i], node.items[i]);
            return;
        }
        auto known = KnownColumns().find(normal);
        const Role* role = known == KnownColumns().end() ? nullptr : &known->second;
        Shape shape = ShapeOf(normal);
        // A further address is labelled by the name it came under: "homeAddress".
        std::string label = role && role->part == Part::Street ? GroupLabel(role->group) : std::string();
        auto structured = [&](const JsonNode& object, bool first) {
            switch (shape) {
                case Shape::Name:
                    if (first) return nameObject(key, object);
                    return report(key, object);
                case Shape::Address: return addressObject(key, object, label);
                case Shape::Phone:
                case Shape::Email: return numberObject(key, object, shape);
                case Shape::None: return report(key, object);
            }
        };
        if (node.scalar()) {
            add(key, node.text, node.kind);
        } else if (node.kind == JsonNode::Object) {
            const JsonNode* type = node.member({"type"});
            if (shape == Shape::None && type && type->text == "PostalAddress") shape = Shape::Address;
            structured(node, true);
        } else if (node.items.empty()) {
            add(key, "", JsonNode::Null);
        } else if (node.allScalar()) {
            // Several numbers or e-mail addresses: one column each, as CSV has them.
            if (role && (role->part == Part::Phone || role->part == Part::Email || role->part == Part::Web)) {
                for (const JsonNode& item : node.items) add(key, item.text, item.kind);
            } else if (shape == Shape::Phone || shape == Shape::Email) {
                const Role one = shape == Shape::Phone ? Tel(PhoneTypeOfLabel(key)) : R(Part::Email);
                for (const JsonNode& item : node.items) add(key, item.text, item.kind, one);
            } else if (role && IsFieldPart(role->part)) {
                part(key, node, *role);
            } else {
                add(key, Joined(node), JsonNode::String);
            }
        } else if (node.allObjects()) {
            for (size_t i = 0; i < node.items.size(); ++i) structured(node.items[i], i == 0);
        } else {
            report(key, node);
        }
    }
};

// `columns` is the last entry's, for its room.
Contact ContactOfEntry(JsonNode& entry, JsonColumns& columns,
                       std::map<std::vector<std::string>, Columns>& columnsByNames) {
    for (auto* list : {&columns.names, &columns.values}) list->clear();
    columns.kinds.clear();
    columns.roles.clear();
    columns.groups = 0;
    // Most files are flat: their keys are mapped once, below, not each time here.
    const bool flat = entry.allScalar() && std::none_of(entry.keys.begin(), entry.keys.end(), IsKeyword);
    for (size_t i = 0; i < entry.items.size(); ++i) {
        if (flat)
            columns.add(std::move(entry.keys[i]), std::move(entry.items[i].text), entry.items[i].kind);
        else
            columns.member(entry.keys[i], entry.items[i]);
    }
    // The objects of one file mostly share their keys: mapped once.
    auto it = columnsByNames.find(columns.names);
    if (it == columnsByNames.end()) it = columnsByNames.emplace(columns.names, ColumnsOf(columns.names)).first;
    const Columns* mapped = &it->second;
    Columns own;
    for (size_t i = 0; i < columns.names.size(); ++i) {
        // true and false are no name, number or address, also as a part of a nested shape.
        const Part part = columns.roles[i] ? columns.roles[i]->part : mapped->roles[i].part;
        const bool flag = columns.kinds[i] == JsonNode::Bool && IsFieldPart(part);
        if (!columns.roles[i] && !flag) continue;
        if (mapped != &own) own = *mapped, mapped = &own;
        own.roles[i] = flag ? R(Part::Other) : *columns.roles[i];
    }
    Contact c = MapRow(*mapped, columns.values);
    // A number loses the leading 0 of a post code or telephone number.
    for (size_t i = 0; i < columns.names.size(); ++i) {
        if (columns.kinds[i] != JsonNode::Number) continue;
        const Part part = mapped->roles[i].part;
        if (part == Part::PostCode && columns.values[i] == c.plz && c.plz.size() == 4 &&
            c.plz.find_first_not_of("0123456789") == std::string::npos)
            c.plzAsNumber = true;
        if (part == Part::Phone && long(i) == c.telefonColumn) c.telefonAsNumber = true;
    }
    return c;
}

// An address file nests a few levels; each entry is kept whole and walked
// by recursion, so a file nested deeper is refused before it takes the stack.
constexpr int kJsonDepth = 1000;

// Streams the entries of a JSON file to the sink: an array of objects, a
// single object, or an object whose one member is the array.
struct JsonRows {
    JsonRows(const std::function<void(Contact&&)>& s, bool w) : sink(s), wrapper(w) {}
    const std::function<void(Contact&&)>& sink;
    bool wrapper;
    int entryDepth = -1;  // containers around an entry: 0 the file is one, 1 an array of them, 2 a wrapper's
    int depth = 0;
    bool beside = false;  // in a wrapper's member beside the array ("paging": {...})
    JsonNode entry;
    std::vector<JsonNode*> open;  // the containers of the entry being read, innermost last
    std::string key;
    long number = 0;
    std::string error;
    std::map<std::vector<std::string>, Columns> columnsByNames;
    JsonColumns columns;

    void append(JsonNode&& node) {
        JsonNode& parent = *open.back();
        if (parent.kind == JsonNode::Object) parent.keys.push_back(key);
        parent.items.push_back(std::move(node));
    }
    void emit(Contact c) {
        c.number = ++number;
        sink(std::move(c));
    }
    bool scalar(JsonNode::Kind kind, std::string text) {
        if (entryDepth < 0 || depth < entryDepth || beside) return true;
        if (depth == entryDepth) {  // an entry that is a plain value: no address
            Contact c;
            c.anyField = false;
            emit(std::move(c));
            return true;
        }
        JsonNode node;
        node.kind = kind;
        node.text = std::move(text);
        append(std::move(node));
        return true;
    }
    bool start(JsonNode::Kind kind) {
        if (depth == kJsonDepth) {
            error = T(M::JsonTooDeep, {std::to_string(kJsonDepth)});
            return false;
        }
        if (depth == 0) entryDepth = kind == JsonNode::Array ? 1 : wrapper ? 2 : 0;
        if (wrapper && depth == 1) beside = kind != JsonNode::Array;
        if (beside) {
            ++depth;
            return true;
        }
        if (depth == entryDepth) {
            entry.kind = kind;  // keeps the room of the last entry
            entry.keys.clear();
            entry.items.clear();
            open.assign(1, &entry);
        } else if (depth > entryDepth) {
            JsonNode node;
            node.kind = kind;
            append(std::move(node));
            open.push_back(&open.back()->items.back());
        }
        ++depth;
        return true;
    }
    bool end() {
        --depth;
        if (beside) {
            if (depth == 1) beside = false;
            return true;
        }
        if (depth > entryDepth) {
            open.pop_back();
        } else if (depth == entryDepth) {
            open.clear();
            Contact c;
            if (entry.kind == JsonNode::Object)
                c = ContactOfEntry(entry, columns, columnsByNames);
            else
                c.anyField = false;  // an entry that is an array has no names
            emit(std::move(c));
        }
        return true;
    }
};

// A whole number written with a fraction or an exponent (pandas writes a
// column with gaps as floats: 1067.0, 3.01e9): its digits, as the post
// code or phone number it was.
std::string NumberText(double number, const std::string& text) {
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) >= 1e15) return text;
    char digits[24];
    std::snprintf(digits, sizeof digits, "%.0f", number == 0 ? 0.0 : number);
    return digits;
}

// nlohmann's SAX interface.
struct JsonSax {
    JsonRows& rows;
    bool null() { return rows.scalar(JsonNode::Null, ""); }
    bool boolean(bool b) { return rows.scalar(JsonNode::Bool, b ? "true" : "false"); }
    bool number_integer(nlohmann::json::number_integer_t n) { return rows.scalar(JsonNode::Number, std::to_string(n)); }
    bool number_unsigned(nlohmann::json::number_unsigned_t n) {
        return rows.scalar(JsonNode::Number, std::to_string(n));
    }
    bool number_float(nlohmann::json::number_float_t n, const std::string& s) {
        return rows.scalar(JsonNode::Number, NumberText(n, s));
    }
    bool string(std::string& s) { return rows.scalar(JsonNode::String, std::move(s)); }
    bool binary(nlohmann::json::binary_t&) { return rows.scalar(JsonNode::String, "(binary)"); }
    bool start_object(std::size_t) { return rows.start(JsonNode::Object); }
    bool end_object() { return rows.end(); }
    bool start_array(std::size_t) { return rows.start(JsonNode::Array); }
    bool end_array() { return rows.end(); }
    bool key(std::string& k) {
        rows.key = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
        rows.error = e.what();
        return false;
    }
};

// {"contacts": [{...}, ...]}: an object around one array of objects is a
// wrapper around the entries, also with counts, tokens and paging beside it
// (Google's "totalPeople", Microsoft Graph's "@odata.context", HubSpot's
// "paging": {...}, JSON:API's "meta" and "links"). An object with anything
// of an address besides (a name, a list of phone numbers) is one entry.
struct WrapperShape {
    int depth = 0, arrays = 0;
    bool object = false, others = false, inArray = false;
    std::string name;  // of the member at hand
    bool value(bool container, bool isObject, bool isArray) {
        if (depth == 0) object = isObject;
        if (depth == 1) {
            const std::string normal = NormalName(name);
            const bool addressy = ShapeOf(normal) != Shape::None || KnownColumns().count(normal);
            inArray = isArray;
            if (isArray && !IsKeyword(name) && !addressy)
                ++arrays;
            else if (isArray || addressy)
                others = true;
        }
        if (depth == 2 && inArray && !isObject) others = true;
        if (container) ++depth;
        return !others;
    }
    bool null() { return value(false, false, false); }
    bool boolean(bool) { return value(false, false, false); }
    bool number_integer(nlohmann::json::number_integer_t) { return value(false, false, false); }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return value(false, false, false); }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return value(false, false, false); }
    bool string(std::string&) { return value(false, false, false); }
    bool binary(nlohmann::json::binary_t&) { return value(false, false, false); }
    bool start_object(std::size_t) { return value(true, true, false); }
    bool start_array(std::size_t) { return value(true, false, true); }
    bool end_object() { return --depth, true; }
    bool end_array() { return --depth, true; }
    bool key(std::string& k) {
        if (depth == 1) name = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) { return false; }
    bool wrapper() const { return object && arrays == 1 && !others; }
};

// One object per line (jq -c, mongoexport, JSON Lines): the first line is
// a whole object, and more lines follow.
bool OneObjectPerLine(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '{') return false;
    const size_t eol = text.find('\n', first);
    if (eol == std::string_view::npos || text.find_first_not_of(" \t\r\n", eol) == std::string_view::npos) return false;
    return nlohmann::json::accept(text.substr(first, eol - first));
}

}  // namespace

// Maps the names anew at each call, which suits single rows; ReadCsv and JsonRows keep their
// Columns for many. Names and values belong together by position.
Contact ContactFromColumns(const std::vector<std::string>& names, const std::vector<std::string>& values) {
    return MapRow(ColumnsOf(names), values);
}

bool ReadCsv(std::string_view bytes, const std::function<void(Contact&&)>& sink, CsvProblem& problem) {
    std::string converted;
    std::string_view view = FileTextView(bytes, converted);
    long lineOffset = 0;
    char separator = 0;
    // Excel's hint line "sep=;". A separator beyond ASCII would cut
    // characters apart: then the header row tells it.
    if (view.size() > 4 && (view.substr(0, 4) == "sep=" || view.substr(0, 4) == "SEP=")) {
        if (uint8_t(view[4]) < 0x80) separator = view[4];
        size_t eol = view.find('\n');
        view.remove_prefix(eol == std::string_view::npos ? view.size() : eol + 1);
        lineOffset = 1;
    }
    if (!separator) separator = DetectSeparator(view.substr(0, view.find_first_of("\r\n")));
    CsvParser parser{view, separator};
    std::vector<std::string> header, fields;
    long startLine = 0;
    // A quote that is never closed would take the rest of the file into one
    // field: the file is refused rather than read shifted.
    auto unclosed = [&] {
        if (!parser.unclosed) return false;
        problem = {CsvProblem::UnclosedQuote, startLine + lineOffset};
        return true;
    };
    while (parser.next(header, startLine) && AllEmpty(header) && !parser.unclosed) {
    }
    if (unclosed()) return false;
    Columns columns = ColumnsOf(header);
    if (!columns.anyKnown) {
        problem = {CsvProblem::UnknownColumns, startLine + lineOffset};
        return false;
    }
    // The apostrophe of the formula guard is taken away only from a file
    // for spreadsheets (with a byte order mark, as csv-de and --formula-guard
    // write it) that has it throughout: plain csv keeps a value '+49 as it is.
    bool guarded = HasByteOrderMark(bytes);
    for (CsvParser scan = parser; guarded && scan.next(fields, startLine);)
        guarded = std::none_of(fields.begin(), fields.end(), Unguarded);
    long number = 0;
    while (parser.next(fields, startLine)) {
        if (unclosed()) return false;
        // Spreadsheets end with empty rows (";;;;"); an address whose fields
        // are all empty is written "","","" ... and kept.
        if (AllEmpty(fields) && !parser.anyQuoted) continue;
        if (guarded)
            for (std::string& field : fields) WithoutFormulaGuard(field);
        std::vector<std::string>& values = fields;
        Contact c;
        if (values.size() > columns.names.size()) {
            // Values beyond the header's columns: reported under their position.
            Columns wider = columns;
            for (size_t i = columns.names.size(); i < values.size(); ++i) {
                std::string position(1, '#');
                position += std::to_string(i + 1);
                wider.names.push_back(std::move(position));
                wider.roles.push_back(R(Part::Other));
            }
            c = MapRow(wider, values);
        } else {
            c = MapRow(columns, values);
        }
        if (c.plz.size() == 4 && c.plz.find_first_not_of("0123456789") == std::string::npos)
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i] == c.plz && !parser.fieldQuoted[i]) c.plzAsNumber = true;
        c.number = ++number;
        c.line = startLine + lineOffset;
        sink(std::move(c));
    }
    return true;
}

bool ReadJson(std::string_view bytes, const std::function<void(Contact&&)>& sink, std::string& error) {
    std::string converted;
    std::string_view text = FileTextView(bytes, converted);
    if (OneObjectPerLine(text)) {
        JsonRows rows(sink, false);
        JsonSax sax{rows};
        long line = 0;
        for (size_t pos = 0; pos < text.size();) {
            const size_t eol = std::min(text.find('\n', pos), text.size());
            const std::string_view one = text.substr(pos, eol - pos);
            ++line;
            pos = eol + 1;
            if (one.find_first_not_of(" \t\r") == std::string_view::npos) continue;
            if (!nlohmann::json::sax_parse(one, &sax)) {
                // The parser counts in the line it was given.
                error = rows.error;
                if (size_t at = error.find(" at line 1, "); at != std::string::npos)
                    error.replace(at, 12, " at line " + std::to_string(line) + ", ");
                return false;
            }
        }
        return true;
    }
    bool wrapper = false;
    if (size_t first = text.find_first_not_of(" \t\r\n"); first != std::string::npos && text[first] == '{') {
        WrapperShape shape;
        nlohmann::json::sax_parse(text, &shape);
        wrapper = shape.wrapper();
    }
    JsonRows rows(sink, wrapper);
    JsonSax sax{rows};
    bool ok = nlohmann::json::sax_parse(text, &sax);
    if (ok && rows.entryDepth < 0) {  // "Meier" or 42: no entry at all
        ok = false;
        rows.error = T(M::JsonSingleValue);
    }
    if (!ok) error = rows.error.empty() ? std::string("not a JSON array of objects") : rows.error;
    return ok;
}

std::string CsvHeader(char separator) {
    std::string out;
    const char* names[] = {"Name", "Vorname", "PLZ", "Wohnort", "Straße", "Telefon"};
    for (int i = 0; i < 6; ++i) {
        if (i) out += separator;
        AppendCsvField(out, names[i], false);
    }
    out += "\r\n";
    return out;
}

std::string CsvRow(const store::AddressRecord& record, char separator, bool formulaGuard, bool titleCase) {
    Contact f = ExportedFields(record, titleCase);
    std::string out;
    const std::string* values[] = {&f.name, &f.vorname, &f.plz, &f.wohnort, &f.strasse, &f.telefon};
    for (int i = 0; i < 6; ++i) {
        if (i) out += separator;
        AppendCsvField(out, *values[i], formulaGuard);
    }
    out += "\r\n";
    return out;
}

std::string JsonObject(const store::AddressRecord& record, bool titleCase) {
    // Value by value: the library frees an object through a vector it
    // allocates, which ends the program when memory has run out.
    Contact f = ExportedFields(record, titleCase);
    std::string out = "{";
    for (const auto& [key, value] : {std::pair{"name", &f.name},
                                     {"vorname", &f.vorname},
                                     {"plz", &f.plz},
                                     {"wohnort", &f.wohnort},
                                     {"strasse", &f.strasse},
                                     {"telefon", &f.telefon}}) {
        if (out.size() > 1) out += ',';
        out += '"';
        out += key;
        out += "\":";
        out += nlohmann::json(*value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    out += '}';
    return out;
}

}  // namespace cli
