// A list-file record's bytes as the entry form stores them: six quoted fields,
// each with CR LF, and an empty line behind.
#pragma once

#include <string>

namespace testing_support {

inline std::string Record(const std::string& name, const std::string& vorname, const std::string& plz,
                          const std::string& wohnort, const std::string& strasse, const std::string& telefon) {
    return "\"" + name + "\"\r\n\"" + vorname + "\"\r\n\"" + plz + "\"\r\n\"" + wohnort + "\"\r\n\"" + strasse +
           "\"\r\n\"" + telefon + "\"\r\n\r\n";
}

// The usual address of the tests under another name.
inline std::string Record(const std::string& name, const std::string& vorname = "HANS") {
    return Record(name, vorname, "12345", "BERLIN", "HAUPTSTR. 1", "030 123        ");
}

// Only a name: the other fields empty, post code and telephone as blanks of their width.
inline std::string NameOnly(const std::string& name) { return Record(name, "", "     ", "", "", "               "); }

}  // namespace testing_support
