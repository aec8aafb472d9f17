// The column names of the common exports in German and English, mapped
// to the list's fields: what a CSV row and a JSON entry both come down
// to, (column name, value) pairs.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/contact.h"

namespace cli {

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

struct Role {
    Part part = Part::Other;
    int rank = 1;   // surname columns: the lowest rank present is taken
    int group = 0;  // address group, or the number of a numbered column (Google's "Phone 2 - Value")
    PhoneType phone = PhoneType::General;
    char family = 0;  // numbered columns: 'a'ddress, 'p'hone, 'e'mail, 'w'eb, 'o'rganization, 'x' other
};

inline Role R(Part part, int group = 0) { return Role{part, 1, group, PhoneType::General, 0}; }
inline Role Tel(PhoneType type) { return Role{Part::Phone, 1, 0, type, 0}; }

// The known column names, lower case, letters and digits only.
const std::unordered_map<std::string, Role>& KnownColumns();

// A header as it is looked up: folded, letters and digits only.
std::string NormalName(std::string_view header);

struct Columns {
    std::vector<std::string> names;
    std::vector<Role> roles;
    bool anyKnown = false;
};

// The roles of a header row's columns.
Columns ColumnsOf(const std::vector<std::string>& names);

// The telephone number type a label ("Mobil", "work") stands for.
PhoneType PhoneTypeOfLabel(const std::string& label);

// The label of a fixed-name export's address group ("home", "work", "other"; "" without one).
std::string GroupLabel(int group);

// The parts a value stands for in a field of the list: a second one of
// these is reported, never joined into the field.
bool IsFieldPart(Part part);

// One row's values, by the roles of their columns, as a contact.
Contact MapRow(const Columns& columns, const std::vector<std::string>& values);

}  // namespace cli
