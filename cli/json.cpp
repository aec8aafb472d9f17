#include "cli/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>

#include "cli/columns.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "store/fields.h"

namespace cli {

namespace {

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
        if (part == Part::PostCode && columns.values[i] == c.fields.plz && c.fields.plz.size() == 4 &&
            c.fields.plz.find_first_not_of("0123456789") == std::string::npos)
            c.plzAsNumber = true;
        if (part == Part::Phone && long(i) == c.telefonColumn) c.telefonAsNumber = true;
    }
    return c;
}

// An address file nests a few levels; each entry is kept whole and walked
// by recursion, so a file nested deeper is refused before it takes the stack.
constexpr int kJsonDepth = 1000;

// A whole number written with a fraction or an exponent (pandas writes a
// column with gaps as floats: 1067.0, 3.01e9): its digits, as the post
// code or phone number it was.
std::string NumberText(double number, const std::string& text) {
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) >= 1e15) return text;
    char digits[24];
    std::snprintf(digits, sizeof digits, "%.0f", number == 0 ? 0.0 : number);
    return digits;
}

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
    std::string member;           // the name of the member being read
    long number = 0;
    std::string error;
    std::map<std::vector<std::string>, Columns> columnsByNames;
    JsonColumns columns;

    void append(JsonNode&& node) {
        JsonNode& parent = *open.back();
        if (parent.kind == JsonNode::Object) parent.keys.push_back(member);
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

    // nlohmann's SAX interface.
    bool null() { return scalar(JsonNode::Null, ""); }
    bool boolean(bool b) { return scalar(JsonNode::Bool, b ? "true" : "false"); }
    bool number_integer(nlohmann::json::number_integer_t n) { return scalar(JsonNode::Number, std::to_string(n)); }
    bool number_unsigned(nlohmann::json::number_unsigned_t n) { return scalar(JsonNode::Number, std::to_string(n)); }
    bool number_float(nlohmann::json::number_float_t n, const std::string& s) {
        return scalar(JsonNode::Number, NumberText(n, s));
    }
    bool string(std::string& s) { return scalar(JsonNode::String, std::move(s)); }
    bool binary(nlohmann::json::binary_t&) { return scalar(JsonNode::String, "(binary)"); }
    bool start_object(std::size_t) { return start(JsonNode::Object); }
    bool end_object() { return end(); }
    bool start_array(std::size_t) { return start(JsonNode::Array); }
    bool end_array() { return end(); }
    bool key(std::string& k) {
        member = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
        error = e.what();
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

bool ReadJson(std::string_view bytes, const std::function<void(Contact&&)>& sink, std::string& error) {
    std::string converted;
    std::string_view text = FileTextView(bytes, converted);
    if (OneObjectPerLine(text)) {
        JsonRows rows(sink, false);
        long line = 0;
        for (size_t pos = 0; pos < text.size();) {
            const size_t eol = std::min(text.find('\n', pos), text.size());
            const std::string_view one = text.substr(pos, eol - pos);
            ++line;
            pos = eol + 1;
            if (one.find_first_not_of(" \t\r") == std::string_view::npos) continue;
            if (!nlohmann::json::sax_parse(one, &rows)) {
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
    bool ok = nlohmann::json::sax_parse(text, &rows);
    if (ok && rows.entryDepth < 0) {  // "Meier" or 42: no entry at all
        ok = false;
        rows.error = T(M::JsonSingleValue);
    }
    if (!ok) error = rows.error.empty() ? std::string("not a JSON array of objects") : rows.error;
    return ok;
}

std::string JsonObject(const store::AddressRecord& record, bool titleCase) {
    // Value by value: the library frees an object through a vector it
    // allocates, which ends the program when memory has run out.
    const store::AddressRecord f = ExportedFields(record, titleCase);
    std::string out = "{";
    for (const store::AddressField& field : store::kAddressFields) {
        if (out.size() > 1) out += ',';
        out += '"';
        out += field.json;
        out += "\":";
        out += nlohmann::json(f.*field.value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    out += '}';
    return out;
}

}  // namespace cli
