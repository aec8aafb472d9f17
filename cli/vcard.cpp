/*
 * Reads vCard text into Contact values and writes address records as vCard text. Reading joins
 * physical lines into logical ones, parses each into a Property and collects these until the card
 * ends; a Contact is built only then, because choosing the main address and phone means comparing
 * all the candidates. Property values stay escaped until a field or an extra is filled, so a
 * separator can still be told from an escaped one. A card nested inside another shrinks to a
 * one-line summary, stored as the value of its AGENT property. Writing is driven by the address
 * field table: components are escaped and joined, and the finished line is folded.
 */
#include "cli/vcard.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "cli/text.h"
#include "store/fields.h"

namespace cli {

using namespace std::string_view_literals;  // a comparison with one looks at the size first

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    // The cast keeps bytes above 127 from reaching std::toupper as negative numbers, for which its
    // behaviour is undefined.
    for (char& ch : out) ch = char(std::toupper(uint8_t(ch)));
    return out;
}
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = char(std::tolower(uint8_t(ch)));
    return out;
}
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && Upper(s.substr(0, prefix.size())) == Upper(prefix);
}

// One logical line taken apart. The character set is already resolved in `value`, but backslash
// escapes remain, so readers go through Unescape or Components.
struct Property {
    std::string group;               // lower case, "" without one
    std::string name;                // upper case
    std::vector<std::string> types;  // lower case: TYPE values and 2.1's bare parameters
    bool pref = false;
    // Set for base64 data, whose text is not kept: `value` is then empty, so IsBinary has to be
    // asked before the value is used.
    bool binary = false;
    std::string value;  // UTF-8, still escaped
};

// Splits at `sep` where it is not inside double quotes.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') quoted = !quoted;
        if (s[i] == sep && !quoted) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last separator is added even when it is empty, so there is at least one
    // part and ParseLine can read head[0] without a check. Quotes stay in the parts.
    parts.push_back(s.substr(start));
    return parts;
}

// Where the value starts: the first colon outside a quoted parameter value.
size_t ValueColon(std::string_view line) {
    // In `ADR;LABEL="a:b":;;Street` the colon between a and b is skipped and the one after the
    // closing quote is found. A quote that is never closed hides the colons after it.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i;
    }
    return std::string_view::npos;
}

bool IsQuotedPrintable(std::string_view line) {
    size_t colon = ValueColon(line);
    // Only the part before the value is searched, so a note that mentions the encoding does not
    // count. Both the bare parameter and the ENCODING= form match.
    std::string head = Upper(line.substr(0, colon));
    return head.find("QUOTED-PRINTABLE") != std::string::npos;
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

std::string DecodeQuotedPrintable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both hex digits must exist, hence i + 2. "=41" becomes "A", while "=4G" is no code and
        // is copied unchanged.
        if (s[i] == '=' && i + 2 < s.size()) {
            int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // This yields a raw byte, not a character: "=C3=A4" gives two bytes, which
                // ValueText interprets afterwards.
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        if (s[i] == '=' && i + 1 == s.size()) break;  // a soft line break left over
        out += s[i];
    }
    return out;
}

// Backslash escapes of text values; an unknown escape stays as it is
// (vCard 2.1 files keep Windows paths and the like unescaped).
std::string Unescape(std::string_view s) {
    if (s.find('\\') == std::string_view::npos) return std::string(s);  // the usual value
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char next = s[i + 1];
            if (next == 'n' || next == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            // A pair is consumed as a whole, so in `\\n` the first two characters give one
            // backslash and the n stays a letter instead of becoming a line break.
            if (next == ',' || next == ';' || next == '\\' || next == ':') {
                out += next;
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The parts of a value split at every `separator` that is not escaped,
// each still escaped.
std::vector<std::string_view> SplitUnescaped(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    parts.reserve(size_t(std::count(s.begin(), s.end(), separator)) + 1);  // at most
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Steps over the escaped character too, so `a\;b;c` splits into `a\;b` and `c`. A
        // backslash at the very end just ends the loop, and the last part keeps it.
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s[i] == separator) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(s.substr(start));
    return parts;
}

// The components of a structured value (N, ADR, ORG), split at every
// semicolon that is not escaped. A component of several values
// ("Hans,Peter") keeps them as they stand, or with `valuesJoinedBy`
// between them.
std::vector<std::string> Components(std::string_view s, const char* valuesJoinedBy = nullptr) {
    std::vector<std::string> parts;
    for (std::string_view part : SplitUnescaped(s, ';')) {
        // Without several values or escapes, the part is its value.
        if (!valuesJoinedBy || part.find_first_of(",\\") == std::string_view::npos) {
            parts.push_back(Unescape(part));
            continue;
        }
        std::string joined;
        // The commas are split before unescaping: with " " as joiner, `Hans,Peter` becomes "Hans
        // Peter", but `Hans\,Peter` is one value and keeps its comma.
        for (std::string_view value : SplitUnescaped(part, ',')) {
            std::string one = Unescape(value);
            if (one.empty()) continue;
            if (!joined.empty()) joined += valuesJoinedBy;
            joined += one;
        }
        // Added even when empty, because callers address components by position.
        parts.push_back(std::move(joined));
    }
    return parts;
}

// Cards often leave out trailing components; a missing one reads as empty, so `N:Muster` needs no
// special case.
std::string Component(const std::vector<std::string>& parts, size_t index) {
    return index < parts.size() ? parts[index] : std::string();
}

// Recognises the line regardless of case and trailing blanks. ReadVcards asks this only after a
// soft break, where the line would otherwise be swallowed by the value before it.
bool IsCardBoundary(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    std::string upper = Upper(line);
    return upper == "END:VCARD"sv || upper == "BEGIN:VCARD"sv;
}

std::string Unquote(std::string_view s) {
    // The size test matters for a lone quote, which is both front and back and would make size() -
    // 2 wrap around.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return std::string(s.substr(1, s.size() - 2));
    return std::string(s);
}

// The value bytes in UTF-8: CHARSET wins; without it, UTF-8 where the
// bytes are, else the Windows code page.
std::string ValueText(std::string_view bytes, const std::string& charset) {
    // When DecodeCharset returns nothing, the bytes fall through to the guess below, so an
    // unusable CHARSET does not cost the value.
    if (!charset.empty())
        if (std::optional<std::string> decoded = DecodeCharset(bytes, charset)) return *decoded;
    if (IsValidUtf8(bytes)) return std::string(bytes);  // the usual value, as it is
    return Utf8OrCp1252(bytes);
}

// Gives nothing only when there is no value colon. `item1.TEL;TYPE="home,cell";PREF=1:030 123`
// yields group "item1", name "TEL", types "home" and "cell", pref set and the value "030 123".
std::optional<Property> ParseLine(std::string_view line) {
    size_t colon = ValueColon(line);
    if (colon == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> head = SplitOutsideQuotes(line.substr(0, colon), ';');
    Property p;
    std::string_view name = head[0];
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    if (size_t dot = name.find('.'); dot != std::string_view::npos) {
        p.group = Lower(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    p.name = Upper(name);
    std::string charset, encoding;
    for (size_t i = 1; i < head.size(); ++i) {
        std::string_view param = head[i];
        size_t eq = param.find('=');
        std::string key = eq == std::string_view::npos ? std::string() : Upper(param.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string(param) : Unquote(param.substr(eq + 1));
        if (key.empty()) {  // vCard 2.1: a bare type or encoding
            std::string bare = Upper(value);
            // 8BIT and 7BIT need no decoding, but they are caught here so that they do not end up
            // among the types and in the report's labels.
            if (bare == "QUOTED-PRINTABLE"sv || bare == "BASE64"sv || bare == "8BIT"sv || bare == "7BIT"sv)
                encoding = bare;
            else
                p.types.push_back(Lower(value));
        } else if (key == "TYPE"sv) {
            for (std::string_view type : SplitOutsideQuotes(value, ',')) p.types.push_back(Lower(Unquote(type)));
        } else if (key == "CHARSET"sv) {
            charset = value;
        } else if (key == "ENCODING"sv) {
            encoding = Upper(value);
        } else if (key == "PREF"sv) {
            p.pref = true;
        }
    }
    // Preference may also come as TYPE=pref or as a bare PREF, both of which were stored as a type
    // above. After this loop `pref` covers every spelling.
    for (const std::string& type : p.types)
        if (type == "pref"sv) p.pref = true;
    std::string_view raw = line.substr(colon + 1);
    // The encoding is undone before the character set is applied, since CHARSET describes the
    // decoded bytes: "=FC" is first the byte FC and then, in ISO-8859-1, "ü".
    if (encoding == "QUOTED-PRINTABLE"sv) {
        p.value = ValueText(DecodeQuotedPrintable(raw), charset);
    } else if (encoding == "BASE64"sv || encoding == "B"sv) {
        p.binary = true;
    } else {
        p.value = ValueText(raw, charset);
    }
    return p;
}

// The stored types are lower case and the comparison is exact, so `type` must be given in lower
// case.
bool HasType(const Property& p, std::string_view type) {
    return std::find(p.types.begin(), p.types.end(), type) != p.types.end();
}

// Apple's labels of grouped properties: "_$!<Mobile>!$_" or the user's own text.
std::string AppleLabel(const std::vector<Property>& card, const std::string& group) {
    // Properties without a group share the group "", so without this test an ungrouped X-ABLABEL
    // would label them all.
    if (group.empty()) return {};
    for (const Property& p : card) {
        // The label is a property of its own, tied by the group: item1.X-ABLABEL names item1.TEL.
        // It may stand before or after it, so the whole card is searched.
        if (p.group != group || p.name != "X-ABLABEL"sv) continue;
        std::string label = Unescape(p.value);
        // The wrapper is four characters on each side: "_$!<Mobile>!$_" has 14, and substr(4, 6)
        // leaves "Mobile". Anything of 8 or fewer has no text inside and stays as it is.
        if (label.rfind("_$!<", 0) == 0 && label.size() > 8) label = label.substr(4, label.size() - 8);
        return label;
    }
    return {};
}

// The order of the tests decides when several types apply. Fax and pager come before the
// preference, so a preferred fax is still a fax; the preference comes before the place, so a
// preferred work number is Preferred, not Work.
PhoneType PhoneTypeOf(const Property& p, const std::string& appleLabel) {
    std::string label = Lower(appleLabel);
    auto is = [&](std::string_view type) { return HasType(p, type) || label == type; };
    if (is("fax") || label == "homefax"sv || label == "workfax"sv || label == "otherfax"sv) return PhoneType::Fax;
    if (is("pager")) return PhoneType::Pager;
    if (p.pref) return PhoneType::Preferred;
    if (is("cell") || is("mobile") || is("iphone")) return PhoneType::Mobile;
    if (is("home")) return PhoneType::Home;
    if (is("work")) return PhoneType::Work;
    if (is("other")) return PhoneType::Other;
    return PhoneType::General;
}

// The types worth naming in the report ("cell", "work,fax"), or Apple's label.
std::string TypeLabel(const Property& p, const std::string& appleLabel) {
    if (!appleLabel.empty()) return appleLabel;
    std::string label;
    for (const std::string& type : p.types) {
        // These types say nothing that tells one entry from another: TYPE=work,voice,pref is
        // reported as "work", and TYPE=voice alone gets no label.
        if (type == "pref"sv || type == "voice"sv || type == "internet"sv || type == "x400"sv || type.empty()) continue;
        if (!label.empty()) label += ',';
        label += type;
    }
    return label;
}

bool IsGermany(std::string country) {
    if (country.empty()) return true;  // no country named: nothing to report
    // The country is compared in its folded form, so a name added to this list must be written the
    // way FoldUtf8 returns it.
    std::string folded = FoldUtf8(country, Umlauts::Plain);
    return folded == "deutschland" || folded == "germany" || folded == "de" || folded == "d" || folded == "deu" ||
           folded == "bundesrepublik deutschland" || folded == "allemagne";
}

// A lower rank is better. The 2 at the end is an address with none of these types: it loses to
// home but wins over work. With both home and work, the earlier test gives 1.
int AddressRank(const Property& p) {
    if (p.pref) return 0;
    if (HasType(p, "home")) return 1;
    if (HasType(p, "work")) return 3;
    if (HasType(p, "other")) return 4;
    return 2;
}

// The components of ADR by index are post office box 0, extended address 1, street 2, town 3,
// region 4, postal code 5 and country 6. `;;Hauptstr. 1;Berlin;;10115;Germany` reads "Hauptstr. 1,
// 10115 Berlin, Germany".
std::string AddressSummary(const std::vector<std::string>& c) {
    std::string town = JoinNonEmpty({Component(c, 5), Component(c, 3)}, " ");
    return JoinNonEmpty({Component(c, 2), Component(c, 1), Component(c, 0), town, Component(c, 4), Component(c, 6)},
                        ", ");
}

// Properties that say nothing about the person: kept by no field and
// reported by no line.
bool IsBookkeeping(const std::string& name) {
    // clang-format off
    static const char* const kNames[] = {"BEGIN", "END", "VERSION", "PRODID", "REV", "UID", "X-ABUID", "X-ABLABEL",
                                         "X-ABADR", "X-ABSHOWAS", "SOURCE", "NAME", "CLIENTPIDMAP", "SORT-STRING",
                                         "X-ABPERSONFLAGS", "MAILER", "X-MS-OL-DEFAULT-POSTAL-ADDRESS"};
    // clang-format on
    for (const char* known : kNames)
        if (name == known) return true;
    return false;
}

// Inline data, as vCard 4.0 writes pictures ("data:image/jpeg;base64,..."):
// reported as such, not as megabytes of text.
bool IsBinary(const Property& p) {
    if (p.binary) return true;
    if (!StartsWithNoCase(p.value, "data:")) return false;
    // Only the header before the comma is copied and searched, not the data.
    // "data:text/plain,hello" has no ";base64" there and stays readable text.
    size_t comma = p.value.find(',');
    return comma != std::string::npos && Lower(p.value.substr(0, comma)).find(";base64") != std::string::npos;
}

// Declared ahead because the calls form a circle: ContactOf uses AgentSummary, which reads the
// embedded card with ReadVcards, which calls ContactOf again.
std::string AgentSummary(const Property& p);
std::string Escape(std::string_view s);
void AppendEscaped(std::string& out, std::string_view s);

void AddExtra(Contact& contact, Extra kind, std::string label, std::string value) {
    // Empty values are dropped here, so callers pass optional components without testing them.
    if (value.empty()) return;
    contact.extras.push_back(ExtraItem{kind, std::move(label), std::move(value)});
}

// vCard 4.0 says KIND:group, Apple's vCard 3.0 X-ADDRESSBOOKSERVER-KIND.
bool IsGroupCard(const std::vector<Property>& card) {
    for (const Property& p : card)
        if ((p.name == "KIND"sv || p.name == "X-ADDRESSBOOKSERVER-KIND"sv) && Lower(Unescape(p.value)) == "group")
            return true;
    return false;
}

Contact GroupOf(const std::vector<Property>& card) {
    Contact c;
    c.group = true;
    c.anyField = false;
    for (const Property& p : card) {
        // Members are counted, not looked up; the references they hold are not kept.
        if (p.name == "MEMBER"sv || p.name == "X-ADDRESSBOOKSERVER-MEMBER"sv) ++c.members;
        if (p.name == "FN"sv && c.fields.name.empty()) c.fields.name = Unescape(p.value);
    }
    // A second pass, so that FN wins wherever it stands in the card and N only fills in when no FN
    // gave a name.
    for (const Property& p : card)
        if (p.name == "N"sv && c.fields.name.empty()) c.fields.name = JoinNonEmpty(Components(p.value, " "), " ");
    return c;
}

// Works in passes: find the first N, FN and ORG, settle the name, choose the main address and
// phone, then put what remains into the extras in card order. The pointers refer to elements of
// `card`, which must not change meanwhile.
Contact ContactOf(const std::vector<Property>& card) {
    if (IsGroupCard(card)) return GroupOf(card);
    Contact c;
    const Property* n = nullptr;
    const Property* fn = nullptr;
    const Property* org = nullptr;
    bool hasAdr = false, hasTel = false;
    for (const Property& p : card) {
        // The first of each wins. A further N or FN is not lost: the last pass reports it as an
        // extra.
        if (p.name == "N"sv && !n) n = &p;
        if (p.name == "FN"sv && !fn) fn = &p;
        if (p.name == "ORG"sv && !org) org = &p;
        if (p.name == "ADR"sv) hasAdr = true;
        if (p.name == "TEL"sv) hasTel = true;
    }
    // Presence counts here, not content: a card with an empty TEL line has a field.
    c.anyField = n || fn || org || hasAdr || hasTel;

    bool orgTaken = false;
    if (n) {
        // Several given names or titles: "Hans,Peter" is Hans Peter.
        std::vector<std::string> parts = Components(n->value, " ");
        // N holds family name, given name, additional names, prefix and suffix.
        // `N:Muster;Hans,Peter;Karl;Dr.;` gives name "Muster", vorname "Hans Peter Karl" and the
        // prefix "Dr." as an extra.
        c.fields.name = Component(parts, 0);
        c.fields.vorname = JoinNonEmpty({Component(parts, 1), Component(parts, 2)}, " ");
        AddExtra(c, Extra::NamePart, "prefix", Component(parts, 3));
        AddExtra(c, Extra::NamePart, "suffix", Component(parts, 4));
    }
    if (c.fields.name.empty() && c.fields.vorname.empty()) {
        std::string full = fn ? Unescape(fn->value) : std::string();
        std::string company = org ? JoinNonEmpty(Components(org->value), ", ") : std::string();
        std::string orgName = org ? Component(Components(org->value), 0) : std::string();
        // An FN that equals the first component of ORG marks the card of a company, whose name
        // must not be split into given and family name.
        if (!full.empty() && full != orgName) {
            TakeFullName(c.fields, full);
        } else if (!company.empty()) {
            // With FN "Museum" and `ORG:Museum;Archiv` the name is "Museum", and the longer
            // "Museum, Archiv" is kept as an extra. Without FN the name is "Museum, Archiv" itself
            // and no extra is needed.
            c.fields.name = full.empty() ? company : full;
            orgTaken = full.empty() || full == orgName;
            if (orgTaken && company != c.fields.name) AddExtra(c, Extra::Company, "", company);
        }
    }

    // The address: preferred, else home, else one without type, else work.
    const Property* address = nullptr;
    // The strict comparison keeps the first of two addresses with equal rank.
    for (const Property& p : card)
        if (p.name == "ADR"sv && (!address || AddressRank(p) < AddressRank(*address))) address = &p;
    // The telephone number likewise, never a fax or pager.
    const Property* phone = nullptr;
    PhoneType phoneType = PhoneType::Fax;
    for (const Property& p : card) {
        if (p.name != "TEL"sv) continue;
        PhoneType type = PhoneTypeOf(p, AppleLabel(card, p.group));
        // The order of the PhoneType values is the order of preference, and only those before Fax
        // qualify. Reordering the enum would change which number is chosen.
        if (type < PhoneType::Fax && (!phone || type < phoneType)) {
            phone = &p;
            phoneType = type;
        }
    }

    for (const Property& p : card) {
        const std::string& name = p.name;
        // Compares addresses, not contents, so a second FN with the same text is still reported. A
        // name added to IsBookkeeping vanishes from the report.
        if (&p == n || &p == fn || IsBookkeeping(name)) continue;
        if (name == "N"sv || name == "FN"sv) {
            AddExtra(c, Extra::Other, name, Unescape(p.value));
        } else if (name == "ADR"sv) {
            std::vector<std::string> parts = Components(p.value);
            if (&p == address) {
                c.fields.strasse = JoinNonEmpty({Component(parts, 2), Component(parts, 1)}, ", ");
                // A box without a street takes the street's place, so `ADR:1234;;;Berlin;;10115;`
                // gets "Postfach 1234" as strasse. With a street present, the box becomes an
                // extra.
                if (c.fields.strasse.empty() && !Component(parts, 0).empty())
                    c.fields.strasse = "Postfach " + Component(parts, 0);
                else
                    AddExtra(c, Extra::Address, "pobox", Component(parts, 0));
                c.fields.plz = Component(parts, 5);
                c.fields.wohnort = Component(parts, 3);
                AddExtra(c, Extra::Region, "", Component(parts, 4));
                // IsGermany is also true for an empty country, so only a foreign one that is
                // actually named is reported.
                if (!IsGermany(Component(parts, 6))) AddExtra(c, Extra::Country, "", Component(parts, 6));
            } else {
                AddExtra(c, Extra::Address, TypeLabel(p, AppleLabel(card, p.group)), AddressSummary(parts));
            }
        } else if (name == "TEL"sv) {
            std::string number = Unescape(p.value);
            // vCard 4.0 may write the number as a URI: "tel:+49-30-1234" is stored as
            // "+49-30-1234".
            if (StartsWithNoCase(number, "tel:")) number.erase(0, 4);
            if (&p == phone)
                c.fields.telefon = number;
            else
                AddExtra(c, Extra::Phone, TypeLabel(p, AppleLabel(card, p.group)), number);
        } else if (name == "EMAIL"sv) {
            AddExtra(c, Extra::Email, TypeLabel(p, AppleLabel(card, p.group)), Unescape(p.value));
        } else if (name == "ORG"sv) {
            // Skipped once the company has served as the name, which would otherwise be reported
            // twice.
            if (!orgTaken) AddExtra(c, Extra::Company, "", JoinNonEmpty(Components(p.value), ", "));
        } else if (name == "TITLE"sv || name == "ROLE"sv) {
            AddExtra(c, Extra::JobTitle, "", Unescape(p.value));
        } else if (name == "NOTE"sv) {
            AddExtra(c, Extra::Note, "", Unescape(p.value));
        } else if (name == "URL"sv) {
            AddExtra(c, Extra::Web, TypeLabel(p, AppleLabel(card, p.group)), Unescape(p.value));
        } else if (name == "BDAY"sv || name == "X-BIRTHDAY"sv) {
            AddExtra(c, Extra::Birthday, "", Unescape(p.value));
        } else if (name == "ANNIVERSARY"sv || name == "X-ANNIVERSARY"sv || name == "X-MS-ANNIVERSARY"sv) {
            AddExtra(c, Extra::Anniversary, "", Unescape(p.value));
        } else if (name == "NICKNAME"sv || name == "X-NICKNAME"sv) {
            AddExtra(c, Extra::Nickname, "", Unescape(p.value));
        } else if (name == "PHOTO"sv || name == "LOGO"sv || name == "SOUND"sv || name == "KEY"sv) {
            // ContactSummary compares against this same "(binary)" text, so the two have to change
            // together.
            AddExtra(c, Extra::Picture, Lower(name), IsBinary(p) ? std::string("(binary)") : Unescape(p.value));
        } else if (name == "AGENT"sv) {
            AddExtra(c, Extra::Other, name, AgentSummary(p));
        } else if (name == "LABEL"sv) {
            // LABEL is an address as printed text. It is reported only when no ADR gives the
            // address in components.
            if (!hasAdr) AddExtra(c, Extra::Address, TypeLabel(p, ""), Unescape(p.value));
        } else if (name == "KIND"sv) {
            std::string kind = Lower(Unescape(p.value));
            // A group has already gone to GroupOf, and a person or an organisation is what a
            // contact is expected to be, so only other kinds, such as "location", are worth a
            // line.
            if (kind != "individual"sv && kind != "org"sv && kind != "organization"sv)
                AddExtra(c, Extra::Other, name, kind);
        } else {
            // Unknown properties are reported under their own name, so a vendor's extension shows
            // up without any code for it.
            AddExtra(c, Extra::Other, name, IsBinary(p) ? std::string("(binary)") : Unescape(p.value));
        }
    }
    return c;
}

// Escape's text appended to out.
void AppendEscaped(std::string& out, std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        char ch = s[i];
        if (ch == '\\' || ch == ',' || ch == ';') {
            out += '\\';
            out += ch;
        } else if (ch == '\r' || ch == '\n') {
            // CR LF is one line break and must give one `\n`, so the LF is skipped here; a lone CR
            // or LF counts as a break as well.
            if (ch == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += "\\n";
        } else {
            out += ch;
        }
    }
}

std::string Escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    AppendEscaped(out, s);
    return out;
}

// Who a card is, in one line: for the report of a card embedded in another.
std::string ContactSummary(const Contact& c) {
    std::vector<std::string> parts{JoinNonEmpty({c.fields.vorname, c.fields.name}, " "), c.fields.strasse,
                                   JoinNonEmpty({c.fields.plz, c.fields.wohnort}, " ")};
    for (const store::AddressField& field : store::kAddressFields)
        if (!IsNameOrPostal(field)) parts.push_back(c.fields.*field.value);
    // Placeholders for binary data turn into empty strings, which the join below leaves out.
    for (const ExtraItem& extra : c.extras) parts.push_back(extra.value == "(binary)" ? std::string() : extra.value);
    return JoinNonEmpty(parts, ", ");
}

// vCard 3.0 writes the card of an AGENT as its text value.
std::string AgentSummary(const Property& p) {
    // Unescaping turns each `\n` of the value back into a real line break, which ReadVcards needs
    // to see the embedded card's lines.
    std::string value = Unescape(p.value);
    if (!StartsWithNoCase(value, "BEGIN:VCARD")) return value;
    std::vector<std::string> people;
    // No `unread` is passed, so stray lines inside the embedded card are not reported. Its line
    // numbers would count from the start of the value, not of the file.
    ReadVcards(value, [&](Contact&& agent) { people.push_back(ContactSummary(agent)); });
    return people.empty() ? value : JoinNonEmpty(people, "; ");
}

}  // namespace

void ReadVcards(std::string_view bytes, const std::function<void(Contact&&)>& sink,
                const std::function<void(long line, const std::string& text)>& unread) {
    // Owns the text when the input is UTF-16. `bytes` then points into it, so it has to live as
    // long as the function runs.
    std::string converted;
    if (Utf16Form(bytes) != Utf16::None) {
        converted = FileText(bytes);
        bytes = converted;
    }
    bytes = WithoutUtf8Mark(bytes);

    std::vector<Property> card;
    bool inCard = false;
    long cards = 0, cardLine = 0;
    // A physical line may be continued by the next one, so a logical line is handed to `finish`
    // only when the following line turns out not to belong to it, or at the end of the input.
    std::string logical;
    long logicalLine = 0;
    bool softBreak = false;  // the logical line so far ends in a quoted-printable soft break

    // Cards embedded in the card (vCard 2.1's AGENT), innermost last.
    std::vector<std::vector<Property>> embedded;
    // The reference becomes invalid when `embedded` grows or shrinks, so it is asked for again
    // after each such change.
    auto innermost = [&]() -> std::vector<Property>& { return embedded.empty() ? card : embedded.back(); };

    auto finish = [&](const std::string& text, long lineNumber) {
        // Also covers the first call, made before any line has been collected, and blank lines
        // between cards.
        if (text.find_first_not_of(" \t") == std::string::npos) return;
        std::optional<Property> p = ParseLine(text);
        if (!p) {
            // Nothing a property could be made of (a fold that lost its blank?): told, not lost.
            if (unread) unread(lineNumber, Utf8OrCp1252(text));
            return;
        }
        if (p->name == "BEGIN"sv && Upper(p->value) == "VCARD") {
            std::vector<Property>& current = innermost();
            // Only an AGENT with an empty value, directly before this BEGIN, opens a nested card.
            // Any other BEGIN inside a card means that the END of the current one is missing.
            if (inCard && !current.empty() && current.back().name == "AGENT"sv && current.back().value.empty()) {
                embedded.emplace_back();  // the card of the AGENT just named
                return;
            }
            if (inCard && !card.empty()) {  // a card without its END: take it as it is
                Contact c = ContactOf(card);
                c.number = cards;
                c.line = cardLine;
                sink(std::move(c));
            }
            card.clear();
            embedded.clear();
            inCard = true;
            // Counts each outer BEGIN, even if its card turns out empty, so a contact's number is
            // its position in the input. Embedded cards are not counted.
            ++cards;
            cardLine = lineNumber;
            return;
        }
        if (p->name == "END"sv && Upper(p->value) == "VCARD") {
            if (!embedded.empty()) {
                Contact agent = ContactOf(embedded.back());
                embedded.pop_back();
                // Since the nested BEGIN all properties went into the nested card, so the AGENT is
                // still the last property of the card around it. This holds only after pop_back,
                // when `innermost` returns that outer card.
                Property& named = innermost().back();
                // Stored escaped like every other value, because AgentSummary will unescape it
                // once more.
                named.value = Escape(ContactSummary(agent));
                return;
            }
            // A card with both BEGIN and END is delivered even without properties, whereas one cut
            // off before its END needs at least one.
            if (inCard) {
                Contact c = ContactOf(card);
                c.number = cards;
                c.line = cardLine;
                sink(std::move(c));
            }
            card.clear();
            inCard = false;
            return;
        }
        if (inCard)
            innermost().push_back(std::move(*p));
        else if (unread)
            unread(lineNumber, Utf8OrCp1252(text));  // outside of any card
    };

    size_t pos = 0;
    long lineNumber = 0;
    while (pos < bytes.size()) {
        // find_first_of would look up each byte in its set: a plain scan.
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end;
        // CR LF, a lone LF and a lone CR each end one line, so the line numbers hold for all three
        // conventions.
        if (pos < bytes.size() && bytes[pos] == '\r') {
            ++pos;
            if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
        } else if (pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
        ++lineNumber;
        // A soft break right before a card's BEGIN or END (left at the end of
        // the last value by some phones) continues nothing: the card ends.
        const bool boundary = softBreak && IsCardBoundary(line);
        if (softBreak && !boundary) {
            // The line is appended whole, leading blank included, since in quoted-printable that
            // blank is content. This is why the soft break is tested before the fold.
            logical.pop_back();  // the '=' of the soft break
            logical.append(line);
        } else if (!boundary && !logical.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            // Only the one blank that marks the fold is removed: "NOTE:Hel" followed by " lo"
            // gives "NOTE:Hello", and a second blank would remain as text.
            logical.append(line.substr(1));
        } else {
            if (boundary) logical.pop_back();
            finish(logical, logicalLine);
            logical.assign(line);
            // Keeps the number of the first physical line, which is what `unread` and the contact
            // report for a folded line.
            logicalLine = lineNumber;
        }
        // The cheap test on the last character comes first, because IsQuotedPrintable copies the
        // line's head. The padding "=" of base64 data passes the first test but not the second.
        softBreak = !logical.empty() && logical.back() == '=' && IsQuotedPrintable(logical);
    }
    if (softBreak) logical.pop_back();
    // No further line comes to push out the last logical line, so it is finished here.
    finish(logical, logicalLine);
    while (!embedded.empty()) {  // an embedded card without its END
        // Goes from the innermost card outwards, so each summary is already part of the
        // surrounding card when that one is summarised.
        Contact agent = ContactOf(embedded.back());
        embedded.pop_back();
        innermost().back().value = Escape(ContactSummary(agent));
    }
    if (inCard && !card.empty()) {
        Contact c = ContactOf(card);
        c.number = cards;
        c.line = cardLine;
        sink(std::move(c));
    }
}

std::string FoldLine(std::string_view line) {
    std::string out;
    out.reserve(line.size() + line.size() / 70 * 3 + 2);
    size_t limit = 75;  // octets on this physical line, the leading blank included
    while (line.size() > limit) {
        // line[cut] would be the first byte of the next piece; if it is a UTF-8 continuation byte,
        // the cut moves back to the start of its character. A two-byte character at 74 and 75
        // moves the cut to 74.
        size_t cut = limit;
        while (cut > 0 && (uint8_t(line[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 sequence
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        // The blank that starts a continuation line counts towards the 75 octets. A line of 200
        // ASCII characters is split into 75, 74 and 51.
        limit = 74;
    }
    out.append(line);
    out += "\r\n";
    return out;
}

namespace {

// How the fields' properties are written: their components, whether a card
// has one also when they are all empty, their parameters. Any other
// property is one value, written when it is not empty.
struct PropertyShape {
    std::string_view name;
    size_t parts;
    bool always;
    std::string_view parameters;
};
// The component counts are also the bounds for the field table: a field's vcardPart must be
// smaller than the count of its property, as FieldProperties uses it as an index unchecked.
// Parameters carry their own leading semicolon.
constexpr PropertyShape kShapes[] = {{"N", 5, true, ""}, {"ADR", 7, false, ""}, {"TEL", 1, false, ";TYPE=voice"}};

// The properties the fields are written as, each once, where its first
// field stands, with the field of each of its components: worked out from
// the field table once, not for every card.
struct FieldProperty {
    PropertyShape shape;
    std::vector<std::string store::AddressRecord::*> parts;  // nullptr: a component no field fills
};

const std::vector<FieldProperty>& FieldProperties() {
    static const std::vector<FieldProperty> properties = [] {
        std::vector<FieldProperty> all;
        for (const store::AddressField& first : store::kAddressFields) {
            const std::string_view name = first.vcard;
            // Looks only at the table entries before `first`; if one has the same name, the
            // property was already built there. `first` must stay a reference, since its address
            // marks the end of the range.
            if (std::any_of(store::kAddressFields, &first,
                            [&](const store::AddressField& earlier) { return earlier.vcard == name; }))
                continue;
            FieldProperty property{{name, 1, false, ""}, {}};
            for (const PropertyShape& known : kShapes)
                if (known.name == name) property.shape = known;
            property.parts.assign(property.shape.parts, nullptr);
            // Collects the fields of this property wherever they stand in the table. A negative
            // vcardPart means the field is the whole value and goes into slot 0.
            for (const store::AddressField& field : store::kAddressFields)
                if (field.vcard == name)
                    property.parts[field.vcardPart < 0 ? 0 : size_t(field.vcardPart)] = field.value;
            all.push_back(std::move(property));
        }
        return all;
    }();
    return properties;
}

}  // namespace

std::string VcardOf(const store::AddressRecord& record, bool titleCase) {
    const store::AddressRecord f = ExportedFields(record, titleCase);
    std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    std::string line = "FN:";
    // FN is written even when both names are empty, and the space appears only between two names
    // that are both present.
    AppendEscaped(line, f.vorname.empty() ? f.name : f.name.empty() ? f.vorname : f.vorname + " " + f.name);
    card += FoldLine(line);
    for (const FieldProperty& property : FieldProperties()) {
        const bool any = std::any_of(property.parts.begin(), property.parts.end(),
                                     [&](auto part) { return part && !(f.*part).empty(); });
        if (!any && !property.shape.always) continue;
        line.assign(property.shape.name);
        line += property.shape.parameters;
        line += ':';
        // Empty components keep their semicolons, because readers find components by position: an
        // N with only the first two filled is written `N:a;b;;;`.
        for (size_t k = 0; k < property.parts.size(); ++k) {
            if (k) line += ';';
            if (property.parts[k]) AppendEscaped(line, f.*property.parts[k]);
        }
        // Folding comes last, since the limit applies to the whole line with its name, parameters
        // and escapes.
        card += FoldLine(line);
    }
    card += "END:VCARD\r\n";
    return card;
}

}  // namespace cli
